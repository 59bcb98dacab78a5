#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/api/sync.h"
#include "app/config.h"
#include "app/ui/backup/backup_screen.h"
#include "app/ui/customers/customers_screen.h"
#include "app/ui/dashboard_screen.h"
#include "app/ui/expenses/expenses_screen.h"
#include "app/ui/reports/reports_screen.h"
#include "app/ui/services/services_screen.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/tk/dialogs.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/timer.h"
#include "app/ui/tk/ui_thread.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

// The notebook's tabs, in tab order.
enum class Tab { customers, dashboard, expenses, services, reports, settings, backup };

// What selecting a tab reloads.
enum class TabReload { none, customer_list, dashboard, expenses, settings };

// The reload rule of a change of tab. The customer list reloads only while no customer file is
// open; it is decided from that state, not from what Tk happens to have mapped at the moment.
TabReload reload_on_tab_change(Tab tab, bool customer_file_open);

// The removal summary of a Refresh ("2 customer files, 1 invoice deleted on the web dashboard
// have been removed here too."), or "" when nothing was removed.
std::string refresh_summary(int customers, int invoices, int expenses, int payments);

struct AppWindowOptions {
  // The automatic sync period; tests shorten it.
  int auto_sync_interval_ms = config::AUTO_SYNC_INTERVAL_SECONDS * 1000;
  std::filesystem::path icon_path = config::icon_path();
  std::array<std::filesystem::path, 4> icon_png_paths = config::icon_png_paths();
  // Message boxes and prompts; Tk's own when null.
  std::shared_ptr<tk::Dialogs> dialogs;
};

// The program's one top-level window: the header with the shop name, sync status and progress,
// "Printer Settings", "Refresh" and "Sync Now" above the notebook of seven tabs; it runs the
// manual and automatic sync and the Refresh, one background worker at a time.
class AppWindow {
 public:
  AppWindow();
  explicit AppWindow(AppWindowOptions options);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Tk's event loop; returns when the window has been closed.
  void mainloop();

  tk::Interpreter& interp() { return *interp_; }
  tk::Widget root() const { return tk::root(*interp_); }
  const tk::Widget& container() const { return container_; }
  const tk::Widget& shop_name_label() const { return shop_name_label_; }
  const tk::Widget& sync_status_label() const { return sync_status_label_; }
  const tk::Variable& sync_status_var() const { return *sync_status_var_; }
  const tk::Widget& sync_progress() const { return sync_progress_; }
  const tk::Widget& printer_settings_button() const { return printer_settings_button_; }
  const tk::Widget& refresh_button() const { return refresh_button_; }
  const tk::Widget& sync_button() const { return sync_button_; }
  const tk::Notebook& notebook() const { return notebook_; }
  bool sync_in_progress() const { return sync_in_progress_; }
  // The four PNG window icons, held while the window lives; unset when any failed to load.
  const std::optional<std::array<std::string, 4>>& icon_images() const { return icon_images_; }
  // The page of a tab (the screen's container, or the frame that stands in for it).
  const tk::Widget& page(Tab tab) const;
  DashboardScreen& dashboard_screen() { return *dashboard_screen_; }
  ExpensesScreen& expenses_screen() { return *expenses_screen_; }
  ServicesScreen& services_screen() { return *services_screen_; }
  SettingsScreen& settings_screen() { return *settings_screen_; }
  CustomersScreen& customers_screen() { return *customers_screen_; }

 private:
  void set_icons();
  void clear();
  void build_main_app();
  void show_notebook();
  void on_tab_changed();
  bool customer_file_open() const;
  void open_printer_settings();

  void start_auto_sync();
  void auto_sync_tick();
  void sync_now(bool silent = false);
  void set_sync_progress(int done, int total);
  void handle_sync_result(const sync::SyncResult& result, bool silent);
  void refresh_from_server();
  void handle_refresh_result(int removed_customers, int removed_invoices, int removed_expenses,
                             int removed_payments, const std::optional<std::string>& error);

  AppWindowOptions options_;
  std::unique_ptr<tk::Interpreter> interp_;
  tk::UiThread ui_thread_;
  tk::Timer auto_sync_timer_;
  std::optional<std::array<std::string, 4>> icon_images_;

  tk::Widget container_;
  tk::Widget shop_name_label_;
  std::unique_ptr<tk::Variable> sync_status_var_;
  tk::Widget sync_status_label_;
  tk::Widget sync_progress_;
  tk::Widget printer_settings_button_;
  tk::Widget refresh_button_;
  tk::Widget sync_button_;
  bool sync_in_progress_ = false;
  tk::Widget body_;
  tk::Notebook notebook_;

  // The tab pages. Until their screens land, the other tabs hold an empty frame.
  std::array<tk::Widget, 7> pages_;
  std::unique_ptr<DashboardScreen> dashboard_screen_;
  std::unique_ptr<ReportsScreen> reports_screen_;
  std::unique_ptr<BackupScreen> backup_screen_;
  std::unique_ptr<ExpensesScreen> expenses_screen_;
  std::unique_ptr<ServicesScreen> services_screen_;
  std::unique_ptr<SettingsScreen> settings_screen_;
  std::unique_ptr<CustomersScreen> customers_screen_;
};

}  // namespace ostrac
