#include "app/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "app/config.h"
#include "app/utils/files.h"
#include "app/db/database.h"
#include "app/utils/unicode.h"

namespace ostrac::backup {
namespace fs = std::filesystem;

namespace {

constexpr const char* ENTER_PASSWORD = "Enter a password to protect the backup.";
constexpr const char* CHOOSE_SOMETHING = "Choose at least one thing to include.";
constexpr const char* NOTHING_TO_BACK_UP = "Nothing to back up yet.";
constexpr const char* FAILED_PREFIX = "Failed to create backup: ";

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string errno_text(int err) { return std::generic_category().message(err); }

[[noreturn]] void throw_errno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

// The identity of the file at path itself (a symbolic link is not followed).
std::optional<FileId> file_id(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// One archive entry and the file on disk it is read from.
struct SourceFile {
  fs::path path;
  std::string entry_name;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
};

// Every regular file at any depth below folder, named prefix/relative/path, in ascending order of
// their paths compared folder level by folder level with letter case ignored. Symbolic links are
// neither followed nor taken; the file `excluded` (the archive's own target) is left out.
std::vector<SourceFile> list_folder(const fs::path& folder, const std::string& prefix,
                                    const std::optional<FileId>& excluded) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};

  struct Found {
    std::vector<std::string> key;
    std::string relative;
    SourceFile file;
  };
  std::vector<Found> found;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw_errno(errno, "cannot read " + quoted(path));
    if (!S_ISREG(st.st_mode) || (excluded && *excluded == FileId{st.st_dev, st.st_ino})) continue;

    const fs::path relative = path.lexically_relative(folder);
    Found entry;
    // Sorted folder level by folder level, letter case ignored.
    for (const fs::path& part : relative) entry.key.push_back(unicode::lower(part.string()));
    entry.relative = relative.generic_string();
    entry.file = SourceFile{path, prefix + "/" + entry.relative, static_cast<std::uint64_t>(st.st_size),
                            st.st_mtime};
    found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.key, a.relative) < std::tie(b.key, b.relative);
  });

  std::vector<SourceFile> files;
  files.reserve(found.size());
  for (Found& entry : found) files.push_back(std::move(entry.file));
  return files;
}

