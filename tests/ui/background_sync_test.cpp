#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/ui/app_window.h"
#include "app/utils/ids.h"
#include "tests/sync/backend_fixture.h"
#include "tests/sync/books.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

using ::testing::HasSubstr;
using testing::Fault;
using testing::Gate;
using testing::Json;
using testing::pump_for;
using testing::pump_until;
using testing::SubstituteBackend;

constexpr const char* PUSH = "/api/sync/push";
constexpr const char* PULL = "/api/sync/pull";

class BackgroundSyncTest : public testing::BackendTest {
 protected:
  ~BackgroundSyncTest() override {
    // No worker may outlive the test's data folder.
    if (window) pump_until([&] { return !window->sync_in_progress(); });
  }

  AppWindow& open_window(int interval_ms = config::AUTO_SYNC_INTERVAL_SECONDS * 1000) {
    AppWindowOptions options;
    options.dialogs = dialogs;
    options.auto_sync_interval_ms = interval_ms;
    window = std::make_unique<AppWindow>(std::move(options));
    window->interp().update();
    return *window;
  }

  bool finish() { return pump_until([&] { return !window->sync_in_progress(); }); }
  void click(const tk::Widget& button) { button.call({"invoke"}); }
  std::string status() const { return window->sync_status_var().text(); }
  std::string state(const tk::Widget& button) const { return button.cget("-state").str(); }
  bool progress_shown() const { return window->sync_progress().manager() == "pack"; }
  std::string dashboard_customers() const {
    return window->dashboard_screen().grid_frame().children().at(0).children().at(1).cget("-text").str();
  }
  std::size_t requests(const char* path) const { return backend.requests_to(path).size(); }

  static std::string error_reply(const std::string& text) { return Json{{"error", text}}.dump(); }

  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::unique_ptr<AppWindow> window;
};

