/*
 * Tests the backup export screen: how the full/custom scope radios and three include checkboxes
 * become a BackupScope, the password checks that run before any save dialog, and the export
 * itself, whose archive is then listed and extracted with the 7zz command-line tool to show it
 * opens only with the typed password. The fixture builds the screen on a themed Tk root with
 * recording dialogs. It also seeds one expense row, one attachment and one branding file, so a
 * full backup holds exactly three entries. Each test queues a save-as answer before pressing
 * Export, then checks the status text, the password fields, the ticks and the files left in a
 * separate temporary output folder.
 */
#include "app/ui/backup/backup_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/expenses.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/file_choice.h"
#include "app/utils/ids.h"
#include "tests/support/process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Missing parent folders are created first so seeded files can sit in nested attachment and
// branding folders; binary mode keeps the bytes exact for later comparison.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Reads the whole file through its stream buffer in binary mode; a file that cannot be opened
// gives an empty string rather than an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The entry paths 7-Zip lists with the password, sorted; empty when it cannot open the archive.
Strings listed_by_7zz(const fs::path& archive, const std::string& password) {
  // -slt prints each entry as "Key = value" lines, and -p passes the password so an encrypted
  // archive can be listed; a nonzero exit (wrong password, not an archive) yields an empty list.
  const testing::CommandResult result = testing::run_command({"7zz", "l", "-slt", "-p" + password, archive.string()});
  if (result.exit_code != 0) return {};
  Strings paths;
  std::istringstream lines(result.output);
  std::string line;
  bool in_entries = false;
  while (std::getline(lines, line)) {
    // The header block before the dashed separator also has a "Path = " line naming the archive
    // itself, so only lines after the separator are taken as entries.
    if (line == "----------") in_entries = true;
    // substr(7) drops the seven-character "Path = " prefix.
    if (in_entries && line.starts_with("Path = ")) paths.push_back(line.substr(7));
  }
  // Sorting makes the comparison with EVERYTHING independent of the order in which the archive
  // stored its entries.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// 7-Zip extracts every entry, checking each against the password.
bool extracts_with_7zz(const fs::path& archive, const std::string& password, const fs::path& folder) {
  // -y answers any prompt and -bso0/-bsp0 silence output and progress, so success rests only on
  // the exit code, which is nonzero when any entry fails its password check.
  return testing::run_command({"7zz", "x", "-y", "-bso0", "-bsp0", "-p" + password, "-o" + folder.string(),
                               archive.string()})
             .exit_code == 0;
}

// Each test gets a fresh data folder from DataDirTest; the constructor hands the recording dialogs
// to the interpreter before the screen is built, so every message box and file dialog is captured
// instead of shown.
class BackupScreenTest : public testing::DataDirTest {
 protected:
  BackupScreenTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
    screen = std::make_unique<BackupScreen>(main);
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    // One expense row plus these two files give a full backup exactly three entries: the database
    // snapshot, one attachment and one branding file.
    expenses::create_expense("2026-03-01", "Rent", 100.0);
    write_file(data_dir() / "attachments" / "inv-1" / "slip.pdf", "slip");
    write_file(data_dir() / "branding" / "logo.png", "logo");
  }

  // Sets the Tk variables the entries are bound to; the screen reads them only when Export is
  // pressed.
  void type_passwords(const std::string& password, const std::string& confirmation) {
    screen->password_var().set(password);
    screen->confirm_var().set(confirmation);
  }
  // invoke runs the button's command synchronously, so every dialog call and status change has
  // happened when it returns.
  void press_export() { screen->export_button().call({"invoke"}); }
  std::string status() const { return screen->status_label().cget("-text").str(); }
  Strings box_states() const {
    Strings states;
    for (const tk::Widget& box : screen->checkboxes()) states.push_back(box.cget("-state").str());
    return states;
  }
  // Each include variable reads "1" or "0", in the order database, attachments, branding.
  Strings ticks() const {
    return {screen->include_db_var().text(), screen->include_attachments_var().text(),
            screen->include_branding_var().text()};
  }

  // Members are built in declaration order: the interpreter before the root widget that uses it,
  // and the screen pointer last, filled in by the constructor.
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  // Archives go to this separate folder so an export never writes into the data folder being
  // backed up.
  testing::TempDir out;
  std::unique_ptr<BackupScreen> screen;
};

