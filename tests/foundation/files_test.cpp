/*
 * Tests the file helpers the program stores user files with. A TempFile is made beside its target
 * and is private to its owner. Bytes go to its descriptor, and commit() swaps it in place of the
 * target in one step; a TempFile dropped without commit() takes its file with it. copy_user_file
 * copies a file the person picked onto a stored copy and must leave the old copy whole on any
 * failure. copy_user_file_new only creates a new file and never replaces one.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/utils/files.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;

// Returns the file's bytes unchanged, read in binary mode so no line ends are rewritten.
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
    // The temporary file is created readable and writable by its owner only, so a half-written
    // invoice is never visible to other users.
    EXPECT_EQ(fs::status(temp.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    files::write_all(temp.fd(), "new content");
    // Until commit() the bytes sit only in the temporary file.
    EXPECT_EQ(read_all(target), "old") << "the target is untouched until the commit";
    // commit() takes the temporary file's place at the target, so the scope's end has nothing left
    // to remove.
    temp.commit(target);
  }
  EXPECT_EQ(read_all(target), "new content");
  // Only the target remains in the folder, which shows the temporary file became the target rather
  // than being copied over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Leaving the scope without commit() must delete the temporary file and keep the target as it was.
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
    // create() takes a name pattern ending in XXXXXX, a mode and the start of the error message.
    // The error must name the folder that failed, quoted, and keep the system error code so
    // callers can test it.
    files::TempFile::create(dir.path() / "missing" / "x-XXXXXX", 0, "cannot write the backup in");
    // Reaching this line means create() returned instead of throwing.
    FAIL() << "expected an error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find("cannot write the backup in '" + (dir.path() / "missing").string() + "'"),
              std::string::npos)
        << error.what();
  }
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The CopyError message of a copy that must fail, and how long it took.
std::string copy_failure(const fs::path& source, const fs::path& target, std::chrono::milliseconds* took = nullptr) {
  // The clock starts before the call, so the time measured covers opening the source as well.
  const auto start = std::chrono::steady_clock::now();
  try {
    files::copy_user_file(source, target);
  } catch (const files::CopyError& error) {
    // The duration is written only when the copy fails as expected.
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return error.what();
  }
  ADD_FAILURE() << "copying " << source << " did not fail";
  // An empty message also makes the caller's comparison fail, so one bad case is reported twice
  // rather than passing.
  return {};
}

TEST(CopyUserFileTest, CopiesAndReplacesWhole) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "logo.png";
  { std::ofstream(target) << "old logo"; }
  const fs::path chosen = dir.path() / "Shop Logo.PNG";
  { std::ofstream(chosen) << "new logo"; }
  // The stored name is fixed by the caller, whatever the chosen file is called; the spaces and
  // upper-case extension of the source do not matter.
  files::copy_user_file(chosen, target);
  EXPECT_EQ(read_all(target), "new logo");
  // The source is copied, not moved.
  EXPECT_EQ(read_all(chosen), "new logo");
  // Only the chosen file and the stored copy remain.
  EXPECT_EQ(entries_in(dir.path()), 2u) << "no temporary file is left";

  // A link the user picked is followed to the file it names.
  const fs::path link = dir.path() / "Scan.Jpg";
  const fs::path real = dir.path() / "real.bin";
  { std::ofstream(real) << "linked bytes"; }
  fs::create_symlink(real, link);
  files::copy_user_file(link, target);
  EXPECT_EQ(read_all(target), "linked bytes");
  // The stored copy is a regular file holding the linked bytes, not a copy of the link.
  EXPECT_FALSE(fs::is_symlink(target));
}

// A FIFO, a folder and a missing path must each be refused without touching the stored copy. The
// two-second bound catches a copy that waits on the FIFO for a writer instead of refusing it at
// once.
TEST(CopyUserFileTest, SourcesThatAreNotRegularFilesFailAtOnceNamingTheFile) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "stored" / "logo.png";
  fs::create_directories(target.parent_path());
  { std::ofstream(target) << "old"; }
  const fs::path fifo = dir.path() / "x.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir.path() / "folder.png";
  fs::create_directories(folder);
  const fs::path missing = dir.path() / "missing.png";

  struct Case {
    fs::path source;
    std::string expected;
  };
  // Files that exist but are not regular files get one message. A missing file gets the system's
  // error text after the quoted path.
  const Case cases[] = {
      {fifo, "'" + fifo.string() + "' is not a regular file"},
      {folder, "'" + folder.string() + "' is not a regular file"},
      {missing, "Cannot copy '" + missing.string() + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    std::chrono::milliseconds took{};
    EXPECT_EQ(copy_failure(c.source, target, &took), c.expected);
    EXPECT_LT(took, std::chrono::seconds(2)) << c.source;
    EXPECT_EQ(read_all(target), "old");
    // The stored folder still holds the target alone, so no temporary file was left behind.
    EXPECT_EQ(entries_in(target.parent_path()), 1u);
  }
  // The create-only variant refuses the FIFO too and creates nothing.
  EXPECT_THROW(files::copy_user_file_new(fifo, dir.path() / "stored" / "new.png"), files::CopyError);
  EXPECT_FALSE(fs::exists(dir.path() / "stored" / "new.png"));
}

// The same file is reached four ways: its own path, a symbolic link, a hard link and a path with a
// "." step. The hard link has its own name, so only a check on the file's identity rather than its
// path can catch it.
TEST(CopyUserFileTest, TheStoredCopyIsNeverCopiedOntoItself) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "logo.png";
  { std::ofstream(target) << "stored bytes"; }
  const fs::path link = dir.path() / "link.png";
  fs::create_symlink(target, link);
  const fs::path hard = dir.path() / "hard.png";
  fs::create_hard_link(target, hard);
  for (const fs::path& source : {target, link, hard, dir.path() / "." / "logo.png"}) {
    EXPECT_EQ(copy_failure(source, target), "'" + source.string() + "' is the stored copy itself");
    EXPECT_EQ(read_all(target), "stored bytes");
  }
  // The create-only variant also refuses to copy a file onto itself.
  EXPECT_THROW(files::copy_user_file_new(target, target), files::CopyError);
  EXPECT_EQ(read_all(target), "stored bytes");
}

TEST(CopyUserFileTest, AFailureHalfwayKeepsTheOldCopy) {
  testing::TempDir dir;
  const fs::path stored = dir.path() / "branding";
  fs::create_directories(stored);
  const fs::path target = stored / "signature.png";
  { std::ofstream(target) << "old signature"; }
  const fs::path chosen = dir.path() / "big.png";
  { std::ofstream(chosen) << std::string(256 * 1024, 'x'); }

  // The file size limit stops the copy after its first bytes, as a full disk would.
  rlimit old_limit{};
  // The current limit is saved so it can be put back after the copy.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
  // test process.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // A 100 KiB limit against a 256 KiB source makes the copy fail partway through.
  small.rlim_cur = 100 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal handler are restored before any check, so a failed expectation cannot
  // leave them in place.
  const std::string message = copy_failure(chosen, target);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  // The message carries the system's text for the size error after the quoted source.
  EXPECT_EQ(message, "Cannot copy '" + chosen.string() + "': File too large");
  EXPECT_EQ(read_all(target), "old signature");
  EXPECT_EQ(entries_in(stored), 1u) << "the half-written copy is removed";

  // A folder the program may not write to; the superuser is never refused, so only as another user.
  if (::geteuid() != 0) {
    // Read and search only: the folder can be listed and its files opened, but no new file can be
    // created in it. That blocks the temporary file the copy needs.
    fs::permissions(stored, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const std::string refused = copy_failure(chosen, target);
    // Write access is restored before the checks so the temporary folder can still be removed.
    fs::permissions(stored, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_NE(refused.find("Permission denied"), std::string::npos) << refused;
    EXPECT_EQ(read_all(target), "old signature");
    EXPECT_EQ(entries_in(stored), 1u);
  }
}

// copy_user_file_new returns false and leaves everything as it was when the name is taken. It
// returns true when it creates the file, so a caller can try another name such as "Receipt
// (1).PDF".
TEST(CopyUserFileTest, NewCopyNeverReplaces) {
  testing::TempDir dir;
  const fs::path chosen = dir.path() / "Receipt.PDF";
  { std::ofstream(chosen) << "receipt"; }
  const fs::path folder = dir.path() / "attachments";
  fs::create_directories(folder);
  { std::ofstream(folder / "Receipt.PDF") << "earlier"; }

  EXPECT_FALSE(files::copy_user_file_new(chosen, folder / "Receipt.PDF"));
  EXPECT_EQ(read_all(folder / "Receipt.PDF"), "earlier");
  EXPECT_EQ(entries_in(folder), 1u);

  EXPECT_TRUE(files::copy_user_file_new(chosen, folder / "Receipt (1).PDF"));
  EXPECT_EQ(read_all(folder / "Receipt (1).PDF"), "receipt");
  EXPECT_EQ(entries_in(folder), 2u);
}

}  // namespace
}  // namespace ostrac
