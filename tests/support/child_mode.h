#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/process.h"

namespace ostrac::testing {

// A test binary can start itself again as a helper process. Call this from a namespace-scope
// initializer: when the process was started for `mode`, it runs `part` and ends with its
// exit code before any test runs; otherwise it returns false.
bool run_child_mode_if_asked(const char* mode, const std::function<int()>& part);

// Starts this test binary again as the helper `mode`, with these extra variables.
std::unique_ptr<ChildProcess> start_child_mode(const char* mode,
                                               std::map<std::string, std::optional<std::string>> env = {});

// Waits until the file exists; false when it did not appear in time.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout);

// Another process holding the database's write lock (BEGIN IMMEDIATE) until the test lets it go,
// or for `at_most` should the test never do so. The constructor returns once the lock is held, or
// fails the test.
class WriteLockProcess {
 public:
  explicit WriteLockProcess(const std::filesystem::path& db_path,
                            std::chrono::milliseconds at_most = std::chrono::seconds(20));
  void let_go();
  // Lets go and waits for the holder to end; true when it ended with success.
  bool finish();

 private:
  std::unique_ptr<ChildProcess> child_;
  std::filesystem::path release_;
};

}  // namespace ostrac::testing
