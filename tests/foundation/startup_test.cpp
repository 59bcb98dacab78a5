/*
 * Starts the built program as a child process on a private X display and watches it through
 * xdotool. The tests check its startup: it creates the database in the data folder, shows its
 * window, and exits 0 once the window closes. It exits 1 when the schema script it reads at start
 * cannot be found or when the database cannot be opened for writing. PALVANE_DATA_DIR points each
 * run at an empty temporary folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>
#include <string>
#include <thread>

#include "app/config.h"
#include "app/db/database.h"
#include "tests/support/private_display.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::run_command;
using testing::TempDir;

const fs::path& program() {
  // The program is looked for in the folder config::executable_dir() returns, and the path is
  // worked out once.
  static const fs::path path = config::executable_dir() / "palvane-ostrac";
  return path;
}

// The program's main window id on the private display, or "" when none appears in time.
std::string find_main_window() {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    // An anchored pattern with escaped parentheses, so only a window with exactly this title
    // matches.
    const auto found = run_command({"xdotool", "search", "--name", "^Palvane OSTRAC \\(Lorvex\\)$"});
    // xdotool prints one window id per line; the first line is used.
    if (found.exit_code == 0 && !found.output.empty()) return found.output.substr(0, found.output.find('\n'));
    // Polled every 50 ms until the 20-second deadline.
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

// The program runs on a display of the test's own: closing "its" window can never close
// another test's.
class StartupTest : public ::testing::Test {
 protected:
  testing::PrivateDisplay display;
};

TEST_F(StartupTest, CreatesTheDatabaseAndExitsZeroWhenItsWindowIsClosed) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  // The data folder does not exist yet.
  ChildProcess app({program().string()}, {{"PALVANE_DATA_DIR", data.string()}});

  const std::string window = find_main_window();
  ASSERT_FALSE(window.empty()) << "the main window never appeared";
  // The database file exists by the time the window appears.
  EXPECT_TRUE(fs::exists(data / "ostrac.db"));

  const auto title = run_command({"xdotool", "getwindowname", window});
  EXPECT_EQ(title.output, "Palvane OSTRAC (Lorvex)\n");

  ASSERT_EQ(run_command({"xdotool", "windowclose", window}).exit_code, 0);
  // Closing the window must end the program with code 0 within 20 seconds.
  EXPECT_EQ(app.wait_for_exit(20s), 0);
}

TEST_F(StartupTest, MissingSchemaScriptEndsWithExitCodeOne) {
  TempDir tmp;
  const fs::path copy = tmp.path() / "palvane-ostrac";
  // The binary is copied on its own, so nothing it reads from beside itself, such as
  // app/db/schema.sql, is present.
  fs::copy_file(program(), copy);
  ChildProcess app({copy.string()}, {{"PALVANE_DATA_DIR", (tmp.path() / "data").string()}});
  EXPECT_EQ(app.wait_for_exit(20s), 1);
}

TEST_F(StartupTest, DatabaseThatCannotBeWrittenEndsTheStartWithAMessageAndExitCodeOne) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  {
    // The database is created in this process with the same data folder and then closed, so the
    // file exists and no connection is held when the program starts.
    testing::ScopedEnv env("PALVANE_DATA_DIR", data.c_str());
    database::close_connection();
    database::get_connection();
    database::close_connection();
  }
  const fs::path db = data / "ostrac.db";
  std::vector<std::string> argv = {program().string()};
  // Read-only for its owner, which is enough for any user but root.
  fs::perms mode = fs::perms::owner_read;
  if (::geteuid() == 0) {
    // Root may write any file: the program runs as another user, for whom the file is read-only.
    // That user may not reach the checkout (a clone inside a folder only root may enter), so it
    // runs a copy of the program with what it reads beside it.
    mode = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // The program's user must be able to enter both folders and read them.
    for (const fs::path& folder : {tmp.path(), data}) {
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    const fs::path copy = tmp.path() / "palvane-ostrac";
    fs::copy_file(program(), copy);
    // The app folder beside the binary holds the schema script the copy needs.
    fs::copy(program().parent_path() / "app", tmp.path() / "app", fs::copy_options::recursive);
    // setpriv runs the command with real and effective user and group 65534 and no extra groups.
    const std::vector<std::string> as_other_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = as_other_user;
    // First check that this user can run the copy and read its schema script. Otherwise a failure
    // to start would look like the error under test.
    probe.insert(probe.end(), {"test", "-x", copy.string(), "-a", "-r", (tmp.path() / "app/db/schema.sql").string()});
    if (run_command(probe).exit_code != 0) {
      GTEST_SKIP() << "user 65534 cannot reach " << tmp.path() << " (a temporary folder inside one only root may "
                   << "enter?), so the program cannot run as a user for whom the database is read-only";
    }
    argv = as_other_user;
    argv.push_back(copy.string());
  }
  // For root the file gets read for all, since the program runs as another user.
  fs::permissions(db, mode);

  const fs::path errors = tmp.path() / "stderr.txt";
  ChildProcess app(argv, {{"PALVANE_DATA_DIR", data.string()}}, errors.string());
  EXPECT_EQ(app.wait_for_exit(20s), 1);
  std::ifstream in(errors);
  const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The message must name the database's full path.
  EXPECT_NE(message.find("cannot open the database " + db.string() + " for writing"), std::string::npos) << message;
  // The program must not change the file's mode to get write access.
  EXPECT_EQ(fs::status(db).permissions() & fs::perms::all, mode) << "the file's mode was changed";
}

}  // namespace
}  // namespace ostrac
