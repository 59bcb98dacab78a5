/*
 * Puts a shell script named xdg-open in a temporary folder placed first on PATH. Each run of the
 * script appends its arguments, one per line, to opened.txt beside it, and wait_for polls that
 * file.
 */
#include "tests/support/opener_stub.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace ostrac::testing {
namespace {

std::string path_with_stub_first(const std::filesystem::path& dir) {
  const char* old_path = std::getenv("PATH");
  // When PATH is unset, a basic system path follows the stub's folder.
  return dir.string() + ":" + (old_path != nullptr ? old_path : "/usr/bin:/bin");
}

}  // namespace

OpenerStub::OpenerStub() : path_("PATH", path_with_stub_first(dir_.path()).c_str()) {
  const std::filesystem::path script = dir_.path() / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened.txt\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::string> OpenerStub::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::vector<std::string> opened;
    std::ifstream in(dir_.path() / "opened.txt");
    for (std::string line; std::getline(in, line);) opened.push_back(line);
    // Returns as soon as count lines are there, or whatever has been read at the deadline. The
    // file is read whole on each round, and a missing file reads as no lines.
    if (opened.size() >= count || std::chrono::steady_clock::now() >= deadline) return opened;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ostrac::testing
