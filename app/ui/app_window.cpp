/*
 * Builds and runs the program's main window: a header with the shop name, sync status text, a
 * hidden progress bar and three buttons, above a notebook with one page per screen. The
 * constructor sets up the interpreter, title, size, icons and theme, then build_main_app lays out
 * the header, fills the notebook and starts the automatic sync timer. Manual sync, timed sync and
 * Refresh all run in the background and share the sync_in_progress_ flag, so only one of them runs
 * at a time. Their handle_* callbacks clear that flag, re-enable the button and reload the
 * affected screens. Changing tabs reloads a screen according to reload_on_tab_change.
 */
#include "app/ui/app_window.h"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "app/db/database.h"
#include "app/ui/expenses/expenses_screen.h"
#include "app/ui/services/services_screen.h"
#include "app/ui/settings/printer_settings_dialog.h"
#include "app/ui/styles.h"
#include "app/ui/tk/background.h"

namespace ostrac {
namespace {

constexpr const char* WINDOW_TITLE = "Palvane OSTRAC (Lorvex)";
// Passed to database::get_config as the default shop name; an empty optional from that call leaves
// the header label blank.
constexpr const char* DEFAULT_SHOP_NAME = "Palvane OSTRAC";

struct TabSpec {
  Tab tab;
  const char* text;
};

// The order here is the notebook's tab order: show_notebook adds pages in this order, and
// on_tab_changed searches it.
constexpr TabSpec TABS[] = {
    {Tab::customers, "Customer Files"}, {Tab::dashboard, "Dashboard"}, {Tab::expenses, "Daily Expenses"},
    {Tab::services, "Services"},        {Tab::reports, "Monthly Report"}, {Tab::settings, "Settings"},
    {Tab::backup, "Backup"},
};

// Uses the enumerator's value as an index into pages_, which works because Tab's seven enumerators
// run 0 to 6 in declaration order.
std::size_t index_of(Tab tab) { return static_cast<std::size_t>(tab); }

// Example: counted(1, " expense entr", "y", "ies") gives "1 expense entry", and a count of 3 gives
// "3 expense entries". Every count other than 1 takes the plural ending.
std::string counted(int count, const char* noun, const char* one_ending, const char* many_ending) {
  return std::to_string(count) + noun + (count == 1 ? one_ending : many_ending);
}

}  // namespace

TabReload reload_on_tab_change(Tab tab, bool customer_file_open) {
  switch (tab) {
    case Tab::dashboard:
      return TabReload::dashboard;
    case Tab::expenses:
      return TabReload::expenses;
    case Tab::customers:
      // The customer list reloads only when no customer file is open on that screen.
      return customer_file_open ? TabReload::none : TabReload::customer_list;
    case Tab::settings:
      return TabReload::settings;
    case Tab::services:
    case Tab::reports:
    case Tab::backup:
      return TabReload::none;
  }
  // Reached only when tab holds a value that is none of the enumerators.
  return TabReload::none;
}

// Zero counts are left out. Example: (0, 0, 3, 1) gives "3 expense entries, 1 payment deleted on
// the web dashboard have been removed here too.", and all zeros give "".
std::string refresh_summary(int customers, int invoices, int expenses, int payments) {
  std::vector<std::string> parts;
  if (customers != 0) parts.push_back(counted(customers, " customer file", "", "s"));
  if (invoices != 0) parts.push_back(counted(invoices, " invoice", "", "s"));
  if (expenses != 0) parts.push_back(counted(expenses, " expense entr", "y", "ies"));
  if (payments != 0) parts.push_back(counted(payments, " payment", "", "s"));
  if (parts.empty()) return {};
  std::string message;
  for (const std::string& part : parts) {
    if (!message.empty()) message += ", ";
    message += part;
  }
  return message + " deleted on the web dashboard have been removed here too.";
}

AppWindow::AppWindow() : AppWindow(AppWindowOptions{}) {}

AppWindow::AppWindow(AppWindowOptions options)
    : options_(std::move(options)), interp_(std::make_unique<tk::Interpreter>()) {
  // Set first, so the injected dialogs are in place before any screen can show a message.
  if (options_.dialogs) interp_->set_dialogs(options_.dialogs);
  const tk::Widget main = root();
  interp_->call({"wm", "title", ".", WINDOW_TITLE});
  interp_->call({"wm", "geometry", ".", "1150x720"});
  interp_->call({"wm", "minsize", ".", 950, 620});
  set_icons();
  // Applied before any widget is created, so every widget built below picks up the theme's styles.
  styles::apply_theme(main);
  container_ = tk::frame(main);
  container_.pack({{"-fill", "both"}, {"-expand", 1}});
  build_main_app();
}

AppWindow::~AppWindow() = default;

void AppWindow::mainloop() { interp_->mainloop(); }

void AppWindow::set_icons() {
  // Both steps are optional: any failure leaves Tk's default icon, without a message.
  interp_->try_call({"wm", "iconbitmap", ".", options_.icon_path.string()});

  // Loads the PNGs in order and stops at the first failure, taking each image's name from the
  // interpreter result right after it is created. After a failure, the images already made are
  // deleted and icon_images_ stays unset.
  std::array<std::string, 4> images;
  std::size_t loaded = 0;
  for (; loaded < images.size(); ++loaded) {
    if (!interp_->try_call({"image", "create", "photo", "-file", options_.icon_png_paths[loaded].string()})) break;
    images[loaded] = tk::Obj(Tcl_GetObjResult(interp_->raw())).str();
  }
  if (loaded < images.size()) {
    for (std::size_t i = 0; i < loaded; ++i) interp_->try_call({"image", "delete", images[i]});
    return;
  }
  icon_images_ = images;
  interp_->try_call({"wm", "iconphoto", ".", "-default", images[0], images[1], images[2], images[3]});
}

void AppWindow::clear() { container_.destroy_children(); }

void AppWindow::build_main_app() {
  clear();
  // Only column 0 and row 1 stretch, so the body takes all spare space and the header keeps its
  // natural height.
  container_.grid_columnconfigure(0, {{"-weight", 1}});
  container_.grid_rowconfigure(1, {{"-weight", 1}});

  const tk::Widget header =
      tk::frame(container_, {{"-style", "Header.TFrame"}, {"-padding", tk::Word::list({16, 10})}});
  header.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  // Column 1 stretches, which pushes the status frame to the right and leaves the three buttons in
  // columns 2 to 4 at their natural widths.
  header.grid_columnconfigure(1, {{"-weight", 1}});

  // Read once: a change of the setting shows after the next start.
  const std::string shop_name = database::get_config("shop_name", DEFAULT_SHOP_NAME).value_or("");
  shop_name_label_ = tk::label(header, {{"-text", shop_name}, {"-style", "Header.TLabel"}});
  shop_name_label_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});

  const tk::Widget status = tk::frame(header, {{"-style", "Header.TFrame"}});
  status.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}, {"-padx", tk::Word::list({0, 12})}});
  sync_status_var_ = std::make_unique<tk::Variable>(*interp_);
  sync_status_label_ = tk::label(status, {{"-textvariable", sync_status_var_->name()},
                                          {"-style", "Header.TLabel"},
                                          {"-font", styles::font(9)}});
  sync_status_label_.pack({{"-side", "left"}});
  sync_progress_ = tk::progressbar(status, {{"-mode", "determinate"}, {"-length", 100}, {"-maximum", 1}});
  sync_progress_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  // Packed and then removed at once, so the bar stays hidden until set_sync_progress receives a
  // positive total.
  sync_progress_.pack_forget();

  printer_settings_button_ = tk::button(header, {{"-text", "Printer Settings"}}, [this] { open_printer_settings(); });
  printer_settings_button_.grid({{"-row", 0}, {"-column", 2}, {"-padx", tk::Word::list({0, 8})}});
  refresh_button_ = tk::button(header, {{"-text", "Refresh"}}, [this] { refresh_from_server(); });
  refresh_button_.grid({{"-row", 0}, {"-column", 3}, {"-padx", tk::Word::list({0, 8})}});
  sync_button_ = tk::button(header, {{"-text", "Sync Now"}}, [this] { sync_now(); });
  sync_button_.grid({{"-row", 0}, {"-column", 4}});

  sync_in_progress_ = false;

  body_ = tk::frame(container_);
  body_.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}});
  body_.grid_columnconfigure(0, {{"-weight", 1}});
  body_.grid_rowconfigure(0, {{"-weight", 1}});

  // The notebook is built, with every screen loading its first data, before the first automatic
  // sync is scheduled.
  show_notebook();
  start_auto_sync();
}

