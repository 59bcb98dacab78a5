#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/config.h"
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
  static const fs::path path = config::executable_dir() / "palvane-ostrac";
  return path;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/test.sh starts Xvfb)";
  }
};

TEST_F(StartupTest, CreatesTheDatabaseAndExitsZeroWhenItsWindowIsClosed) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  ChildProcess app({program().string()}, {{"PALVANE_DATA_DIR", data.string()}});

  const std::string pid = std::to_string(app.pid());
  const auto found = run_command({"timeout", "20", "xdotool", "search", "--sync", "--pid", pid, "--name", "Palvane OSTRAC"});
  ASSERT_EQ(found.exit_code, 0) << "the main window never appeared";
  const std::string window = found.output.substr(0, found.output.find('\n'));
  EXPECT_TRUE(fs::exists(data / "ostrac.db"));

  const auto title = run_command({"xdotool", "getwindowname", window});
  EXPECT_EQ(title.output, "Palvane OSTRAC (Lorvex)\n");

  ASSERT_EQ(run_command({"xdotool", "windowclose", window}).exit_code, 0);
  EXPECT_EQ(app.wait_for_exit(20s), 0);
}

TEST_F(StartupTest, MissingSchemaScriptEndsWithExitCodeOne) {
  TempDir tmp;
  const fs::path copy = tmp.path() / "palvane-ostrac";
  fs::copy_file(program(), copy);
  ChildProcess app({copy.string()}, {{"PALVANE_DATA_DIR", (tmp.path() / "data").string()}});
  EXPECT_EQ(app.wait_for_exit(20s), 1);
}

}  // namespace
}  // namespace ostrac
