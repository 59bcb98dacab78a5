/*
 * Tests that an exception escaping a UI callback is logged to stderr and shown in an error box
 * through the dialogs object set on the interpreter, while the event loop keeps running. The
 * callbacks covered are a button command, a bound event, a timer, a posted closure, a variable
 * trace and background work. RecordingDialogs records boxes instead of showing them.
 * LingeringBoxes also runs code while a box counts as open, standing in for a real box's nested
 * event loop. The fixture installs the recorder, places the root window and flushes it before each
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/tk/background.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/timer.h"
#include "app/ui/tk/ui_thread.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/modal_window.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

using ::testing::HasSubstr;

// Error boxes that stay open while `while_open` runs (a real box runs the event loop meanwhile).
class LingeringBoxes : public testing::RecordingDialogs {
 public:
  // Runs inside show_error after the box is recorded; when empty the box closes at once.
  std::function<void()> while_open;

  void show_error(const std::string& title, const std::string& message, const std::string& parent) override {
    RecordingDialogs::show_error(title, message, parent);
    if (while_open) while_open();
  }
};

class UnexpectedErrorTest : public ::testing::Test {
 protected:
  UnexpectedErrorTest() {
    interp.set_dialogs(dialogs);
    interp.call({"wm", "geometry", ".", "300x200+0+0"});
    interp.update();
  }

  // Also fails the test if any recorded call is not an error box titled "Error".
  std::vector<std::string> error_messages() const {
    std::vector<std::string> messages;
    for (const testing::DialogCall& call : dialogs->calls()) {
      EXPECT_EQ(call.kind, "error");
      EXPECT_EQ(call.title, "Error");
      messages.push_back(call.message);
    }
    return messages;
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
};

TEST_F(UnexpectedErrorTest, AButtonsExceptionShowsOneErrorBoxAndTheLoopGoesOn) {
  int saves = 0;
  const tk::Widget failing =
      tk::button(main, {{"-text", "Save"}}, [] { throw std::runtime_error("database is locked"); });
  const tk::Widget working = tk::button(main, {{"-text", "Other"}}, [&] { ++saves; });
  failing.pack();
  working.pack();
  interp.update();

  ::testing::internal::CaptureStderr();
  // invoke runs the command synchronously, so the box is already recorded when it returns.
  failing.call({"invoke"});
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("database is locked"));
  EXPECT_EQ(error_messages(), std::vector<std::string>{"database is locked"});
  // No modal grab is held here, so the box gets no parent window.
  EXPECT_EQ(dialogs->calls()[0].parent, "");

  working.call({"invoke"});
  // Gives a delayed second box from the first failure a chance to show up.
  testing::pump_for(std::chrono::milliseconds(20));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(dialogs->calls().size(), 1u);
}

TEST_F(UnexpectedErrorTest, EveryKindOfCallbackTakesTheSamePath) {
  const tk::Widget target = tk::frame(main);
  target.pack();
  target.bind("<<Reload>>", [] { throw std::runtime_error("from a bound event"); });
  tk::Timer timer;
  timer.start(1, [] { throw std::runtime_error("from a timer"); });
  tk::UiThread ui;
  ui.poster().post([] { throw std::runtime_error("from a posted closure"); });
  tk::Variable amount(interp);
  amount.on_write([] { throw std::runtime_error("from a trace"); });

  ::testing::internal::CaptureStderr();
  target.generate("<<Reload>>", {{"-when", "now"}});
  // Waits for the event, timer and posted-closure boxes; the trace fails synchronously inside set
  // below and makes the fourth.
  ASSERT_TRUE(testing::pump_until([&] { return dialogs->calls().size() >= 3; }));
  amount.set("12");
  const std::string logged = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> messages = error_messages();
  // Sorted because the timer and the posted closure can run in either order.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"from a bound event", "from a posted closure", "from a timer",
                                                "from a trace"}));
  for (const std::string& message : messages) EXPECT_THAT(logged, HasSubstr(message));
  // The trace's failure does not undo the write it observed.
  EXPECT_EQ(amount.text(), "12");
}

TEST_F(UnexpectedErrorTest, AFailingTimerCannotStackBoxes) {
  const auto boxes = std::make_shared<LingeringBoxes>();
  interp.set_dialogs(boxes);
  int ticks = 0;
  std::vector<int> opened_at;  // the tick whose failure each box shows
  // Each box stays open, running the event loop, until ten ticks in all have failed.
  boxes->while_open = [&] {
    // ticks was incremented before the throw, so it already names the failing tick.
    opened_at.push_back(ticks);
    // Pumps until ticks is a multiple of ten: the box opened at tick 1 stays open until tick 10,
    // so ticks 2 to 10 fail while it is open.
    ASSERT_TRUE(testing::pump_until([&] { return ticks % 10 == 0; }));
  };
  tk::Timer timer;
  std::function<void()> tick = [&] {
    // Re-arms before throwing, every 5 ms, until the 20th tick, so exactly 20 failures happen.
    if (++ticks < 20) timer.start(5, tick);
    throw std::runtime_error("sync status cannot be read");
  };
  timer.start(1, tick);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(testing::pump_until([&] { return ticks >= 20; }));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // While a box is open the later failures only reach stderr; the next box opens once it closed.
  EXPECT_EQ(opened_at, (std::vector<int>{1, 11}));
  std::size_t logged_failures = 0;
  for (std::size_t at = logged.find("sync status cannot be read"); at != std::string::npos;
       at = logged.find("sync status cannot be read", at + 1)) {
    ++logged_failures;
  }
  // Counts every occurrence, showing that each failure is logged whether or not a box was shown.
  EXPECT_EQ(logged_failures, 20u);
}

TEST_F(UnexpectedErrorTest, TheBoxIsOwnedByTheModalDialogHoldingTheGrab) {
  const ModalWindow dialog(main, ModalOptions{"Edit Expense"});
  // The grab may only be taken once events run, so the test waits until grab current names the
  // dialog.
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == dialog.path(); }));
  const tk::Widget save = tk::button(dialog.window(), {{"-text", "Save"}}, [] {
    throw std::runtime_error("disk I/O error");
  });
  ::testing::internal::CaptureStderr();
  save.call({"invoke"});
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(error_messages(), std::vector<std::string>{"disk I/O error"});
  // The box's parent is the window holding the grab, not the root.
  EXPECT_EQ(dialogs->calls()[0].parent, dialog.path());
}

TEST_F(UnexpectedErrorTest, BackgroundWorkHandsBackItsResultOrEndsTheBusyStateOnFailure) {
  tk::UiThread ui;
  bool busy = true;
  int result = 0;
  // The job's value goes to the second callback, which clears busy; the third callback is the
  // failure path and must not run here.
  ASSERT_TRUE(tk::run_in_background(
      ui.poster(), [] { return 6 * 7; }, [&](int value) { result = value; busy = false; }, [&] { busy = false; }));
  ASSERT_TRUE(testing::pump_until([&] { return !busy; }));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(dialogs->calls().empty());

  busy = true;
  bool done_called = false;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(tk::run_in_background(
      ui.poster(), []() -> int { throw std::runtime_error("the server sent nonsense"); },
      [&](int) { done_called = true; }, [&] { busy = false; }));
  // Waits for both the failure callback and the box, since either may come first.
  ASSERT_TRUE(testing::pump_until([&] { return !busy && !dialogs->calls().empty(); }));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("the server sent nonsense"));
  // A failed job never reaches the result callback.
  EXPECT_FALSE(done_called);
  EXPECT_EQ(error_messages(), std::vector<std::string>{"the server sent nonsense"});
}

}  // namespace
}  // namespace ostrac