TEST_F(BackgroundSyncTest, ManualSyncAdmitsOneWorkerAndReloadsTheDashboard) {
  AppWindow& w = open_window();
  backend.put(SubstituteBackend::CUSTOMERS, testing::wire_customer(ids::new_id(), "Web Customer"));
  auto gate = std::make_shared<Gate>();
  backend.script(PULL, {Fault::pause_at(gate)});
  EXPECT_EQ(dashboard_customers(), "0");
  EXPECT_EQ(requests(PULL), 0u);  // nothing syncs at start-up

  click(w.sync_button());
  EXPECT_TRUE(w.sync_in_progress());
  EXPECT_EQ(state(w.sync_button()), "disabled");
  EXPECT_EQ(state(w.refresh_button()), "normal");
  EXPECT_EQ(status(), "Syncing...");
  ASSERT_TRUE(gate->wait_reached());

  // While the sync runs, "Refresh" and another "Sync Now" start nothing and show nothing.
  click(w.refresh_button());
  w.sync_button().configure({{"-state", "normal"}});
  click(w.sync_button());
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(status(), "Syncing...");
  EXPECT_EQ(state(w.refresh_button()), "normal");
  EXPECT_EQ(requests(PULL), 1u);

  gate->release();
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Last synced: just now");
  EXPECT_EQ(state(w.sync_button()), "normal");
  EXPECT_FALSE(progress_shown());
  EXPECT_EQ(dashboard_customers(), "1");
  EXPECT_EQ(requests(PULL), 1u);
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(BackgroundSyncTest, AWindowClosedDuringASyncNeverSeesItsResult) {
  open_window();
  auto gate = std::make_shared<Gate>();
  backend.script(PULL, {Fault::pause_at(gate)});
  click(window->sync_button());
  ASSERT_TRUE(gate->wait_reached());

  window.reset();  // closed while the worker waits for the backend
  gate->release();
  // The worker finishes its run (last_sync_at is its last write) and posts a result that no
  // longer has a window to go to.
  ASSERT_TRUE(pump_until([] { return database::get_config("last_sync_at").has_value(); }));
  ::testing::internal::CaptureStderr();
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(BackgroundSyncTest, ProgressShowsWhilePushingAndHidesWithTheResult) {
  database::transaction([](database::Connection&) {
    for (int i = 0; i < 45; ++i) customers::create_customer("CUS-" + std::to_string(i), "Customer");
  });
  AppWindow& w = open_window();
  auto gate = std::make_shared<Gate>();
  backend.script(PULL, {Fault::pause_at(gate)});

  click(w.sync_button());
  ASSERT_TRUE(gate->wait_reached());
  // Two batches (40 and 5) were reported; the bar stays full while the pull runs.
  ASSERT_TRUE(pump_until([&] { return progress_shown() && w.sync_progress().cget("-value").as_double() == 45; }));
  EXPECT_EQ(w.sync_progress().cget("-maximum").as_double(), 45);
  EXPECT_EQ(requests(PUSH), 2u);
  gate->release();
  ASSERT_TRUE(finish());
  EXPECT_FALSE(progress_shown());
  EXPECT_EQ(status(), "Last synced: just now");

  // A failing sync hides the bar as well.
  customers::create_customer("CUS-900", "One more");
  backend.script(PULL, {Fault::reply(500, error_reply("Database down"))});
  click(w.sync_button());
  ASSERT_TRUE(finish());
  EXPECT_FALSE(progress_shown());
  EXPECT_EQ(status(), "Database down");
}

TEST_F(BackgroundSyncTest, ManualSyncFailureTexts) {
  AppWindow& w = open_window();
  struct Case {
    const char* name;
    Fault fault;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"backend error text", Fault::reply(500, error_reply("Database down")), "Database down"},
      {"no error text", Fault::reply(503, "busy", "text/plain"), "HTTP 503"},
      {"empty error text", Fault::reply(500, error_reply("")), "Sync failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script(PULL, {c.fault});
    click(w.sync_button());
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), c.shown);
    EXPECT_EQ(state(w.sync_button()), "normal");
  }

  database::set_config("api_base_url", SubstituteBackend::closed_port_url());
  click(w.sync_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Offline — no internet connection.");
  EXPECT_TRUE(dialogs->calls().empty());  // a sync never shows a message box
}

TEST_F(BackgroundSyncTest, WhateverAWorkerMeetsTheWindowIsNotLeftBusy) {
  AppWindow& w = open_window();
  // Not an API error: a pulled row that lacks a member its table requires.
  backend.script(PULL, {Fault::reply(200, Json{{"ostracCustomers", Json::array({Json{{"id", ids::new_id()}}})},
                                               {"ostracInvoices", Json::array()},
                                               {"ostracExpenses", Json::array()},
                                               {"ostracPayments", Json::array()},
                                               {"serverTime", "2025-06-01T00:00:00+00:00"}}
                                              .dump())});
  click(w.sync_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(state(w.sync_button()), "normal");
  EXPECT_THAT(status(), ::testing::Not(::testing::AnyOf("Syncing...", "Last synced: just now", "")));

  backend.put(SubstituteBackend::PAYMENTS, Json{{"id", ids::new_id()}, {"method", "cash"}});
  click(w.refresh_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(state(w.refresh_button()), "normal");
  EXPECT_EQ(status(), "Refresh failed");
  ASSERT_EQ(dialogs->calls_of("error").size(), 1u);

  // Both buttons work again.
  backend.remove(SubstituteBackend::PAYMENTS, backend.rows(SubstituteBackend::PAYMENTS).at(0)["id"]);
  click(w.sync_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Last synced: just now");
}

TEST_F(BackgroundSyncTest, RefreshReportsRemovalsAndReloads) {
  const std::string kept = customers::create_customer("CUS-001", "Stays");
  const std::string gone = customers::create_customer("CUS-002", "Deleted on the web");
  ASSERT_TRUE(sync::sync_now().ok);
  AppWindow& w = open_window();
  EXPECT_EQ(dashboard_customers(), "2");

  // Nothing deleted on the web: "Refreshed" and no message box.
  click(w.refresh_button());
  EXPECT_EQ(status(), "Refreshing...");
  EXPECT_EQ(state(w.refresh_button()), "disabled");
  EXPECT_EQ(state(w.sync_button()), "normal");
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Refreshed");
  EXPECT_EQ(state(w.refresh_button()), "normal");
  EXPECT_TRUE(dialogs->calls().empty());

  backend.remove(SubstituteBackend::CUSTOMERS, gone);
  database::set_config("shop_phone", "01700-000000");  // provisioned meanwhile
  click(w.refresh_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Refreshed");
  EXPECT_EQ(dashboard_customers(), "1");
  EXPECT_EQ(w.settings_screen().profile_box().children().at(2).children().at(1).cget("-text").str(), "01700-000000");
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "info");
  EXPECT_EQ(dialogs->calls()[0].title, "Refreshed");
  EXPECT_EQ(dialogs->calls()[0].message, "1 customer file deleted on the web dashboard have been removed here too.");
  EXPECT_TRUE(customers::get_by_id(kept));
}

TEST_F(BackgroundSyncTest, FailedRefreshShowsTheErrorAndReloadsNothing) {
  AppWindow& w = open_window();
  customers::create_customer("CUS-001", "Not yet on the dashboard");
  database::set_config("shop_phone", "01700-000000");
  database::set_config("api_base_url", SubstituteBackend::closed_port_url());

  click(w.refresh_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Refresh failed");
  EXPECT_EQ(state(w.refresh_button()), "normal");
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "error");
  EXPECT_EQ(dialogs->calls()[0].title, "Refresh failed");
  // The network failure's own description, not the sync's fixed offline text.
  EXPECT_FALSE(dialogs->calls()[0].message.empty());
  EXPECT_NE(dialogs->calls()[0].message, sync::OFFLINE_MESSAGE);
  EXPECT_EQ(dashboard_customers(), "0");
  EXPECT_EQ(w.settings_screen().profile_box().children().at(2).children().at(1).cget("-text").str(), "—");
}

TEST_F(BackgroundSyncTest, TimerFiresSilentlyAndAlwaysRearms) {
  // The first tick's failure is held at the backend, so that it cannot land inside the window's
  // first event pass, where a second tick could follow it before the test looks.
  auto first_reply = std::make_shared<Gate>();
  backend.script(PULL, {Fault::reply(500, error_reply("Database down")).held_at(first_reply)});
  AppWindow& w = open_window(150);

  ASSERT_TRUE(pump_until([&] { return requests(PULL) >= 1; }));
  EXPECT_EQ(status(), "");  // a silent sync says nothing as it starts
  EXPECT_EQ(state(w.sync_button()), "disabled");

  // The first tick fails silently: the status stays as it was. Ticks skip while it runs, so the
  // busy state ends with its result and the test looks before any further event is handled.
  first_reply->release();
  ASSERT_TRUE(pump_until([&] { return !w.sync_in_progress(); }));
  EXPECT_EQ(requests(PULL), 1u);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(state(w.sync_button()), "normal");
  EXPECT_FALSE(progress_shown());

  // The next tick succeeds, and the one after it comes too.
  ASSERT_TRUE(pump_until([&] { return requests(PULL) >= 2 && !w.sync_in_progress(); }));
  EXPECT_EQ(status(), "Last synced: just now");
  ASSERT_TRUE(pump_until([&] { return requests(PULL) >= 3; }));
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(BackgroundSyncTest, TicksSkipWhileBusyAndKeepAnEarlierStatus) {
  // A pending row makes every sync push first; each push fails, each silently.
  customers::create_customer("CUS-001", "Pending");
  std::vector<Fault> failing_pushes(200, Fault::reply(500, error_reply("Push refused")));
  backend.script(PUSH, failing_pushes);
  backend.script(PULL, {Fault::reply(500, error_reply("Refresh broke"))});
  AppWindow& w = open_window(150);

  ASSERT_TRUE(pump_until([&] { return !w.sync_in_progress(); }));
  click(w.refresh_button());
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Refresh failed");
  ASSERT_EQ(dialogs->calls_of("error").size(), 1u);
  EXPECT_EQ(dialogs->calls_of("error")[0].message, "Refresh broke");

  const std::size_t pushes = requests(PUSH);
  ASSERT_TRUE(pump_until([&] { return requests(PUSH) >= pushes + 2 && !w.sync_in_progress(); }));
  EXPECT_EQ(status(), "Refresh failed");
  EXPECT_FALSE(progress_shown());

  // While a Refresh runs, ticks start no sync and leave "Sync Now" alone.
  auto gate = std::make_shared<Gate>();
  backend.script(PULL, {Fault::pause_at(gate)});
  ASSERT_TRUE(pump_until([&] { return !w.sync_in_progress(); }));
  click(w.refresh_button());
  ASSERT_TRUE(gate->wait_reached());
  const std::size_t pushes_before = requests(PUSH);
  pump_for(std::chrono::milliseconds(600));
  EXPECT_EQ(requests(PUSH), pushes_before);
  EXPECT_EQ(state(w.sync_button()), "normal");
  EXPECT_EQ(status(), "Refreshing...");
  gate->release();
  ASSERT_TRUE(finish());
  EXPECT_EQ(status(), "Refreshed");

  // And the timer is still armed afterwards.
  ASSERT_TRUE(pump_until([&] { return requests(PUSH) > pushes_before; }));
}

}  // namespace
}  // namespace ostrac
