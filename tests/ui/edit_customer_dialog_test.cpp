/*
 * Drives the customer edit dialog against a real database and Tk interpreter, with message boxes
 * sent to an ActingDialogs recorder instead of the screen. The fixture themes the root, packs an
 * opener frame, and launches the dialog from it through open(). open() passes an on_saved callback
 * that counts its calls and notes whether any dialog window was still present when it ran.
 * clean_customer seeds rows with the dirty flag cleared and an old timestamp, so that a save
 * visibly changes both. The tests cover prefilling, trimming, blank-to-NULL mapping, refusal of a
 * blank name, Cancel and the close box, a missing or deleted customer, destroying the opener, and
 * the round trip through CustomersScreen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/ui/customers/customers_screen.h"
#include "app/ui/customers/edit_customer_dialog.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

using testing::pump_until;

class EditCustomerDialogTest : public testing::DataDirTest {
 protected:
  // The theme is applied before any dialog is built, so the dialog's widgets can use the
  // Brand.TButton style asserted later. The opener is packed and the interpreter updated so that
  // it exists on screen before a dialog is opened from it.
  EditCustomerDialogTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    opener = tk::frame(main);
    opener.pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
  }

  // Opens the dialog; on_saved records whether the window was already gone when it ran.
  std::shared_ptr<EditCustomerDialog> open(const std::string& id) {
    // top_levels() is evaluated when the callback runs, not when it is created, so
    // window_gone_when_saved shows whether the dialog window was destroyed before on_saved was
    // called.
    auto dialog = EditCustomerDialog::open(opener, id, [this] {
      ++saved_calls;
      window_gone_when_saved = top_levels().empty();
    });
    // Lets pending idle and map events run so the new window is realised before the test inspects
    // it. The grab may still land later, which is why tests poll for it.
    interp.update();
    return dialog;
  }

  // The top-level windows besides the main one.
  std::vector<std::string> top_levels() {
    std::vector<std::string> found;
    // Only Toplevel-class descendants are collected, and the root window's class is Tk, so only
    // dialog windows are counted.
    for (const tk::Widget& window : testing::descendants_of_class(main, "Toplevel")) found.push_back(window.path());
    return found;
  }

  // A customer as the server left it: clean, so that a save visibly marks it again.
  std::string clean_customer(const std::string& code, const std::string& name,
                             const std::optional<std::string>& mobile = std::nullopt,
                             const std::optional<std::string>& email = std::nullopt,
                             const std::optional<std::string>& company = std::nullopt,
                             const std::optional<std::string>& address = std::nullopt) {
    // The row is made through the repository and then reset with raw SQL. After a save, dirty is 1
    // again and updated_at sorts after the old timestamp.
    const std::string id = customers::create_customer(code, name, mobile, email, company, address);
    database::get_connection().execute("UPDATE customers SET dirty = 0, updated_at = '2020-01-01T00:00:00+00:00' "
                                       "WHERE id = ?",
                                       {id});
    return id;
  }

  // interp is declared first, so it is constructed before main and opener and destroyed after
  // them, in reverse member order.
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  tk::Widget opener;
  // Records every message box the dialog shows (kind, title, message, parent). Its
  // while_showing_error hook lets a test act while an error box is up.
  std::shared_ptr<testing::ActingDialogs> dialogs = std::make_shared<testing::ActingDialogs>();
  int saved_calls = 0;
  bool window_gone_when_saved = false;
};

TEST_F(EditCustomerDialogTest, OpensPrefilledWithTheGrabAndNullsAsEmptyFields) {
  const std::string id = clean_customer("CUS-001", "Rahim Traders");
  const auto dialog = open(id);
  ASSERT_TRUE(dialog->is_open());
  const tk::Widget& window = dialog->modal().window();
  // The window title is read back from the window manager rather than from the dialog object.
  EXPECT_EQ(interp.call({"wm", "title", window.path()}).str(), "Edit Customer File");
  // The opener is a frame inside the root, so the dialog is transient to the root path ".".
  EXPECT_EQ(interp.call({"wm", "transient", window.path()}).str(), ".");
  EXPECT_EQ(dialog->name_var().text(), "Rahim Traders");
  // A customer created without mobile, email, company or address stores NULLs, and each must come
  // back as an empty field.
  for (const tk::Variable* var :
       {&dialog->mobile_var(), &dialog->email_var(), &dialog->company_var(), &dialog->address_var()}) {
    EXPECT_EQ(var->text(), "");
  }
  // Label order follows field order, and only the name is marked required.
  EXPECT_EQ(testing::texts_of_class(window, "TLabel"),
            (std::vector<std::string>{"Name *", "Mobile", "Email", "Company", "Address"}));
  EXPECT_EQ(testing::texts_of_class(window, "TButton"), (std::vector<std::string>{"Save", "Cancel"}));
  EXPECT_EQ(dialog->save_button().cget("-style").str(), "Brand.TButton");
  // Setting the grab can need further event processing, so the test polls until the grab sits on
  // the dialog window rather than checking once.
  ASSERT_TRUE(pump_until([&] { return interp.call({"grab", "current"}).str() == window.path(); }));

  // Saving untouched still writes: nulls stay null, the row is marked for the next sync.
  dialog->save_button().call({"invoke"});
  // The dialog closes on save, and on_saved runs exactly once, after the window is already gone.
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(saved_calls, 1);
  EXPECT_TRUE(window_gone_when_saved);
  const auto row = customers::get_by_id(id);
  EXPECT_EQ(row->name, "Rahim Traders");
  EXPECT_FALSE(row->mobile || row->email || row->company || row->address);
  EXPECT_EQ(row->dirty, 1);
  // The timestamps are compared as strings, which orders them by time only while both use the same
  // fixed-width format.
  EXPECT_GT(row->updated_at, "2020-01-01T00:00:00+00:00");
  // The code has no field in the dialog and must survive the save unchanged.
  EXPECT_EQ(row->customer_code, "CUS-001");
  // A successful save shows no message box at all.
  EXPECT_TRUE(dialogs->calls().empty());
  // Releasing the grab can also be deferred, so the test pumps events before asserting that no
  // grab is left.
  pump_until([&] { return interp.call({"grab", "current"}).str().empty(); });
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
}

TEST_F(EditCustomerDialogTest, SaveStoresTrimmedValuesAndBlanksAsNull) {
  const std::string id = clean_customer("CUS-001", "Old", "017", "old@x.bd", "Old Co", "Old Road");
  const auto dialog = open(id);
  EXPECT_EQ(dialog->mobile_var().text(), "017");
  EXPECT_EQ(dialog->address_var().text(), "Old Road");
  // Leading and trailing spaces and tabs must be stripped from every field before storing.
  dialog->name_var().set("  Karim Ahmed\t");
  dialog->mobile_var().set(" 01811 ");
  // A whitespace-only value and an empty value both store NULL, not an empty string.
  dialog->email_var().set("   ");
  dialog->company_var().set("");
  // Non-ASCII text is trimmed at its ends and otherwise stored intact.
  dialog->address_var().set(" আগ্রাবাদ, চট্টগ্রাম ");
  dialog->save_button().call({"invoke"});
  const auto row = customers::get_by_id(id);
  EXPECT_EQ(row->name, "Karim Ahmed");
  EXPECT_EQ(row->mobile, "01811");
  EXPECT_EQ(row->email, std::nullopt);
  EXPECT_EQ(row->company, std::nullopt);
  EXPECT_EQ(row->address, "আগ্রাবাদ, চট্টগ্রাম");
  EXPECT_EQ(row->customer_code, "CUS-001");
  EXPECT_EQ(row->dirty, 1);
  EXPECT_EQ(saved_calls, 1);
  // No dialog window remains after a successful save.
  EXPECT_TRUE(top_levels().empty());
}

TEST_F(EditCustomerDialogTest, BlankNameIsRefusedInTheDialog) {
  const std::string id = clean_customer("CUS-001", "Rahim", "017");
  const auto dialog = open(id);
  // A name made only of spaces and tabs counts as blank.
  dialog->name_var().set(" \t ");
  // Mobile is also changed, to prove that a refused save writes none of the other fields either.
  dialog->mobile_var().set("999");
  dialog->save_button().call({"invoke"});
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "error");
  EXPECT_EQ(dialogs->calls()[0].title, "Invalid input");
  EXPECT_EQ(dialogs->calls()[0].message, "Enter the customer's name.");
  // The error box is parented to the dialog window, not to the root.
  EXPECT_EQ(dialogs->calls()[0].parent, dialog->modal().path());
  EXPECT_TRUE(dialog->is_open());
  // The typed values are left as they were, so the user can correct them without retyping.
  EXPECT_EQ(dialog->name_var().text(), " \t ");
  EXPECT_EQ(dialog->mobile_var().text(), "999");
  EXPECT_EQ(customers::get_by_id(id)->mobile, "017");
  // The row is still clean, because validation stops the save before any write.
  EXPECT_EQ(customers::get_by_id(id)->dirty, 0);
  EXPECT_EQ(saved_calls, 0);
}

TEST_F(EditCustomerDialogTest, CancelAndTheCloseBoxWriteNothing) {
  const std::string id = clean_customer("CUS-001", "Rahim");
  const auto before = customers::get_by_id(id);
  // Runs the same check twice: pass 0 presses Cancel, pass 1 acts as the window manager's close
  // box.
  for (int close_box = 0; close_box < 2; ++close_box) {
    SCOPED_TRACE(close_box);
    const auto dialog = open(id);
    dialog->name_var().set("Changed");
    if (close_box) {
      // What the window manager's close box runs: the protocol handler, else Tk's default destroy.
      const std::string handler = interp.call({"wm", "protocol", dialog->modal().path(), "WM_DELETE_WINDOW"}).str();
      if (handler.empty()) {
        // With no protocol handler registered, Tk's default action destroys the window.
        interp.call({"destroy", dialog->modal().path()});
      } else {
        // uplevel #0 runs the handler script at global level, as Tk does for window manager
        // protocols.
        interp.call({"uplevel", "#0", handler});
      }
    } else {
      dialog->cancel_button().call({"invoke"});
    }
    // Lets destroy handlers run before is_open is checked.
    interp.update();
    EXPECT_FALSE(dialog->is_open());
  }
  // The whole row must equal the snapshot taken before either pass, including dirty and
  // updated_at.
  EXPECT_EQ(customers::get_by_id(id), before);
  EXPECT_EQ(saved_calls, 0);
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(EditCustomerDialogTest, MissingCustomerLeavesNoWindow) {
  // open still returns a dialog object for an unknown id, but one that reports itself closed and
  // made no window.
  const auto dialog = open("no-such-customer");
  EXPECT_FALSE(dialog->is_open());
  EXPECT_TRUE(top_levels().empty());
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(saved_calls, 0);
}

TEST_F(EditCustomerDialogTest, CustomerDeletedMeanwhileIsReportedNotSaved) {
  const std::string id = clean_customer("CUS-001", "Rahim");
  const auto dialog = open(id);
  // The path is captured now because the window is destroyed by the time the error box's parent is
  // checked.
  const std::string path = dialog->modal().path();
  customers::delete_customer(id, false);  // as a Refresh removes it
  dialog->name_var().set("Rahim Traders");
  // The name change makes the failed save an attempted write, not a no-op.
  dialog->save_button().call({"invoke"});
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "error");
  EXPECT_EQ(dialogs->calls()[0].title, "Not saved");
  EXPECT_EQ(dialogs->calls()[0].message, "This customer no longer exists; the changes were not saved.");
  EXPECT_EQ(dialogs->calls()[0].parent, path);
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(saved_calls, 1);  // the opener reloads and drops the stale row
  // The save must not re-create the deleted row, so the table stays empty.
  EXPECT_EQ(database::get_connection().query_one("SELECT COUNT(*) FROM customers")->at(0).as_int(), 0);
}

TEST_F(EditCustomerDialogTest, AnOpenerGoneWhileTheNotSavedBoxIsOpenIsNotReloaded) {
  const std::string id = clean_customer("CUS-001", "Rahim");
  const auto dialog = open(id);
  customers::delete_customer(id, false);
  // The hook runs while the Not saved box is up, so the opener is destroyed before the dialog can
  // call on_saved.
  dialogs->while_showing_error = [&] { opener.destroy(); };
  dialog->save_button().call({"invoke"});
  // calls_of filters the recorded calls by kind, so only error boxes are counted.
  ASSERT_EQ(dialogs->calls_of("error").size(), 1u);
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(saved_calls, 0) << "the opener's reload ran for an opener that is gone";
}

TEST_F(EditCustomerDialogTest, TheDialogClosesWithItsOpener) {
  const auto dialog = open(clean_customer("CUS-001", "Rahim"));
  ASSERT_TRUE(dialog->is_open());
  // Destroying the opener must take the dialog window with it, without running on_saved.
  opener.destroy();
  interp.update();
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(saved_calls, 0);
}

TEST_F(EditCustomerDialogTest, FromTheListASaveReloadsItAndADeletedCustomerDropsOut) {
  customers::create_customer("CUS-001", "Alpha", "017");
  const std::string beta = customers::create_customer("CUS-002", "Beta");
  // A real customers list is built on the root, so the dialog is reached through the screen's own
  // Edit button and reload.
  CustomersScreen screen(main);
  screen.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  interp.update();
  // Finds a tree item by its second column, the name. It returns an empty string when no row has
  // that name, which the checks below rely on.
  const auto row_named = [&](const std::string& name) {
    for (const std::string& item : screen.tree().items()) {
      if (screen.tree().item_values(item).at(1) == name) return item;
    }
    return std::string();
  };
  // Selects the named row and presses Edit. Exactly one dialog window is expected, and its path is
  // returned, or an empty string when there is none.
  const auto open_for = [&](const std::string& name) {
    screen.tree().select(row_named(name));
    screen.edit_button().call({"invoke"});
    interp.update();
    const std::vector<std::string> windows = top_levels();
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? std::string() : windows[0];
  };
  // The entries come back in form order: index 0 is the name and index 1 the mobile, as used
  // below.
  const auto entries_of = [&](const std::string& window) {
    return testing::descendants_of_class(tk::Widget(interp, window), "TEntry");
  };
  // Invokes the first button in the window whose text matches, then updates so that the close and
  // reload run before the next check.
  const auto press = [&](const std::string& window, const std::string& text) {
    for (const tk::Widget& button : testing::descendants_of_class(tk::Widget(interp, window), "TButton")) {
      if (button.cget("-text").str() == text) {
        button.call({"invoke"});
        break;
      }
    }
    interp.update();
  };

  // Cancel leaves the list as it was.
  std::string window = open_for("Alpha");
  press(window, "Cancel");
  EXPECT_TRUE(top_levels().empty());
  EXPECT_FALSE(row_named("Alpha").empty());

  // A saved change shows at once.
  window = open_for("Alpha");
  const std::vector<tk::Widget> entries = entries_of(window);
  ASSERT_EQ(entries.size(), 5u);
  // Writing the entry's textvariable through the interpreter changes the field just as typing
  // would, without key events.
  interp.set_var(entries[0].cget("-textvariable").str(), "Alpha Traders");
  interp.set_var(entries[1].cget("-textvariable").str(), "01911");
  press(window, "Save");
  EXPECT_TRUE(top_levels().empty());
  const std::string item = row_named("Alpha Traders");
  ASSERT_FALSE(item.empty());
  // The list's third column shows the mobile, so the saved number appears at once after the
  // reload.
  EXPECT_EQ(screen.tree().item_values(item).at(2), "01911");

  // Removed while the dialog is open: the box, then the list without it.
  window = open_for("Beta");
  // The row is deleted after the dialog has opened, so the save finds it gone.
  customers::delete_customer(beta, false);
  press(window, "Save");
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].title, "Not saved");
  // The Not saved box is parented to the dialog's window path as returned by open_for.
  EXPECT_EQ(dialogs->calls()[0].parent, window);
  EXPECT_TRUE(row_named("Beta").empty());
  // The reload triggered by on_saved leaves only the remaining customer in the list.
  EXPECT_EQ(screen.tree().items().size(), 1u);
}

}  // namespace
}  // namespace ostrac
