/*
 * Launches xdg-open on a path through posix_spawnp. stdin and stdout of the child go to /dev/null,
 * and the child runs in a new session. A detached thread then waits for the child so its exit is
 * reaped, and the call returns at once.
 */
#include "app/platform/shell_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

// The environment of this process, PATH among it, is handed on unchanged to the opener.
extern char** environ;

namespace ostrac::platform {

namespace {

// Wraps the spawn structures so they are destroyed on every exit path, including the early return
// after a failed spawn.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

}  // namespace

bool open_with_default_application(const std::filesystem::path& path) {
  std::string program = "xdg-open";
  std::string argument = path.string();
  // argv points into the program and argument strings, which must stay alive until posix_spawnp
  // returns.
  char* argv[] = {program.data(), argument.data(), nullptr};

  SpawnFileActions actions;
  // Only descriptors 0 and 1 are redirected; stderr stays shared with this program.
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  SpawnAttributes attributes;
  // Its own session: the viewer outlives this program and takes no signals meant for it.
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv, environ) != 0) return false;
  // The viewer is started: a reaper that cannot be had only leaves its exit unreaped.
  try {
    std::thread([pid] {
      int status = 0;
      // Waits again only when a signal interrupted the wait; any other error ends the loop.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread, one non-blocking wait reaps a child that has already exited; otherwise its
    // exit stays unreaped.
    waitpid(pid, nullptr, WNOHANG);
  }
  return true;
}

}  // namespace ostrac::platform
