/*
 * Tests export_backup end to end: refusals made before anything is touched, which entries go into
 * the archive and in what order for each scope, failures that must keep an earlier archive and
 * leave no leftovers, an export killed part-way and the clean-up done by the next one, a file
 * removed between the folder walk and the write, and paths and links the export must not follow or
 * overwrite. Tests build the data folder with BackupTest helpers and fill_data_folder and read the
 * results with ArchiveReader. The same binary can run as a child doing one export, which the kill
 * test starts and then stops.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/backup.h"
#include "app/db/database.h"
#include "app/utils/files.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/child_mode.h"
#include "tests/support/file_size_limit.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using backup::BackupResult;
using backup::BackupScope;
using backup::export_backup;

// Used by most tests; expect_guarded_failure also checks that it never appears in an error
// message.
constexpr const char* PASSWORD = "Shop#2024";
constexpr const char* FAILED_PREFIX = "Failed to create backup: ";

// Started by the interrupted-export test: one export, killed by the test part-way.
const bool export_mode = testing::run_child_mode_if_asked("export-backup", [] {
  // The archive path comes from OSTRAC_TEST_OUTPUT; the exit code is 2 when it is unset, 1 when
  // the export fails and 0 when it succeeds.
  const char* output = std::getenv("OSTRAC_TEST_OUTPUT");
  if (output == nullptr) return 2;
  return export_backup(output, PASSWORD, {}).ok ? 0 : 1;
});

// For refusals with a fixed message: the whole error must match, and there is no saved path and a
// file_count of zero.
void expect_failure(const BackupResult& result, const std::string& message) {
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, message);
  EXPECT_FALSE(result.saved_path.has_value());
  EXPECT_EQ(result.file_count, 0);
}

// A failure of the guarded part: the fixed prefix, then the reason.
void expect_guarded_failure(const BackupResult& result, const std::vector<std::string>& reason_parts) {
  EXPECT_FALSE(result.ok);
  ASSERT_TRUE(result.error.has_value());
  // rfind at 0 checks the fixed prefix; each reason part only has to appear somewhere in the
  // message.
  EXPECT_EQ(result.error->rfind(FAILED_PREFIX, 0), 0u) << *result.error;
  for (const std::string& part : reason_parts) EXPECT_NE(result.error->find(part), std::string::npos) << *result.error;
  EXPECT_EQ(result.error->find(PASSWORD), std::string::npos) << "the password must never show";
  EXPECT_FALSE(result.saved_path.has_value());
  EXPECT_EQ(result.file_count, 0);
}

class BackupExportTest : public testing::BackupTest {
 protected:
  // A database, attachments in nested folders (an empty one among them) and two branding images.
  void fill_data_folder() {
    // Opening the connection creates ostrac.db in the data folder; without it the database part
    // finds nothing to back up, as the "database before it exists" case shows.
    database::get_connection();
    for (const auto& [path, content] : ATTACHMENTS) data_file("attachments/" + path, content);
    // An empty folder gives no entry; ATTACHMENT_ORDER has nothing under INV-3.
    fs::create_directories(data_dir() / "attachments" / "INV-3" / "empty");
    data_file("branding/signature.png", "signature image");
    data_file("branding/logo.png", "logo image");
  }

  // Listed out of order on purpose; ATTACHMENT_ORDER gives the order the archive must keep.
  // Comparing folder level by folder level, "a/b.txt" sorts before "a.pdf" because the component
  // "a" comes before "a.pdf", and with case ignored "B.pdf" follows "a.txt" and "INV-1" follows
  // "B.pdf".
  static inline const std::vector<std::pair<std::string, std::string>> ATTACHMENTS = {
      {"INV-2/b.pdf", "second invoice slip"}, {"INV-1/Slip.PDF", "upper-case slip"},
      {"INV-1/রসিদ.jpg", "Bengali-named receipt"}, {"INV-1/a.pdf", "lc copy"},
      {"a.txt", "loose note"},                 {"a/b.txt", "nested note"},
      {"B.pdf", "capital B"},                  {"a.pdf", "small a"}};
  // Folder level by folder level, letter case ignored.
  static inline const std::vector<std::string> ATTACHMENT_ORDER = {
      "attachments/a/b.txt",     "attachments/a.pdf",      "attachments/a.txt",
      "attachments/B.pdf",       "attachments/INV-1/a.pdf", "attachments/INV-1/Slip.PDF",
      "attachments/INV-1/রসিদ.jpg", "attachments/INV-2/b.pdf"};
  // Alphabetical: logo before signature.
  static inline const std::vector<std::string> BRANDING_ORDER = {"branding/logo.png", "branding/signature.png"};
};

// The data folder is pointed at a path that does not exist, and it must still not exist after each
// refusal, so the password and scope checks come before the folder is opened or created. The first
// case has an empty password and an empty scope, and the password message wins.
TEST_F(BackupExportTest, RefusalsComeBeforeAnythingIsCreatedOrRead) {
  struct Case {
    std::string password;
    BackupScope scope;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", {false, false, false}, "Enter a password to protect the backup."},
      {"", {}, "Enter a password to protect the backup."},
      {PASSWORD, {false, false, false}, "Choose at least one thing to include."},
  };
  const fs::path unborn = data_dir() / "not-created";
  testing::ScopedEnv env("PALVANE_DATA_DIR", unborn.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_failure(export_backup(output_path().string(), c.password, c.scope), c.message);
    EXPECT_FALSE(fs::exists(unborn));
    EXPECT_FALSE(fs::exists(output_path()));
  }
}

// The default scope {} takes everything: the database first, then attachments, then branding.
// file_count must equal the number of entries, each entry must be AES-256 with Deflate, and a
// password differing only in case must fail to read it.
TEST_F(BackupExportTest, EntriesNamesOrderAndCountFollowTheScope) {
  fill_data_folder();
  std::vector<std::string> attachments_and_branding = ATTACHMENT_ORDER;
  attachments_and_branding.insert(attachments_and_branding.end(), BRANDING_ORDER.begin(), BRANDING_ORDER.end());
  std::vector<std::string> everything = {"database/ostrac.db"};
  everything.insert(everything.end(), attachments_and_branding.begin(), attachments_and_branding.end());

  struct Case {
    std::string name;
    BackupScope scope;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"everything", {}, everything},
      {"database only", {true, false, false}, {"database/ostrac.db"}},
      {"attachments only", {false, true, false}, ATTACHMENT_ORDER},
      {"branding only", {false, false, true}, BRANDING_ORDER},
      {"database and branding", {true, false, true}, {"database/ostrac.db", BRANDING_ORDER[0], BRANDING_ORDER[1]}},
      {"attachments and branding", {false, true, true}, attachments_and_branding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = output_path(c.name + ".zip").string();
    const BackupResult result = export_backup(target, PASSWORD, c.scope);
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.saved_path, target);
    EXPECT_EQ(result.file_count, static_cast<int>(c.entries.size()));

    testing::ArchiveReader archive(target);
    EXPECT_EQ(archive.names(), c.entries);
    for (const testing::ArchiveEntry& entry : archive.entries()) {
      SCOPED_TRACE(entry.name);
      EXPECT_EQ(entry.encryption_method, ZIP_EM_AES_256);
      EXPECT_EQ(entry.compression_method, ZIP_CM_DEFLATE);
      const std::optional<std::string> content = archive.read(entry.name, PASSWORD);
      ASSERT_TRUE(content.has_value());
      if (entry.name == "database/ostrac.db") {
        // The database entry is a snapshot, so only its 16-byte SQLite header is compared; the
        // length of 16 keeps the trailing NUL.
        EXPECT_EQ(content->substr(0, 16), std::string("SQLite format 3\0", 16));
      } else {
        EXPECT_EQ(*content, testing::read_file(data_dir() / entry.name));
      }
      EXPECT_FALSE(archive.read(entry.name, "shop#2024").has_value());
    }
  }
  // No snapshot stays in the temporary folder after any of the six exports.
  EXPECT_TRUE(fs::is_empty(temp_folder())) << "the database snapshot is removed";
}

// With only the connection opened and no attachments or branding folders, the default scope still
// succeeds with a single entry.
TEST_F(BackupExportTest, DatabaseWithoutFoldersGivesOneEntry) {
  database::get_connection();
  const BackupResult result = export_backup(output_path().string(), PASSWORD, {});
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  EXPECT_EQ(result.file_count, 1);
  EXPECT_EQ(testing::ArchiveReader(output_path()).names(), std::vector<std::string>{"database/ostrac.db"});
}

// The data folder is not reset between cases, so they build on each other; the last case runs with
// empty attachment folders, an empty branding folder and no database. Each must give "Nothing to
// back up yet." and leave the earlier file untouched.
TEST_F(BackupExportTest, NothingToBackUpLeavesNoTraceAndKeepsAnExistingFile) {
  struct Case {
    std::string name;
    BackupScope scope;
    std::function<void()> setup;
  };
  const std::vector<Case> cases = {
      {"attachments folder missing", {false, true, false}, [] {}},
      {"attachments holding only empty folders", {false, true, false},
       [this] { fs::create_directories(data_dir() / "attachments" / "INV-1" / "inner"); }},
      {"database before it exists", {true, false, false}, [] {}},
      {"everything on an empty data folder", {}, [this] { fs::create_directories(data_dir() / "branding"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    testing::write_file(output_path(), "an earlier archive");
    expect_failure(export_backup(output_path().string(), PASSWORD, c.scope), "Nothing to back up yet.");
    EXPECT_EQ(testing::read_file(output_path()), "an earlier archive");
    EXPECT_EQ(testing::files_below(output_dir()), std::vector<std::string>{"backup.zip"});
    EXPECT_TRUE(fs::is_empty(temp_folder())) << "no snapshot file is made";
    // The export must not create the database file when it is not there.
    EXPECT_FALSE(fs::exists(data_dir() / "ostrac.db"));
  }
}

// Only backup.zip remains, holding the new branding entries, so no staging file outlives a
// successful export.
TEST_F(BackupExportTest, SuccessReplacesAnExistingFileAndLeavesNothingElse) {
  fill_data_folder();
  testing::write_file(output_path(), "an earlier archive");
  const BackupResult result = export_backup(output_path().string(), PASSWORD, {false, false, true});
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  EXPECT_EQ(testing::ArchiveReader(output_path()).names(), BRANDING_ORDER);
  EXPECT_EQ(testing::files_below(output_dir()), std::vector<std::string>{"backup.zip"});
}

// Snapshots of the database left in the data folder.
std::vector<std::string> snapshots_in(const fs::path& data_dir) {
  // Looks only at the top level of the folder, matching names by the ".backup-snapshot-" prefix.
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(data_dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".backup-snapshot-")) found.push_back(name);
  }
  return found;
}

std::uintmax_t database_size(const fs::path& data_dir) {
  // The larger of the database and its WAL file; a missing file sets ec and is skipped instead of
  // throwing.
  std::uintmax_t largest = 0;
  for (const char* name : {"ostrac.db", "ostrac.db-wal"}) {
    std::error_code ec;
    const auto size = fs::file_size(data_dir / name, ec);
    if (!ec) largest = std::max(largest, size);
  }
  return largest;
}

// The cases share one data and output folder; each rewrites the earlier archive before its setup,
// and after the export every case expects that archive unchanged, no new files in output_dir, no
// snapshot in the data folder and an empty temporary folder.
TEST_F(BackupExportTest, FailuresReportTheReasonAndKeepTheExistingArchive) {
  fill_data_folder();
  // Incompressible, so the archive outgrows the database copy.
  std::string noise(512 * 1024, '\0');
  std::uint32_t state = 12345;
  // A linear congruential step whose top 8 bits become the byte, so the content is fixed from one
  // run to the next.
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  data_file("attachments/scan.bin", noise);
  struct Case {
    std::string name;
    fs::path output;
    std::vector<std::string> reason_parts;
    std::function<void()> setup;
  };
  const fs::path missing_folder = output_dir() / "missing";
  // While set, full_disk caps file size: 4096 bytes stops the database copy, whereas the database
  // size plus 64 KiB lets the copy through but not the archive carrying the 512 KiB of noise.
  std::optional<testing::FileSizeLimit> full_disk;
  const std::vector<Case> cases = {
      {"output folder does not exist", missing_folder / "backup.zip",
       {"No such file or directory", missing_folder.string()}, [] {}},
      {"disk full while copying the database", output_path(), {"cannot copy the database"},
       [&] { full_disk.emplace(4096); }},
      {"disk full while writing the archive", output_path(), {"cannot write the archive"},
       [&] { full_disk.emplace(database_size(data_dir()) + 64 * 1024); }},
      {"output path is a folder", output_dir() / "taken", {"Is a directory", (output_dir() / "taken").string()},
       [&] { testing::write_file(output_dir() / "taken" / "keep.txt", "kept"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(output_path(), "an earlier archive");
    c.setup();
    // Taken after setup, so the "taken" folder with its keep.txt counts as already there.
    const auto before = testing::files_below(output_dir());
    expect_guarded_failure(export_backup(c.output.string(), PASSWORD, {}), c.reason_parts);
    // Lifted before the checks, so the reads and writes below run without the cap.
    full_disk.reset();
    EXPECT_EQ(testing::read_file(output_path()), "an earlier archive");
    EXPECT_EQ(testing::files_below(output_dir()), before) << "no partial archive is left";
    EXPECT_EQ(snapshots_in(data_dir()), std::vector<std::string>{}) << "the snapshot is removed";
    EXPECT_EQ(testing::files_below(temp_folder()), std::vector<std::string>{}) << "nothing goes to the temporary folder";
  }
}

// The child is killed once the archive is being written; the next export must then clear the
// killed child's snapshot and staging files, while keeping files that only resemble them and one
// still locked by a running export.
TEST_F(BackupExportTest, AnExportKilledHalfwayLeavesNoSnapshotOutsideTheDataFolderAndTheNextCleansUp) {
  fill_data_folder();
  std::string noise(48 * 1024 * 1024, '\0');
  std::uint32_t state = 99;
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  // 48 MiB of incompressible noise keeps the child writing long enough for the polling loop to
  // catch it part-way.
  data_file("attachments/big-scan.bin", noise);
  // Closed here, so the child opens the database itself.
  database::close_connection();

  auto exporting = testing::start_child_mode("export-backup", {{"OSTRAC_TEST_OUTPUT", output_path().string()}});
  // Killed once the archive is being written: the snapshot and the staging files exist.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::uintmax_t staged = 0;
  // Sums the sizes of regular files in output_dir, the staging files, every 2 ms until they reach
  // 1 MiB or 20 seconds pass.
  while (staged < 1024 * 1024 && std::chrono::steady_clock::now() < deadline) {
    staged = 0;
    for (const auto& entry : fs::directory_iterator(output_dir())) {
      std::error_code ec;
      staged += entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  exporting.reset();  // SIGKILL
  ASSERT_GE(staged, 1024u * 1024u) << "the export never got to write its archive";
  ASSERT_FALSE(fs::exists(output_path())) << "the export finished before it was killed";

  // After the kill: no snapshot in the temporary folder, exactly one left in the data folder, and
  // staging files in the output folder.
  EXPECT_EQ(testing::files_below(temp_folder()), std::vector<std::string>{}) << "a copy of the database outside";
  EXPECT_EQ(snapshots_in(data_dir()).size(), 1u);
  EXPECT_FALSE(testing::files_below(output_dir()).empty());

  // Files that are not an export's leftovers, and one held by an export still running.
  testing::write_file(output_dir() / ".palvane-backup-notes.txt", "kept");
  testing::write_file(output_dir() / "ledger.zip", "kept");
  // This name starts with the snapshot prefix and must still survive the next export's clean-up.
  testing::write_file(data_dir() / ".backup-snapshot-mine.txt", "kept");
  const fs::path running = output_dir() / ".palvane-backup-RunNin";
  testing::write_file(running, "");
  const files::FileDescriptor held(::open(running.c_str(), O_RDONLY | O_CLOEXEC));
  // The test's own descriptor holds an exclusive lock on the file, standing for an export still
  // running; the clean-up must keep it.
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const BackupResult next = export_backup(output_path("next.zip").string(), PASSWORD, {true, false, false});
  ASSERT_TRUE(next.ok) << next.error.value_or("");
  // The killed child's snapshot is gone and only the decoy remains.
  EXPECT_EQ(snapshots_in(data_dir()), std::vector<std::string>{".backup-snapshot-mine.txt"});
  EXPECT_EQ(testing::files_below(output_dir()),
            (std::vector<std::string>{".palvane-backup-RunNin", ".palvane-backup-notes.txt", "ledger.zip", "next.zip"}));
  EXPECT_EQ(testing::files_below(temp_folder()), std::vector<std::string>{});
}

// Waits for the watched folder to be closed after reading: the export has finished listing it.
bool wait_for_listing(int watch_fd, std::chrono::seconds timeout) {
  // The descriptor is non-blocking, so read returns -1 when no event is waiting and the loop
  // sleeps 5 ms before trying again.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = ::read(watch_fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // A len of 0 means the event concerns the watched folder itself, not a file opened inside
      // it, such as a.pdf.
      if ((event->mask & IN_CLOSE_NOWRITE) && event->len == 0) return true;
      // Events are variable-length: a header followed by len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The export walks the attachments, then waits on the connection lock for its snapshot; b.pdf is
// removed in that gap, and the export must fail naming it while the earlier archive stays.
TEST_F(BackupExportTest, FileVanishingAfterTheWalkFailsAndKeepsTheExistingArchive) {
  database::get_connection();
  data_file("attachments/INV-1/a.pdf", "first slip");
  const fs::path victim = data_file("attachments/INV-1/b.pdf", "second slip");
  testing::write_file(output_path(), "an earlier archive");

  const int watch_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch_fd, 0);
  // Watches the INV-1 folder, so the close after it is listed marks the end of the walk.
  ASSERT_GE(::inotify_add_watch(watch_fd, victim.parent_path().c_str(), IN_CLOSE_NOWRITE), 0);

  BackupResult result;
  bool listed = false;
  {
    // Holding the connection lock stops the export at its database snapshot, after the walk.
    std::unique_lock lock(database::connection_mutex());
    std::thread exporter([&] { result = export_backup(output_path().string(), PASSWORD, {}); });
    listed = wait_for_listing(watch_fd, std::chrono::seconds(20));
    fs::remove(victim);
    // Unlocked only after the removal, so the export reaches its snapshot with b.pdf already gone.
    lock.unlock();
    exporter.join();
  }
  ::close(watch_fd);
  ASSERT_TRUE(listed) << "the export never listed the folder";

  expect_guarded_failure(result, {victim.string(), "No such file or directory"});
  EXPECT_EQ(testing::read_file(output_path()), "an earlier archive");
  EXPECT_EQ(testing::files_below(output_dir()), std::vector<std::string>{"backup.zip"});
  EXPECT_TRUE(fs::is_empty(temp_folder()));
}

// The first round makes the archive inside attachments, and the second finds it there and must
// still leave it out, giving the same entries and file_count both times.
TEST_F(BackupExportTest, ArchiveInsideTheBackedUpFoldersIsNeverTakenIntoItself) {
  fill_data_folder();
  const fs::path inside = data_dir() / "attachments" / "backup.zip";
  testing::write_file(inside, "an earlier archive");
  std::vector<std::string> expected = {"database/ostrac.db"};
  expected.insert(expected.end(), ATTACHMENT_ORDER.begin(), ATTACHMENT_ORDER.end());
  expected.insert(expected.end(), BRANDING_ORDER.begin(), BRANDING_ORDER.end());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const BackupResult result = export_backup(inside.string(), PASSWORD, {});
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_EQ(result.file_count, static_cast<int>(expected.size()));
    EXPECT_EQ(testing::ArchiveReader(inside).names(), expected);
  }

  const fs::path new_in_branding = data_dir() / "branding" / "new.zip";
  // An archive written into the branding folder must not contain itself either.
  const BackupResult result = export_backup(new_in_branding.string(), PASSWORD, {false, false, true});
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  EXPECT_EQ(testing::ArchiveReader(new_in_branding).names(), BRANDING_ORDER);
}

// Four links: to a file, to a folder, to nothing, and one in place of the logo; all are skipped,
// so the only entry is real.pdf.
TEST_F(BackupExportTest, SymbolicLinksInTheFoldersAreNotFollowed) {
  testing::TempDir outside;
  testing::write_file(outside.path() / "secret.txt", "not ours");
  testing::write_file(outside.path() / "sub" / "inner.txt", "not ours either");
  data_file("attachments/INV-1/real.pdf", "the real slip");
  fs::create_symlink(outside.path() / "secret.txt", data_dir() / "attachments" / "INV-1" / "link.pdf");
  fs::create_directory_symlink(outside.path(), data_dir() / "attachments" / "linked-folder");
  fs::create_symlink(outside.path() / "nowhere", data_dir() / "attachments" / "dangling.pdf");
  fs::create_directories(data_dir() / "branding");
  fs::create_symlink(outside.path() / "secret.txt", data_dir() / "branding" / "logo.png");

  const BackupResult result = export_backup(output_path().string(), PASSWORD, {false, true, true});
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  EXPECT_EQ(result.file_count, 1);
  EXPECT_EQ(testing::ArchiveReader(output_path()).names(), std::vector<std::string>{"attachments/INV-1/real.pdf"});
}

TEST_F(BackupExportTest, RefusesToWriteOverTheLiveDatabase) {
  database::get_connection().execute("INSERT INTO app_config (key, value) VALUES ('shop', 'kept')");
  data_file("branding/logo.png", "logo image");
  // The second path reaches the WAL file through "branding/..", so the check must see through the
  // dot-dot.
  for (const fs::path& target : {data_dir() / "ostrac.db", data_dir() / "branding" / ".." / "ostrac.db-wal"}) {
    SCOPED_TRACE(target.string());
    expect_guarded_failure(export_backup(target.string(), PASSWORD, {}), {"database"});
  }
  database::close_connection();
  // Read after closing the connection, proving the live database kept its row.
  EXPECT_EQ(database::get_config("shop"), "kept");
}

TEST_F(BackupExportTest, PasswordWithANulCharacterIsRefused) {
  database::get_connection();
  // Building the string with a length of 5 keeps the NUL inside the password; the refusal names
  // NUL and writes no output file.
  expect_guarded_failure(export_backup(output_path().string(), std::string("ab\0cd", 5), {}), {"NUL"});
  EXPECT_FALSE(fs::exists(output_path()));
}

}  // namespace
}  // namespace ostrac
