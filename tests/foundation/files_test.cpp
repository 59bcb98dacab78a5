#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/utils/files.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FilesTest, CommittedFileReplacesTheTargetWhole) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "invoice.pdf";
  { std::ofstream(target) << "old"; }
  {
    files::TempFile temp = files::TempFile::beside(target);
    EXPECT_EQ(fs::status(temp.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    files::write_all(temp.fd(), "new content");
    EXPECT_EQ(read_all(target), "old") << "the target is untouched until the commit";
    temp.commit(target);
  }
  EXPECT_EQ(read_all(target), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FilesTest, AbandonedFileIsRemovedAndTheTargetKept) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "backup.zip";
  { std::ofstream(target) << "old"; }
  fs::path temporary;
  {
    files::TempFile temp = files::TempFile::beside(target);
    temporary = temp.path();
    files::write_all(temp.fd(), "half");
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(read_all(target), "old");
}

TEST(FilesTest, CreateInAMissingFolderNamesTheFolder) {
  testing::TempDir dir;
  try {
    files::TempFile::create(dir.path() / "missing" / "x-XXXXXX", 0, "cannot write the backup in");
    FAIL() << "expected an error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find("cannot write the backup in '" + (dir.path() / "missing").string() + "'"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace ostrac
