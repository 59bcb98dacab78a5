#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrac::testing {

// A child process started from an argument vector (no shell); killed if still running
// when the object goes.
class ChildProcess {
 public:
  // extra_env entries replace or add variables; a nullopt value removes one.
  // With stderr_file, the child's standard error goes to that file.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& extra_env = {},
               const std::optional<std::string>& stderr_file = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or nullopt when it did not end in time (or ended by a signal: -signal).
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  // Asks the child to end (SIGTERM) so that it can clean up, and waits for it; a child still
  // running then is killed when the object goes.
  void terminate(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Runs a command to its end and returns its exit code and standard output.
struct CommandResult {
  int exit_code = -1;
  std::string output;
};
CommandResult run_command(const std::vector<std::string>& argv);

}  // namespace ostrac::testing