void AppWindow::show_notebook() {
  // Removes any earlier notebook before a new one is created in body_.
  body_.destroy_children();
  notebook_ = tk::Notebook::create(body_);
  notebook_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});

  // Each screen is built, with its first data, before the next; the first tab added is shown.
  for (const TabSpec& entry : TABS) {
    tk::Widget page;
    switch (entry.tab) {
      case Tab::dashboard:
        dashboard_screen_ = std::make_unique<DashboardScreen>(notebook_);
        page = dashboard_screen_->widget();
        break;
      case Tab::expenses:
        expenses_screen_ = std::make_unique<ExpensesScreen>(notebook_);
        page = expenses_screen_->widget();
        break;
      case Tab::services:
        services_screen_ = std::make_unique<ServicesScreen>(notebook_);
        page = services_screen_->widget();
        break;
      case Tab::reports:
        reports_screen_ = std::make_unique<ReportsScreen>(notebook_);
        page = reports_screen_->widget();
        break;
      case Tab::backup:
        backup_screen_ = std::make_unique<BackupScreen>(notebook_);
        page = backup_screen_->widget();
        break;
      case Tab::settings:
        settings_screen_ = std::make_unique<SettingsScreen>(notebook_);
        page = settings_screen_->widget();
        break;
      case Tab::customers:
        customers_screen_ = std::make_unique<CustomersScreen>(notebook_);
        page = customers_screen_->widget();
        break;
    }
    pages_[index_of(entry.tab)] = page;
    notebook_.add(page, {{"-text", entry.text}});
  }
  // Bound only after all seven pages exist, so the handler can rely on every screen pointer being
  // set.
  notebook_.bind("<<NotebookTabChanged>>", [this] { on_tab_changed(); });
}

