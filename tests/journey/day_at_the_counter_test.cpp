/*
 * Runs one shop's day end to end through the real AppWindow. The fixture starts a private CUPS
 * daemon with two raw queues: a receipt queue that feeds a local socket sink, and a document queue
 * whose invoices become PDF files. A substitute sync backend, a stub that records opened files and
 * dialogs that return queued answers complete the setup. Fourteen step methods run in a fixed
 * order from one test. Each presses widgets through helpers that act like a person, then checks
 * the screen, the stored rows, the printed bytes, the saved PDFs, the encrypted backup and the
 * backend. Later steps read ids and counts that earlier ones stored, so the order matters.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/custom_layout.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/services.h"
#include "app/printing/print_settings.h"
#include "app/raster/image.h"
#include "app/ui/app_window.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/customers_screen.h"
#include "app/ui/customers/invoice_form.h"
#include "app/ui/customers/payment_form.h"
#include "app/ui/expenses/expenses_screen.h"
#include "app/ui/settings/custom_layout_preview.h"
#include "app/utils/currency.h"
#include "app/utils/ids.h"
#include "tests/support/opener_stub.h"
#include "tests/support/private_cupsd.h"
#include "tests/support/process.h"
#include "tests/support/socket_sink.h"
#include "tests/support/temp_data_dir.h"
#include "tests/sync/substitute_backend.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

// One shop's whole day through the real window: every step is done with the widgets a person
// would use, and checked against what the screen shows and what was stored, printed or sent.
namespace ostrac {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using testing::Json;
using testing::SubstituteBackend;

// Checked in the header, in the Settings profile and in the test print's bytes.
constexpr const char* SHOP_NAME = "Rahman Cargo & Customs";
// Must match the queue names added in SetUpTestSuite; the printer combobox lists them sorted,
// PDF_QUEUE first.
constexpr const char* RECEIPT_QUEUE = "Receipt";
constexpr const char* PDF_QUEUE = "Office_PDF";
// Given in lower case; the Settings screen shows it upper-cased and the configuration keeps it as
// given.
constexpr const char* ACCENT = "#0e7c66";
// Typed into both password boxes and later given to 7zz to open the archive.
constexpr const char* BACKUP_PASSWORD = "counter-day-2026";

// ---- reading the screen ---------------------------------------------------------------------

std::string text_of(const tk::Widget& widget) { return widget.cget("-text").str(); }

// The first button below `top` whose text is `text`; fails the test when there is none.
tk::Widget button_named(const tk::Widget& top, const std::string& text) {
  // The first match in the order descendants_of_class returns, so a button text is expected to be
  // unique below `top`.
  for (const tk::Widget& button : testing::descendants_of_class(top, "TButton")) {
    if (text_of(button) == text) return button;
  }
  ADD_FAILURE() << "no button \"" << text << "\" below " << top.path();
  // `top` is returned after the recorded failure so the caller still gets a widget.
  return top;
}

// The dialog windows open now, by title.
std::map<std::string, tk::Widget> open_dialogs(tk::Interpreter& interp) {
  std::map<std::string, tk::Widget> found;
  // Only direct children of the root that are toplevels are looked at.
  for (const std::string& child : interp.call({"winfo", "children", "."}).strings()) {
    if (interp.call({"winfo", "class", child}).str() != "Toplevel") continue;
    // emplace keeps the first window for a repeated title, so two dialogs with one title show up
    // as one.
    found.emplace(interp.call({"wm", "title", child}).str(), tk::Widget(interp, child));
  }
  return found;
}

// Title -> value of figure cards: a frame holding a title label above a value label.
std::map<std::string, std::string> cards_below(const tk::Widget& top) {
  std::map<std::string, std::string> cards;
  for (const tk::Widget& frame : testing::descendants_of_class(top, "TFrame")) {
    const Strings texts = testing::texts_of_class(frame, "TLabel");
    // Exactly two labels and exactly two children, so frames that hold more widgets or contain
    // whole cards are skipped.
    if (texts.size() == 2 && frame.children().size() == 2) cards[texts[0]] = texts[1];
  }
  return cards;
}

std::vector<Strings> rows_of(const tk::Treeview& tree) {
  std::vector<Strings> rows;
  for (const std::string& item : tree.items()) rows.push_back(tree.item_values(item));
  return rows;
}

// The entry box below `top` that shows `var`; fails the test when there is none.
tk::Widget entry_for(const tk::Widget& top, const tk::Variable& var) {
  for (const tk::Widget& entry : testing::descendants_of_class(top, "TEntry")) {
    // Matched through the entry's -textvariable, so the box is found by the variable it shows,
    // whatever label stands beside it.
    if (entry.cget("-textvariable").str() == var.name()) return entry;
  }
  ADD_FAILURE() << "no entry box shows " << var.name();
  return top;
}

// The entry box below `top` whose text reads `text`, as a person finds the box to change.
tk::Widget entry_showing(const tk::Widget& top, const std::string& text) {
  // Entries are searched before comboboxes, and the first box whose current text matches wins. The
  // text must therefore be unique in the dialog.
  for (const char* tk_class : {"TEntry", "TCombobox"}) {
    for (const tk::Widget& entry : testing::descendants_of_class(top, tk_class)) {
      if (entry.call({"get"}).str() == text) return entry;
    }
  }
  ADD_FAILURE() << "no entry box shows \"" << text << "\"";
  return top;
}

// ---- acting as a person -----------------------------------------------------------------------

// Clicks into an entry box, clears it and types `text`.
void type_into(const tk::Widget& entry, const std::string& text) {
  // The focus is forced as a click would set it, so focus handlers run.
  entry.interp().call({"focus", "-force", entry.path()});
  entry.call({"delete", 0, "end"});
  entry.call({"insert", 0, text});
  // Inserting text through the widget command fires no key events. The synthetic KeyRelease runs
  // the handlers bound to typing, such as search filters and total recalculation.
  entry.generate("<KeyRelease>", {{"-keysym", "a"}});
  entry.interp().update();
}

// Picks `value` in a combobox's list as a click would.
void choose(const tk::Combobox& combo, const std::string& value) {
  const Strings values = combo.values();
  const auto found = std::find(values.begin(), values.end(), value);
  // A failed ASSERT only leaves this helper. The step loop's HasFatalFailure check is what stops
  // the day.
  ASSERT_NE(found, values.end()) << value << " is not offered by " << combo.path();
  // Setting the index from code does not fire <<ComboboxSelected>>, so the event is generated by
  // hand.
  combo.select_index(static_cast<int>(found - values.begin()));
  combo.generate("<<ComboboxSelected>>");
  combo.interp().update();
}

void press(const tk::Widget& button) {
  // invoke does nothing on a disabled button, so a disabled one is reported instead of passing
  // silently.
  ASSERT_EQ(button.cget("-state").str(), "normal") << text_of(button);
  button.call({"invoke"});
  button.interp().update();
}

// ---- files ------------------------------------------------------------------------------------

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path write_logo(const fs::path& path) {
  // A 120 by 60 picture in the accent colour with a white band over rows 20 to 39 and columns 10
  // to 109.
  raster::Image image(120, 60, raster::PixelFormat::Rgb, raster::Color{14, 124, 102, 255});
  for (int y = 20; y < 40; ++y) {
    for (int x = 10; x < 110; ++x) image.set_pixel(x, y, raster::Color{255, 255, 255, 255});
  }
  // The row stride is passed because image rows may be wider than width times channels.
  EXPECT_NE(stbi_write_png(path.c_str(), image.width(), image.height(), image.channels(), image.pixels().data(),
                           static_cast<int>(image.stride())),
            0);
  return path;
}

// A letterhead: a red band across the top fifth of a white page.
fs::path write_letterhead(const fs::path& path) {
  raster::Image image(620, 877, raster::PixelFormat::Rgb, raster::Color{255, 255, 255, 255});
  // 877 / 5 is 175, so rows 0 to 174 are red.
  for (int y = 0; y < 877 / 5; ++y) {
    for (int x = 0; x < 620; ++x) image.set_pixel(x, y, raster::Color{220, 20, 20, 255});
  }
  EXPECT_NE(stbi_write_png(path.c_str(), image.width(), image.height(), image.channels(), image.pixels().data(),
                           static_cast<int>(image.stride())),
            0);
  return path;
}

// The colour of the first page of a PDF at a point given as fractions of the page's size.
struct Rgb {
  // -1 in every channel means the page could not be read.
  int r = -1, g = -1, b = -1;
};
Rgb pdf_pixel(const fs::path& pdf, double fx, double fy) {
  const testing::TempDir out;
  const fs::path base = out.path() / "page";
  // Renders the first page at 30 dpi to base.png; -singlefile keeps the page number out of the
  // name.
  if (testing::run_command({"pdftoppm", "-r", "30", "-png", "-singlefile", "-f", "1", pdf.string(), base.string()})
          .exit_code != 0) {
    return {};
  }
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, decltype(&stbi_image_free)> pixels(
      stbi_load((base.string() + ".png").c_str(), &width, &height, &channels, 3), &stbi_image_free);
  if (!pixels) return {};
  // fx and fy must stay below 1. An A4 page at 30 dpi is about 248 by 351 pixels, so fy = 0.03
  // reads row 10.
  const unsigned char* p = pixels.get() + 3 * (static_cast<int>(fy * height) * width + static_cast<int>(fx * width));
  return {p[0], p[1], p[2]};
}

// What `pdfinfo` says of a file: field -> value.
std::map<std::string, std::string> pdf_info(const fs::path& pdf) {
  const testing::CommandResult result = testing::run_command({"pdfinfo", pdf.string()});
  std::map<std::string, std::string> fields;
  if (result.exit_code != 0) return fields;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    // Split at the first colon, so a key with spaces such as "Page size" stays whole and a value
    // with colons keeps them.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// The entry paths 7-Zip lists with the password, sorted; empty when it cannot open the archive.
Strings listed_by_7zz(const fs::path& archive, const std::string& password) {
  // -slt prints one "Key = value" line per property.
  const testing::CommandResult result = testing::run_command({"7zz", "l", "-slt", "-p" + password, archive.string()});
  if (result.exit_code != 0) return {};
  Strings paths;
  std::istringstream lines(result.output);
  bool in_entries = false;
  for (std::string line; std::getline(lines, line);) {
    // The archive's own Path line comes before the dashed line, so only paths after it are
    // entries.
    if (line == "----------") in_entries = true;
    if (in_entries && line.starts_with("Path = ")) paths.push_back(line.substr(7));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Rows of one query on a database file opened read-only, each row's columns as text.
std::vector<Strings> query_file(const fs::path& db_file, const std::string& sql) {
  std::vector<Strings> rows;
  sqlite3* db = nullptr;
  // Opened read-only so the check cannot change the extracted file. sqlite3_open_v2 can hand back
  // a handle even when it fails, so the handle is closed on that path too.
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << db_file << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, &sqlite3_close);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
  while (sqlite3_step(raw) == SQLITE_ROW) {
    Strings row;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const unsigned char* text = sqlite3_column_text(raw, i);
      // SQLite turns numbers into text, so a REAL 5150 reads as "5150.0". A NULL column becomes
      // the word NULL.
      row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A backend row without the stamp the backend adds, for comparing with what was sent.
Json without_stamp(Json row) {
  // The backend adds updatedAt itself, so the program's data is compared without it.
  row.erase("updatedAt");
  return row;
}

// ---- the day ----------------------------------------------------------------------------------

class DayAtTheCounter : public testing::DataDirTest {
 protected:
  static void SetUpTestSuite() {
    // One daemon serves every test in the suite. When it cannot start, the reason is kept and each
    // SetUp skips.
    try {
      cupsd_ = std::make_unique<testing::PrivateCupsd>();
    } catch (const testing::CupsdUnavailable& e) {
      skip_reason_ = e.what();
      return;
    }
    // libcups is pointed at the private daemon's socket and configuration. HOME is moved so no
    // per-user client setting picks another server, and LPDEST and PRINTER are cleared so no
    // default queue comes from the environment.
    env_.push_back(std::make_unique<testing::ScopedEnv>("CUPS_SERVER", cupsd_->socket_path().c_str()));
    env_.push_back(std::make_unique<testing::ScopedEnv>("CUPS_SERVERROOT", cupsd_->server_root().c_str()));
    env_.push_back(std::make_unique<testing::ScopedEnv>("HOME", cupsd_->server_root().c_str()));
    env_.push_back(std::make_unique<testing::ScopedEnv>("LPDEST", nullptr));
    env_.push_back(std::make_unique<testing::ScopedEnv>("PRINTER", nullptr));
    // libcups caches the server name, so the cache is reset to make it read CUPS_SERVER again.
    cupsSetServer(nullptr);
    sink_ = std::make_unique<testing::SocketSink>();
    // Jobs on the receipt queue arrive as raw bytes at the sink's local port.
    cupsd_->add_raw_queue(RECEIPT_QUEUE, "socket://127.0.0.1:" + std::to_string(sink_->port()));
    // Nothing is ever sent to a document printer: its invoices become PDF files here.
    cupsd_->add_raw_queue(PDF_QUEUE, "socket://127.0.0.1:9");
  }

  static void TearDownTestSuite() {
    // The sink and the daemon stop before the environment is restored, and libcups' cached server
    // is reset last.
    sink_.reset();
    cupsd_.reset();
    env_.clear();
    cupsSetServer(nullptr);
  }

  void SetUp() override {
    if (!cupsd_) GTEST_SKIP() << "cupsd could not be started: " << skip_reason_;
  }

  tk::Interpreter& interp() { return window->interp(); }
  std::string today() const { return today_; }

  void select_tab(Tab tab) {
    window->notebook().select(window->page(tab));
    interp().update();
    // The tab switch is confirmed so later widget lookups happen on the visible page.
    ASSERT_EQ(window->notebook().current(), window->page(tab).path());
  }

  std::map<std::string, std::string> dashboard_cards() {
    select_tab(Tab::dashboard);
    return cards_below(window->dashboard_screen().grid_frame());
  }

  // Opens "Printer Settings" from the header, picks `queue`, saves; the dialog stays open.
  tk::Widget choose_printer(const std::string& queue) {
    press(window->printer_settings_button());
    const auto dialogs_open = open_dialogs(interp());
    const auto found = dialogs_open.find("Printer Settings");
    EXPECT_NE(found, dialogs_open.end());
    if (found == dialogs_open.end()) return window->root();
    const tk::Widget dialog = found->second;
    // The dialog is modal; its grab shows it has finished opening.
    EXPECT_TRUE(testing::pump_until([&] { return interp().call({"grab", "current"}).str() == dialog.path(); }));
    const std::vector<tk::Widget> combos = testing::descendants_of_class(dialog, "TCombobox");
    EXPECT_EQ(combos.size(), 1u);
    if (combos.empty()) return dialog;
    const tk::Combobox combo(interp(), combos[0].path());
    // Both queues from the private daemon must be offered. The daemon's log is printed when they
    // are not.
    EXPECT_EQ(combo.values(), (Strings{PDF_QUEUE, RECEIPT_QUEUE})) << cupsd_->logs();
    choose(combo, queue);
    // The dialog says before saving what a document printer does with an invoice.
    const Strings labels = testing::texts_of_class(dialog, "TLabel");
    const bool hint_shown =
        std::find(labels.begin(), labels.end(),
                  "This isn't a thermal printer — the invoice will be saved as a PDF named after the invoice number "
                  "instead of printing directly.") != labels.end();
    // The hint about saving as PDF is shown for the document queue only.
    EXPECT_EQ(hint_shown, queue == PDF_QUEUE) << queue;
    press(button_named(dialog, "Save"));
    // Save stores the queue at once. The dialog stays open for a test print or for the caller to
    // close.
    EXPECT_EQ(printing::get_configured_printer(), queue);
    return dialog;
  }

  // Closes a dialog with its window's close button.
  void close_dialog(const tk::Widget& dialog) {
    // The WM_DELETE_WINDOW handler is run at global level as the window manager's close button
    // would run it. Without a handler the window is destroyed.
    const std::string on_close = interp().call({"wm", "protocol", dialog.path(), "WM_DELETE_WINDOW"}).str();
    if (on_close.empty()) {
      interp().call({"destroy", dialog.path()});
    } else {
      interp().call({"uplevel", "#0", on_close});
    }
    interp().update();
    EXPECT_FALSE(dialog.exists());
    // Closing must also release the modal grab, or later clicks would be blocked.
    EXPECT_EQ(interp().call({"grab", "current"}).str(), "");
  }

  // The steps, in the order of the day.
 public:
  void start_on_a_fresh_data_folder();
  void brand_the_shop();
  void choose_the_receipt_printer_and_test_print();
  void add_two_services();
  void create_a_customer_and_open_the_file();
  void save_and_print_an_invoice_as_pdf();
  void print_the_invoice_on_the_receipt_printer();
  void pay_edit_attach_and_go_back();
  void record_two_expenses_in_a_new_category();
  void generate_and_print_the_monthly_report();
  void design_a_custom_layout();
  void export_a_backup_and_open_it_with_7zz();
  void sync_now();
  void delete_on_the_web_and_refresh();

 protected:
  // Shared with the window through its options. It records each dialog call and returns answers
  // queued before the button is pressed.
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  SubstituteBackend backend;
  testing::OpenerStub opener;
  testing::TempDir user_files;  // the person's own folders: pictures, scans, where backups go
  // Created in the first step, which every later step depends on.
  std::unique_ptr<AppWindow> window;
  std::string today_;

  // What the day produced, as the later steps check it.
  std::map<std::string, std::string> expense_ids;  // note -> id
  std::size_t opened_documents = 0;  // files handed to the viewer so far
  std::string customer_id;
  std::string customer_code;
  std::string invoice_id;
  std::string invoice_no;

  CustomerDetailScreen& open_file() {
    CustomerDetailScreen* file = window->customers_screen().current_detail_screen();
    EXPECT_NE(file, nullptr) << "no customer file is open";
    // The step cannot go on without a file. The exception ends the test through gtest's handling
    // of exceptions.
    if (file == nullptr) throw std::runtime_error("no customer file is open");
    return *file;
  }
  tk::Widget file_button(const std::string& text) { return button_named(open_file().widget(), text); }
  void select_ledger_row(const std::string& kind) {
    const tk::Treeview& ledger = open_file().ledger_tree();
    for (const std::string& item : ledger.items()) {
      // Column 1 of a ledger row is its kind, such as "Invoice" or "Payment"; the first matching
      // row is selected.
      if (ledger.item_values(item).at(1) == kind) {
        ledger.select(item);
        interp().update();
        return;
      }
    }
    ADD_FAILURE() << "no " << kind << " row in the ledger";
  }
  // The single dialog window with this title, once it holds the input grab.
  tk::Widget dialog_titled(const std::string& title) {
    const auto dialogs_open = open_dialogs(interp());
    EXPECT_EQ(dialogs_open.count(title), 1u) << title;
    // The root is returned when the dialog is missing so the caller still has a widget.
    if (dialogs_open.count(title) == 0) return window->root();
    const tk::Widget dialog = dialogs_open.at(title);
    EXPECT_TRUE(testing::pump_until([&] { return interp().call({"grab", "current"}).str() == dialog.path(); }));
    return dialog;
  }

  static std::unique_ptr<testing::PrivateCupsd> cupsd_;
  static std::unique_ptr<testing::SocketSink> sink_;
  static std::vector<std::unique_ptr<testing::ScopedEnv>> env_;
  static std::string skip_reason_;
};

std::unique_ptr<testing::PrivateCupsd> DayAtTheCounter::cupsd_;
std::unique_ptr<testing::SocketSink> DayAtTheCounter::sink_;
std::vector<std::unique_ptr<testing::ScopedEnv>> DayAtTheCounter::env_;
std::string DayAtTheCounter::skip_reason_;

void DayAtTheCounter::start_on_a_fresh_data_folder() {
  // The program starts on an empty data folder and must create the database itself.
  ASSERT_TRUE(fs::is_empty(data_dir()));
  // Provisioned from outside the program: the shop's profile and the backend's address and token.
  database::set_config("shop_name", SHOP_NAME);
  database::set_config("shop_address", "House 12, Road 3, Agrabad, Chattogram");
  database::set_config("shop_phone", "01811-000111");
  database::set_config("api_base_url", backend.base_url());
  database::set_config("api_token", SubstituteBackend::TOKEN);
  // Read once, so every later date check compares with the same day.
  today_ = ids::today_local();

  AppWindowOptions options;
  options.dialogs = dialogs;
  // One hour between automatic syncs, so none runs during the test.
  options.auto_sync_interval_ms = 3'600'000;  // the day's syncs are the ones asked for
  window = std::make_unique<AppWindow>(std::move(options));
  interp().update();

  EXPECT_EQ(text_of(window->shop_name_label()), SHOP_NAME);
  EXPECT_EQ(window->sync_status_var().text(), "");
  EXPECT_EQ(window->notebook().current(), window->page(Tab::customers).path());
  // Every figure on a fresh database is zero, and the money cards use the currency format.
  const std::map<std::string, std::string> zero = {
      {"Customers", "0"},
      {"Invoices", "0"},
      {"Total Received", "৳0.00"},
      {"Total Due", "৳0.00"},
      {"Total Expenses", "৳0.00"},
      {"Net (Income - Expenses)", "৳0.00"},
  };
  EXPECT_EQ(dashboard_cards(), zero);
  EXPECT_TRUE(fs::exists(data_dir() / "ostrac.db"));
}

void DayAtTheCounter::brand_the_shop() {
  select_tab(Tab::settings);
  SettingsScreen& settings = window->settings_screen();
  const Strings profile = testing::texts_of_class(settings.profile_box(), "TLabel");
  EXPECT_NE(std::find(profile.begin(), profile.end(), SHOP_NAME), profile.end());
  EXPECT_EQ(settings.logo_status_var().text(), "Not set.");

  const fs::path logo = write_logo(user_files.path() / "Shop Logo.png");
  // The answer is queued before the press and taken by the file dialog the button opens.
  dialogs->answer_open_file(logo);
  press(settings.choose_logo_button());
  // The logo is stored under a fixed name, whatever the picked file was called.
  EXPECT_EQ(settings.logo_status_var().text(), "Current: logo.png");
  const fs::path stored_logo = data_dir() / "branding" / "logo.png";
  EXPECT_EQ(printing::get_configured_logo_path(), stored_logo.string());
  EXPECT_EQ(read_file(stored_logo), read_file(logo));

  dialogs->answer_color(ACCENT);
  press(settings.choose_color_button());
  // The swatch and the text show the colour upper-cased.
  EXPECT_EQ(settings.theme_color_var().text(), "#0E7C66");
  EXPECT_EQ(settings.theme_swatch().cget("-background").str(), "#0E7C66");
  EXPECT_EQ(printing::get_configured_theme_color(), ACCENT);
  EXPECT_EQ(dialogs->calls_of("error").size(), 0u);
}

void DayAtTheCounter::choose_the_receipt_printer_and_test_print() {
  const tk::Widget dialog = choose_printer(RECEIPT_QUEUE);
  // The status text is the dialog's last label.
  const tk::Widget status = testing::descendants_of_class(dialog, "TLabel").back();
  EXPECT_EQ(text_of(status), "Saved.");
  press(button_named(dialog, "Test Print"));
  EXPECT_EQ(text_of(status), "Test print sent.") << cupsd_->logs();
  // Waits up to 30 seconds for a job's bytes at the sink.
  const std::optional<std::string> received = sink_->next_job(30s);
  ASSERT_TRUE(received) << "nothing reached the receipt printer\n" << cupsd_->logs();
  EXPECT_NE(received->find("TEST-0001"), std::string::npos);
  EXPECT_NE(received->find(SHOP_NAME), std::string::npos);
  close_dialog(dialog);
}

void DayAtTheCounter::add_two_services() {
  select_tab(Tab::services);
  ServicesScreen& services = window->services_screen();
  type_into(services.name_entry(), "Customs Clearance");
  type_into(services.price_entry(), "2500");
  press(services.save_button());
  type_into(services.name_entry(), "Freight Forwarding");
  type_into(services.price_entry(), "1800.50");
  press(services.save_button());

  EXPECT_EQ(services.name_var().text(), "");
  EXPECT_EQ(services.price_var().text(), "");
  // Prices are shown in the currency format. 1800.50 is stored as 1800.5.
  EXPECT_EQ(rows_of(services.tree()), (std::vector<Strings>{{"Customs Clearance", "৳2,500.00"},
                                                            {"Freight Forwarding", "৳1,800.50"}}));
  const std::vector<ServiceRow> stored = services::list_active();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, "Customs Clearance");
  EXPECT_EQ(stored[0].default_price, 2500.0);
  EXPECT_EQ(stored[1].name, "Freight Forwarding");
  EXPECT_EQ(stored[1].default_price, 1800.5);

  // A search keystroke narrows the list; clearing it brings both back.
  type_into(services.search_entry(), "freight");
  EXPECT_EQ(rows_of(services.tree()), (std::vector<Strings>{{"Freight Forwarding", "৳1,800.50"}}));
  type_into(services.search_entry(), "");
  EXPECT_EQ(services.tree().items().size(), 2u);
}

constexpr const char* CUSTOMER_NAME = "মোঃ করিম উদ্দিন";

void DayAtTheCounter::create_a_customer_and_open_the_file() {
  select_tab(Tab::customers);
  CustomersScreen& customers = window->customers_screen();
  EXPECT_FALSE(customers.customer_file_open());
  EXPECT_TRUE(customers.tree().items().empty());
  const tk::Widget list = customers.list_container().widget();
  // Each box is found through the variable it shows, as the screen has no labels for tests to use.
  type_into(entry_for(list, customers.name_var()), CUSTOMER_NAME);
  type_into(entry_for(list, customers.mobile_var()), "01711-223344");
  type_into(entry_for(list, customers.company_var()), "Karim Traders");
  type_into(entry_for(list, customers.address_var()), "Khatunganj, Chattogram");
  press(customers.create_button());

  const std::vector<CustomerRow> stored = customers::list_customers();
  ASSERT_EQ(stored.size(), 1u);
  customer_id = stored[0].id;
  customer_code = stored[0].customer_code;
  EXPECT_EQ(stored[0].name, CUSTOMER_NAME);
  EXPECT_EQ(stored[0].company, "Karim Traders");
  // The program assigns the customer code.
  EXPECT_FALSE(customer_code.empty());
  EXPECT_EQ(customers.name_var().text(), "");

  // Creating the file opens it in the list's place.
  ASSERT_TRUE(customers.customer_file_open());
  CustomerDetailScreen& file = open_file();
  EXPECT_EQ(file.customer_id(), customer_id);
  const Strings header = testing::texts_of_class(file.widget(), "TLabel");
  EXPECT_NE(std::find(header.begin(), header.end(), CUSTOMER_NAME), header.end());
  // The file's header joins code, mobile and company on one line.
  EXPECT_NE(std::find(header.begin(), header.end(),
                      "Code: " + customer_code + " | Mobile: 01711-223344 | Karim Traders"),
            header.end());
  EXPECT_EQ(cards_below(file.stats_frame()),
            (std::map<std::string, std::string>{
                {"Invoices", "0"}, {"Total Billed", "৳0.00"}, {"Paid", "৳0.00"}, {"Current Due", "৳0.00"}}));
  EXPECT_TRUE(file.ledger_tree().items().empty());
}

void DayAtTheCounter::save_and_print_an_invoice_as_pdf() {
  // Printing from the file always goes to the configured printer: the document printer now.
  close_dialog(choose_printer(PDF_QUEUE));

  CustomerDetailScreen& file = open_file();
  InvoiceForm& form = file.invoice_form();
  const tk::Widget& box = form.frame();
  // The form fills in the next invoice number itself.
  invoice_no = form.number_var().text();
  EXPECT_FALSE(invoice_no.empty());
  EXPECT_EQ(form.date_var().text(), today());
  type_into(entry_for(box, form.awb_var()), "AWB-778899");
  type_into(entry_for(box, form.awb_date_var()), today());
  type_into(entry_for(box, form.package_var()), "12");
  type_into(entry_for(box, form.weight_var()), "340.5");
  choose(form.mode_combo(), "AIR");

  // Three lines: two from the catalogue with their prices, one service created from the pick-list.
  LineItems& lines = form.line_items();
  ASSERT_EQ(lines.rows().size(), 1u);
  choose(lines.rows()[0]->combo, "Customs Clearance");
  // Choosing a catalogue service fills its price, shown as format_number writes 2500.
  EXPECT_EQ(lines.rows()[0]->amount->text(), "2500.0");
  press(form.add_item_button());
  choose(lines.rows()[1]->combo, "Freight Forwarding");
  EXPECT_EQ(lines.rows()[1]->amount->text(), "1800.5");
  press(form.add_item_button());
  // The two answers are taken in order by the prompts that choosing the sentinel opens: first the
  // name, then the price.
  dialogs->answer_string("Port Handling");
  dialogs->answer_string("650");
  choose(lines.rows()[2]->combo, line_items::ADD_NEW_SERVICE_SENTINEL);
  EXPECT_EQ(lines.rows()[2]->particular->text(), "Port Handling");
  EXPECT_EQ(lines.rows()[2]->amount->text(), "650.0");
  // 2500 + 1800.5 + 650 = 4950.5.
  EXPECT_EQ(text_of(form.total_label()), "৳4,950.50");
  // The new service must also be in the catalogue with its price.
  const std::optional<ServiceRow> created = [] () -> std::optional<ServiceRow> {
    for (const ServiceRow& service : services::list_active()) {
      if (service.name == "Port Handling") return service;
    }
    return std::nullopt;
  }();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->default_price, 650.0);

  // 1000 paid of 4950.5 leaves 3950.5 due. It is also stored as a payment row.
  type_into(entry_for(box, form.paid_var()), "1000");
  form.note_text().set_text("Import of textile machinery parts");
  // The count before the press, so exactly one new dialog can be checked.
  const std::size_t before = dialogs->calls().size();
  press(form.save_print_button());

  const std::vector<InvoiceRow> stored = invoices::list_for_customer(customer_id);
  ASSERT_EQ(stored.size(), 1u);
  invoice_id = stored[0].id;
  EXPECT_EQ(stored[0].invoice_no, invoice_no);
  EXPECT_EQ(stored[0].amount, 4950.5);
  EXPECT_EQ(stored[0].paid_amount, 1000.0);
  EXPECT_EQ(stored[0].due_amount, 3950.5);
  EXPECT_EQ(stored[0].awb, "AWB-778899");
  EXPECT_EQ(stored[0].shipment_mode, "AIR");
  Strings particulars;
  for (const InvoiceItemRow& item : invoice_items::list_for_invoice(invoice_id)) particulars.push_back(item.particular);
  EXPECT_EQ(particulars, (Strings{"Customs Clearance", "Freight Forwarding", "Port Handling"}));
  const std::vector<PaymentRow> paid = payments::list_for_invoice(invoice_id);
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(paid[0].amount, 1000.0);

  ASSERT_EQ(dialogs->calls().size(), before + 1);
  const testing::DialogCall& told = dialogs->calls().back();
  EXPECT_EQ(told.kind, "info");
  EXPECT_EQ(told.title, "Print");
  const std::string prefix = "PDF saved:\n";
  ASSERT_TRUE(told.message.starts_with(prefix)) << told.message;
  // The PDF's path is the rest of the message after the prefix.
  const fs::path pdf = told.message.substr(prefix.size());
  EXPECT_EQ(pdf.parent_path(), data_dir() / "documents");
  const auto info = pdf_info(pdf);
  EXPECT_EQ(info.count("Pages") ? info.at("Pages") : "", "1") << pdf;
  // pdfinfo gives A4 as 595.2 x 841.92 points. Only the first 16 characters are compared, leaving
  // out the size name that follows.
  EXPECT_EQ(info.count("Page size") ? info.at("Page size").substr(0, 16) : "", "595.2 x 841.92 p");
  // The counter is raised first, then the stub waits until that many files have been handed to the
  // viewer.
  const Strings opened = opener.wait_for(++opened_documents);
  ASSERT_EQ(opened.size(), opened_documents);
  EXPECT_EQ(opened.back(), pdf.string());

  // The form is ready for the next invoice; the file shows the new one.
  EXPECT_NE(form.number_var().text(), invoice_no);
  EXPECT_EQ(lines.rows().size(), 1u);
  EXPECT_EQ(cards_below(file.stats_frame()),
            (std::map<std::string, std::string>{{"Invoices", "1"},
                                                {"Total Billed", "৳4,950.50"},
                                                {"Paid", "৳1,000.00"},
                                                {"Current Due", "৳3,950.50"}}));
  // The invoice and its advance payment.
  EXPECT_EQ(rows_of(file.ledger_tree()).size(), 2u);
}

void DayAtTheCounter::print_the_invoice_on_the_receipt_printer() {
  close_dialog(choose_printer(RECEIPT_QUEUE));
  select_ledger_row("Invoice");
  const std::size_t before = dialogs->calls().size();
  press(file_button("Print Selected Invoice"));
  ASSERT_EQ(dialogs->calls().size(), before + 1);
  EXPECT_EQ(dialogs->calls().back().kind, "info");
  EXPECT_EQ(dialogs->calls().back().message, "Invoice sent to the printer.");
  const std::optional<std::string> received = sink_->next_job(30s);
  ASSERT_TRUE(received) << "nothing reached the receipt printer\n" << cupsd_->logs();
  EXPECT_NE(received->find(invoice_no), std::string::npos);
  EXPECT_NE(received->find("Port Handling"), std::string::npos);
  EXPECT_NE(received->find("4,950.50"), std::string::npos);
  // A zero wait checks that nothing new was opened.
  EXPECT_EQ(opener.wait_for(opened_documents, 0ms).size(), opened_documents);  // no PDF this time
}

void DayAtTheCounter::pay_edit_attach_and_go_back() {
  CustomerDetailScreen& file = open_file();
  PaymentForm& payment = file.payment_form();
  // Only this invoice has a balance; the combobox shows what is due on it.
  EXPECT_EQ(payment.invoice_combo().values(), (Strings{invoice_no + " — due ৳3,950.50"}));
  EXPECT_EQ(payment.chosen_invoice_id(), invoice_id);
  type_into(entry_for(payment.frame(), payment.amount_var()), "1500");
  choose(payment.method_combo(), "bKash");
  type_into(entry_for(payment.frame(), payment.note_var()), "bKash TrxID 9XK2");
  press(payment.save_button());
  const std::vector<PaymentRow> paid = payments::list_for_invoice(invoice_id);
  ASSERT_EQ(paid.size(), 2u);
  // 3950.5 - 1500 = 2450.5.
  EXPECT_EQ(invoices::get_by_id(invoice_id)->due_amount, 2450.5);
  EXPECT_EQ(payment.invoice_combo().values(), (Strings{invoice_no + " — due ৳2,450.50"}));

  // Edit the invoice: a corrected AWB and a new amount for one line.
  select_ledger_row("Invoice");
  press(file_button("Edit Selected Invoice"));
  {
    const tk::Widget dialog = dialog_titled("Edit Invoice");
    // Boxes are found by the text they show, as a person would find them. "1800.5" is the second
    // line's amount and appears nowhere else in the dialog.
    type_into(entry_showing(dialog, "AWB-778899"), "AWB-778900");
    type_into(entry_showing(dialog, "1800.5"), "2000");
    const Strings labels = testing::texts_of_class(dialog, "TLabel");
    // The total is updated while typing: 4950.5 - 1800.5 + 2000 = 5150.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "৳5,150.00"), labels.end());
    press(button_named(dialog, "Save"));
    EXPECT_FALSE(dialog.exists());
  }
  const std::optional<InvoiceRow> edited = invoices::get_by_id(invoice_id);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->awb, "AWB-778900");
  EXPECT_EQ(edited->amount, 5150.0);
  // The two payments, 1000 and 1500, are kept. The due amount is recomputed as 5150 - 2500 = 2650.
  EXPECT_EQ(edited->paid_amount, 2500.0);
  EXPECT_EQ(edited->due_amount, 2650.0);
  EXPECT_EQ(invoice_items::list_for_invoice(invoice_id).at(1).amount, 2000.0);
  EXPECT_EQ(cards_below(file.stats_frame()),
            (std::map<std::string, std::string>{{"Invoices", "1"},
                                                {"Total Billed", "৳5,150.00"},
                                                {"Paid", "৳2,500.00"},
                                                {"Current Due", "৳2,650.00"}}));

  // Attach the scanned air waybill.
  const fs::path scan = user_files.path() / "AWB scan.pdf";
  // Only the first bytes of a PDF header; the content is never parsed.
  std::ofstream(scan, std::ios::binary) << "%PDF-1.4 scanned air waybill";
  select_ledger_row("Invoice");
  press(file_button("Manage Attachments"));
  {
    const tk::Widget dialog = dialog_titled("Invoice Attachments");
    // A list answer for a dialog that lets the person pick several files.
    dialogs->answer_open_files({scan});
    press(button_named(dialog, "+ Add File..."));
    const std::vector<tk::Widget> trees = testing::descendants_of_class(dialog, "Treeview");
    ASSERT_EQ(trees.size(), 1u);
    const std::vector<Strings> listed = rows_of(tk::Treeview(interp(), trees[0].path()));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at(0), "AWB scan.pdf");
    close_dialog(dialog);
  }
  const std::vector<InvoiceAttachmentRow> attached = invoice_attachments::list_for_invoice(invoice_id);
  ASSERT_EQ(attached.size(), 1u);
  // Stored under attachments/<invoice id>/ with its own name.
  EXPECT_EQ(fs::path(attached[0].stored_path).parent_path(), data_dir() / "attachments" / invoice_id);
  EXPECT_EQ(read_file(attached[0].stored_path), read_file(scan));

  // The ledger as the person reads it now (a payment's reference is the id of the invoice it
  // pays), then back to the list.
  const std::string services_text = "Customs Clearance, Freight Forwarding, Port Handling";
  EXPECT_EQ(rows_of(file.ledger_tree()),
            (std::vector<Strings>{
                {today(), "Invoice", invoice_no, services_text, "৳5,150.00", "৳2,500.00", "৳2,650.00"},
                {today(), "Payment", invoice_id, "cash", "—", "৳1,000.00", "—"},
                {today(), "Payment", invoice_id, "bKash", "—", "৳1,500.00", "—"}}));
  // Typing the second payment's method in lower case leaves that payment alone.
  type_into(file.ledger_search_entry(), "bkash");
  EXPECT_EQ(file.ledger_tree().items().size(), 1u);
  type_into(file.ledger_search_entry(), "");
  press(file_button("← Customer List"));
  CustomersScreen& customers = window->customers_screen();
  EXPECT_FALSE(customers.customer_file_open());
  EXPECT_EQ(rows_of(customers.tree()),
            (std::vector<Strings>{{customer_code, CUSTOMER_NAME, "01711-223344", "Karim Traders", "1", "৳2,650.00"}}));
  // Net is received minus expenses: 2500 - 0.
  EXPECT_EQ(dashboard_cards(), (std::map<std::string, std::string>{{"Customers", "1"},
                                                                    {"Invoices", "1"},
                                                                    {"Total Received", "৳2,500.00"},
                                                                    {"Total Due", "৳2,650.00"},
                                                                    {"Total Expenses", "৳0.00"},
                                                                    {"Net (Income - Expenses)", "৳2,500.00"}}));
}

void DayAtTheCounter::record_two_expenses_in_a_new_category() {
  select_tab(Tab::expenses);
  ExpensesScreen& expenses = window->expenses_screen();
  EXPECT_EQ(expenses.date_var().text(), today());
  // The entry for adding a category is the last in the list.
  EXPECT_EQ(expenses.category_combo().values().back(), "+ Add new category...");

  // Queued first; choosing the entry opens the "New Category" prompt that takes it.
  dialogs->answer_string("Counter Supplies");
  choose(expenses.category_combo(), "+ Add new category...");
  EXPECT_EQ(dialogs->calls().back().title, "New Category");
  EXPECT_EQ(expenses.category_var().text(), "Counter Supplies");
  type_into(expenses.amount_entry(), "350");
  type_into(expenses.note_entry(), "Printer paper rolls");
  press(expenses.save_button());
  // The form keeps the date and the category for the next entry.
  EXPECT_EQ(expenses.category_var().text(), "Counter Supplies");
  EXPECT_EQ(expenses.amount_var().text(), "");
  type_into(expenses.amount_entry(), "1200.75");
  type_into(expenses.note_entry(), "Toner");
  press(expenses.save_button());

  // The entry saved later is listed first.
  EXPECT_EQ(rows_of(expenses.tree()),
            (std::vector<Strings>{{today(), "Counter Supplies", "৳1,200.75", "Toner"},
                                  {today(), "Counter Supplies", "৳350.00", "Printer paper rolls"}}));
  for (const ExpenseRow& row : expenses::list_all(500, "")) {
    EXPECT_EQ(row.category, "Counter Supplies");
    EXPECT_EQ(row.date, today());
    // Keyed by note; an entry without a note is keyed by "".
    expense_ids[row.note.value_or("")] = row.id;
  }
  EXPECT_EQ(expense_ids.size(), 2u);
  // 350 + 1200.75 = 1550.75.
  EXPECT_EQ(dashboard_cards()["Total Expenses"], "৳1,550.75");
}

void DayAtTheCounter::generate_and_print_the_monthly_report() {
  select_tab(Tab::reports);
  const tk::Widget page = window->page(Tab::reports);
  press(button_named(page, "Generate Report"));
  const std::map<std::string, std::string> cards = cards_below(page);
  EXPECT_EQ(cards.at("Total Income"), "৳2,500.00");
  EXPECT_EQ(cards.at("Total Expenses"), "৳1,550.75");
  // 2500 - 1550.75 = 949.25.
  EXPECT_EQ(cards.at("Net (Income - Expenses)"), "৳949.25");
  const std::vector<tk::Widget> trees = testing::descendants_of_class(page, "Treeview");
  ASSERT_EQ(trees.size(), 2u);
  // The first table lists the payments received, the second the expenses.
  EXPECT_EQ(rows_of(tk::Treeview(interp(), trees[0].path())),
            (std::vector<Strings>{{today(), CUSTOMER_NAME, invoice_no, "cash", "৳1,000.00"},
                                  {today(), CUSTOMER_NAME, invoice_no, "bKash", "৳1,500.00"}}));
  EXPECT_EQ(rows_of(tk::Treeview(interp(), trees[1].path())),
            (std::vector<Strings>{{today(), "Counter Supplies", "Printer paper rolls", "৳350.00"},
                                  {today(), "Counter Supplies", "Toner", "৳1,200.75"}}));

  const std::size_t before = dialogs->calls().size();
  press(button_named(page, "Print / PDF"));
  ASSERT_EQ(dialogs->calls().size(), before + 1);
  const testing::DialogCall& box = dialogs->calls().back();
  EXPECT_EQ(box.kind, "info");
  EXPECT_EQ(box.title, "Print");
  const std::string prefix = "Report PDF saved:\n";
  ASSERT_TRUE(box.message.starts_with(prefix)) << box.message;
  const fs::path report_pdf = box.message.substr(prefix.size());
  EXPECT_EQ(report_pdf.parent_path(), data_dir() / "documents");
  const auto info = pdf_info(report_pdf);
  EXPECT_EQ(info.count("Pages") ? info.at("Pages") : "", "1") << report_pdf;
  const Strings opened = opener.wait_for(++opened_documents);
  ASSERT_EQ(opened.size(), opened_documents);
  EXPECT_EQ(opened.back(), report_pdf.string());
}

void DayAtTheCounter::design_a_custom_layout() {
  select_tab(Tab::settings);
  press(button_named(window->page(Tab::settings), "Open Custom Layout Editor..."));
  const auto dialogs_open = open_dialogs(interp());
  ASSERT_EQ(dialogs_open.count("Custom Invoice Layout"), 1u);
  const tk::Widget dialog = dialogs_open.at("Custom Invoice Layout");
  ASSERT_TRUE(testing::pump_until([&] { return interp().call({"grab", "current"}).str() == dialog.path(); }));

  // A press toggles the box, so it is expected to start unticked.
  for (const tk::Widget& box : testing::descendants_of_class(dialog, "TCheckbutton")) {
    if (text_of(box) == "Use a custom layout for printed invoices") press(box);
  }
  const fs::path letterhead = write_letterhead(user_files.path() / "Letterhead.png");
  dialogs->answer_open_file(letterhead);
  press(button_named(dialog, "Upload Image..."));
  // The layout is read back from its stored record, not from the dialog.
  const custom_layout::LayoutValues uploaded = custom_layout::read_values(custom_layout::get_custom_layout());
  EXPECT_TRUE(uploaded.enabled);
  ASSERT_TRUE(uploaded.background_image_path);
  EXPECT_EQ(fs::path(*uploaded.background_image_path).parent_path(), data_dir() / "custom_layout");
  EXPECT_EQ(read_file(*uploaded.background_image_path), read_file(letterhead));
  // No position is stored for the "Generated by" marker until it is dragged.
  EXPECT_FALSE(uploaded.generated_by_x);

  // Drag the "Generated by" marker up and to the left on the page preview.
  std::vector<std::string> marker;
  tk::Canvas preview;
  // The page preview is the canvas holding an item tagged marker.
  for (const tk::Widget& canvas : testing::descendants_of_class(dialog, "Canvas")) {
    marker = canvas.call({"find", "withtag", "marker"}).strings();
    preview = tk::Canvas(interp(), canvas.path());
    if (!marker.empty()) break;
  }
  ASSERT_FALSE(marker.empty()) << "no page preview with the marker";
  const std::vector<double> before = preview.coords(tk::Word(marker[0]));
  ASSERT_EQ(before.size(), 4u);
  // The centre of the marker's box, from its x1, y1, x2, y2 coordinates.
  const double cx = (before[0] + before[2]) / 2;
  const double cy = (before[1] + before[3]) / 2;
  const double dx = -40, dy = -120;
  preview.generate("<ButtonPress-1>", {{"-x", cx}, {"-y", cy}, {"-button", 1}});
  // 256 is the X11 Button1 mask in -state, so the motion counts as a drag with the left button
  // held.
  preview.generate("<Motion>", {{"-x", cx + dx / 2}, {"-y", cy + dy / 2}, {"-state", 256}});
  preview.generate("<Motion>", {{"-x", cx + dx}, {"-y", cy + dy}, {"-state", 256}});
  preview.generate("<ButtonRelease-1>", {{"-x", cx + dx}, {"-y", cy + dy}, {"-button", 1}, {"-state", 256}});
  interp().update();
  // The preview is redrawn from the stored record on release: the marker is a new item.
  const std::vector<std::string> redrawn = preview.call({"find", "withtag", "marker"}).strings();
  ASSERT_FALSE(redrawn.empty());
  const std::vector<double> after = preview.coords(tk::Word(redrawn[0]));
  ASSERT_EQ(after.size(), 4u);
  // Positions are stored in whole page pixels, so the redrawn marker may be off by up to half a
  // preview pixel.
  EXPECT_NEAR(after[0] - before[0], dx, 0.5);  // stored in whole page pixels
  EXPECT_NEAR(after[1] - before[1], dy, 0.5);
  const custom_layout::LayoutValues dragged = custom_layout::read_values(custom_layout::get_custom_layout());
  const auto [default_x, default_y] = custom_layout::default_generated_by_position();
  ASSERT_TRUE(dragged.generated_by_x && dragged.generated_by_y);
  // A move of dx on the preview is dx / SCALE on the page. The tolerance allows for the rounding
  // to whole pixels.
  EXPECT_NEAR(*dragged.generated_by_x, default_x + dx / custom_layout_preview::SCALE, 2.0);
  EXPECT_NEAR(*dragged.generated_by_y, default_y + dy / custom_layout_preview::SCALE, 2.0);

  const std::size_t before_demo = dialogs->calls().size();
  press(button_named(dialog, "Generate Demo Invoice"));
  ASSERT_EQ(dialogs->calls().size(), before_demo + 1);
  const testing::DialogCall& box = dialogs->calls().back();
  EXPECT_EQ(box.kind, "info");
  EXPECT_EQ(box.title, "Demo generated");
  const std::string prefix = "Demo invoice saved:\n";
  ASSERT_TRUE(box.message.starts_with(prefix)) << box.message;
  const fs::path demo = box.message.substr(prefix.size());
  EXPECT_EQ(demo.parent_path(), data_dir() / "documents");
  EXPECT_EQ(pdf_info(demo)["Page size"].substr(0, 16), "595.2 x 841.92 p") << demo;
  // The letterhead's red band prints across the top of the page.
  const Rgb top = pdf_pixel(demo, 0.5, 0.03);
  EXPECT_GT(top.r, 180);
  EXPECT_LT(top.g, 90);
  EXPECT_LT(top.b, 90);
  const Strings opened = opener.wait_for(++opened_documents);
  ASSERT_EQ(opened.size(), opened_documents);
  EXPECT_EQ(opened.back(), demo.string());

  press(button_named(dialog, "Close"));
  EXPECT_FALSE(dialog.exists());
  EXPECT_EQ(interp().call({"grab", "current"}).str(), "");
}

void DayAtTheCounter::export_a_backup_and_open_it_with_7zz() {
  select_tab(Tab::backup);
  const tk::Widget page = window->page(Tab::backup);
  // The password box and the box to repeat it.
  const std::vector<tk::Widget> passwords = testing::descendants_of_class(page, "TEntry");
  ASSERT_EQ(passwords.size(), 2u);
  type_into(passwords[0], BACKUP_PASSWORD);
  type_into(passwords[1], BACKUP_PASSWORD);
  const fs::path target = user_files.path() / ("palvane-ostrac-backup-" + today() + ".zip");
  // The answer for the Save As dialog, which also suggests a file name.
  dialogs->answer_save_as(target);
  press(button_named(page, "Export Backup..."));

  const testing::DialogCall& asked = dialogs->calls().back();
  EXPECT_EQ(asked.kind, "save_as");
  EXPECT_EQ(asked.request.initial_file, target.filename().string());
  const Strings entries = listed_by_7zz(target, BACKUP_PASSWORD);
  // The attachment, the logo and the database. The letterhead stored under custom_layout is not
  // among them.
  EXPECT_EQ(entries, (Strings{"attachments/" + invoice_id + "/AWB scan.pdf", "branding/logo.png",
                              "database/ostrac.db"}));
  const std::string status = testing::texts_of_class(page, "TLabel").back();
  EXPECT_EQ(status, "Backup saved: " + target.string() + " (" + std::to_string(entries.size()) + " file(s)).");
  // The first password box is emptied once the backup succeeds.
  EXPECT_EQ(passwords[0].call({"get"}).str(), "");  // cleared after a success

  const testing::TempDir unpacked;
  const auto extract = [&](const std::string& password) {
    // -y answers yes to any question, and -bso0 and -bsp0 turn off normal output and progress.
    return testing::run_command({"7zz", "x", "-y", "-bso0", "-bsp0", "-p" + password,
                                 "-o" + unpacked.path().string(), target.string()})
        .exit_code;
  };
  // A wrong password must fail, which shows the archive is encrypted.
  EXPECT_NE(extract("wrong password"), 0);
  ASSERT_EQ(extract(BACKUP_PASSWORD), 0);
  EXPECT_EQ(read_file(unpacked.path() / "branding" / "logo.png"), read_file(data_dir() / "branding" / "logo.png"));
  EXPECT_EQ(read_file(unpacked.path() / "attachments" / invoice_id / "AWB scan.pdf"),
            read_file(user_files.path() / "AWB scan.pdf"));
  const fs::path db = unpacked.path() / "database" / "ostrac.db";
  EXPECT_EQ(query_file(db, "SELECT id, name, company FROM customers"),
            (std::vector<Strings>{{customer_id, CUSTOMER_NAME, "Karim Traders"}}));
  // Amounts read back as SQLite's text for REAL values, and the edited AWB and totals are the ones
  // stored.
  EXPECT_EQ(query_file(db, "SELECT id, invoice_no, awb, amount, paid_amount, due_amount FROM invoices"),
            (std::vector<Strings>{{invoice_id, invoice_no, "AWB-778900", "5150.0", "2500.0", "2650.0"}}));
  EXPECT_EQ(query_file(db, "SELECT invoice_id, particular, amount FROM invoice_items ORDER BY position"),
            (std::vector<Strings>{{invoice_id, "Customs Clearance", "2500.0"},
                                  {invoice_id, "Freight Forwarding", "2000.0"},
                                  {invoice_id, "Port Handling", "650.0"}}));
  EXPECT_EQ(query_file(db, "SELECT invoice_id, amount, method FROM payments ORDER BY amount"),
            (std::vector<Strings>{{invoice_id, "1000.0", "cash"}, {invoice_id, "1500.0", "bKash"}}));
  EXPECT_EQ(query_file(db, "SELECT date, category, amount, note FROM expenses ORDER BY amount"),
            (std::vector<Strings>{{today(), "Counter Supplies", "350.0", "Printer paper rolls"},
                                  {today(), "Counter Supplies", "1200.75", "Toner"}}));
  EXPECT_EQ(query_file(db, "SELECT name, default_price FROM services ORDER BY name"),
            (std::vector<Strings>{{"Customs Clearance", "2500.0"}, {"Freight Forwarding", "1800.5"},
                                  {"Port Handling", "650.0"}}));
}

void DayAtTheCounter::sync_now() {
  // Invoked without the update that press does, so the state right after the click is checked
  // before pending events run.
  window->sync_button().call({"invoke"});
  EXPECT_EQ(window->sync_button().cget("-state").str(), "disabled");
  EXPECT_EQ(window->sync_status_var().text(), "Syncing...");
  // Polls for up to 20 seconds until the window reports the sync finished.
  ASSERT_TRUE(testing::pump_until([&] { return !window->sync_in_progress(); }, 20s));
  EXPECT_EQ(window->sync_status_var().text(), "Last synced: just now");
  EXPECT_EQ(window->sync_button().cget("-state").str(), "normal");

  // Exactly the day's rows, each with the documented members and nothing local-only.
  const auto held = [&](const char* list) {
    std::vector<Json> rows;
    for (const Json& row : backend.rows(list)) rows.push_back(without_stamp(row));
    return rows;
  };
  // Only the members listed here, with email sent as null because none was entered.
  EXPECT_EQ(held(SubstituteBackend::CUSTOMERS), (std::vector<Json>{Json{{"id", customer_id},
                                                                        {"customerCode", customer_code},
                                                                        {"name", CUSTOMER_NAME},
                                                                        {"mobile", "01711-223344"},
                                                                        {"email", nullptr},
                                                                        {"company", "Karim Traders"},
                                                                        {"address", "Khatunganj, Chattogram"}}}));
  EXPECT_EQ(held(SubstituteBackend::INVOICES),
            (std::vector<Json>{Json{{"id", invoice_id},
                                    {"customerId", customer_id},
                                    {"invoiceNo", invoice_no},
                                    {"date", today()},
                                    {"awb", "AWB-778900"},
                                    {"service", "Customs Clearance, Freight Forwarding, Port Handling"},
                                    {"qtyWeight", "12 CTN / 340.5 KG"},
                                    {"amount", 5150.0},
                                    {"paidAmount", 2500.0},
                                    {"dueAmount", 2650.0},
                                    {"note", "Import of textile machinery parts"}}}));
  std::vector<Json> payments_sent;
  for (const PaymentRow& row : payments::list_for_invoice(invoice_id)) {
    // The two payments are told apart by amount. The advance made on the invoice is cash with a
    // note the program writes itself.
    const bool advance = row.amount == 1000.0;
    payments_sent.push_back(Json{{"id", row.id},
                                 {"customerId", customer_id},
                                 {"invoiceId", invoice_id},
                                 {"date", today()},
                                 {"amount", advance ? 1000.0 : 1500.0},
                                 {"method", advance ? "cash" : "bKash"},
                                 {"note", advance ? "Advance payment at invoice creation" : "bKash TrxID 9XK2"}});
  }
  std::vector<Json> expenses_sent;
  for (const ExpenseRow& row : expenses::list_all(500, "")) {
    const bool toner = row.note == "Toner";
    expenses_sent.push_back(Json{{"id", row.id},
                                 {"date", today()},
                                 {"category", "Counter Supplies"},
                                 {"amount", toner ? 1200.75 : 350.0},
                                 {"note", toner ? "Toner" : "Printer paper rolls"}});
  }
  for (std::vector<Json>* list : {&payments_sent, &expenses_sent}) {
    // Both lists are put in id order so they line up with the backend's rows.
    std::sort(list->begin(), list->end(),
              [](const Json& a, const Json& b) { return a["id"].get<std::string>() < b["id"].get<std::string>(); });
  }
  EXPECT_EQ(payments_sent.size(), 2u);
  EXPECT_EQ(held(SubstituteBackend::PAYMENTS), payments_sent);
  EXPECT_EQ(held(SubstituteBackend::EXPENSES), expenses_sent);
  // After the sync no row is left waiting to be sent.
  EXPECT_TRUE(customers::list_dirty().empty());
  EXPECT_TRUE(invoices::list_dirty().empty());
  EXPECT_TRUE(payments::list_unsynced().empty());
  EXPECT_TRUE(expenses::list_unsynced().empty());
  EXPECT_TRUE(dialogs->calls_of("error").empty());
}

void DayAtTheCounter::delete_on_the_web_and_refresh() {
  // The customer's file is open at the counter while someone deletes the invoice, and one expense
  // entry, on the web dashboard.
  select_tab(Tab::customers);
  CustomersScreen& customers = window->customers_screen();
  ASSERT_EQ(customers.tree().items().size(), 1u);
  customers.tree().select(customers.tree().items()[0]);
  // The file is opened again from the list, since the previous step left the list showing.
  press(customers.open_button());
  ASSERT_TRUE(customers.customer_file_open());
  EXPECT_EQ(rows_of(open_file().ledger_tree()).size(), 3u);

  // The rows are removed on the backend only; the program finds out on Refresh.
  backend.remove(SubstituteBackend::INVOICES, invoice_id);
  const std::string removed_expense = expense_ids.at("Toner");
  backend.remove(SubstituteBackend::EXPENSES, removed_expense);
  EXPECT_EQ(backend.count(SubstituteBackend::PAYMENTS), 0u);  // they went with their invoice

  const std::size_t before = dialogs->calls().size();
  // Invoked directly, so "Refreshing..." can be read before events run.
  window->refresh_button().call({"invoke"});
  EXPECT_EQ(window->sync_status_var().text(), "Refreshing...");
  ASSERT_TRUE(testing::pump_until([&] { return !window->sync_in_progress(); }, 20s));
  EXPECT_EQ(window->sync_status_var().text(), "Refreshed");
  ASSERT_EQ(dialogs->calls().size(), before + 1);
  EXPECT_EQ(dialogs->calls().back().kind, "info");
  EXPECT_EQ(dialogs->calls().back().title, "Refreshed");
  // The payments went with their invoice: a row removed along with another is not counted again.
  EXPECT_EQ(dialogs->calls().back().message,
            "1 invoice, 1 expense entry deleted on the web dashboard have been removed here too.");

  EXPECT_FALSE(invoices::get_by_id(invoice_id));
  EXPECT_TRUE(payments::list_for_invoice(invoice_id).empty());
  // The scan was never uploaded: it stays with its row.
  EXPECT_EQ(invoice_attachments::list_for_invoice(invoice_id).size(), 1u);
  EXPECT_TRUE(fs::exists(data_dir() / "attachments" / invoice_id / "AWB scan.pdf"));
  EXPECT_FALSE(expenses::get_by_id(removed_expense));
  ASSERT_TRUE(customers::get_by_id(customer_id));

  // Gone from the open file...
  ASSERT_TRUE(customers.customer_file_open());
  CustomerDetailScreen& file = open_file();
  EXPECT_TRUE(file.ledger_tree().items().empty());
  EXPECT_EQ(cards_below(file.stats_frame()),
            (std::map<std::string, std::string>{
                {"Invoices", "0"}, {"Total Billed", "৳0.00"}, {"Paid", "৳0.00"}, {"Current Due", "৳0.00"}}));
  // No invoice is left to pay, so the payment form offers nothing.
  EXPECT_TRUE(file.payment_form().invoice_combo().values().empty());
  // ...from the dashboard...
  EXPECT_EQ(dashboard_cards(), (std::map<std::string, std::string>{{"Customers", "1"},
                                                                    {"Invoices", "0"},
                                                                    {"Total Received", "৳0.00"},
                                                                    {"Total Due", "৳0.00"},
                                                                    {"Total Expenses", "৳350.00"},
                                                                    {"Net (Income - Expenses)", "৳-350.00"}}));
  select_tab(Tab::expenses);
  EXPECT_EQ(rows_of(window->expenses_screen().tree()),
            (std::vector<Strings>{{today(), "Counter Supplies", "৳350.00", "Printer paper rolls"}}));
  // ...from the customer list...
  select_tab(Tab::customers);
  // The customers tab still shows the open file, whose button returns to the list.
  press(file_button("← Customer List"));
  EXPECT_EQ(rows_of(customers.tree()),
            (std::vector<Strings>{{customer_code, CUSTOMER_NAME, "01711-223344", "Karim Traders", "0", "৳0.00"}}));
  // ...and from the report once it is generated again.
  select_tab(Tab::reports);
  const tk::Widget page = window->page(Tab::reports);
  // The report is not refreshed by itself; it is generated again.
  press(button_named(page, "Generate Report"));
  const std::map<std::string, std::string> cards = cards_below(page);
  EXPECT_EQ(cards.at("Total Income"), "৳0.00");
  EXPECT_EQ(cards.at("Total Expenses"), "৳350.00");
  const std::vector<tk::Widget> trees = testing::descendants_of_class(page, "Treeview");
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_TRUE(tk::Treeview(interp(), trees[0].path()).items().empty());
  EXPECT_EQ(tk::Treeview(interp(), trees[1].path()).items().size(), 1u);
}

TEST_F(DayAtTheCounter, AShopsWholeDay) {
  struct Step {
    const char* name;
    // A pointer to a step method, called on this fixture.
    void (DayAtTheCounter::*run)();
  };
  const Step steps[] = {
      {"start on a fresh data folder", &DayAtTheCounter::start_on_a_fresh_data_folder},
      {"Settings: logo and accent colour", &DayAtTheCounter::brand_the_shop},
      {"Printer Settings: the receipt queue and a test print", &DayAtTheCounter::choose_the_receipt_printer_and_test_print},
      {"Services: two services with prices", &DayAtTheCounter::add_two_services},
      {"Customer Files: a customer with a Bengali name", &DayAtTheCounter::create_a_customer_and_open_the_file},
      {"the file: an invoice saved and printed as a PDF", &DayAtTheCounter::save_and_print_an_invoice_as_pdf},
      {"the file: the invoice on the receipt printer", &DayAtTheCounter::print_the_invoice_on_the_receipt_printer},
      {"the file: payment, edit, attachment, back", &DayAtTheCounter::pay_edit_attach_and_go_back},
      {"Daily Expenses: two expenses in a new category", &DayAtTheCounter::record_two_expenses_in_a_new_category},
      {"Monthly Report: generate and print", &DayAtTheCounter::generate_and_print_the_monthly_report},
      {"Custom Invoice Layout: letterhead, marker, demo", &DayAtTheCounter::design_a_custom_layout},
      {"Backup: export and open with 7zz", &DayAtTheCounter::export_a_backup_and_open_it_with_7zz},
      {"Sync Now", &DayAtTheCounter::sync_now},
      {"delete on the web dashboard, Refresh", &DayAtTheCounter::delete_on_the_web_and_refresh},
  };
  for (const Step& step : steps) {
    // The step's name is added to every failure reported inside it.
    SCOPED_TRACE(step.name);
    (this->*step.run)();
    // A step that failed hard leaves the day in no state to go on from.
    if (HasFatalFailure()) return;
  }
  // Every answer queued for a dialog was used, so no expected dialog failed to appear.
  EXPECT_EQ(dialogs->unused_answers(), 0u);
  EXPECT_TRUE(dialogs->calls_of("error").empty());
  EXPECT_TRUE(dialogs->calls_of("warning").empty());
}

}  // namespace
}  // namespace ostrac