// Sorted entry paths of a full backup as listed by listed_by_7zz, with the database snapshot
// stored under database/.
const Strings EVERYTHING = {"attachments/inv-1/slip.pdf", "branding/logo.png", "database/ostrac.db"};

// "full" yields all three parts whatever the ticks; "custom" copies each tick through, e.g. only
// attachments ticked gives {false, true, false}, and nothing ticked gives an all-false scope.
TEST(BackupScopeTest, FullIgnoresTheTicksCustomTakesThem) {
  struct Case {
    std::string scope;
    bool db, attachments, branding;
    bool want_db, want_attachments, want_branding;
  };
  const Case cases[] = {
      {"full", false, false, false, true, true, true},
      {"full", true, false, true, true, true, true},
      {"custom", false, true, false, false, true, false},
      {"custom", false, false, false, false, false, false},
      {"custom", true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    const backup::BackupScope scope = backup_scope_for(c.scope, c.db, c.attachments, c.branding);
    EXPECT_EQ(scope.include_database, c.want_db);
    EXPECT_EQ(scope.include_attachments, c.want_attachments);
    EXPECT_EQ(scope.include_branding, c.want_branding);
  }
  EXPECT_EQ(default_backup_file_name("2026-03-09"), "palvane-ostrac-backup-2026-03-09.zip");
}

TEST_F(BackupScreenTest, BuiltWithEverythingChosenAndNothingTyped) {
  EXPECT_EQ(screen->scope_var().text(), "full");
  EXPECT_EQ(ticks(), (Strings{"1", "1", "1"}));
  EXPECT_EQ(box_states(), (Strings{"disabled", "disabled", "disabled"}));
  EXPECT_EQ(screen->password_var().text(), "");
  EXPECT_EQ(screen->confirm_var().text(), "");
  EXPECT_EQ(status(), "");
  // Both password entries mask typed characters with a bullet.
  for (const tk::Entry& entry : screen->password_entries()) EXPECT_EQ(entry.cget("-show").str(), "•");
  EXPECT_EQ(screen->export_button().cget("-text").str(), "Export Backup...");
  EXPECT_EQ(screen->export_button().cget("-style").str(), "Brand.TButton");

  // texts_of_class collects label texts in widget order: the heading first, then the note about
  // which tools can open the archive.
  const Strings labels = testing::texts_of_class(screen->content(), "TLabel");
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "Export Backup");
  // The note points only to tools that open AES-encrypted zips.
  EXPECT_NE(labels[1].find("7-Zip"), std::string::npos);
  EXPECT_NE(labels[1].find("AES"), std::string::npos);
  EXPECT_EQ(labels[1].find("Explorer"), std::string::npos);
  EXPECT_EQ(labels[1].find("WinRAR"), std::string::npos);
}

TEST_F(BackupScreenTest, ScopeRadiosEnableTheBoxesWithoutChangingTheirTicks) {
  // Radio 1 is the custom scope and radio 0 the full scope, as the box states show; switching
  // scope only enables or disables the boxes.
  screen->scope_radios()[1].call({"invoke"});
  EXPECT_EQ(box_states(), (Strings{"normal", "normal", "normal"}));
  EXPECT_EQ(ticks(), (Strings{"1", "1", "1"}));

  screen->checkboxes()[1].call({"invoke"});
  EXPECT_EQ(ticks(), (Strings{"1", "0", "1"}));
  screen->scope_radios()[0].call({"invoke"});
  EXPECT_EQ(box_states(), (Strings{"disabled", "disabled", "disabled"}));
  EXPECT_EQ(ticks(), (Strings{"1", "0", "1"}));
  screen->scope_radios()[1].call({"invoke"});
  EXPECT_EQ(box_states(), (Strings{"normal", "normal", "normal"}));
  EXPECT_EQ(ticks(), (Strings{"1", "0", "1"}));
}