const tk::Widget& AppWindow::page(Tab tab) const { return pages_[index_of(tab)]; }

bool AppWindow::customer_file_open() const { return customers_screen_ && customers_screen_->customer_file_open(); }

// Finds the tab whose page path matches the selected page; if none matches, nothing reloads.
void AppWindow::on_tab_changed() {
  const std::string current = notebook_.current();
  for (const TabSpec& entry : TABS) {
    if (page(entry.tab).path() != current) continue;
    switch (reload_on_tab_change(entry.tab, customer_file_open())) {
      case TabReload::dashboard:
        dashboard_screen_->refresh();
        break;
      case TabReload::customer_list:
        customers_screen_->refresh_list();
        break;
      case TabReload::expenses:
        expenses_screen_->refresh();
        break;
      case TabReload::settings:
        settings_screen_->refresh();
        break;
      case TabReload::none:
        break;
    }
    return;
  }
}

void AppWindow::open_printer_settings() { PrinterSettingsDialog::open(root()); }

void AppWindow::start_auto_sync() {
  auto_sync_timer_.start(options_.auto_sync_interval_ms, [this] { auto_sync_tick(); });
}

void AppWindow::auto_sync_tick() {
  // Re-armed first, so that nothing in the tick can stop the timer.
  start_auto_sync();
  // A silent sync writes neither "Syncing..." nor an error to the status text, but a success still
  // shows "Last synced: just now".
  sync_now(true);
}

