/*
 * Test helpers for backup archives. ArchiveReader opens a zip read-only through libzip, lists each
 * entry's name, encryption method and compression method, and reads one entry's bytes with a
 * password. The 7zz wrappers run the external 7-Zip tool through run_command to extract or list
 * the same archive, which gives a second, independent reader. read_file, write_file and
 * files_below move bytes to and from disk and give a sorted listing for comparing extracted trees.
 * BackupTest points TMPDIR at its own temporary folder and writes data files under the data folder
 * that DataDirTest supplies.
 */
#include "tests/backup/backup_fixture.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "tests/support/process.h"

namespace ostrac::testing {
namespace fs = std::filesystem;

ArchiveReader::ArchiveReader(const fs::path& archive) {
  int code = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency while opening. A malformed archive
  // therefore throws here with libzip's error code, not later on first access.
  zip_ = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip_ == nullptr) throw std::runtime_error("cannot open " + archive.string() + ": error " + std::to_string(code));
}

// The constructor throws whenever zip_ would be null, so zip_ is always open here. zip_discard
// closes it without writing anything back.
ArchiveReader::~ArchiveReader() { zip_discard(zip_); }

std::vector<ArchiveEntry> ArchiveReader::entries() const {
  std::vector<ArchiveEntry> out;
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Any stat failure throws with libzip's last error message instead of skipping the entry, so
    // the returned list never silently leaves one out.
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT, &st) != 0) {
      throw std::runtime_error(zip_strerror(zip_));
    }
    out.push_back({st.name, st.encryption_method, st.comp_method});
  }
  return out;
}

std::vector<std::string> ArchiveReader::names() const {
  std::vector<std::string> out;
  for (const ArchiveEntry& entry : entries()) out.push_back(entry.name);
  return out;
}

std::optional<std::string> ArchiveReader::read(const std::string& name, const std::string& password) const {
  // The unique_ptr with this deleter closes the entry on every return path, including the early
  // nullopt after a failed read.
  const auto close = [](zip_file_t* f) { zip_fclose(f); };
  std::unique_ptr<zip_file_t, decltype(close)> file(
      zip_fopen_encrypted(zip_, name.c_str(), ZIP_FL_ENC_STRICT, password.c_str()), close);
  // Null when the entry is missing or cannot be opened with this password.
  if (!file) return std::nullopt;
  std::string data;
  char buffer[8192];
  zip_int64_t got;
  while ((got = zip_fread(file.get(), buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(got));
  // An error mid-stream discards the bytes read so far, so a partial entry is never returned as if
  // it were whole.
  if (got < 0) return std::nullopt;
  return data;
}

int extract_with_7zz(const fs::path& archive, const std::string& password, const fs::path& folder) {
  // -y answers any prompt with yes, and -bso0 and -bsp0 silence normal output and progress. The
  // password and the folder are joined to -p and -o with no space, as 7zz expects. Only the exit
  // code is returned.
  return run_command({"7zz", "x", "-y", "-bso0", "-bsp0", "-p" + password, "-o" + folder.string(), archive.string()})
      .exit_code;
}

std::vector<SevenZipEntry> list_with_7zz(const fs::path& archive, const std::string& password) {
  const CommandResult result = run_command({"7zz", "l", "-slt", "-p" + password, archive.string()});
  // A nonzero exit throws with the captured output, so a wrong password surfaces as an exception,
  // not an empty list.
  if (result.exit_code != 0) throw std::runtime_error("7zz l failed: " + result.output);
  // Entries follow the "----------" line, one "Key = value" block each.
  std::vector<SevenZipEntry> entries;
  std::istringstream lines(result.output);
  std::string line;
  bool in_entries = false;
  while (std::getline(lines, line)) {
    // Any "Path = " line before the separator describes the archive itself and is ignored while
    // in_entries is false.
    if (line == "----------") {
      in_entries = true;
    } else if (in_entries && line.rfind("Path = ", 0) == 0) {
      // 7 is the length of "Path = ". The method stays empty until a Method line for this entry
      // arrives.
      entries.push_back({line.substr(7), ""});
    } else if (in_entries && line.rfind("Method = ", 0) == 0 && !entries.empty()) {
      // 9 is the length of "Method = ".
      entries.back().method = line.substr(9);
    }
  }
  return entries;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& content) {
  // Parent folders are created first, so a nested relative path such as "a/b/c.txt" can be written
  // in one call.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream state is checked after writing, so a failure to open or to write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty folder does not appear. Paths use forward slashes and are
    // sorted, so two trees compare equal regardless of platform or iteration order.
    if (!entry.is_directory()) out.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// tmp_ is declared before tmpdir_, so it is already constructed when its path is read here.
BackupTest::BackupTest() : tmpdir_("TMPDIR", tmp_.path().c_str()) {}

fs::path BackupTest::data_file(const std::string& relative, const std::string& content) {
  const fs::path path = data_dir() / relative;
  write_file(path, content);
  return path;
}

}  // namespace ostrac::testing
