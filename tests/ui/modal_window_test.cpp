/*
 * Checks ModalWindow against a real Tk interpreter. A new window is a toplevel owned by its
 * opener's toplevel and is sized and titled from ModalOptions. It takes the grab only after it is
 * mapped, and hands grab and focus back when closed or destroyed. Input prompts and message boxes
 * opened over a modal run their own event loops. The fixture's repeat_until therefore schedules
 * timer callbacks that inspect and close those windows from inside the loops.
 */
#include "app/ui/widgets/modal_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/tk/dialogs.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/timer.h"
#include "app/ui/tk/widget.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

class ModalWindowTest : public ::testing::Test {
 protected:
  // Packs the opener and processes events so it is a mapped widget that focus can return to.
  ModalWindowTest() {
    interp.call({"wm", "geometry", ".", "400x300+0+0"});
    opener.pack();
    interp.update();
  }

  std::string grab_current() { return interp.call({"grab", "current"}).str(); }
  // Tk's record of the widget that last had focus inside the toplevel, where focus goes when that
  // toplevel is focused again.
  std::string last_focus(const std::string& top) { return interp.call({"focus", "-lastfor", top}).str(); }

  // Runs `step` from the event loop every few milliseconds until it returns true; for acting on
  // a window that a modal call (which runs its own loop) has opened.
  void repeat_until(const std::function<bool()>& step) {
    // poll_ lives in the fixture so the lambda can reschedule itself by name; polling stops once
    // step returns true.
    poll_ = [this, step] {
      if (!step()) timer_.start(20, poll_);
    };
    timer_.start(20, poll_);
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  tk::Widget opener = tk::button(main, {{"-text", "Edit..."}});

 private:
  tk::Timer timer_;
  std::function<void()> poll_;
};

TEST_F(ModalWindowTest, GrabsOnlyOnceMappedAndGivesItBackWhenDestroyed) {
  // The options are title, width, height, minimum width and minimum height, as the checks below
  // read them.
  auto modal = std::make_unique<ModalWindow>(opener, ModalOptions{"Edit Customer", 420, 310, 380, 260});
  const std::string path = modal->path();
  // The constructor returned before the window could be mapped, and without a grab.
  EXPECT_FALSE(modal->window().is_mapped());
  EXPECT_EQ(grab_current(), "");
  EXPECT_EQ(interp.call({"winfo", "toplevel", path}).str(), path);
  EXPECT_EQ(interp.call({"wm", "title", path}).str(), "Edit Customer");
  EXPECT_EQ(interp.call({"wm", "transient", path}).str(), ".");
  EXPECT_EQ(interp.call({"wm", "minsize", path}).str(), "380 260");

  // The grab arrives later from the event loop, once the window is mapped; pump_until processes
  // events until it does.
  ASSERT_TRUE(testing::pump_until([&] { return grab_current() == path; }));
  EXPECT_TRUE(modal->window().is_mapped());
  EXPECT_EQ(modal->window().width(), 420);
  EXPECT_EQ(modal->window().height(), 310);

  // close releases the grab and returns focus to the opener at once, without running the event
  // loop.
  modal->close();
  EXPECT_FALSE(interp.call({"winfo", "exists", path}).as_bool());
  EXPECT_EQ(grab_current(), "");
  EXPECT_EQ(last_focus("."), opener.path());
  modal->close();  // a second close is harmless
  modal.reset();

  // Destroying the object destroys the window, with the same release.
  modal = std::make_unique<ModalWindow>(opener, ModalOptions{"Again"});
  const std::string second = modal->path();
  ASSERT_TRUE(testing::pump_until([&] { return grab_current() == second; }));
  modal.reset();
  EXPECT_FALSE(interp.call({"winfo", "exists", second}).as_bool());
  EXPECT_EQ(grab_current(), "");
}

// The inner window is owned by the outer one because its opener lives there. Closing it returns
// the grab to the outer window instead of releasing it, and puts focus back on the inner opener.
TEST_F(ModalWindowTest, ADialogOpenedFromADialogHandsTheGrabBackToIt) {
  const ModalWindow outer(opener, ModalOptions{"Customer File"});
  const tk::Widget inner_opener = tk::button(outer.window(), {{"-text", "Edit Payment"}});
  inner_opener.pack();
  ASSERT_TRUE(testing::pump_until([&] { return grab_current() == outer.path(); }));

  auto inner = std::make_unique<ModalWindow>(inner_opener, ModalOptions{"Edit Payment"});
  EXPECT_EQ(interp.call({"wm", "transient", inner->path()}).str(), outer.path());
  ASSERT_TRUE(testing::pump_until([&] { return grab_current() == inner->path(); }));
  inner->close();
  EXPECT_EQ(grab_current(), outer.path());
  EXPECT_EQ(last_focus(outer.path()), inner_opener.path());
}

// ask_string blocks in its own loop, so the poll finds the prompt as a grab that is neither empty
// nor the modal. It notes the prompt's owner and destroys it, which ask_string reports as no
// answer. Afterwards the modal holds the grab again.
TEST_F(ModalWindowTest, TheInputPromptGivesBackTheGrabItFound) {
  const ModalWindow modal(opener, ModalOptions{"Edit Invoice"});
  ASSERT_TRUE(testing::pump_until([&] { return grab_current() == modal.path(); }));

  std::string prompt;
  std::string prompt_owner;
  repeat_until([&] {
    const std::string grab = grab_current();
    if (grab.empty() || grab == modal.path()) return false;
    prompt = grab;
    prompt_owner = interp.call({"wm", "transient", grab}).str();
    interp.call({"destroy", grab});  // closed by the window manager
    return true;
  });
  const std::optional<std::string> answer = interp.dialogs().ask_string("New Service", "Service name:", modal.path());
  EXPECT_FALSE(answer);
  ASSERT_NE(prompt, "") << "the prompt took the grab while it was open";
  EXPECT_EQ(prompt_owner, modal.path());
  EXPECT_EQ(grab_current(), modal.path());
}

TEST_F(ModalWindowTest, MessageBoxesOfTheDialogAreOwnedByItAndLeaveItModal) {
  const ModalWindow modal(opener, ModalOptions{"Edit Expense"});
  ASSERT_TRUE(testing::pump_until([&] { return grab_current() == modal.path(); }));

  // The path the message box gets under its parent window. The poll waits until the box exists and
  // is mapped, then presses its OK button so show_error returns.
  const std::string box = modal.path() + ".__tk__messagebox";
  std::string owner;
  repeat_until([&] {
    if (!interp.call({"winfo", "exists", box}).as_bool() || !interp.call({"winfo", "ismapped", box}).as_bool()) {
      return false;
    }
    owner = interp.call({"wm", "transient", box}).str();
    interp.call({box + ".ok", "invoke"});
    return true;
  });
  interp.dialogs().show_error("Invalid input", "Enter a valid amount.", modal.path());
  EXPECT_EQ(owner, modal.path());
  EXPECT_EQ(grab_current(), modal.path());
}

}  // namespace
}  // namespace ostrac
