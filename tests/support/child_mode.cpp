/*
 * Lets the test binary run itself again as a helper process, chosen by an environment variable,
 * and builds on that a second process holding a database's write lock. The parent passes paths for
 * a ready file and a release file. The child opens the database, runs BEGIN IMMEDIATE and writes
 * the ready file. It then waits for the release file or for its hold time to run out, and rolls
 * back. WriteLockProcess returns only once the ready file exists; let_go and finish create the
 * release file.
 */
#include "tests/support/child_mode.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char* MODE_VARIABLE = "OSTRAC_TEST_CHILD_MODE";

std::string required_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string("missing ") + name);
  return value;
}

int hold_write_lock() {
  const std::string db_path = required_env("OSTRAC_TEST_DB");
  const fs::path ready = required_env("OSTRAC_TEST_READY");
  const fs::path release = required_env("OSTRAC_TEST_RELEASE");
  const int hold_ms = std::stoi(required_env("OSTRAC_TEST_HOLD_MS"));
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
  // If the database is busy when the child starts, BEGIN IMMEDIATE waits up to 5000 ms rather than
  // failing at once.
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
  { std::ofstream(ready) << "locked\n"; }
  // The lock is let go whether the release file appeared or hold_ms ran out; the wait's result is
  // ignored.
  wait_for_file(release, std::chrono::milliseconds(hold_ms));
  const int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // Exit codes 2, 3 and 4 tell which step failed; 0 means the lock was taken and given back.
  return rc == SQLITE_OK ? 0 : 4;
}

// Runs during static initialization, before main, so a child started in this mode never reaches
// the tests.
const bool lock_holder_mode = run_child_mode_if_asked("hold-write-lock", hold_write_lock);

}  // namespace

bool run_child_mode_if_asked(const char* mode, const std::function<int()>& part) {
  const char* asked = std::getenv(MODE_VARIABLE);
  if (asked == nullptr || std::strcmp(asked, mode) != 0) return false;
  // The exit code stays 1 when part throws, for example when required_env finds a variable
  // missing.
  int code = 1;
  try {
    code = part();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mode, error.what());
  }
  std::fflush(nullptr);
  // _Exit skips static destructors and atexit handlers, so the child ends with the helper's code
  // and no test-framework output. The flush before it is what gets the printed error out.
  std::_Exit(code);
}

std::unique_ptr<ChildProcess> start_child_mode(const char* mode,
                                               std::map<std::string, std::optional<std::string>> env) {
  env[MODE_VARIABLE] = mode;
  // /proc/self/exe names this very binary, so the child is the same test executable; only the mode
  // variable makes it act as the helper.
  return std::make_unique<ChildProcess>(std::vector<std::string>{fs::read_symlink("/proc/self/exe").string()}, env);
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

WriteLockProcess::WriteLockProcess(const fs::path& db_path, std::chrono::milliseconds at_most) {
  // The counter gives each holder in this process its own ready and release file names, so holders
  // never see each other's files.
  static int counter = 0;
  const std::string suffix = std::to_string(++counter);
  const fs::path ready = db_path.parent_path() / (".lock-holder-ready-" + suffix);
  release_ = db_path.parent_path() / (".lock-holder-release-" + suffix);
  child_ = start_child_mode("hold-write-lock", {{"OSTRAC_TEST_DB", db_path.string()},
                                                {"OSTRAC_TEST_READY", ready.string()},
                                                {"OSTRAC_TEST_RELEASE", release_.string()},
                                                {"OSTRAC_TEST_HOLD_MS", std::to_string(at_most.count())}});
  if (!wait_for_file(ready, std::chrono::seconds(10))) {
    ADD_FAILURE() << "the other process never took the write lock";
    throw std::runtime_error("no write lock taken");
  }
  fs::remove(ready);
}

void WriteLockProcess::let_go() { std::ofstream(release_) << "let go\n"; }

bool WriteLockProcess::finish() {
  let_go();
  // finish lets go first so the child ends promptly. An exit code of 0 only comes when
  // hold_write_lock took the lock and rolled it back.
  const bool ended_well = child_->wait_for_exit(std::chrono::seconds(30)) == 0;
  fs::remove(release_);
  return ended_well;
}

}  // namespace ostrac::testing