// The cases show the order: an empty password is reported first even with a confirmation typed,
// then any mismatch, compared exactly, so a trailing space or a case difference counts. Each
// refusal keeps both fields as typed and never reaches the save-as dialog.
TEST_F(BackupScreenTest, PasswordChecksInOrderBeforeAnyDialog) {
  struct Case {
    const char* password;
    const char* confirmation;
    const char* message;
  };
  const Case cases[] = {
      {"", "", "Enter a password."},
      {"", "secret", "Enter a password."},
      {"secret", "", "Passwords do not match."},
      {"secret ", "secret", "Passwords do not match."},
      {"Secret", "secret", "Passwords do not match."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + std::string("/") + c.confirmation);
    type_passwords(c.password, c.confirmation);
    press_export();
    // Calls from earlier cases stay recorded, so only the last call belongs to this press.
    ASSERT_FALSE(dialogs->calls().empty());
    EXPECT_EQ(dialogs->calls().back().kind, "error");
    EXPECT_EQ(dialogs->calls().back().title, "Invalid input");
    EXPECT_EQ(dialogs->calls().back().message, c.message);
    EXPECT_EQ(screen->password_var().text(), c.password);
    EXPECT_EQ(screen->confirm_var().text(), c.confirmation);
  }
  EXPECT_TRUE(dialogs->calls_of("save_as").empty());
  EXPECT_EQ(status(), "");
}

TEST_F(BackupScreenTest, FullScopeIgnoresClearedTicksAndTheArchiveOpensWithThePassword) {
  screen->scope_radios()[1].call({"invoke"});
  // All three ticks are cleared under the custom scope, then the scope goes back to full, so the
  // export has to ignore the cleared ticks.
  for (const tk::Widget& box : screen->checkboxes()) box.call({"invoke"});
  ASSERT_EQ(ticks(), (Strings{"0", "0", "0"}));
  screen->scope_radios()[0].call({"invoke"});

  const std::string password = "   ";  // spaces only are a password too
  type_passwords(password, password);
  const fs::path target = out.path() / "shop backup.zip";
  // The answer is queued before the press; the recording dialog hands it to the next save-as call.
  dialogs->answer_save_as(target);
  press_export();

  const std::vector<testing::DialogCall> asked = dialogs->calls_of("save_as");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request.title, "Save Backup As");
  EXPECT_EQ(asked[0].request.default_extension, ".zip");
  // The suggested name is default_backup_file_name applied to today's local date.
  EXPECT_EQ(asked[0].request.initial_file, "palvane-ostrac-backup-" + ids::today_local() + ".zip");
  EXPECT_EQ(asked[0].request.initial_dir, file_choice::start_folder());
  ASSERT_EQ(asked[0].request.file_types.size(), 1u);
  EXPECT_EQ(asked[0].request.file_types[0].label, "Zip archive");
  EXPECT_EQ(asked[0].request.file_types[0].patterns, Strings{"*.zip"});

  // On success the status counts the archived files and both password fields are emptied.
  EXPECT_EQ(status(), "Backup saved: " + target.string() + " (3 file(s)).");
  EXPECT_EQ(screen->password_var().text(), "");
  EXPECT_EQ(screen->confirm_var().text(), "");
  EXPECT_EQ(ticks(), (Strings{"0", "0", "0"})) << "the ticks stay as they were";

  EXPECT_EQ(listed_by_7zz(target, password), EVERYTHING);
  const fs::path extracted = out.path() / "x";
  ASSERT_TRUE(extracts_with_7zz(target, password, extracted));
  EXPECT_EQ(read_file(extracted / "attachments" / "inv-1" / "slip.pdf"), "slip");
  EXPECT_EQ(read_file(extracted / "branding" / "logo.png"), "logo");
  // The snapshot is a real SQLite database: its first 15 bytes are the SQLite header text.
  EXPECT_EQ(read_file(extracted / "database" / "ostrac.db").substr(0, 15), "SQLite format 3");
  // A wrong password must make extraction fail, showing the entries themselves are encrypted and
  // not only listed behind a password.
  EXPECT_FALSE(extracts_with_7zz(target, "wrong", out.path() / "y"));

  // The passwords are gone: a second press asks for one again.
  press_export();
  EXPECT_EQ(dialogs->calls().back().message, "Enter a password.");
}

