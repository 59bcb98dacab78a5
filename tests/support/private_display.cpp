#include "tests/support/private_display.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace ostrac::testing {
namespace fs = std::filesystem;

namespace {

// The process id an X server writes into its lock file; -1 while there is none to read.
pid_t lock_holder(const std::string& lock) {
  std::ifstream in(lock);
  long pid = -1;
  in >> pid;
  return in ? static_cast<pid_t>(pid) : -1;
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
  using namespace std::chrono_literals;
  for (int number = 600 + static_cast<int>(::getpid() % 300); number < 1400; ++number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (fs::exists(lock) || fs::exists(socket)) continue;
    name_ = ":" + std::to_string(number);
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", name_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      // The socket may be another test's server that took the same number a moment earlier: the
      // display is ours only when the lock names our server.
      if (fs::exists(socket) && lock_holder(lock) == server_->pid()) {
        env_ = std::make_unique<ScopedEnv>("DISPLAY", name_.c_str());
        return;
      }
      if (server_->wait_for_exit(50ms)) break;  // lost the number to another server: try the next
    }
    server_.reset();
  }
  throw std::runtime_error("cannot start a private Xvfb");
}

PrivateDisplay::~PrivateDisplay() {
  env_.reset();
  if (server_) server_->terminate(std::chrono::seconds(5));
}

}  // namespace ostrac::testing
