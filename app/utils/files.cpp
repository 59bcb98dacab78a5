#include "app/utils/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace ostrac::files {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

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
  if (!fd.valid() || ::fsync(fd.get()) != 0) return errno;
  return 0;
}

TempFile TempFile::create(const fs::path& pattern, int suffix_length, const std::string& failure_context) {
  std::string name = pattern.string();
  const int fd = ::mkostemps(name.data(), suffix_length, O_CLOEXEC);
  if (fd < 0) throw_errno(errno, failure_context + " " + quoted(pattern.parent_path()));
  return TempFile(name, fd);
}

TempFile TempFile::beside(const fs::path& target) {
  return create(target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}

TempFile::~TempFile() {
  fd_.close();
  std::error_code ignored;
  if (!path_.empty()) fs::remove(path_, ignored);
}

void TempFile::close() {
  if (fd_.close() != 0) throw_errno(errno, "cannot save " + quoted(path_));
}

void TempFile::commit(const fs::path& target) {
  if (fd_.valid()) {
    if (::fsync(fd_.get()) != 0) throw_errno(errno, "cannot save " + quoted(path_));
    close();
  } else if (const int err = sync_to_disk(path_); err != 0) {
    throw_errno(err, "cannot save " + quoted(path_));
  }
  if (::rename(path_.c_str(), target.c_str()) != 0) throw_errno(errno, "cannot save " + quoted(target));
  path_.clear();
  // Best effort: the file itself is complete.
  sync_to_disk(target.has_parent_path() ? target.parent_path() : fs::path("."), true);
}

}  // namespace ostrac::files
