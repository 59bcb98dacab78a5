/*
 * Copies a user-chosen file into place without leaving a partial file. The source is opened
 * without blocking and checked through its descriptor. Its bytes go to a hidden temporary file
 * beside the target, which is synced and then becomes the target. copy_user_file renames over any
 * existing target. copy_user_file_new never replaces an existing target and returns false when one
 * exists. FileDescriptor and TempFile own the descriptor and the temporary path, so an error at
 * any step closes the file and removes the temporary.
 */
#include "app/utils/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace ostrac::files {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

[[noreturn]] void copy_failed(const fs::path& source, int err) {
  throw CopyError("Cannot copy " + quoted(source) + ": " + std::strerror(err));
}

// Opens the chosen file for reading. Links are followed (a user may pick one), but what is
// checked is the open descriptor, so nothing can be swapped in between; opening never blocks,
// so a FIFO named like a picture is refused at once instead of hanging the window.
FileDescriptor open_user_file(const fs::path& source, struct stat& info) {
  FileDescriptor fd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) copy_failed(source, errno);
  if (::fstat(fd.get(), &info) != 0) copy_failed(source, errno);
  if (!S_ISREG(info.st_mode)) throw CopyError(quoted(source) + " is not a regular file");
  return fd;
}

// Device and inode are compared, so the same file reached through another path or link is caught
// too. A target that cannot be stat'ed passes.
void refuse_copy_onto_itself(const fs::path& source, const struct stat& source_info, const fs::path& target) {
  struct stat target_info {};
  if (::stat(target.c_str(), &target_info) == 0 && target_info.st_dev == source_info.st_dev &&
      target_info.st_ino == source_info.st_ino) {
    throw CopyError(quoted(source) + " is the stored copy itself");
  }
}

// The chosen file's bytes in a new temporary file beside the target, flushed to the disk and closed.
TempFile copy_beside(const fs::path& source, const fs::path& target) {
  struct stat info {};
  const FileDescriptor in = open_user_file(source, info);
  refuse_copy_onto_itself(source, info, target);
  std::optional<TempFile> out;
  try {
    // Failures while making the temporary file are reworded so the message names the source.
    out.emplace(TempFile::beside(target));
  } catch (const std::system_error& error) {
    throw CopyError("Cannot copy " + quoted(source) + ": " + error.what());
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      // Interrupted reads are retried.
      if (errno == EINTR) continue;
      copy_failed(source, errno);
    }
    if (got == 0) break;
    try {
      write_all(out->fd(), std::string_view(buffer, static_cast<std::size_t>(got)));
    } catch (const std::system_error& error) {
      copy_failed(source, error.code().value());
    }
  }
  // Synced before closing, so the data is on disk before the copy takes the target's name.
  if (::fsync(out->fd()) != 0) copy_failed(source, errno);
  try {
    out->close();
  } catch (const std::system_error& error) {
    copy_failed(source, error.code().value());
  }
  // The returned TempFile still holds the temporary path, so if the caller fails later, its
  // destructor removes the file.
  return std::move(*out);
}

// A bare file name gives the current folder.
fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// A self-move does nothing; otherwise the descriptor already held is closed first.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

// The -1 mark makes repeated calls, and the destructor after an explicit close, return 0 without
// closing again.
int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

// Loops because write may accept fewer bytes than it is given.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno, "cannot write");
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

int sync_to_disk(const fs::path& path, bool is_folder) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (is_folder ? O_DIRECTORY : 0)));
  // Reports the errno of a failed open or fsync instead of throwing, so callers can ignore it.
  if (!fd.valid() || ::fsync(fd.get()) != 0) return errno;
  return 0;
}

TempFile TempFile::create(const fs::path& pattern, int suffix_length, const std::string& failure_context) {
  std::string name = pattern.string();
  // mkostemps rewrites the X's in place, so name becomes the real path of the new file.
  const int fd = ::mkostemps(name.data(), suffix_length, O_CLOEXEC);
  if (fd < 0) throw_errno(errno, failure_context + " " + quoted(pattern.parent_path()));
  return TempFile(name, fd);
}

TempFile TempFile::beside(const fs::path& target) {
  // For example, target photos/a.png gives photos/.a.png.XXXXXX: hidden, and in the same folder as
  // the target for the later rename or link.
  return create(target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}

// A path that is still set means the file was never committed, so it is removed, and any error is
// ignored.
TempFile::~TempFile() {
  fd_.close();
  std::error_code ignored;
  if (!path_.empty()) fs::remove(path_, ignored);
}

void TempFile::close() {
  if (fd_.close() != 0) throw_errno(errno, "cannot save " + quoted(path_));
}

// An open descriptor is synced and closed; an already closed file is reopened by path to be
// synced.
void TempFile::commit(const fs::path& target) {
  if (fd_.valid()) {
    if (::fsync(fd_.get()) != 0) throw_errno(errno, "cannot save " + quoted(path_));
    close();
  } else if (const int err = sync_to_disk(path_); err != 0) {
    throw_errno(err, "cannot save " + quoted(path_));
  }
  if (::rename(path_.c_str(), target.c_str()) != 0) throw_errno(errno, "cannot save " + quoted(target));
  // Clearing the path hands the file over to the target, so the destructor no longer removes it.
  path_.clear();
  // Best effort: the file itself is complete.
  sync_to_disk(target.has_parent_path() ? target.parent_path() : fs::path("."), true);
}

void copy_user_file(const fs::path& source, const fs::path& target) {
  TempFile copy = copy_beside(source, target);
  try {
    copy.commit(target);
  } catch (const std::system_error& error) {
    // Commit errors are rethrown as CopyError naming the source.
    copy_failed(source, error.code().value());
  }
}

bool copy_user_file_new(const fs::path& source, const fs::path& target) {
  const TempFile copy = copy_beside(source, target);
  // A second name for the complete copy; the temporary name goes with `copy`.
  if (::link(copy.path().c_str(), target.c_str()) != 0) {
    const int err = errno;
    // An existing target is left untouched and reported as false; copy's destructor then removes
    // the temporary.
    if (err == EEXIST) return false;
    // EPERM and ENOTSUP fall back to a rename that refuses to replace an existing target.
    if (err != EPERM && err != ENOTSUP) copy_failed(source, err);
    // A file system without hard links.
    if (::renameat2(AT_FDCWD, copy.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return false;
      copy_failed(source, errno);
    }
  }
  // The folder is synced so the new name reaches the disk; the result is ignored.
  sync_to_disk(folder_of(target), true);
  return true;
}

}  // namespace ostrac::files
