/*
 * Checks open_with_default_application against an OpenerStub that records its arguments. A path
 * full of shell syntax must arrive as one argument exactly as given, and when no opener is found
 * on PATH the call returns false.
 */
#include "app/platform/shell_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/printing/block_fixtures.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::platform {
namespace {

namespace fs = std::filesystem;

TEST(ShellOpenTest, PathReachesTheOpenerAsOneUntouchedArgument) {
  ostrac::testing::OpenerStub opener;
  ostrac::testing::TempDir dir;
  const fs::path marker = dir.path() / "ran";
  // The name mixes spaces, a semicolon, command substitution and both quote kinds, each of which
  // would run touch on the marker if a shell read the path.
  const fs::path tricky = dir.path() / ("INV 1; touch " + marker.string() + " $(touch " + marker.string() + ") 'x\".pdf");
  ASSERT_TRUE(open_with_default_application(tricky));
  EXPECT_EQ(opener.wait_for(1), std::vector<std::string>{tricky.string()});
  EXPECT_FALSE(fs::exists(marker)) << "nothing in the path is run";
}

TEST(ShellOpenTest, NoOpenerOnThePathIsReported) {
  ostrac::testing::TempDir empty;
  const ostrac::testing::ScopedEnv path("PATH", empty.path().c_str());
  EXPECT_FALSE(open_with_default_application("/tmp/whatever.pdf"));
}

}  // namespace
}  // namespace ostrac::platform
