/*
 * Lowers the soft file-size limit for the object's life and ignores SIGXFSZ, so crossing the limit
 * makes writes fail instead of ending the process.
 */
#include "tests/support/file_size_limit.h"

#include <csignal>
#include <stdexcept>

namespace ostrac::testing {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) throw std::runtime_error("getrlimit failed");
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old_limit_;
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    // The signal action is put back here, because the destructor does not run for a constructor
    // that throws.
    std::signal(SIGXFSZ, old_handler_);
    throw std::runtime_error("setrlimit failed");
  }
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_limit_);
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace ostrac::testing