SourceFile describe(const fs::path& path, std::string entry_name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw_errno(errno, "cannot read " + quoted(path));
  return SourceFile{path, std::move(entry_name), static_cast<std::uint64_t>(st.st_size), st.st_mtime};
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Copies the live database through the shared connection (never the file on disk, which can hold
// a write half done) in one online-backup step: a consistent point-in-time image.
void copy_live_database(const fs::path& destination) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(destination.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, SqliteCloser> copy(raw);
  if (opened != SQLITE_OK) {
    throw database::Error(opened, "cannot open the database copy " + quoted(destination) + ": " +
                                      (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
  }

  std::lock_guard lock(database::connection_mutex());
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", database::get_connection().handle(), "main");
  if (backup == nullptr) {
    throw database::Error(sqlite3_errcode(copy.get()),
                          std::string("cannot copy the database: ") + sqlite3_errmsg(copy.get()));
  }
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) {
    throw database::Error(stepped, std::string("cannot copy the database: ") + sqlite3_errstr(stepped));
  }
  if (finished != SQLITE_OK) {
    throw database::Error(finished, std::string("cannot copy the database: ") + sqlite3_errmsg(copy.get()));
  }
}

// Temporary files of an export, recognisable by name so that what a killed export left
// behind can be removed by the next one: the database copy in the data folder (private, as it
// holds the access token) and the staging archive beside the target, with libzip's own
// temporary file beside that ("<staging>.XXXXXX").
constexpr std::string_view SNAPSHOT_PREFIX = ".backup-snapshot-";
constexpr std::string_view SNAPSHOT_SUFFIX = ".db";
constexpr std::string_view STAGING_PREFIX = ".palvane-backup-";
constexpr std::size_t RANDOM_PART = 6;

// A lock held on one of this export's temporary files while it is in use, so that another
// export's clean-up leaves it alone. Released when the descriptor closes, also on a kill.
files::FileDescriptor hold_in_use(const fs::path& path) {
  files::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.valid()) ::flock(fd.get(), LOCK_EX | LOCK_NB);
  return fd;
}

bool in_use(const fs::path& path) {
  const files::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

// The name's temporary file that must be free for it to be removed, or nullopt when the name
// is none of ours.
std::optional<std::string> leftover_owner(const std::string& name, std::string_view prefix, std::string_view suffix,
                                          bool with_libzip_temp) {
  const std::size_t base = prefix.size() + RANDOM_PART + suffix.size();
  if (!name.starts_with(prefix)) return std::nullopt;
  if (name.size() == base && name.ends_with(suffix)) return name;
  if (with_libzip_temp && suffix.empty() && name.size() == base + 1 + RANDOM_PART && name[base] == '.') {
    return name.substr(0, base);
  }
  return std::nullopt;
}

// Removes what an interrupted export left in folder: our files by name, older than this
// export and not held by another running one. Best effort: a failure here stops nothing.
void remove_leftovers(const fs::path& folder, std::string_view prefix, std::string_view suffix, bool with_libzip_temp,
                      fs::file_time_type started) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const auto owner = leftover_owner(path.filename().string(), prefix, suffix, with_libzip_temp);
    if (!owner) continue;
    std::error_code failed;
    if (fs::symlink_status(path, failed).type() != fs::file_type::regular) continue;
    const auto written = fs::last_write_time(path, failed);
    if (failed || written >= started) continue;
    if (in_use(folder / *owner)) continue;
    fs::remove(path, failed);
  }
}

struct Snapshot {
  files::TempFile file;
  files::FileDescriptor in_use;
};

// A copy of the live database in the data folder, or nothing when there is no database yet.
std::optional<Snapshot> snapshot_database(const fs::path& data_dir) {
  const fs::path live = config::get_db_path();
  if (!fs::exists(live)) return std::nullopt;
  const std::string pattern = std::string(SNAPSHOT_PREFIX) + std::string(RANDOM_PART, 'X') + std::string(SNAPSHOT_SUFFIX);
  files::TempFile copy = files::TempFile::create(data_dir / pattern, static_cast<int>(SNAPSHOT_SUFFIX.size()),
                                                 "cannot make the database copy in");
  files::FileDescriptor held = hold_in_use(copy.path());
  copy.close();
  copy_live_database(copy.path());
  return Snapshot{std::move(copy), std::move(held)};
}

// Streams one file into the archive when libzip writes it, opened without following a symbolic
// link and read in chunks. Its first failure is described (with the path) in *failure.
class FileSource {
 public:
  FileSource(SourceFile file, std::string* failure) : file_(std::move(file)), failure_(failure) {
    zip_error_init(&error_);
  }
  ~FileSource() {
    close_file();
    zip_error_fini(&error_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) noexcept {
    auto* self = static_cast<FileSource*>(state);
    try {
      return self->handle(data, length, command);
    } catch (...) {
      zip_error_set(&self->error_, ZIP_ER_MEMORY, 0);
      return -1;
    }
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN: return open_file();
      case ZIP_SOURCE_READ: return read_file(data, length);
      case ZIP_SOURCE_CLOSE: close_file(); return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->size = file_.size;
        st->mtime = file_.mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  zip_int64_t open_file() {
    // O_NONBLOCK: a file swapped for a FIFO since the walk must not hang the export.
    fd_ = ::open(file_.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail(ZIP_ER_OPEN, errno, "cannot open");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(ZIP_ER_OPEN, errno, "cannot open");
    if (!S_ISREG(st.st_mode)) return fail(ZIP_ER_OPEN, EINVAL, "cannot open", "not a regular file");
    return 0;
  }

  zip_int64_t read_file(void* data, zip_uint64_t length) {
    const auto chunk = static_cast<std::size_t>(std::min<zip_uint64_t>(length, SSIZE_MAX));
    for (;;) {
      const ssize_t got = ::read(fd_, data, chunk);
      if (got >= 0) return got;
      if (errno != EINTR) return fail(ZIP_ER_READ, errno, "cannot read");
    }
  }

  void close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  zip_int64_t fail(int zip_code, int err, const char* action, const char* reason = nullptr) {
    zip_error_set(&error_, zip_code, err);
    if (failure_->empty()) {
      *failure_ = std::string(action) + " " + quoted(file_.path) + ": " + (reason ? reason : errno_text(err));
    }
    return -1;
  }

  SourceFile file_;
  std::string* failure_;
  int fd_ = -1;
  zip_error_t error_;
};

// One archive being written: Deflate and WinZip AES-256 for every entry, names in UTF-8.
class ArchiveWriter {
 public:
  ArchiveWriter(const fs::path& path, const std::string& password) : password_(password) {
    int code = 0;
    zip_.reset(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip_) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const std::string message = "cannot create the archive " + quoted(path) + ": " + zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error(message);
    }
  }

  void add(const SourceFile& file) {
    auto state = std::make_unique<FileSource>(file, &source_failure_);
    zip_source_t* source = zip_source_function(zip_.get(), &FileSource::callback, state.get());
    if (source == nullptr) fail("cannot add " + quoted(file.path));
    state.release();  // the source owns it now
    const zip_int64_t index = zip_file_add(zip_.get(), file.entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail("cannot add " + quoted(file.path));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(zip_.get(), entry, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_encryption(zip_.get(), entry, ZIP_EM_AES_256, password_.c_str()) != 0) {
      fail("cannot add " + quoted(file.path));
    }
  }

  // Reads every file and writes the archive.
  void close() {
    if (zip_close(zip_.get()) != 0) fail("cannot write the archive");
    zip_.release();
  }

 private:
  struct Discard {
    void operator()(zip_t* zip) const { zip_discard(zip); }
  };

  [[noreturn]] void fail(const std::string& context) {
    if (!source_failure_.empty()) throw std::runtime_error(source_failure_);
    throw std::runtime_error(context + ": " + zip_strerror(zip_.get()));
  }

  const std::string& password_;
  std::string source_failure_;  // outlives zip_, whose sources write to it
  std::unique_ptr<zip_t, Discard> zip_;
};

// Writes the archive beside the target and moves it into place only once it is complete, so a
// failed export never harms a file already at the target.
void write_archive(const fs::path& output, const std::string& password, const std::vector<SourceFile>& entries) {
  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
  files::TempFile staging = files::TempFile::create(folder / (std::string(STAGING_PREFIX) + std::string(RANDOM_PART, 'X')),
                                                    0, "cannot write the backup in");
  const files::FileDescriptor held = hold_in_use(staging.path());
  staging.close();
  {
    ArchiveWriter archive(staging.path(), password);
    for (const SourceFile& entry : entries) archive.add(entry);
    archive.close();
  }
  staging.commit(output);
}

// The target with its folder resolved; the file name itself is what gets replaced.
fs::path target_location(const fs::path& path) {
  return fs::weakly_canonical(fs::absolute(path).parent_path()) / path.filename();
}

// Moving an archive over the live database or its journal would destroy the database.
void refuse_database_target(const fs::path& output, const fs::path& db_path) {
  const fs::path target = target_location(output);
  const fs::path live = target_location(db_path);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    if (target == fs::path(live.string() + suffix)) {
      throw std::runtime_error("cannot write the backup over the program's database " + quoted(output));
    }
  }
}

BackupResult failure(std::string message) {
  BackupResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

BackupResult export_backup(const std::string& output_zip_path, const std::string& password,
                           const BackupScope& scope) {
  if (password.empty()) return failure(ENTER_PASSWORD);
  if (!scope.include_database && !scope.include_attachments && !scope.include_branding) {
    return failure(CHOOSE_SOMETHING);
  }

  const auto started = fs::file_time_type::clock::now();
  try {
    // libzip takes the password as a C string: a NUL would silently shorten it.
    if (password.find('\0') != std::string::npos) {
      throw std::invalid_argument("the password cannot contain a NUL character");
    }
    const fs::path output(output_zip_path);
    const fs::path data_dir = config::get_app_data_dir();
    const fs::path db_path = config::get_db_path();
    refuse_database_target(output, db_path);

    // An earlier archive at the target inside one of the folders is not backed up into itself.
    const std::optional<FileId> old_archive = file_id(output);
    std::vector<SourceFile> files;
    for (const auto& [included, name] : {std::pair{scope.include_attachments, "attachments"},
                                         std::pair{scope.include_branding, "branding"}}) {
      if (!included) continue;
      const fs::path folder = std::string_view(name) == "branding" ? config::branding_dir() : data_dir / name;
      std::vector<SourceFile> found = list_folder(folder, name, old_archive);
      files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Decided before anything is written, so an empty export leaves no trace.
    if (files.empty() && !(scope.include_database && fs::exists(db_path))) return failure(NOTHING_TO_BACK_UP);

    std::vector<SourceFile> entries;
    remove_leftovers(data_dir, SNAPSHOT_PREFIX, SNAPSHOT_SUFFIX, false, started);
    remove_leftovers(target_location(output).parent_path(), STAGING_PREFIX, "", true, started);
    const std::optional<Snapshot> snapshot = scope.include_database ? snapshot_database(data_dir) : std::nullopt;
    if (snapshot) entries.push_back(describe(snapshot->file.path(), "database/" + db_path.filename().string()));
    entries.insert(entries.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    if (entries.empty()) return failure(NOTHING_TO_BACK_UP);

    write_archive(output, password, entries);

    BackupResult result;
    result.ok = true;
    result.saved_path = output_zip_path;
    result.file_count = static_cast<int>(entries.size());
    return result;
  } catch (const std::exception& error) {
    return failure(FAILED_PREFIX + std::string(error.what()));
  }
}

}  // namespace ostrac::backup