void AppWindow::sync_now(bool silent) {
  // This flag is shared with refresh_from_server, so a sync is skipped while a Refresh is running.
  if (sync_in_progress_) return;
  sync_in_progress_ = true;
  sync_button_.set_enabled(false);
  if (!silent) sync_status_var_->set("Syncing...");

  const tk::UiThread::Poster poster = ui_thread_.poster();
  const bool started = tk::run_in_background(
      poster,
      [this, poster] {
        // The worker reports progress through the poster and never touches widgets directly.
        return sync::sync_now([this, poster](int done, int total) {
          poster.post([this, done, total] { set_sync_progress(done, total); });
        });
      },
      [this, silent](const sync::SyncResult& result) { handle_sync_result(result, silent); },
      [this, silent] { handle_sync_result(sync::SyncResult{}, silent); });
  // If the worker could not start, the failure is handled at once, which clears the flag and
  // re-enables the button.
  if (!started) {
    sync::SyncResult failed;
    failed.error = "Sync failed";
    handle_sync_result(failed, silent);
  }
}

void AppWindow::set_sync_progress(int done, int total) {
  // A total of zero or less hides the bar. Example: done 3 with total 10 shows the bar 3/10 full.
  if (total <= 0) {
    sync_progress_.pack_forget();
    return;
  }
  sync_progress_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  sync_progress_.configure({{"-maximum", total}, {"-value", done}});
}

void AppWindow::handle_sync_result(const sync::SyncResult& result, bool silent) {
  sync_in_progress_ = false;
  sync_button_.set_enabled(true);
  // Hides the progress bar whatever the outcome.
  set_sync_progress(0, 0);
  if (result.ok) {
    sync_status_var_->set("Last synced: just now");
    // After a successful sync, only the dashboard reloads.
    if (dashboard_screen_) dashboard_screen_->refresh();
    return;
  }
  // Uses the result's error text when it is present and not empty, and "Sync failed" otherwise.
  if (!silent) sync_status_var_->set(result.error && !result.error->empty() ? *result.error : "Sync failed");
}

void AppWindow::refresh_from_server() {
  if (sync_in_progress_) return;
  // Shares the sync flag, so a sync cannot start during a Refresh. Only the Refresh button is
  // disabled here.
  sync_in_progress_ = true;
  refresh_button_.set_enabled(false);
  sync_status_var_->set("Refreshing...");

  const bool started = tk::run_in_background(
      ui_thread_.poster(), [] { return sync::refresh(); },
      [this](const sync::RefreshResult& r) {
        handle_refresh_result(r.removed_customers, r.removed_invoices, r.removed_expenses, r.removed_payments,
                              r.error);
      },
      [this] { handle_refresh_result(0, 0, 0, 0, "Refresh failed"); });
  // If the worker could not start, this message is shown in the error dialog.
  if (!started) handle_refresh_result(0, 0, 0, 0, "cannot start the refresh");
}

void AppWindow::handle_refresh_result(int removed_customers, int removed_invoices, int removed_expenses,
                                      int removed_payments, const std::optional<std::string>& error) {
  // The flag is cleared and the button re-enabled before any dialog opens, so both are restored on
  // every outcome.
  sync_in_progress_ = false;
  refresh_button_.set_enabled(true);
  if (error) {
    sync_status_var_->set("Refresh failed");
    interp_->dialogs().show_error("Refresh failed", *error);
    return;
  }
  sync_status_var_->set("Refreshed");
  // Reloads every screen that a Refresh can change, skipping any that do not exist, before
  // reporting removals.
  if (dashboard_screen_) dashboard_screen_->refresh();
  if (customers_screen_) customers_screen_->refresh_current();
  if (expenses_screen_) expenses_screen_->refresh();
  if (settings_screen_) settings_screen_->refresh();
  const std::string summary = refresh_summary(removed_customers, removed_invoices, removed_expenses, removed_payments);
  // The information dialog appears only when at least one count was non-zero.
  if (!summary.empty()) interp_->dialogs().show_info("Refreshed", summary);
}

}  // namespace ostrac
