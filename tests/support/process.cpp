/*
 * Starts child processes with posix_spawnp, either kept running under a ChildProcess or run to the
 * end by run_command. Both pass argument and environment arrays built by pointers() over local
 * string vectors, which must outlive the spawn call. ChildProcess records whether the child has
 * been reaped: wait_for_exit sets that flag, terminate sends SIGTERM and then waits, and the
 * destructor kills with SIGKILL and reaps only a child not yet reaped.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ostrac::testing {
namespace {

// Reads the parent's environment into a name-sorted map, then applies extra: a value adds or
// overrides, a nullopt erases. For example, {DISPLAY=":601", HOME=nullopt} gives the parent's
// variables with DISPLAY replaced and HOME gone. Entries without '=' are dropped.
std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& extra) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : extra) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into the strings' own buffers, so the vector must not change or die before
// the spawn that uses them; the trailing nullptr ends the list as exec-style calls require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& extra_env,
                           const std::optional<std::string>& stderr_file) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = merged_environment(extra_env);
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stderr_file) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
  // hence strerror(rc).
  const int rc = posix_spawnp(&pid_, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
  // A child already collected by wait_for_exit is skipped, so its pid is not signalled again.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::terminate(std::chrono::milliseconds timeout) {
  if (reaped_ || pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  wait_for_exit(timeout);
}

// Polls every 20 ms instead of blocking, so a child still running at the deadline is left alone
// and nullopt returned. Death by a signal gives the negated number: SIGKILL (9) gives -9.
std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return -WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

CommandResult run_command(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // The child gets only the write end as stdout; the parent closes its copy after spawning so that
  // read() sees end of file once the child exits.
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> args = argv;
  auto arg_ptrs = pointers(args);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(rc));
  }
  CommandResult result;
  std::array<char, 4096> buffer{};
  ssize_t n;
  // Retries reads interrupted by a signal; all output is drained before waitpid, so a child
  // writing more than the pipe holds is not left blocked.
  while ((n = ::read(pipe_fds[0], buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) result.output.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

}  // namespace ostrac::testing