TEST_F(BackupScreenTest, CustomScopeHoldsWhatIsTicked) {
  screen->scope_radios()[1].call({"invoke"});
  // Unticking box 0 leaves out the database, so the custom archive holds the other two files.
  screen->checkboxes()[0].call({"invoke"});  // no database
  type_passwords("p4ss", "p4ss");
  const fs::path target = out.path() / "files.zip";
  dialogs->answer_save_as(target);
  press_export();
  EXPECT_EQ(status(), "Backup saved: " + target.string() + " (2 file(s)).");
  EXPECT_EQ(listed_by_7zz(target, "p4ss"), (Strings{"attachments/inv-1/slip.pdf", "branding/logo.png"}));
  EXPECT_EQ(status().find("p4ss"), std::string::npos) << "the password is never shown";

  // Nothing ticked: the dialog still opens, then the export's refusal shows; no file, passwords kept.
  screen->checkboxes()[1].call({"invoke"});
  screen->checkboxes()[2].call({"invoke"});
  type_passwords("p4ss", "p4ss");
  const fs::path nothing = out.path() / "nothing.zip";
  dialogs->answer_save_as(nothing);
  press_export();
  EXPECT_EQ(status(), "Choose at least one thing to include.");
  EXPECT_FALSE(fs::exists(nothing));
  EXPECT_EQ(screen->password_var().text(), "p4ss");
  EXPECT_EQ(screen->confirm_var().text(), "p4ss");
}

TEST_F(BackupScreenTest, CancelChangesNothing) {
  type_passwords("secret", "secret");
  dialogs->answer_save_as(out.path() / "first.zip");
  press_export();
  const std::string saved = status();
  ASSERT_TRUE(saved.starts_with("Backup saved: "));

  screen->scope_radios()[1].call({"invoke"});
  screen->checkboxes()[2].call({"invoke"});
  type_passwords("again", "again");
  // A null answer is a cancelled dialog.
  dialogs->answer_save_as(std::nullopt);
  press_export();
  EXPECT_EQ(dialogs->calls_of("save_as").size(), 2u);
  EXPECT_EQ(status(), saved);
  EXPECT_EQ(screen->password_var().text(), "again");
  EXPECT_EQ(screen->confirm_var().text(), "again");
  EXPECT_EQ(screen->scope_var().text(), "custom");
  EXPECT_EQ(ticks(), (Strings{"1", "1", "0"}));
  // The output folder holds one entry, the first archive; the cancel created nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1) << "only first.zip";
}

TEST_F(BackupScreenTest, AFailureKeepsThePasswordsAndTheEarlierArchive) {
  const fs::path target = out.path() / "backup.zip";
  write_file(target, "an earlier archive");

  // The database snapshot cannot be written: the disk is full.
  {
    // For this block, file writes are capped at the given size, so the export fails part way; the
    // earlier archive at the target must still hold its old content afterwards.
    const testing::FileSizeLimit full_disk(4096);
    type_passwords("secret", "secret");
    dialogs->answer_save_as(target);
    press_export();
  }
  EXPECT_TRUE(status().starts_with("Failed to create backup: ")) << status();
  EXPECT_EQ(read_file(target), "an earlier archive");
  EXPECT_EQ(screen->password_var().text(), "secret");
  EXPECT_EQ(screen->confirm_var().text(), "secret");

  // A folder that cannot be written to: the error shows, the typed passwords stay.
  const fs::path unwritable = out.path() / "missing" / "backup.zip";
  dialogs->answer_save_as(unwritable);
  press_export();
  EXPECT_TRUE(status().starts_with("Failed to create backup: ")) << status();
  EXPECT_NE(status().find((out.path() / "missing").string()), std::string::npos) << status();
  EXPECT_EQ(screen->password_var().text(), "secret");

  // Retrying with the kept passwords replaces the earlier archive.
  dialogs->answer_save_as(target);
  press_export();
  EXPECT_EQ(status(), "Backup saved: " + target.string() + " (3 file(s)).");
  EXPECT_EQ(listed_by_7zz(target, "secret"), EVERYTHING);
}

}  // namespace
}  // namespace ostrac
