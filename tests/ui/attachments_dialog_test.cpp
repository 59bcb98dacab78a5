/*
 * Tests the invoice attachments dialog against a real database and data folder: listing files,
 * adding copies, copy failures, opening through the system opener, and removing. The fixture
 * applies the theme, routes message and file dialogs to a RecordingDialogs, packs an opener button
 * in the root window, and creates one customer with one invoice. Each test opens the dialog over
 * that button and queues answers, such as chosen files or a yes/no, before invoking buttons. It
 * then checks the tree rows, the copies under data_dir()/attachments/<invoice> and the recorded
 * dialog calls.
 */
#include "app/ui/invoices/attachments_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/file_choice.h"
#include "tests/support/opener_stub.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;

class AttachmentsDialogTest : public testing::DataDirTest {
 protected:
  // Dialogs are set and the opener is packed and updated before any test opens the dialog, so the
  // button is mapped when it becomes the modal's parent.
  AttachmentsDialogTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    interp.call({"wm", "geometry", ".", "600x400+0+0"});
    opener.pack();
    interp.update();
    const std::string customer = customers::create_customer("CUS-001", "Karim");
    invoice = invoices::create_invoice(
        {.customer_id = customer, .invoice_no = "INV-001", .date = "2024-03-01", .items = {{"Customs", 1000.0}}});
  }

  // The update lets the modal draw and fill its list before the test reads it.
  std::shared_ptr<AttachmentsDialog> open() {
    auto dialog = AttachmentsDialog::open(opener, invoice);
    interp.update();
    return dialog;
  }

  // A file of that name in a folder of its own.
  fs::path source(const std::string& name, const std::string& content = "scan") {
    // Each source goes in its own numbered folder, so two files of the same name can coexist: the
    // first x.jpg in .../1 and the second in .../2.
    const fs::path dir = sources.path() / std::to_string(++made);
    fs::create_directories(dir);
    std::ofstream(dir / name) << content;
    return dir / name;
  }

  // Returns the first value of each row, in tree order.
  static std::vector<std::string> listed(const AttachmentsDialog& dialog) {
    std::vector<std::string> names;
    for (const std::string& item : dialog.tree().items()) names.push_back(dialog.tree().item_values(item).at(0));
    return names;
  }

  // Returns the row's box as x, y, width and height in pixels, used to aim clicks.
  static std::vector<int> bbox(const AttachmentsDialog& dialog, std::size_t index) {
    std::vector<int> box;
    const tk::Obj words = dialog.tree().call({"bbox", dialog.tree().items().at(index)});
    for (const tk::Obj& word : words.elements()) box.push_back(std::stoi(word.str()));
    return box;
  }

  void select_row(const AttachmentsDialog& dialog, std::size_t index) { dialog.tree().select(dialog.tree().items().at(index)); }

  // The file answer must be queued before invoking, because the add button's command asks the
  // recorded dialogs for files.
  void attach(const AttachmentsDialog& dialog, std::vector<fs::path> paths) {
    dialogs->answer_open_files(std::move(paths));
    dialog.add_button().call({"invoke"});
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  tk::Widget opener = tk::button(main, {{"-text", "Manage Attachments"}});
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  testing::TempDir sources;
  std::string invoice;
  // Counter for the per-file source folders.
  int made = 0;
};

TEST_F(AttachmentsDialogTest, OpensModalOnTheRecordedFiles) {
  invoice_attachments::add_attachment(invoice, source("bl.pdf"));
  const auto dialog = open();
  const std::string path = dialog->modal().path();
  EXPECT_EQ(interp.call({"wm", "title", path}).str(), "Invoice Attachments");
  EXPECT_EQ(interp.call({"wm", "minsize", path}).str(), "420 320");
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == path; }));
  EXPECT_EQ(listed(*dialog), std::vector<std::string>{"bl.pdf"});
  EXPECT_EQ(dialog->tree().heading_option("filename", "-text").str(), "File");
  // Buttons and labels are compared in order.
  EXPECT_EQ(testing::texts_of_class(dialog->modal().window(), "TButton"),
            (std::vector<std::string>{"+ Add File...", "Open", "Remove"}));
  EXPECT_EQ(testing::texts_of_class(dialog->modal().window(), "TLabel"),
            std::vector<std::string>{
                "These files are kept locally in this PC's app data folder \u2014 never uploaded to the web."});
}

