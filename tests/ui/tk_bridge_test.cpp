/*
 * Exercises the C++ layer over Tcl/Tk. It checks that text crosses as data and never as script,
 * that Tcl errors and callback exceptions become C++ exceptions or error reports, and that
 * closures and kept objects live exactly as long as their widgets. It also covers timers, posting
 * closures from worker threads onto the UI thread, and the real dialogs. Tests drive the event
 * loop with update, pump_until or pump_for. Modal dialogs are driven by a Timer that fires inside
 * the dialog's own nested event loop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/tk/dialogs.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/timer.h"
#include "app/ui/tk/ui_thread.h"
#include "app/ui/tk/widget.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::pump_for;
using testing::pump_until;

class TkBridgeTest : public ::testing::Test {
 protected:
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);

  // "info commands" returns the name only if a Tcl command by that name exists, and empty
  // otherwise.
  bool command_exists(const std::string& name) { return !interp.call({"info", "commands", name}).str().empty(); }
};

// Each text goes through a label option, an entry, a variable, tree values, the window title and
// virtual event data, and must read back unchanged; the marker file would appear only if a
// bracketed command had been run.
TEST_F(TkBridgeTest, HostileTextStaysText) {
  testing::TempDir tmp;
  const fs::path marker = tmp.path() / "x";
  const std::vector<std::string> texts = {
      "[exec touch " + marker.string() + "]",
      "$tcl_version",
      "{unbalanced",
      "close}",
      "back\\slash \\n",
      "\"quoted\" ; destroy .",
      "line one\nline two",
      "বাংলা ৳1,234.50 — done.",
      "Pasted \U0001F60A emoji",   // beyond the BMP: Tcl holds it as a surrogate pair
      std::string("nul\0inside", 10),  // Tcl holds NUL as C0 80
      "",
  };
  const tk::Widget frame = tk::frame(main);
  const tk::Entry entry = tk::Entry::create(frame);
  const tk::Treeview tree = tk::Treeview::create(frame, {"a", "b"}, {{"-show", "headings"}});
  const tk::Variable variable(interp);
  const tk::Widget bound = tk::label(frame, {{"-textvariable", variable.name()}});
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const tk::Widget shown = tk::label(frame, {{"-text", text}});
    EXPECT_EQ(shown.cget("-text").str(), text);
    entry.set_text(text);
    EXPECT_EQ(entry.text(), text);
    variable.set(text);
    EXPECT_EQ(variable.text(), text);
    EXPECT_EQ(interp.call({"set", variable.name()}).str(), text);
    const std::string item = tree.insert({text, "second"}, {text});
    EXPECT_EQ(tree.item_values(item), (std::vector<std::string>{text, "second"}));
    interp.call({"wm", "title", ".", text});
    EXPECT_EQ(interp.call({"wm", "title", "."}).str(), text);

    // A virtual event's data reaches a callback as one word, substituted by Tk, never run.
    std::string received = "(nothing)";
    // The "%d" field asks Tk to pass the event's data as the callback's first argument.
    bound.bind("<<Probe>>", [&received](tk::Call& call) { received = call.str(0); }, {"%d"});
    bound.generate("<<Probe>>", {{"-data", text}, {"-when", "now"}});
    EXPECT_EQ(received, text);
  }
  interp.update();
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(main.exists());
}

// A window destroyed by another client while drawing for it is still queued: X refuses the
// drawing, and the program must go on rather than end in Xlib's error handler.
TEST_F(TkBridgeTest, DrawingForAWindowDestroyedFromOutsideIsNotFatal) {
  const tk::Widget label = tk::label(tk::root(interp), {{"-text", "before"}});
  label.pack();
  ASSERT_TRUE(testing::pump_until([&] { return label.is_mapped(); }));
  const std::string id = interp.call({"winfo", "id", label.path()}).str();
  // Another X client closes the label's window, so Tk still believes the window exists.
  ASSERT_EQ(testing::run_command({"xdotool", "windowclose", id}).exit_code, 0);

  // Redrawn before Tk has heard of the destruction.
  label.configure({{"-text", "after"}});
  interp.call({"update", "idletasks"});
  testing::pump_for(std::chrono::milliseconds(200));
  // The interpreter is still alive and still evaluating scripts.
  EXPECT_TRUE(interp.main_window_exists());
  EXPECT_EQ(interp.call({"expr", "6 * 7"}).str(), "42");
}

// One handler throws a std::runtime_error and one throws an int; both are caught at the callback
// boundary, written to stderr and shown in an error box, and a non-exception type is reported as
// an unknown error.
TEST_F(TkBridgeTest, CallbackExceptionsAreReportedAndTheLoopGoesOn) {
  int later_runs = 0;
  const tk::Widget failing = tk::button(main, {{"-text", "fails"}}, [] { throw std::runtime_error("boom in handler"); });
  const tk::Widget odd = tk::button(main, {{"-text", "odd"}}, [] { throw 42; });
  const tk::Widget later = tk::button(main, {{"-text", "later"}}, [&] { ++later_runs; });

  const auto dialogs = std::make_shared<testing::RecordingDialogs>();
  interp.set_dialogs(dialogs);

  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(failing.call({"invoke"}));
  EXPECT_NO_THROW(odd.call({"invoke"}));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("boom in handler"));
  EXPECT_THAT(errors, HasSubstr("unknown error"));
  const std::vector<testing::DialogCall> boxes = dialogs->calls();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].kind, "error");
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].message, "boom in handler");
  EXPECT_EQ(boxes[1].title, "Error");
  EXPECT_EQ(boxes[1].message, "An unknown error occurred.");

  // A later button still works after the failures.
  later.call({"invoke"});
  EXPECT_EQ(later_runs, 1);
}

// The closures hold copies of the shared pointer, so after reset they are its only owners and
// watch shows when they are freed.
TEST_F(TkBridgeTest, CommandsAndCapturedStateGoWithTheirWidget) {
  auto state = std::make_shared<int>(0);
  std::weak_ptr<int> watch = state;
  const tk::Widget frame = tk::frame(main);
  const tk::Widget button = tk::button(frame, {{"-text", "b"}}, [state] { ++*state; });
  button.bind("<<Poke>>", [state] { ++*state; });
  state.reset();

  const std::string command = button.cget("-command").str();
  ASSERT_TRUE(command_exists(command));
  button.call({"invoke"});
  EXPECT_EQ(*watch.lock(), 1);

  frame.destroy();  // the parent takes the button with it
  EXPECT_FALSE(command_exists(command));
  // Destroying the frame deletes the button's Tcl command and frees both the command closure and
  // the bind closure.
  EXPECT_TRUE(watch.expired());
}

// The closure captures the widget by reference and destroys it while running.
TEST_F(TkBridgeTest, CallbackMayDestroyItsOwnWidget) {
  auto calls = std::make_shared<int>(0);
  tk::Widget button;
  button = tk::button(main, {{"-text", "close"}}, [&button, calls] {
    button.destroy();
    ++*calls;  // the closure is still alive after its command was deleted
  });
  const std::string command = button.cget("-command").str();
  button.call({"invoke"});
  EXPECT_EQ(*calls, 1);
  EXPECT_FALSE(button.exists());
  EXPECT_FALSE(command_exists(command));
}

// keep_until_destroyed holds the object past the window's destruction and frees it only at the
// next idle processing.
TEST_F(TkBridgeTest, KeptObjectLivesUntilIdleAfterItsWindowCloses) {
  auto object = std::make_shared<std::string>("dialog state");
  std::weak_ptr<std::string> watch = object;
  const tk::Widget top = tk::toplevel(main);
  interp.keep_until_destroyed(top.path(), std::move(object));
  interp.update();
  EXPECT_FALSE(watch.expired());

  top.destroy();
  EXPECT_FALSE(watch.expired());  // still there for the callback that closed the window
  interp.update();
  EXPECT_TRUE(watch.expired());
}

// A nested update inside the callback that closed the window must not free the object; only the
// outer loop's later update does.
TEST_F(TkBridgeTest, KeptObjectOutlivesANestedLoopInTheCallbackThatClosedItsWindow) {
  auto object = std::make_shared<std::string>("dialog state");
  std::weak_ptr<std::string> watch = object;
  const tk::Widget top = tk::toplevel(main);
  interp.keep_until_destroyed(top.path(), std::move(object));
  bool alive_after_nested_loop = false;
  const tk::Widget save = tk::button(top, {{"-text", "Save"}}, [&] {
    top.destroy();
    interp.update();  // as a message box's own event loop would
    alive_after_nested_loop = !watch.expired();
  });
  save.call({"invoke"});
  EXPECT_TRUE(alive_after_nested_loop);
  interp.update();
  EXPECT_TRUE(watch.expired());
}

// Bind needs a list of single percent fields: an empty list, a bracketed command and "%ww" are
// each rejected; "%x" is accepted and arrives as the integer 17.
TEST_F(TkBridgeTest, BindTakesOnlyPercentFields) {
  const tk::Widget frame = tk::frame(main);
  EXPECT_THROW(frame.bind("<Destroy>", [](tk::Call&) {}), std::invalid_argument);
  EXPECT_THROW(frame.bind("<Configure>", [](tk::Call&) {}, {"[exec ls]"}), std::invalid_argument);
  EXPECT_THROW(frame.bind("<Configure>", [](tk::Call&) {}, {"%ww"}), std::invalid_argument);
  int width = -1;
  frame.bind("<<Size>>", [&width](tk::Call& call) { width = static_cast<int>(call.integer(0)); }, {"%x"});
  frame.generate("<<Size>>", {{"-x", 17}, {"-when", "now"}});
  EXPECT_EQ(width, 17);
}

// call throws on a Tcl error; try_call returns false and keeps the message in last_error; command
// with an owner path that does not exist also throws.
TEST_F(TkBridgeTest, TclErrorsBecomeExceptions) {
  EXPECT_THROW(interp.call({"no_such_command"}), tk::TclError);
  EXPECT_FALSE(interp.try_call({"winfo", "width", ".no.such.widget"}));
  EXPECT_THAT(interp.last_error(), HasSubstr(".no.such.widget"));
  EXPECT_THROW(interp.command(".no_such_owner", [] {}), tk::TclError);
}

// A timer is pending until it fires. Destroying a timer or calling cancel means its callback never
// runs, and a callback may re-arm its own timer.
TEST_F(TkBridgeTest, TimersFireCancelAndRearm) {
  int fired = 0;
  tk::Timer once;
  once.start(5, [&] { ++fired; });
  EXPECT_TRUE(once.pending());
  ASSERT_TRUE(pump_until([&] { return fired == 1; }));
  EXPECT_FALSE(once.pending());

  int cancelled_runs = 0;
  {
    tk::Timer gone;
    gone.start(1, [&] { ++cancelled_runs; });
  }
  tk::Timer cancelled;
  cancelled.start(1, [&] { ++cancelled_runs; });
  cancelled.cancel();

  int ticks = 0;
  tk::Timer repeating;
  std::function<void()> tick = [&] {
    // Ticks 1 and 2 re-arm the timer and tick 3 stops, so it runs exactly three times; the 30 ms
    // pump below confirms no fourth run.
    if (++ticks < 3) repeating.start(1, tick);
  };
  repeating.start(1, tick);
  ASSERT_TRUE(pump_until([&] { return ticks == 3; }));
  pump_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(cancelled_runs, 0);

  int idle_runs = 0;
  tk::Timer idle;
  // An idle callback runs on the next update, without any delay.
  idle.start_when_idle([&] { ++idle_runs; });
  interp.update();
  EXPECT_EQ(idle_runs, 1);
}

// 2000 closures posted from one worker must each run on the UI thread, in the order they were
// posted.
TEST_F(TkBridgeTest, WorkerClosuresRunOnTheUiThreadInOrder) {
  tk::UiThread ui;
  std::vector<int> seen;
  std::atomic<bool> all_on_ui{true};
  const auto ui_thread = std::this_thread::get_id();
  constexpr int COUNT = 2000;
  std::thread worker([poster = ui.poster(), &seen, &all_on_ui, ui_thread] {
    const tk::WorkerThreadScope scope;
    for (int i = 0; i < COUNT; ++i) {
      poster.post([i, &seen, &all_on_ui, ui_thread] {
        if (std::this_thread::get_id() != ui_thread) all_on_ui = false;
        seen.push_back(i);
      });
    }
  });
  worker.join();
  ASSERT_TRUE(pump_until([&] { return seen.size() == COUNT; }));
  EXPECT_TRUE(all_on_ui);
  // ASSERT stops at the first index out of order instead of reporting all 2000.
  for (int i = 0; i < COUNT; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

// A throwing posted closure is reported like a callback error, and the next closure still runs; a
// poster that outlives its UiThread drops what is posted to it.
TEST_F(TkBridgeTest, PostedClosuresSurviveErrorsAndStopWithTheirReceiver) {
  int after_error = 0;
  {
    const auto dialogs = std::make_shared<testing::RecordingDialogs>();
    interp.set_dialogs(dialogs);
    tk::UiThread ui;
    ui.poster().post([] { throw std::runtime_error("posted failure"); });
    ui.poster().post([&] { ++after_error; });
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(pump_until([&] { return after_error == 1; }));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("posted failure"));
    ASSERT_EQ(dialogs->calls_of("error").size(), 1u);
    EXPECT_EQ(dialogs->calls_of("error")[0].message, "posted failure");
  }

  std::atomic<bool> ran{false};
  std::optional<tk::UiThread::Poster> poster;
  {
    tk::UiThread ui;
    poster = ui.poster();
  }
  std::thread([&] { poster->post([&] { ran = true; }); }).join();
  pump_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(ran);
}

// Finds the newest toplevel below `.` whose title is `title`.
std::optional<tk::Widget> window_titled(tk::Interpreter& interp, const std::string& title) {
  for (const tk::Widget& child : tk::root(interp).children()) {
    if (testing::class_of(child) == "Toplevel" && interp.call({"wm", "title", child.path()}).str() == title) {
      return child;
    }
  }
  return std::nullopt;
}

// The driver re-arms every 10 ms until the prompt window exists and holds the grab, then types the
// text and presses OK or Cancel.
TEST_F(TkBridgeTest, InputPromptReturnsTypedTextOrNothing) {
  tk::TkDialogs dialogs(interp);
  const std::string typed = "[exec echo hi] {x} $y";
  tk::Timer driver;
  std::string prompt_seen;
  bool accept = true;
  // Once the prompt holds the grab, type into it and press OK or Cancel.
  std::function<void()> drive = [&] {
    const auto top = window_titled(interp, "New Service");
    if (!top || interp.call({"grab", "current"}).str() != top->path()) return driver.start(10, drive);
    prompt_seen = testing::texts_of_class(*top, "TLabel").at(0);
    tk::Entry(interp, testing::descendants_of_class(*top, "TEntry").at(0).path()).set_text(typed);
    for (const tk::Widget& button : testing::descendants_of_class(*top, "TButton")) {
      // Returns after invoking the first matching button, so only one button is pressed.
      if (button.cget("-text").str() == (accept ? "OK" : "Cancel")) return void(button.call({"invoke"}));
    }
  };
  driver.start(10, drive);
  EXPECT_EQ(dialogs.ask_string("New Service", "Enter the new service name:", ""), typed);
  EXPECT_EQ(prompt_seen, "Enter the new service name:");
  accept = false;
  driver.start(10, drive);
  EXPECT_EQ(dialogs.ask_string("New Service", "Enter the new service name:", ""), std::nullopt);
  // After Cancel the result is nullopt and the prompt window is gone.
  EXPECT_FALSE(window_titled(interp, "New Service"));
}

// Each press schedules a 50 ms timer that fires inside the message box's own event loop, reads the
// message label and invokes the named button, which ends the loop.
TEST_F(TkBridgeTest, MessageBoxesShowTextAndReturnTheAnswer) {
  tk::TkDialogs dialogs(interp);
  tk::Timer driver;
  std::string message_seen;
  const auto press = [&](const std::string& button) {
    driver.start(50, [&, button] {
      const tk::Widget box(interp, ".__tk__messagebox");
      message_seen = box.exists() ? tk::Widget(interp, box.path() + ".msg").cget("-text").str() : "";
      tk::Widget(interp, box.path() + "." + button).call({"invoke"});
    });
  };
  press("ok");
  dialogs.show_info("Refreshed", "1 expense entry [exec x] removed.", "");
  EXPECT_EQ(message_seen, "1 expense entry [exec x] removed.");
  press("yes");
  EXPECT_TRUE(dialogs.ask_yes_no("Confirm", "Delete this expense?", ""));
  press("no");
  EXPECT_FALSE(dialogs.ask_yes_no("Confirm", "Delete this expense?", ""));
}

TEST_F(TkBridgeTest, WidgetHelpersReadBackWhatTheySet) {
  const tk::Widget frame = tk::frame(main);
  const tk::Treeview tree = tk::Treeview::create(frame, {"date", "amount"}, {{"-show", "headings"}});
  tree.tag_configure("due", {{"-foreground", "#dc2626"}});
  const std::string first = tree.insert({"2024-01-02", "৳10.00"}, {"invoice", "id-1"});
  tree.insert({"2024-01-03", "৳20.00"});
  EXPECT_EQ(tree.items().size(), 2u);
  EXPECT_EQ(tree.item_tags(first), (std::vector<std::string>{"invoice", "id-1"}));
  tree.select(first);
  EXPECT_EQ(tree.selection(), std::vector<std::string>{first});
  tree.clear();
  EXPECT_TRUE(tree.items().empty());
  // clear on an already empty tree succeeds.
  tree.clear();  // an empty list stays empty

  const tk::Combobox combo = tk::Combobox::create(frame, {{"-state", "readonly"}});
  combo.set_values({"", "AIR", "SEA", "ROAD"});
  EXPECT_EQ(combo.values(), (std::vector<std::string>{"", "AIR", "SEA", "ROAD"}));
  // Index 2 is "SEA" because index 0 is the empty entry and index 1 is "AIR".
  combo.select_index(2);
  EXPECT_EQ(combo.text(), "SEA");
  EXPECT_EQ(combo.selected_index(), 2);

  const tk::Text text = tk::Text::create(frame);
  text.set_text("first\nsecond");
  EXPECT_EQ(text.text(), "first\nsecond");

  const tk::Canvas canvas = tk::Canvas::create(frame, {{"-width", 200}, {"-height", 100}});
  const auto rect = canvas.create_item("rectangle", {10, 10, 50, 30}, {{"-tags", "marker"}});
  canvas.move("marker", 5, 5);
  // Moving by 5 and 5 shifts the rectangle from (10,10,50,30) to (15,15,55,35).
  EXPECT_EQ(canvas.coords(rect), (std::vector<double>{15, 15, 55, 35}));
  EXPECT_TRUE(canvas.bbox("marker").has_value());
  canvas.remove("marker");
  EXPECT_FALSE(canvas.bbox("marker").has_value());

  double moved_to = -1;
  const tk::Widget slider = tk::scale(frame, {{"-from", 0}, {"-to", 100}}, [&](double v) { moved_to = v; });
  slider.call({"set", 42});
  // The scale's command runs during the update, with the value that was set.
  interp.update();
  EXPECT_DOUBLE_EQ(moved_to, 42);

  const tk::Variable ticked(interp, 0);
  int toggles = 0;
  const tk::Widget check = tk::checkbutton(frame, {{"-variable", ticked.name()}}, [&] { ++toggles; });
  check.call({"invoke"});
  // invoke flips the variable from 0 to 1 and runs the command once.
  EXPECT_TRUE(ticked.get().as_bool());
  EXPECT_EQ(toggles, 1);

  const tk::Widget disabled = tk::button(frame, {{"-text", "x"}});
  disabled.set_enabled(false);
  EXPECT_EQ(disabled.cget("-state").str(), "disabled");
  disabled.set_enabled(true);
  EXPECT_EQ(disabled.cget("-state").str(), "normal");
}

}  // namespace
}  // namespace ostrac
