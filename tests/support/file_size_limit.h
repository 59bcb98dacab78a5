#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace ostrac::testing {

// Makes every regular file this process writes stop growing at `bytes`, as a full disk would:
// a write that crosses it is cut short, the next one fails (SIGXFSZ is ignored meanwhile).
// The old limit and signal action come back when the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace ostrac::testing