TEST_F(AttachmentsDialogTest, AddedFilesTakeFreeNamesAndKeepTheirOrder) {
  const auto dialog = open();
  EXPECT_TRUE(listed(*dialog).empty());

  // The second x.jpg gets " (2)" before its extension. Rows keep the order in which files were
  // chosen.
  attach(*dialog, {source("x.jpg", "first"), source("x.jpg", "second"), source("awb.pdf")});
  ASSERT_EQ(dialogs->calls_of("open_files").size(), 1u);
  const tk::FileDialogRequest request = dialogs->calls_of("open_files")[0].request;
  EXPECT_EQ(request.title, "Choose file(s) to attach");
  EXPECT_TRUE(request.file_types.empty());
  EXPECT_EQ(request.initial_dir, file_choice::start_folder());
  EXPECT_EQ(request.parent, dialog->modal().path());

  attach(*dialog, {source("lc.pdf")});
  EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"x.jpg", "x (2).jpg", "awb.pdf", "lc.pdf"}));
  const fs::path folder = data_dir() / "attachments" / invoice;
  // The content shows that "x (2).jpg" is a copy of the second source, not the first.
  std::ifstream second(folder / "x (2).jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "second");

  // Cancelling the file dialog changes nothing.
  attach(*dialog, {});
  EXPECT_EQ(listed(*dialog).size(), 4u);
  EXPECT_EQ(dialogs->calls().size(), 3u);  // the three file dialogs only
}

TEST_F(AttachmentsDialogTest, AFailedCopyShowsTheFileAndCauseAndListsWhatWasAdded) {
  const auto dialog = open();
  const fs::path pipe = sources.path() / "scan.jpg";
  // A FIFO is not a regular file. Copying stops there: bl.pdf before it is added, after.pdf after
  // it is not.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  attach(*dialog, {source("bl.pdf"), pipe, source("after.pdf")});

  EXPECT_EQ(listed(*dialog), std::vector<std::string>{"bl.pdf"});
  const auto errors = dialogs->calls_of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Failed to attach");
  EXPECT_EQ(errors[0].message, "'" + pipe.string() + "' is not a regular file");
  EXPECT_EQ(errors[0].parent, dialog->modal().path());
  EXPECT_FALSE(fs::exists(data_dir() / "attachments" / invoice / "scan.jpg"));

  attach(*dialog, {sources.path() / "missing.pdf"});
  EXPECT_EQ(dialogs->calls_of("error").back().message,
            "Cannot copy '" + (sources.path() / "missing.pdf").string() + "': No such file or directory");

  // The invoice removed by a Refresh while the dialog was open.
  invoices::delete_invoice(invoice, false);
  attach(*dialog, {source("late.pdf")});
  EXPECT_NE(dialogs->calls_of("error").back().message.find("no longer exists"), std::string::npos);
  // What was attached before stays with it; the late file is not copied.
  EXPECT_EQ(listed(*dialog), std::vector<std::string>{"bl.pdf"});
  EXPECT_TRUE(fs::exists(data_dir() / "attachments" / invoice / "bl.pdf"));
  EXPECT_FALSE(fs::exists(data_dir() / "attachments" / invoice / "late.pdf"));
}

