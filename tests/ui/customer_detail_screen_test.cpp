/*
 * Drives the customer detail screen through a live Tk interpreter in a temporary data directory
 * and checks what the screen builds from the repositories: the not-found notice, the header, the
 * four stat cards, the ledger and the payment form's invoice choices. The fixture themes the root
 * window, sends message boxes to a recorder and fixes the window size. Each test creates rows
 * through the repositories, opens the screen with open() and reads widgets back through the
 * screen's accessors. After changing data, a test calls refresh() so the screen rereads it. The
 * LedgerTest cases check the search key and matcher on their own, with no widget.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/ledger.h"
#include "app/ui/customers/payment_form.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

class CustomerDetailScreenTest : public testing::DataDirTest {
 protected:
  CustomerDetailScreenTest() {
    styles::apply_theme(main);
    // Dialogs go to the recorder, so no test blocks on a message box and each call can be checked
    // by its kind, title and message.
    interp.set_dialogs(dialogs);
    // A fixed window size gives the packed screen the same geometry in every run.
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  std::unique_ptr<CustomerDetailScreen> open(const std::string& customer_id) {
    // The back callback only counts its calls, so tests check the back buttons through backs.
    auto screen = std::make_unique<CustomerDetailScreen>(main, customer_id, [this] { ++backs; });
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    // update() lets Tk map and lay out the new widgets before a test reads their layout or focus.
    interp.update();
    return screen;
  }

  // Creates one invoice with a single line named after its number. paid becomes the advance
  // recorded with it, and the ledger shows that advance as its own payment row on the invoice
  // date.
  std::string invoice(const std::string& customer_id, const std::string& number, const std::string& date,
                      double amount, double paid = 0.0) {
    return invoices::create_invoice({.customer_id = customer_id,
                                     .invoice_no = number,
                                     .date = date,
                                     .items = {{"Service of " + number, amount}},
                                     .paid_now = paid});
  }

  // Reads every ledger row as its column texts, in tree order: date, kind, reference, detail,
  // billed, paid and due, as the expected rows below lay them out.
  static std::vector<std::vector<std::string>> rows(const CustomerDetailScreen& screen) {
    std::vector<std::vector<std::string>> shown;
    for (const std::string& item : screen.ledger_tree().items()) shown.push_back(screen.ledger_tree().item_values(item));
    return shown;
  }

  static std::vector<std::string> references(const CustomerDetailScreen& screen) {
    std::vector<std::string> shown;
    // Column 2 is the reference: the invoice number on invoice rows and the invoice id on payment
    // rows.
    for (const auto& row : rows(screen)) shown.push_back(row[2]);
    return shown;
  }

  static std::vector<std::string> card_values(const CustomerDetailScreen& screen) {
    std::vector<std::string> values;
    // Each card holds its title label first and its value label second, and only the value is
    // collected.
    for (const tk::Widget& card : screen.stats_frame().children()) values.push_back(card.children()[1].cget("-text").str());
    return values;
  }

  // Types into the ledger's search box: the text, then the key release that Tk sends to the focus.
  void search(const CustomerDetailScreen& screen, const std::string& text) {
    const tk::Entry& entry = screen.ledger_search_entry();
    // Focus may arrive after the call returns, so when the entry lacks it, focus is forced and
    // events are pumped until Tk reports the entry as focused.
    if (interp.call({"focus"}).str() != entry.path()) {
      interp.call({"focus", "-force", entry.path()});
      ASSERT_TRUE(testing::pump_until([&] { return interp.call({"focus"}).str() == entry.path(); }));
    }
    // The variable is set before the key release, so the handler that the release fires reads the
    // new text.
    screen.ledger_search_var().set(text);
    entry.generate("<KeyRelease>", {{"-keysym", "a"}});
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  int backs = 0;
};

TEST_F(CustomerDetailScreenTest, MissingCustomerShowsOnlyTheNoticeAndNeverReloads) {
  const auto screen = open("no-such-id");
  // A missing id leaves found() false but keeps the id. The content then holds just the notice and
  // a back button packed with a vertical padding of 8.
  EXPECT_FALSE(screen->found());
  EXPECT_EQ(screen->customer_id(), "no-such-id");
  const std::vector<tk::Widget> top = screen->content().children();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].cget("-text").str(), "Customer not found.");
  EXPECT_EQ(top[1].cget("-text").str(), "\u2190 Back");
  // pack info returns a dict of options, which is read with dict get.
  const tk::Obj packed = interp.call({"pack", "info", top[1].path()});
  EXPECT_EQ(interp.call({"dict", "get", packed, "-pady"}).str(), "8");
  top[1].call({"invoke"});
  EXPECT_EQ(backs, 1);
  // The customer added afterwards does not turn the notice into a file.
  customers::create_customer("CUS-001", "Late");
  screen->refresh();
  EXPECT_EQ(screen->content().children().size(), 2u);
}

// One header expectation: the optional particulars passed to create_customer and the TLabel texts
// that should result, in widget order.
struct HeaderCase {
  const char* name;
  std::optional<std::string> mobile;
  std::optional<std::string> company;
  std::optional<std::string> address;
  std::vector<std::string> labels;  // name, particulars, address if any
};

TEST_F(CustomerDetailScreenTest, HeaderShowsTheParticularsThatExist) {
  // An empty or missing mobile or company is left out of the particulars line, the parts present
  // join with " | ", and the address gets its own label only when it is non-empty. The bracketed
  // name must come back unchanged, so it is not substituted as Tcl.
  const std::vector<HeaderCase> cases = {
      {"code_only", std::nullopt, "", std::nullopt, {"Karim [exec ls]", "Code: CUS-001"}},
      {"mobile_and_company", "01711", "Karim & Sons", "", {"Karim [exec ls]", "Code: CUS-001 | Mobile: 01711 | Karim & Sons"}},
      {"company_and_address", "", "Karim & Sons", "Agrabad", {"Karim [exec ls]", "Code: CUS-001 | Karim & Sons", "Agrabad"}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the code CUS-001, so the customer is deleted at the end of each pass
    // before the next one is created.
    const std::string id = customers::create_customer("CUS-001", "Karim [exec ls]", c.mobile, "k@example.com", c.company, c.address);
    const auto screen = open(id);
    const tk::Widget header = screen->content().children()[0];
    const std::vector<tk::Widget> parts = header.children();
    EXPECT_EQ(parts[0].cget("-text").str(), "\u2190 Customer List");
    EXPECT_EQ(testing::texts_of_class(header, "TLabel"), c.labels);
    // parts[1] is the name label, set in the theme font family at 16 bold.
    EXPECT_EQ(parts[1].cget("-font").strings(), (std::vector<std::string>{styles::FONT_FAMILY, "16", "bold"}));
    parts[0].call({"invoke"});
    customers::delete_customer(id, false);
  }
  // One back press per case gives 3.
  EXPECT_EQ(backs, 3);
}

TEST_F(CustomerDetailScreenTest, CardsTotalsAndLedgerRows) {
  const std::string id = customers::create_customer("CUS-001", "Karim");
  const std::string other = customers::create_customer("CUS-002", "Rahim");
  const auto empty = open(id);
  // Before any invoice exists, the count and the three money cards all read zero.
  EXPECT_EQ(card_values(*empty), (std::vector<std::string>{"0", "\u09F30.00", "\u09F30.00", "\u09F30.00"}));
  EXPECT_TRUE(empty->ledger_tree().items().empty());
  EXPECT_TRUE(empty->payment_form().invoice_combo().values().empty());
  EXPECT_EQ(empty->payment_form().invoice_var().text(), "");

  const std::string first = invoice(id, "INV-001", "2024-03-01", 1500.0, 500.0);  // advance dated 2024-03-01
  const std::string second = invoice(id, "INV-002", "2024-02-10", 1000.25);
  // This invoice belongs to the other customer, so it must reach no card and no row.
  invoice(other, "INV-003", "2024-02-11", 99.0);
  // This payment is dated before its invoice, which shows that rows sort by their own date rather
  // than grouping under their invoice.
  const std::string cash = invoices::record_payment(second, "2024-01-31", 100.0, "cash");
  // An invoice with an empty date and no advance.
  invoices::create_invoice({.customer_id = id, .invoice_no = "INV-004", .date = "", .items = {{"X", 1.0}}});
  empty->refresh();
  const CustomerDetailScreen& screen = *empty;

  // The customer has three invoices. Billed is 1500 + 1000.25 + 1 = 2,501.25, paid is the 500
  // advance + the 100 cash payment = 600, and due is 2,501.25 − 600 = 1,901.25.
  EXPECT_EQ(card_values(screen), (std::vector<std::string>{"3", "\u09F32,501.25", "\u09F3600.00", "\u09F31,901.25"}));
  const std::vector<tk::Widget> cards = screen.stats_frame().children();
  ASSERT_EQ(cards.size(), 4u);
  std::vector<std::string> titles;
  for (int i = 0; i < 4; ++i) {
    const tk::Widget& card = cards[static_cast<std::size_t>(i)];
    titles.push_back(card.children()[0].cget("-text").str());
    EXPECT_EQ(card.cget("-style").str(), "Sidebar.TFrame");
    const tk::Obj info = interp.call({"grid", "info", card.path()});
    EXPECT_EQ(interp.call({"dict", "get", info, "-column"}).str(), std::to_string(i));
    // The first card sits flush left, and each later card gets 6 on its left side only.
    EXPECT_EQ(interp.call({"dict", "get", info, "-padx"}).str(), i == 0 ? "0" : "6 0");
    EXPECT_EQ(card.children()[1].cget("-font").strings(), (std::vector<std::string>{styles::FONT_FAMILY, "14", "bold"}));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Invoices", "Total Billed", "Paid", "Current Due"}));

  // Oldest first by the date text; the empty date first; on one date the invoice before its advance.
  const std::vector<std::vector<std::string>> shown = rows(screen);
  // Payment rows show the method as the detail and a dash for billed and due. An invoice row's
  // paid column sums its advance and its later payments: INV-002 shows the 100 paid on 2024-01-31.
  const std::vector<std::vector<std::string>> expected = {
      {"", "Invoice", "INV-004", "X", "\u09F31.00", "\u09F30.00", "\u09F31.00"},
      {"2024-01-31", "Payment", second, "cash", "\u2014", "\u09F3100.00", "\u2014"},
      {"2024-02-10", "Invoice", "INV-002", "Service of INV-002", "\u09F31,000.25", "\u09F3100.00", "\u09F3900.25"},
      {"2024-03-01", "Invoice", "INV-001", "Service of INV-001", "\u09F31,500.00", "\u09F3500.00", "\u09F31,000.00"},
      {"2024-03-01", "Payment", first, "cash", "\u2014", "\u09F3500.00", "\u2014"},
  };
  EXPECT_EQ(shown, expected);
  const std::vector<std::string> items = screen.ledger_tree().items();
  // A row's tags are its kind and the id of the payment or invoice behind it, and these are what
  // the selection helpers read.
  EXPECT_EQ(screen.ledger_tree().item_tags(items[1]), (std::vector<std::string>{"payment", cash}));
  EXPECT_EQ(screen.ledger_tree().item_tags(items[2]), (std::vector<std::string>{"invoice", second}));

  // Newest open invoice first in the payment form.
  EXPECT_EQ(screen.payment_form().invoice_ids().size(), 3u);
  // INV-001, dated 2024-03-01, comes first, ahead of INV-002 and the undated INV-004, whose empty
  // date sorts last. The first choice is also preselected.
  EXPECT_EQ(screen.payment_form().invoice_combo().values()[0], "INV-001 \u2014 due \u09F31,000.00");
  EXPECT_EQ(screen.payment_form().invoice_var().text(), "INV-001 \u2014 due \u09F31,000.00");

  // Columns and the selection helpers.
  EXPECT_EQ(screen.ledger_tree().heading_option("ref", "-text").str(), "Reference");
  EXPECT_EQ(screen.ledger_tree().cget("-height").str(), "10");
  // With a payment row and an invoice row selected together, only the payment helper returns an
  // id.
  screen.ledger_tree().call({"selection", "set", tk::Word(std::vector<std::string>{items[1], items[2]})});
  EXPECT_EQ(screen.selected_payment_id(), cash);
  EXPECT_EQ(screen.selected_invoice_id(), std::nullopt);
  screen.ledger_tree().call({"selection", "set", items[3]});
  // A lone invoice row gives its invoice id.
  EXPECT_EQ(screen.selected_invoice_id(), first);
}

TEST_F(CustomerDetailScreenTest, OpenBalanceThreshold) {
  const std::string id = customers::create_customer("CUS-001", "Karim");
  // Dues as a pulled row may carry them.
  const std::string settled = invoice(id, "INV-001", "2024-01-01", 10.0);
  // A due of 0.009 counts as settled while the 0.0091 below counts as open, so the cut-off lies
  // between the two.
  database::get_connection().execute("UPDATE invoices SET due_amount = 0.009 WHERE id = ?", {settled});
  const std::string open_cent = invoice(id, "INV-002", "2024-01-03", 10.0);
  database::get_connection().execute("UPDATE invoices SET due_amount = 0.0091 WHERE id = ?", {open_cent});
  // Fully paid when created, so it has no due.
  const std::string paid = invoice(id, "INV-003", "2024-01-05", 10.0, 10.0);
  const auto screen = open(id);
  // Only INV-002 is offered. In the ledger, the fourth reference belongs to the advance row of
  // INV-003, which carries that invoice's id.
  EXPECT_EQ(screen->payment_form().invoice_ids(), (std::vector<std::string>{open_cent}));
  // Settled invoices stay in the ledger.
  EXPECT_EQ(references(*screen), (std::vector<std::string>{"INV-001", "INV-002", "INV-003", paid}));
}

// Text typed into the search box, and the references the ledger must then show, in order.
struct SearchCase {
  std::string typed;
  std::vector<std::string> references;
};

TEST_F(CustomerDetailScreenTest, SearchFiltersAndKeepsThePaymentChoice) {
  const std::string id = customers::create_customer("CUS-001", "Karim");
  const std::string a = invoice(id, "INV-001", "2024-02-01", 100.0);
  const std::string b = invoice(id, "inv-002", "2024-03-05", 200.0);
  const std::string c = invoice(id, "XYZ-9", "2024-03-09", 300.0);
  invoices::record_payment(a, "2024-02-02", 10.0, "CASH");
  invoices::record_payment(c, "2024-04-01", 20.0, "bank");
  const auto screen = open(id);
  // The order is newest first, c, b, a, so index 2 below chooses a.
  ASSERT_EQ(screen->payment_form().invoice_ids(), (std::vector<std::string>{c, b, a}));
  // The user chooses the third open invoice, then searches.
  screen->payment_form().invoice_combo().select_index(2);

  // Typed text is trimmed and lower-cased before matching. Payment rows match on their method and
  // on the invoice id shown as their reference, and dates match as plain text. Amounts are not
  // part of the searched text, so "300.00" finds nothing, and blank text brings back every row.
  const std::vector<SearchCase> cases = {
      {"  INV-00 ", {"INV-001", "inv-002"}},
      {"CASH", {a}},
      {"2024-03", {"inv-002", "XYZ-9"}},
      {a.substr(3, 8), {a}},
      {"   ", {"INV-001", a, "inv-002", "XYZ-9", c}},
      {"300.00", {}},
      {"nothing", {}},
  };
  for (const SearchCase& s : cases) {
    SCOPED_TRACE(s.typed);
    search(*screen, s.typed);
    EXPECT_EQ(references(*screen), s.references);
    // Filtering changes only the ledger: the chosen invoice, the four cards and the three choices
    // all stay.
    EXPECT_EQ(screen->payment_form().chosen_invoice_id(), a);
    EXPECT_EQ(screen->stats_frame().children().size(), 4u);
    EXPECT_EQ(screen->payment_form().invoice_ids().size(), 3u);
  }
}

// search_key trims blanks, tabs included, and lower-cases the text. A query matches when it is a
// substring of the reference, detail and date joined in that order by single spaces, so one query
// can span two fields. The kind word and the amounts are outside that text, and an empty query
// matches everything.
TEST(LedgerTest, SearchKeyAndMatch) {
  const ledger::LedgerEntry entry{"2024-03-05", "invoice", "id", "INV-007", "Customs Clearance", 1, 0, 1, "id"};
  EXPECT_EQ(ledger::search_key("  InV-00 \t"), "inv-00");
  EXPECT_TRUE(ledger::matches(entry, ""));
  EXPECT_TRUE(ledger::matches(entry, "clearance 2024"));  // across the joining space
  EXPECT_TRUE(ledger::matches(entry, "007 customs"));
  EXPECT_FALSE(ledger::matches(entry, "invoice"));
  EXPECT_FALSE(ledger::matches(entry, "1.00"));
}

// Lower-casing covers letters beyond A–Z (accented Latin, Cyrillic, Turkish, Greek) but folds no
// accents: the accented Greek query misses, and a capital C with cedilla stays distinct from plain
// c. Scripts without case match as typed, a prefix included.
TEST(LedgerTest, EveryLetterIsLowerCasedNotOnlyAToZ) {
  struct Case {
    const char* detail;  // a payment's method
    const char* typed;
    bool found;
  };
  const Case cases[] = {
      {"Élan Dokument", "élan", true},   {"Élan Dokument", "ÉLAN", true},  {"ДОК", "док", true},
      {"Ödeme ŞUBE", "şube", true},      {"ΤΡΑΠΕΖΑ", "τράπεζα", false},  // an accent is no case
      {"ΤΡΑΠΕΖΑ", "τραπεζα", true},      {"বিকাশ", "বিকাশ", true},          {"বিকাশ", "বিকা", true},
      {"Nagad", "NAGAD", true},          {"cash", "ÇASH", false},
  };
  for (const Case& c : cases) {
    const ledger::LedgerEntry payment{"2024-03-05", "payment", "inv", "inv", c.detail, 0, 10, 0, "pay"};
    // The typed text goes through search_key as the screen does, so only the case of the detail is
    // left for matches to handle.
    EXPECT_EQ(ledger::matches(payment, ledger::search_key(c.typed)), c.found) << c.detail << " / " << c.typed;
  }
}

TEST_F(CustomerDetailScreenTest, PrintSelectedInvoiceNeedsAnInvoiceRow) {
  const std::string id = customers::create_customer("CUS-001", "Karim");
  invoice(id, "INV-001", "2024-02-01", 100.0, 50.0);
  const auto screen = open(id);
  const std::vector<tk::Widget>& actions = screen->action_buttons();
  std::vector<std::string> texts;
  for (const tk::Widget& button : actions) texts.push_back(button.cget("-text").str());
  EXPECT_EQ(texts, (std::vector<std::string>{"Print Selected Invoice", "Manage Attachments", "Edit Selected Invoice",
                                             "Delete Selected Invoice", "Edit Selected Payment",
                                             "Delete Selected Payment"}));
  // Nothing is selected yet, so this press gets the info box.
  actions[0].call({"invoke"});
  // The payment row (second) selected: still not an invoice row.
  screen->ledger_tree().select(screen->ledger_tree().items()[1]);
  actions[0].call({"invoke"});
  ASSERT_EQ(dialogs->calls().size(), 2u);
  for (const testing::DialogCall& call : dialogs->calls()) {
    EXPECT_EQ(call.kind, "info");
    EXPECT_EQ(call.title, "Select a row");
    EXPECT_EQ(call.message, "Select an invoice row from the ledger.");
  }
  // An invoice row without a printer: the warning, nothing printed.
  screen->ledger_tree().select(screen->ledger_tree().items()[0]);
  actions[0].call({"invoke"});
  ASSERT_EQ(dialogs->calls().size(), 3u);
  EXPECT_EQ(dialogs->calls()[2].kind, "warning");
  EXPECT_EQ(dialogs->calls()[2].title, "No printer");
  EXPECT_EQ(dialogs->calls()[2].message, "Choose a printer in Printer Settings.");
}

}  // namespace
}  // namespace ostrac
