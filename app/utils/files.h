#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Small POSIX file helpers for writing files so that a failure never harms what was there.
namespace ostrac::files {

// Owns a POSIX file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so that a failing close is seen: 0, or -1 with errno set.
  int close();

 private:
  int fd_;
};

// Writes all of data, retrying after interruptions; throws std::system_error.
void write_all(int fd, std::string_view data);

// Flushes a file, or a folder's entries, to the disk; returns 0 or the errno.
int sync_to_disk(const std::filesystem::path& path, bool is_folder = false);

// A file created exclusively (mode 0600) and open for writing; removed when it goes unless
// committed or released.
class TempFile {
 public:
  // pattern ends in "XXXXXX" and then suffix_length more characters. A failure throws
  // std::system_error reading "<failure_context> '<folder>': <reason>".
  static TempFile create(const std::filesystem::path& pattern, int suffix_length = 0,
                         const std::string& failure_context = "cannot create a temporary file in");
  // A hidden file in the target's folder, to be renamed over the target.
  static TempFile beside(const std::filesystem::path& target);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }
  // Closes the descriptor (others may then write the file by its path); throws on failure.
  void close();
  // Flushes the file to the disk and renames it over target; then the file is no longer ours.
  void commit(const std::filesystem::path& target);
  // Keeps the file where it is.
  void release() { path_.clear(); }

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  FileDescriptor fd_;
};

// A file the user chose could not be copied; the message names the file and the cause
// ("'/home/a/logo.png' is not a regular file", "... is the stored copy itself", "... No space left on device").
class CopyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies a file the user chose to `target`, replacing what is there only once the copy is complete
// and on the disk. The source must be a regular file (opened without blocking and checked on the
// open descriptor, so a FIFO or device fails at once); copying the stored copy onto itself (same
// device and inode) is refused. Any failure throws CopyError and leaves an earlier target whole.
void copy_user_file(const std::filesystem::path& source, const std::filesystem::path& target);

// As copy_user_file, but never replaces: returns false, with nothing written, when `target`
// already exists (the caller tries its next free name).
bool copy_user_file_new(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace ostrac::files