TEST_F(AttachmentsDialogTest, OpenHandsTheFirstSelectedCopyToTheOpener) {
  const testing::OpenerStub opener_stub;
  const auto dialog = open();
  // The second name holds shell characters. The opener must receive it as one unchanged path.
  attach(*dialog, {source("bl.pdf"), source("awb; rm -rf ~.pdf")});

  dialog->open_button().call({"invoke"});
  EXPECT_EQ(dialogs->calls_of("info").size(), 1u);
  EXPECT_EQ(dialogs->calls_of("info")[0].title, "Select a file");
  EXPECT_EQ(dialogs->calls_of("info")[0].message, "Select an attachment first.");

  // Each opener runs as a process of its own: wait for one before starting the next, so the
  // recorded order is the order of the actions.
  const fs::path folder = data_dir() / "attachments" / invoice;
  // Both rows are selected; Open must hand over only the first.
  dialog->tree().call({"selection", "set", tk::Word(dialog->tree().items())});
  dialog->open_button().call({"invoke"});
  // Blocks until the stub has recorded one call, then returns every path recorded so far.
  EXPECT_EQ(opener_stub.wait_for(1), (std::vector<std::string>{(folder / "bl.pdf").string()}));
  // A double click on the second row: its first click selects it.
  const std::vector<int> box = bbox(*dialog, 1);
  // Clicks 5 pixels inside the row's left edge, halfway down its height.
  testing::double_click(dialog->tree(), box[0] + 5, box[1] + box[3] / 2);
  EXPECT_EQ(opener_stub.wait_for(2),
            (std::vector<std::string>{(folder / "bl.pdf").string(), (folder / "awb; rm -rf ~.pdf").string()}));
  EXPECT_TRUE(dialogs->calls_of("error").empty());
}

TEST_F(AttachmentsDialogTest, AMissingCopyFailsToOpenWithItsCause) {
  const testing::OpenerStub opener_stub;
  const auto dialog = open();
  attach(*dialog, {source("bl.pdf")});
  const fs::path copy = data_dir() / "attachments" / invoice / "bl.pdf";
  fs::remove(copy);

  select_row(*dialog, 0);
  dialog->open_button().call({"invoke"});
  const auto errors = dialogs->calls_of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Failed to open");
  EXPECT_EQ(errors[0].message, "Cannot open '" + copy.string() + "': No such file or directory");
  EXPECT_EQ(listed(*dialog), std::vector<std::string>{"bl.pdf"}) << "the row stays";
  // Waits 300 ms for a call that must not come; an empty result means the opener never started.
  EXPECT_TRUE(opener_stub.wait_for(1, std::chrono::milliseconds(300)).empty());

  // Remove still removes the row.
  dialogs->answer_yes_no(true);
  dialog->remove_button().call({"invoke"});
  EXPECT_TRUE(listed(*dialog).empty());
  EXPECT_TRUE(invoice_attachments::list_for_invoice(invoice).empty());
}

TEST_F(AttachmentsDialogTest, RemoveAsksAndDeletesOnlyOnYes) {
  const auto dialog = open();
  attach(*dialog, {source("bl.pdf"), source("awb.pdf")});
  const fs::path folder = data_dir() / "attachments" / invoice;

  dialog->remove_button().call({"invoke"});
  EXPECT_EQ(dialogs->calls_of("info").back().message, "Select an attachment first.");

  select_row(*dialog, 1);
  dialogs->answer_yes_no(false);
  dialog->remove_button().call({"invoke"});
  const auto questions = dialogs->calls_of("yes_no");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Confirm");
  EXPECT_EQ(questions[0].message, "Remove this attachment?");
  EXPECT_EQ(questions[0].parent, dialog->modal().path());
  EXPECT_EQ(listed(*dialog).size(), 2u);
  EXPECT_TRUE(fs::exists(folder / "awb.pdf"));

  dialogs->answer_yes_no(true);
  dialog->remove_button().call({"invoke"});
  EXPECT_EQ(listed(*dialog), std::vector<std::string>{"bl.pdf"});
  // The removed row's selection is cleared along with the row.
  EXPECT_TRUE(dialog->tree().selection().empty());
  EXPECT_FALSE(fs::exists(folder / "awb.pdf"));
  EXPECT_TRUE(fs::exists(folder / "bl.pdf"));

  // A row whose attachment went meanwhile: no question, nothing removed.
  invoice_attachments::remove_attachment(invoice_attachments::list_for_invoice(invoice).at(0).id);
  select_row(*dialog, 0);
  dialog->remove_button().call({"invoke"});
  dialog->open_button().call({"invoke"});
  // There is still only one new question: the vanished row gets neither a question nor an error,
  // from Remove or from Open.
  EXPECT_EQ(dialogs->calls_of("yes_no").size(), 2u);
  EXPECT_TRUE(dialogs->calls_of("error").empty());
  // Every queued answer was used.
  EXPECT_EQ(dialogs->unused_answers(), 0u);
}

}  // namespace
}  // namespace ostrac
