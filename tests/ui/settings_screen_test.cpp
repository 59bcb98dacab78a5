/*
 * Tests the settings screen against a real Tk interpreter, with recorded dialogs and a temporary
 * data directory. Each test opens the screen through open_screen, which packs it into the root
 * window and flushes pending events. The test then reads widget options, Tcl variables and the
 * config database to check what is shown and what is stored. Dialog answers are queued on the
 * recording dialogs before the click that uses them, and the recorded calls are checked
 * afterwards. Chosen images are copied into the data directory's branding folder, and the copies
 * are compared byte for byte with the files picked.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/db/database.h"
#include "app/printing/print_settings.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/file_choice.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;

// What a profile row shows when its value is absent, null or empty; tests compare it literally
// against the label text.
constexpr const char* DASH = "—";

// Reads the whole file in binary mode, so contents compare exactly, including line endings,
// against what write_bytes put there.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream is a temporary that flushes and closes at the end of this statement, so the file is
// complete before any later line reads it.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh interpreter and root window, the app theme, and dialogs that record calls
// instead of blocking on real windows.
class SettingsScreenTest : public testing::DataDirTest {
 protected:
  // Members are initialised before this body runs, so dialogs, interp and main are ready here; the
  // fixed 1150x720 geometry gives every test the same window size for layout.
  SettingsScreenTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  // The update lets pending layout and mapping happen before the test inspects widgets; the caller
  // owns the screen for as long as it holds the pointer.
  std::unique_ptr<SettingsScreen> open_screen() {
    auto screen = std::make_unique<SettingsScreen>(main);
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
    return screen;
  }

  // The profile rows as shown: (label text, value text).
  static std::vector<std::pair<std::string, std::string>> profile_rows(const SettingsScreen& screen) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const tk::Widget& row : screen.profile_box().children()) {
      const std::vector<tk::Widget> labels = row.children();
      // EXPECT rather than ASSERT, so a bad row is reported and the loop goes on; at() still
      // throws if a row has fewer than two labels.
      EXPECT_EQ(labels.size(), 2u);
      rows.emplace_back(labels.at(0).cget("-text").str(), labels.at(1).cget("-text").str());
    }
    return rows;
  }

  // Invokes the button's command directly, as a press would, without synthesising mouse events.
  static void click(const tk::Widget& button) { button.call({"invoke"}); }
  // Turns an absent or null stored path into the text "<null>", so the result can be compared and
  // passed around as a plain string.
  static std::string logo_setting() { return database::get_config(printing::LOGO_PATH_KEY).value_or("<null>"); }
  // The folder inside the temporary data directory where chosen images are copied.
  fs::path branding() const { return data_dir() / "branding"; }

  // Handed to interp in the constructor; the test keeps its own handle to queue answers and read
  // back the recorded calls.
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  tk::Interpreter interp;
  // Built from interp, so interp must be declared above it for initialisation order.
  tk::Widget main = tk::root(interp);
  testing::TempDir picked;  // where the user's own images are
};

// Headings are found by their bold 12-point font, and notes by the Muted style with a wraplength
// of 560, so labels are classified by look, not by text.
TEST_F(SettingsScreenTest, BuildsTheSectionsInOrder) {
  const auto screen = open_screen();
  EXPECT_EQ(screen->content().cget("-padding").str(), "12");

  std::vector<std::string> headings;
  std::vector<std::string> notes;
  for (const tk::Widget& label : testing::descendants_of_class(screen->content(), "TLabel")) {
    if (label.cget("-font").strings() == std::vector<std::string>{styles::FONT_FAMILY, "12", "bold"}) {
      headings.push_back(label.cget("-text").str());
    } else if (label.cget("-style").str() == "Muted.TLabel" && label.cget("-wraplength").str() == "560") {
      notes.push_back(label.cget("-text").str());
    }
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Company Profile (fetched from your account)", "Company Logo",
                                                "Signature", "Invoice Color Theme", "Company Contact Info Placement",
                                                "Custom Invoice Layout"}));
  // ASSERT so that the indexing below cannot run past the end when fewer notes exist.
  ASSERT_EQ(notes.size(), 6u);
  EXPECT_EQ(notes[0], "Edit these on the web dashboard (Shops → company profile) — they refresh here automatically.");
  EXPECT_EQ(notes[2], "Printed above the signatory's name on invoices. Same as the logo — local to this PC only.");
  EXPECT_EQ(notes[4],
            "Where the address/phone/email/website print on the invoice — next to the company name at the top, or "
            "moved down below the \"Thank you.\" line at the very bottom.");

  EXPECT_EQ(testing::texts_of_class(screen->content(), "TButton"),
            (std::vector<std::string>{"Choose Image...", "Remove Logo", "Choose Image...", "Remove Signature",
                                      "Choose Color...", "Reset to Black", "Open Custom Layout Editor..."}));
  // The four primary actions share the brand style; the remove button's empty style means it keeps
  // the plain theme look.
  for (const tk::Widget* primary : {&screen->choose_logo_button(), &screen->choose_signature_button(),
                                    &screen->choose_color_button(), &screen->custom_layout_button()}) {
    EXPECT_EQ(primary->cget("-style").str(), "Brand.TButton");
  }
  EXPECT_EQ(screen->remove_logo_button().cget("-style").str(), "");

  const tk::Canvas& swatch = screen->theme_swatch();
  EXPECT_EQ(testing::class_of(swatch), "Canvas");
  EXPECT_EQ(swatch.cget("-width").str(), "28");
  EXPECT_EQ(swatch.cget("-height").str(), "20");
  EXPECT_EQ(swatch.cget("-highlightthickness").str(), "1");
  EXPECT_EQ(swatch.cget("-highlightbackground").str(), "#999999");

  EXPECT_EQ(screen->header_placement_button().cget("-text").str(), "Header (with the company name)");
  EXPECT_EQ(screen->footer_placement_button().cget("-text").str(), "Footer (below the Thank you line)");
  // With nothing stored: no images, black, contacts in the header.
  EXPECT_EQ(screen->logo_status_var().text(), "Not set.");
  EXPECT_EQ(screen->signature_status_var().text(), "Not set.");
  EXPECT_EQ(screen->theme_color_var().text(), "#000000");
  EXPECT_EQ(screen->contact_placement_var().text(), "header");
  // Just opening the screen must raise no dialog.
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(SettingsScreenTest, ProfileRowsShowTheStoredTextsOrADash) {
  // Absent, null and empty values all show a dash; there is no default shop name here.
  database::set_config("shop_address", std::nullopt);
  database::set_config("shop_phone", "");
  database::set_config("shop_email", "office@example.com");
  // Surrounding spaces are kept as stored; the row does no trimming.
  database::set_config("shop_website", "  spaced  ");
  // Each "---" line between two line breaks shows as a blank line, as the cases in
  // BankDetailsSeparatorBecomesABlankLine trace.
  database::set_config("shop_bank_details", "Bank A\n---\nBank B\n---\nbKash 017");
  const auto screen = open_screen();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Company Name:", DASH},
      {"Address:", DASH},
      {"Phone:", DASH},
      {"Email:", "office@example.com"},
      {"Website:", "  spaced  "},
      {"Payment Account Details:", "Bank A\n\nBank B\n\nbKash 017"},
      {"Signatory Name:", DASH},
      {"Signatory Designation:", DASH},
  };
  EXPECT_EQ(profile_rows(*screen), expected);

  // The first row stands for all rows here: a fixed-width muted caption, and a value that wraps at
  // 380 pixels and is left-justified.
  const tk::Widget first = screen->profile_box().children().at(0);
  const std::vector<tk::Widget> labels = first.children();
  EXPECT_EQ(labels[0].cget("-width").str(), "22");
  EXPECT_EQ(labels[0].cget("-style").str(), "Muted.TLabel");
  EXPECT_EQ(labels[1].cget("-wraplength").str(), "380");
  EXPECT_EQ(labels[1].cget("-justify").str(), "left");

  // A reload replaces the rows with what is stored now.
  database::set_config("shop_name", "Rahman Cargo");
  database::set_config("shop_email", std::nullopt);
  screen->refresh();
  const auto rows = profile_rows(*screen);
  // Still exactly eight rows after refresh, so the reload replaces rows rather than appending new
  // ones.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].second, "Rahman Cargo");
  EXPECT_EQ(rows[3].second, DASH);
}

TEST_F(SettingsScreenTest, BankDetailsSeparatorBecomesABlankLine) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  // Worked cases: in "A\n---\n---\nB" only the first separator is replaced, because the second has
  // no line break of its own in front of it once the first match has used it; four dashes are not
  // a separator.
  const std::vector<Case> cases = {
      {"A\n---\nB", "A\n\nB"},
      {"---\nA", "---\nA"},  // no line break before: stays visible
      {"A\n---", "A\n---"},
      {"A\n---\n---\nB", "A\n\n---\nB"},
      {"A\n----\nB", "A\n----\nB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(settings_screen::bank_details_for_display(c.stored), c.shown);
  }
}

// The cases run in order against one screen and share state, so each expected status follows from
// the earlier cases: the JPG is stored, then the GIF, the cancel and the self-copy all leave
// logo.jpg, then the PNG replaces it.
TEST_F(SettingsScreenTest, ChoosingAnImage) {
  const auto screen = open_screen();
  const fs::path jpg = picked.path() / "Logo.JPG";
  write_bytes(jpg, "jpeg bytes");
  const fs::path png = picked.path() / "scan.png";
  write_bytes(png, "png bytes");
  const fs::path gif = picked.path() / "anim.gif";
  write_bytes(gif, "gif bytes");

  // stored means copied and saved; invalid and failed each add one error box; nothing means the
  // chooser was cancelled.
  enum class Outcome { stored, invalid, failed, nothing };
  struct Case {
    std::string what;
    std::optional<fs::path> chosen;
    Outcome outcome;
    std::string status;  // the logo's status line afterwards
  };
  const fs::path stored_jpg = branding() / "logo.jpg";
  const std::vector<Case> cases = {
      {"a JPG in capitals is stored as logo.jpg", jpg, Outcome::stored, "Current: logo.jpg"},
      {"a GIF is refused", gif, Outcome::invalid, "Current: logo.jpg"},
      {"cancel changes nothing", std::nullopt, Outcome::nothing, "Current: logo.jpg"},
      {"the stored copy itself", stored_jpg, Outcome::failed, "Current: logo.jpg"},
      {"a PNG after the JPG", png, Outcome::stored, "Current: logo.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Snapshots taken so each case checks only its own effects and dialog calls.
    const std::string setting_before = logo_setting();
    const std::size_t calls_before = dialogs->calls().size();
    dialogs->answer_open_file(c.chosen);
    click(screen->choose_logo_button());

    // Only the calls this case caused, sliced off after the ones recorded by earlier cases.
    const std::vector<testing::DialogCall> calls(dialogs->calls().begin() + calls_before, dialogs->calls().end());
    // Whatever the outcome, the first call must be the open-file chooser with the logo title, one
    // image file type and the start folder.
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "open_file");
    EXPECT_EQ(calls[0].request.title, "Choose a logo image");
    ASSERT_EQ(calls[0].request.file_types.size(), 1u);
    EXPECT_EQ(calls[0].request.file_types[0].label, file_choice::image_file_type().label);
    EXPECT_EQ(calls[0].request.file_types[0].patterns, file_choice::image_file_type().patterns);
    EXPECT_EQ(calls[0].request.initial_dir, file_choice::start_folder());
    switch (c.outcome) {
      case Outcome::stored:
        EXPECT_EQ(calls.size(), 1u);
        // The expected path comes from the status text: "Current: logo.png" minus the 9-character
        // prefix gives "logo.png", which is then joined onto the branding folder.
        EXPECT_EQ(logo_setting(), (branding() / c.status.substr(std::string("Current: ").size())).string());
        // The copy holds exactly the chosen file's bytes.
        EXPECT_EQ(read_bytes(logo_setting()), read_bytes(*c.chosen));
        break;
      case Outcome::invalid:
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].kind, "error");
        EXPECT_EQ(calls[1].title, "Invalid file");
        EXPECT_EQ(calls[1].message, "Choose a PNG or JPG image.");
        EXPECT_EQ(logo_setting(), setting_before);
        break;
      case Outcome::failed:
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].kind, "error");
        EXPECT_EQ(calls[1].title, "Failed to save");
        EXPECT_FALSE(calls[1].message.empty());
        EXPECT_EQ(logo_setting(), setting_before);
        break;
      case Outcome::nothing:
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(logo_setting(), setting_before);
        break;
    }
    EXPECT_EQ(screen->logo_status_var().text(), c.status);
  }
  // The copy chosen onto itself kept its bytes; the earlier JPG stays beside the PNG.
  EXPECT_EQ(read_bytes(stored_jpg), "jpeg bytes");
  EXPECT_EQ(read_bytes(branding() / "logo.png"), "png bytes");
  // A refused GIF never reaches the branding folder.
  EXPECT_FALSE(fs::exists(branding() / "logo.gif"));
  // Every queued answer was consumed, so no case skipped its chooser.
  EXPECT_EQ(dialogs->unused_answers(), 0u);
}

// The FIFO is named logo.png so that it passes the extension check and reaches the copy step,
// which must fail without waiting for a writer.
TEST_F(SettingsScreenTest, AFifoChosenAsTheImageFailsAtOnce) {
  const auto screen = open_screen();
  const fs::path fifo = picked.path() / "logo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dialogs->answer_open_file(fifo);
  click(screen->choose_logo_button());  // a blocking read here would hang the test

  const std::vector<testing::DialogCall> errors = dialogs->calls_of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Failed to save");
  // The setting stays absent, no partial copy is left behind, and the status is unchanged.
  EXPECT_EQ(logo_setting(), "<null>");
  EXPECT_FALSE(fs::exists(branding() / "logo.png"));
  EXPECT_EQ(screen->logo_status_var().text(), "Not set.");
}

TEST_F(SettingsScreenTest, SignatureIsStoredAndRemovedLikeTheLogo) {
  const auto screen = open_screen();
  // Mixed-case "Jpeg" is saved as signature.jpeg: the extension is lower-cased but not changed to
  // "jpg".
  const fs::path chosen = picked.path() / "Sign.Jpeg";
  write_bytes(chosen, "signature bytes");
  dialogs->answer_open_file(chosen);
  click(screen->choose_signature_button());
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].request.title, "Choose a signature image");
  const fs::path copy = branding() / "signature.jpeg";
  EXPECT_EQ(database::get_config(printing::SIGNATURE_PATH_KEY), copy.string());
  EXPECT_EQ(read_bytes(copy), "signature bytes");
  EXPECT_EQ(screen->signature_status_var().text(), "Current: signature.jpeg");
  // Storing the signature leaves the logo's status alone.
  EXPECT_EQ(screen->logo_status_var().text(), "Not set.");

  click(screen->remove_signature_button());
  EXPECT_FALSE(fs::exists(copy));
  // Passing "absent" as the default and getting nullopt shows that the key is kept with a null
  // value rather than removed.
  EXPECT_EQ(database::get_config(printing::SIGNATURE_PATH_KEY, "absent"), std::nullopt);
  EXPECT_EQ(screen->signature_status_var().text(), "Not set.");
}

// Remove clears the setting in every case, but deletes the file only when it sits inside the
// branding folder; a path that starts there and climbs out with ".." counts as outside.
TEST_F(SettingsScreenTest, RemoveDeletesOnlyOurOwnCopy) {
  const auto screen = open_screen();
  struct Case {
    std::string what;
    fs::path stored;
    bool deleted;
  };
  // The branding folder does not exist until something is copied in, so it is created before the
  // first case writes into it.
  fs::create_directories(branding());
  const std::vector<Case> cases = {
      {"the copy in the branding folder", branding() / "logo.png", true},
      {"a file elsewhere", picked.path() / "precious.png", false},
      {"a path that climbs out of the branding folder", branding() / ".." / "ostrac-elsewhere.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(c.stored, "image");
    // Sets the path directly, bypassing the chooser, so refresh is needed before the screen shows
    // it.
    printing::set_configured_logo_path(c.stored.string());
    screen->refresh();
    EXPECT_EQ(screen->logo_status_var().text(), "Current: " + c.stored.filename().string());

    click(screen->remove_logo_button());
    EXPECT_EQ(fs::exists(c.stored), !c.deleted);
    EXPECT_EQ(database::get_config(printing::LOGO_PATH_KEY, "absent"), std::nullopt);
    EXPECT_EQ(screen->logo_status_var().text(), "Not set.");
  }

  // Nothing set, or a stored file that is gone: no error, the setting is null.
  printing::set_configured_logo_path((branding() / "logo.jpg").string());
  // First pass: the stored logo.jpg was never written; second pass: nothing is set. Both must
  // clear the setting without an error box.
  for (int i = 0; i < 2; ++i) {
    click(screen->remove_logo_button());
    EXPECT_EQ(database::get_config(printing::LOGO_PATH_KEY, "absent"), std::nullopt);
  }
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(SettingsScreenTest, AccentColour) {
  const auto screen = open_screen();
  dialogs->answer_color("#1a2b3c");
  click(screen->choose_color_button());
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "color");
  EXPECT_EQ(dialogs->calls()[0].title, "Choose an invoice accent color");
  // The recording keeps the chooser's starting colour in its message field; with nothing stored,
  // that is black.
  EXPECT_EQ(dialogs->calls()[0].message, "#000000");
  EXPECT_EQ(database::get_config(printing::THEME_COLOR_KEY), "#1a2b3c");  // as the chooser gave it
  // Shown upper-cased, while the database keeps the chooser's own spelling.
  EXPECT_EQ(screen->theme_color_var().text(), "#1A2B3C");
  EXPECT_EQ(interp.call({"winfo", "rgb", screen->theme_swatch().path(), screen->theme_swatch().cget("-background")})
                .strings(),
            (std::vector<std::string>{"6682", "11051", "15420"}));  // 0x1a, 0x2b, 0x3c scaled to 16 bits

  // Cancelled: nothing changes; the chooser starts from the stored colour.
  dialogs->answer_color(std::nullopt);
  click(screen->choose_color_button());
  // The next chooser starts from the colour as shown, upper-cased.
  EXPECT_EQ(dialogs->calls().back().message, "#1A2B3C");
  EXPECT_EQ(database::get_config(printing::THEME_COLOR_KEY), "#1a2b3c");
  EXPECT_EQ(screen->theme_color_var().text(), "#1A2B3C");

  // Reset takes effect at once: the setting becomes null, the swatch turns black, and no dialog is
  // raised.
  click(screen->reset_color_button());
  EXPECT_EQ(database::get_config(printing::THEME_COLOR_KEY, "absent"), std::nullopt);
  EXPECT_EQ(screen->theme_color_var().text(), "#000000");
  EXPECT_EQ(interp.call({"winfo", "rgb", screen->theme_swatch().path(), screen->theme_swatch().cget("-background")})
                .strings(),
            (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(dialogs->calls().size(), 2u);  // no confirmation
}

// Each case opens a new screen, because the colour is read when the screen is built; stored text
// is trimmed and upper-cased, and anything not of the form #rrggbb falls back to black.
TEST_F(SettingsScreenTest, AStoredAccentColourShowsAsItPrints) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  // Texts Tk would refuse as a background must not keep the tab from loading.
  const std::vector<Case> cases = {
      {"#abcdef", "#ABCDEF"}, {"  #ABCDEF ", "#ABCDEF"}, {"blue", "#000000"},
      {"#12345", "#000000"},  {"[exec rm]", "#000000"},   {"#gg0000", "#000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    printing::set_configured_theme_color(c.stored);
    const auto screen = open_screen();
    EXPECT_EQ(screen->theme_color_var().text(), c.shown);
    // All eight profile rows are still built, so a bad colour never aborts loading.
    EXPECT_EQ(screen->profile_box().children().size(), 8u);
    EXPECT_EQ(settings_screen::theme_color_shown(c.stored), c.shown);
    // The printing parser reads the stored and the shown text alike, so the screen shows the
    // colour that will print.
    EXPECT_EQ(printing::parse_theme_color(c.stored), printing::parse_theme_color(c.shown));
  }
}

// Each radio button writes its placement to the database as soon as it is pressed; there is no
// separate save step.
TEST_F(SettingsScreenTest, ContactPlacementIsStoredAtOnce) {
  const auto screen = open_screen();
  EXPECT_EQ(screen->contact_placement_var().text(), "header");
  click(screen->footer_placement_button());
  EXPECT_EQ(printing::get_configured_contact_placement(), "footer");
  click(screen->header_placement_button());
  EXPECT_EQ(database::get_config(printing::CONTACT_PLACEMENT_KEY), "header");

  printing::set_configured_contact_placement("footer");
  screen->refresh();
  EXPECT_EQ(screen->contact_placement_var().text(), "footer");
  // After a refresh the Tcl variable and the radio button's selected state both follow the stored
  // value.
  EXPECT_EQ(screen->footer_placement_button().call({"instate", "selected"}).str(), "1");
}

TEST_F(SettingsScreenTest, ImageStatusNamesTheFileAlone) {
  EXPECT_EQ(settings_screen::image_status(std::nullopt), "Not set.");
  // An empty path counts as not set, the same as null.
  EXPECT_EQ(settings_screen::image_status(""), "Not set.");
  EXPECT_EQ(settings_screen::image_status("/data/branding/logo.png"), "Current: logo.png");
}

// The editor window is found as the one child of the root that was not there before the click.
TEST_F(SettingsScreenTest, TheLayoutButtonOpensTheEditorOverTheScreen) {
  const auto screen = open_screen();
  const std::vector<std::string> before = interp.call({"winfo", "children", "."}).strings();
  click(screen->custom_layout_button());
  std::string editor;
  for (const std::string& child : interp.call({"winfo", "children", "."}).strings()) {
    if (std::find(before.begin(), before.end(), child) == before.end()) editor = child;
  }
  ASSERT_NE(editor, "");
  EXPECT_EQ(interp.call({"winfo", "class", editor}).str(), "Toplevel");
  EXPECT_EQ(interp.call({"wm", "title", editor}).str(), "Custom Invoice Layout");
  // The grab is not in place right after the click, so events are pumped until it lands on the
  // editor.
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == editor; }));
  EXPECT_EQ(interp.call({"wm", "transient", editor}).str(), ".");
  EXPECT_TRUE(database::get_config("ostrac_custom_layout_json")) << "the editor stores the record on opening";

  // Destroying the editor releases the grab, and no dialog was shown along the way.
  interp.call({"destroy", editor});
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(SettingsScreenTest, AFailedReloadReachesTheCaller) {
  const auto screen = open_screen();
  // Dropping the config table makes the next read fail; the error must reach the caller of refresh
  // as a database::Error.
  database::get_connection().execute("DROP TABLE app_config");
  EXPECT_THROW(screen->refresh(), database::Error);
}

}  // namespace
}  // namespace ostrac
