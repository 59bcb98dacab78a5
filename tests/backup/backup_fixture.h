#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {

// One archive entry as libzip reads it back.
struct ArchiveEntry {
  std::string name;  // decoded as the zip format says: UTF-8 only when the entry is flagged so
  std::uint16_t encryption_method = 0;
  std::uint16_t compression_method = 0;
};

class ArchiveReader {
 public:
  explicit ArchiveReader(const std::filesystem::path& archive);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  std::vector<ArchiveEntry> entries() const;
  std::vector<std::string> names() const;
  // The entry's bytes, or nullopt when the password is refused or the data fails authentication.
  std::optional<std::string> read(const std::string& name, const std::string& password) const;

 private:
  zip_t* zip_ = nullptr;
};

// One entry as 7-Zip lists it.
struct SevenZipEntry {
  std::string path;
  std::string method;
};

// 7zz's exit code for extracting the whole archive into folder with the password.
int extract_with_7zz(const std::filesystem::path& archive, const std::string& password,
                     const std::filesystem::path& folder);
std::vector<SevenZipEntry> list_with_7zz(const std::filesystem::path& archive, const std::string& password);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
// Relative paths of every file below folder, sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);

// A fresh data folder, an output folder and a private temporary folder (TMPDIR) per test.
class BackupTest : public DataDirTest {
 protected:
  BackupTest();

  std::filesystem::path data_file(const std::string& relative, const std::string& content);
  std::filesystem::path output_dir() const { return out_.path(); }
  std::filesystem::path output_path(const std::string& name = "backup.zip") const { return out_.path() / name; }
  const std::filesystem::path& temp_folder() const { return tmp_.path(); }

 private:
  TempDir out_;
  TempDir tmp_;
  ScopedEnv tmpdir_;
};

}  // namespace ostrac::testing
