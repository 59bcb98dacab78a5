/*
 * Tests the invoice repository against a database that the RepositoryTest fixture sets up for each
 * test. It covers how totals are summed and rounded, how an advance payment and later payments
 * move the paid and due figures, and how edits, deletes and server upserts treat lines, payments,
 * attachments and tombstones. Invoices are made through the fixture's invoice() helper or
 * create_invoice, then read back with get_by_id and the list calls. Sync tests rely on local_rev
 * growing with each change, so a batch marked synced with older revisions stays dirty. Failure
 * tests install a trigger with fail_on and must drop it before the next step.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/utils/unicode.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a fresh customer as the fixture is constructed, so every invoice here has an
// existing owner.
class InvoicesTest : public testing::RepositoryTest {
 protected:
  std::string customer_id = customer();
};

std::vector<InvoiceItem> lines(std::initializer_list<double> amounts) {
  std::vector<InvoiceItem> items;
  for (double a : amounts) items.push_back({"Line " + std::to_string(items.size() + 1), a});
  return items;
}

// Half-to-even rounding to cents is checked on values held exactly in binary: 0.125 goes down to
// 0.12 and 0.375 up to 0.38. 2.675 is held just under the midpoint and so gives 2.67. With no
// lines the total is 0, and due equals the amount while nothing is paid.
TEST_F(InvoicesTest, AmountIsTheCompensatedSumRoundedHalfToEven) {
  struct Case {
    std::vector<double> amounts;
    double expected;
  };
  for (const Case& c : std::vector<Case>{
           {{100.10, 200.20, 0.005}, 300.31},  // a plain running sum lies below 300.305 and gives 300.3
           {{0.125}, 0.12},
           {{0.375}, 0.38},
           {{2.675}, 2.67},
           {{1000, 500.5, 0.25}, 1500.75},
           {{}, 0.0},
       }) {
    std::vector<InvoiceItem> items;
    for (double a : c.amounts) items.push_back({"x", a});
    const auto row = invoices::get_by_id(invoice(customer_id, items));
    EXPECT_EQ(row->amount, c.expected) << ::testing::PrintToString(c.amounts);
    EXPECT_EQ(row->due_amount, c.expected);
    EXPECT_EQ(row->paid_amount, 0.0);
  }
  // Shows the first case is meaningful: a naive left-to-right sum falls under the midpoint, so
  // only the compensated sum reaches 300.31.
  double plain = 0.0;
  for (double a : {100.10, 200.20, 0.005}) plain += a;
  EXPECT_LT(plain, 300.305) << "the first case must tell the two sums apart";
}

// The invoice totals 1000 + 0.5 = 1000.5. Paid-now is clamped into 0..1000.5, so 5000 becomes
// 1000.5 and -20 becomes 0, and only a positive result creates a payment. For 0.004 the paid
// figure stays 0.004, while due is 1000.5 - 0.004 = 1000.496, rounded to 1000.5.
TEST_F(InvoicesTest, PaidNowIsLimitedToTheTotalAndBecomesOneAdvancePayment) {
  struct Case {
    double paid_now;
    double paid;
    double due;
    bool payment;
  };
  for (const Case& c : std::vector<Case>{
           {400, 400, 600.5, true},
           {1000.5, 1000.5, 0, true},
           {5000, 1000.5, 0, true},
           {0, 0, 1000.5, false},
           {-20, 0, 1000.5, false},
           {0.004, 0.004, 1000.5, true},  // paid is kept unrounded, the due is rounded
       }) {
    const std::string id = invoice(customer_id, {{"Clearing", 1000}, {"Delivery", 0.5}}, c.paid_now);
    const auto row = invoices::get_by_id(id);
    EXPECT_EQ(row->paid_amount, c.paid) << c.paid_now;
    EXPECT_EQ(row->due_amount, c.due) << c.paid_now;
    // A freshly created invoice is marked dirty whether or not anything was paid.
    EXPECT_EQ(row->dirty, 1);
    const auto paid = payments::list_for_invoice(id);
    ASSERT_EQ(paid.size(), c.payment ? 1u : 0u) << c.paid_now;
    if (c.payment) {
      EXPECT_EQ(paid[0].amount, c.paid);
      EXPECT_EQ(paid[0].method, "cash");
      EXPECT_EQ(paid[0].note, "Advance payment at invoice creation");
      EXPECT_EQ(paid[0].date, "2025-03-10");
      EXPECT_EQ(paid[0].customer_id, customer_id);
      // The advance payment belongs to the invoice's customer and starts unsynced, so it is pushed
      // separately.
      EXPECT_EQ(paid[0].synced, 0);
    }
  }
}

// The invoice number and the other texts keep their spaces exactly as passed. Service is the
// particulars joined with ", ", and qty_weight is built from package and weight.
TEST_F(InvoicesTest, CreateStoresTextsUnchangedAndLinesInOrder) {
  const std::string id = invoices::create_invoice({.customer_id = customer_id,
                                                   .invoice_no = " INV-9 ",
                                                   .date = "2025-03-10",
                                                   .items = {{"Clearing", 1000}, {"Clearing", 250.25}},
                                                   .awb = "AWB-1",
                                                   .awb_date = "2025-03-09",
                                                   .total_package = "10",
                                                   .gross_weight = "250.5",
                                                   .shipment_mode = "AIR",
                                                   .note = "urgent"});
  const auto row = invoices::get_by_id(id);
  EXPECT_EQ(row->invoice_no, " INV-9 ");
  EXPECT_EQ(row->awb, "AWB-1");
  EXPECT_EQ(row->awb_date, "2025-03-09");
  EXPECT_EQ(row->total_package, "10");
  EXPECT_EQ(row->gross_weight, "250.5");
  EXPECT_EQ(row->shipment_mode, "AIR");
  EXPECT_EQ(row->note, "urgent");
  EXPECT_EQ(row->service, "Clearing, Clearing");
  EXPECT_EQ(row->qty_weight, "10 CTN / 250.5 KG");
  const auto items = invoice_items::list_for_invoice(id);
  ASSERT_EQ(items.size(), 2u);
  // Line positions are zero-based and follow the order of the items vector.
  EXPECT_EQ(items[0].position, 0);
  EXPECT_EQ(items[1].position, 1);
  EXPECT_EQ(items[1].amount, 250.25);
}

// Service is capped at 300 Unicode code points, not bytes. The multi-byte sample string makes the
// difference visible: 20 copies joined with ", " are 438 characters, well over the limit.
TEST_F(InvoicesTest, ServiceTextIsCutAtThreeHundredCharacters) {
  const std::string bengali = "কাস্টমস ক্লিয়ারেন্স";  // 20 code points, 56 bytes
  ASSERT_EQ(unicode::length(bengali), 20u);
  struct Case {
    std::vector<std::string> particulars;
    std::optional<std::string> expected;
  };
  std::vector<std::string> many(20, bengali);  // 20*20 + 19*2 = 438 characters
  std::string joined;
  for (std::size_t i = 0; i < many.size(); ++i) joined += (i ? ", " : "") + many[i];
  // A single empty particular yields no service at all. An empty first particular next to "B"
  // still leaves its separator, giving ", B", so only an empty join result becomes null. Exactly
  // 300 ASCII characters pass through unchanged, and 301 lose the last one.
  for (const Case& c : std::vector<Case>{
           {many, unicode::truncate(joined, 300)},
           {{std::string(300, 'a')}, std::string(300, 'a')},
           {{std::string(301, 'a')}, std::string(300, 'a')},
           {{""}, std::nullopt},
           {{"", "B"}, ", B"},
           {{}, std::nullopt},
       }) {
    std::vector<InvoiceItem> items;
    for (const auto& p : c.particulars) items.push_back({p, 1.0});
    const auto row = invoices::get_by_id(invoice(customer_id, items));
    EXPECT_EQ(row->service, c.expected);
  }
  // The long text is passed as one particular so the cut applies to it directly. A byte size above
  // 300 shows that code points were counted, and no U+FFFD after decoding shows that no multi-byte
  // sequence was split.
  const auto cut = invoices::get_by_id(invoice(customer_id, {{joined, 1.0}}))->service.value();
  EXPECT_EQ(unicode::length(cut), 300u);
  EXPECT_GT(cut.size(), 300u) << "counted in characters, not bytes";
  EXPECT_EQ(unicode::decode(cut).find(U'\uFFFD'), std::u32string::npos) << "never cut inside a character";
}

// The package gets " CTN" appended and the weight " KG", joined with " / " when both are present.
// Input is trimmed and whitespace-only parts count as absent, so "  3 " with " " gives "3 CTN".
// "10 ctn" comes back as is rather than gaining a second unit, and an empty package with no weight
// gives no text.
TEST_F(InvoicesTest, QuantityWeightText) {
  struct Case {
    std::optional<std::string> package;
    std::optional<std::string> weight;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"10", "250.5", "10 CTN / 250.5 KG"},
           {std::nullopt, "7", "7 KG"},
           {"10 ctn", std::nullopt, "10 ctn"},
           {"  3 ", " ", "3 CTN"},
           {"", std::nullopt, std::nullopt},
       }) {
    const std::string id = invoices::create_invoice({.customer_id = customer_id,
                                                     .invoice_no = "INV-1",
                                                     .date = "2025-03-10",
                                                     .items = lines({1}),
                                                     .total_package = c.package,
                                                     .gross_weight = c.weight});
    const auto row = invoices::get_by_id(id);
    EXPECT_EQ(row->qty_weight, c.expected);
    // total_package itself is stored untouched, spaces included; only the derived qty_weight is
    // normalized.
    EXPECT_EQ(row->total_package, c.package) << "stored without a unit, as passed";
  }
}

// The suggestion is the row count plus one, zero-padded to at least three digits, not the highest
// number in use. After ten invoices one is deleted, the count drops to nine, and INV-010 is
// offered again although it exists. invoice_no_exists matches exactly, so letter case matters.
TEST_F(InvoicesTest, NumberSuggestionCountsRowsAndCanRepeatAfterADelete) {
  EXPECT_EQ(invoices::next_invoice_no_suggestion(), "INV-001");
  std::vector<std::string> ids;
  for (int n = 1; n <= 9; ++n) {
    ids.push_back(invoice(customer_id, lines({1}), 0, "2025-03-10", invoices::next_invoice_no_suggestion()));
  }
  EXPECT_EQ(invoices::next_invoice_no_suggestion(), "INV-010");
  ids.push_back(invoice(customer_id, lines({1}), 0, "2025-03-10", "INV-010"));
  invoices::delete_invoice(ids[3]);
  EXPECT_EQ(invoices::next_invoice_no_suggestion(), "INV-010");
  EXPECT_TRUE(invoices::invoice_no_exists("INV-010"));
  EXPECT_FALSE(invoices::invoice_no_exists("INV-004"));
  EXPECT_FALSE(invoices::invoice_no_exists("inv-001"));

  // Raw inserts outside the repository bring the row count to 9 + 990 = 999 inside one
  // transaction. The next suggestion, INV-1000, shows that the padding is a minimum width, not a
  // cap.
  database::transaction([&](database::Connection& db) {
    for (int n = 9; n < 999; ++n) {
      db.execute("INSERT INTO invoices (id, customer_id, invoice_no, date, updated_at) VALUES (?, 'c', 'n', 'd', 't')",
                 {"bulk" + std::to_string(n)});
    }
  });
  EXPECT_EQ(invoices::next_invoice_no_suggestion(), "INV-1000");
}

TEST_F(InvoicesTest, EditKeepsThePaidTotalUnlessTheNewTotalFallsBelowIt) {
  struct Case {
    std::vector<double> amounts;
    double paid;
    double due;
  };
  for (const Case& c : std::vector<Case>{
           {{300}, 300, 0},
           {{800}, 500, 300},
           {{500}, 500, 0},
           {{250.125, 250.25}, 500, 0.38},  // 500.375 rounds to 500.38
           {{}, 0, 0},
       }) {
    const std::string id = invoice(customer_id, lines({1000}), 500);
    const auto before = invoices::get_by_id(id);
    std::vector<InvoiceItem> items;
    for (double a : c.amounts) items.push_back({"Edited", a});
    invoices::update_invoice(id, {.invoice_no = "INV-EDIT", .date = "2025-04-01", .items = items, .awb = "A2"});
    const auto row = invoices::get_by_id(id);
    EXPECT_EQ(row->paid_amount, c.paid) << ::testing::PrintToString(c.amounts);
    EXPECT_EQ(row->due_amount, c.due) << ::testing::PrintToString(c.amounts);
    EXPECT_EQ(row->invoice_no, "INV-EDIT");
    // The customer is not part of the edit input, so it must stay as created.
    EXPECT_EQ(row->customer_id, customer_id);
    EXPECT_GT(row->local_rev, before->local_rev);
    EXPECT_EQ(invoice_items::list_for_invoice(id).size(), c.amounts.size());
    const auto paid = payments::list_for_invoice(id);
    // Lowering paid_amount does not touch the payment rows: the 500 payment remains even when the
    // invoice now shows 300 or 0 paid.
    ASSERT_EQ(paid.size(), 1u) << "payment rows stay as they were";
    EXPECT_EQ(paid[0].amount, 500);
  }
}

// update_invoice writes a whole new set of optional texts. Any field left out of the edit input is
// stored as null rather than kept, and qty_weight is rebuilt from what remains, here only the
// weight.
TEST_F(InvoicesTest, EditReplacesEveryOptionalTextAndClearsWithNull) {
  const std::string id = invoices::create_invoice({.customer_id = customer_id,
                                                   .invoice_no = "INV-1",
                                                   .date = "2025-03-10",
                                                   .items = lines({10}),
                                                   .awb = "AWB",
                                                   .awb_date = "2025-03-09",
                                                   .total_package = "2",
                                                   .gross_weight = "3",
                                                   .shipment_mode = "SEA",
                                                   .note = "n"});
  invoices::update_invoice(id, {.invoice_no = "INV-1", .date = "2025-03-10", .items = lines({10}), .gross_weight = "9"});
  const auto row = invoices::get_by_id(id);
  EXPECT_FALSE(row->awb || row->awb_date || row->total_package || row->shipment_mode || row->note);
  EXPECT_EQ(row->gross_weight, "9");
  EXPECT_EQ(row->qty_weight, "9 KG");
}

// The existence check must come before any line is written: after the error, neither the invoices
// nor the invoice_items table has a row.
TEST_F(InvoicesTest, EditOfAMissingInvoiceWritesNothing) {
  try {
    invoices::update_invoice("no-such-invoice", {.invoice_no = "X", .date = "2025-01-01", .items = lines({5})});
    FAIL() << "no error";
  } catch (const RuleViolation& e) {
    EXPECT_STREQ(e.what(), "Invoice not found");
  }
  EXPECT_EQ(rows_in("invoice_items"), 0);
  EXPECT_EQ(rows_in("invoices"), 0);
}

// Each invoice totals 100, with 100 - due_before paid at creation. A payment may overshoot the due
// by 0.009 but not by 0.01. Paid is the rounded sum, so 100.009 shows as 100.01, and due is not
// clamped, leaving -0.01. 1.005 is held just under the tie and rounds to 1.00, while 0.125 is an
// exact tie and goes to 0.12, leaving due 99.88.
TEST_F(InvoicesTest, RecordPaymentToleranceOnTheDue) {
  struct Case {
    double due_before;  // invoice 100 with this much still due
    double amount;
    bool accepted;
    double paid_after;
    double due_after;
  };
  for (const Case& c : std::vector<Case>{
           {100, 100, true, 100, 0},
           {100, 100.009, true, 100.01, -0.01},  // within the tolerance; no floor at zero here
           {100, 100.008, true, 100.01, -0.01},
           {100, 100.01, false, 0, 100},
           {100, 1.005, true, 1.0, 99.0},      // 1.005 lies below the tie
           {100, 0.125, true, 0.12, 99.88},    // an exact tie goes to the even digit
           {0, 0.009, true, 100.01, -0.01},
           {0, 0.01, false, 100, 0},
       }) {
    const std::string id = invoice(customer_id, lines({100}), 100 - c.due_before);
    const auto before = invoices::get_by_id(id);
    const auto payments_before = payments::list_for_invoice(id).size();
    if (c.accepted) {
      // Method and note are optional; the rejection path below calls without them.
      const std::string payment_id = invoices::record_payment(id, "2025-03-11", c.amount, "bKash", "slip 4");
      const auto payment = payments::get_by_id(payment_id);
      ASSERT_TRUE(payment);
      EXPECT_EQ(payment->amount, c.amount) << "stored unrounded";
      EXPECT_EQ(payment->method, "bKash");
      EXPECT_EQ(payment->note, "slip 4");
      EXPECT_EQ(payment->customer_id, customer_id);
      EXPECT_EQ(payment->synced, 0);
      const auto after = invoices::get_by_id(id);
      EXPECT_EQ(after->paid_amount, c.paid_after) << c.amount;
      EXPECT_EQ(after->due_amount, c.due_after) << c.amount;
      EXPECT_EQ(after->dirty, 1);
      EXPECT_GT(after->local_rev, before->local_rev);
    } else {
      try {
        invoices::record_payment(id, "2025-03-11", c.amount);
        ADD_FAILURE() << "accepted " << c.amount;
      } catch (const RuleViolation& e) {
        EXPECT_STREQ(e.what(), "Payment amount exceeds the invoice's due balance");
      }
      // A refused payment must leave the invoice row identical, including dirty and local_rev, and
      // must add no payment row.
      EXPECT_EQ(invoices::get_by_id(id), before);
      EXPECT_EQ(payments::list_for_invoice(id).size(), payments_before);
    }
  }
  // The inner catch checks the message and rethrows, so EXPECT_THROW also confirms the exception
  // type.
  EXPECT_THROW(
      {
        try {
          invoices::record_payment("no-such-invoice", "2025-03-11", 1);
        } catch (const RuleViolation& e) {
          EXPECT_STREQ(e.what(), "Invoice not found");
          throw;
        }
      },
      RuleViolation);
}

// The invoice, its lines and its advance payment are written as one unit, so a trigger failing on
// either later insert must roll back the invoice row too. The trigger from fail_on is named
// test_failure and is dropped each round so that the next fail_on can create it again.
TEST_F(InvoicesTest, CreateThatFailsHalfwayStoresNothing) {
  for (const char* trigger : {"BEFORE INSERT ON payments", "BEFORE INSERT ON invoice_items"}) {
    fail_on(trigger);
    EXPECT_THROW(invoice(customer_id, lines({100, 200}), 50), database::Error) << trigger;
    conn().execute("DROP TRIGGER test_failure");
    EXPECT_EQ(rows_in("invoices"), 0) << trigger;
    EXPECT_EQ(rows_in("invoice_items"), 0) << trigger;
    EXPECT_EQ(rows_in("payments"), 0) << trigger;
  }
}

// Only the given customer's invoices are listed, newest date first: B (2025-03-01), A
// (2025-01-05), C (2024-12-31). Totals are count 3, amount 100 + 250.5 + 10 = 360.5, paid 30 + 0 +
// 10 = 40 and due 70 + 250.5 + 0 = 320.5. Unknown ids give empty results and zero totals.
TEST_F(InvoicesTest, ListForCustomerNewestDateFirstAndTotals) {
  const std::string other = customer("Other", "CUS-002");
  EXPECT_EQ(invoices::totals_for_customer(customer_id), CustomerTotals{});
  invoice(customer_id, lines({100}), 30, "2025-01-05", "A");
  invoice(customer_id, lines({250.5}), 0, "2025-03-01", "B");
  invoice(customer_id, lines({10}), 10, "2024-12-31", "C");
  invoice(other, lines({999}), 0, "2025-06-01", "D");
  std::vector<std::string> order;
  for (const auto& row : invoices::list_for_customer(customer_id)) order.push_back(row.invoice_no);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(invoices::totals_for_customer(customer_id), (CustomerTotals{3, 360.5, 40, 320.5}));
  EXPECT_EQ(invoices::totals_for_customer("nobody"), CustomerTotals{});
  EXPECT_TRUE(invoices::list_for_customer("nobody").empty());
  EXPECT_FALSE(invoices::get_by_id("nobody"));
}

// mark_synced clears dirty only where the stored local_rev still equals the pushed one. The batch
// records all three revisions; b then gets a payment and c an edit, both raising local_rev, so
// only a ends clean.
TEST_F(InvoicesTest, DirtyListsAndMarksFollowLocalRevisions) {
  const std::string a = invoice(customer_id, lines({100}));
  const std::string b = invoice(customer_id, lines({200}));
  const std::string c = invoice(customer_id, lines({300}));
  std::vector<SyncMark> pushed;
  for (const auto& row : invoices::list_dirty()) pushed.push_back({row.id, row.local_rev});
  ASSERT_EQ(pushed.size(), 3u);
  // Changes made while the batch is in flight: a payment and an edit.
  invoices::record_payment(b, "2025-03-12", 50);
  invoices::update_invoice(c, {.invoice_no = "C2", .date = "2025-03-10", .items = lines({300})});
  invoices::mark_synced(pushed);
  EXPECT_EQ(invoices::list_all_not_dirty_ids(), std::set<std::string>{a});
  std::set<std::string> dirty;
  for (const auto& row : invoices::list_dirty()) dirty.insert(row.id);
  EXPECT_EQ(dirty, (std::set<std::string>{b, c}));

  // An empty batch must return without error, both normally and while another connection holds the
  // database write lock.
  invoices::mark_synced({});
  testing::WriteLockHolder other(config::get_db_path());
  invoices::mark_synced({});
}

// A server row with camelCase keys, a full timestamp and an unknown "extra" key, which the upserts
// below accept without complaint.
json server_invoice(const std::string& id) {
  return {{"id", id},          {"customerId", "c-srv"}, {"invoiceNo", "S-1"},   {"date", "2025-05-01T10:00:00Z"},
          {"awb", "AWB-S"},    {"service", "Freight"},  {"qtyWeight", "1 KG"}, {"amount", 1000.5},
          {"paidAmount", 400}, {"dueAmount", 600.5},    {"note", "server"},     {"updatedAt", "2025-05-01T10:00:00.5Z"},
          {"extra", {1, 2}}};
}

// A pulled invoice is stored clean, with the date cut to its first ten characters and updated_at
// kept verbatim. Fields the server does not send, such as awb_date or shipment_mode, stay null,
// and no lines are created.
TEST_F(InvoicesTest, UpsertInsertsAPulledInvoiceWithoutLocalColumnsOrLines) {
  invoices::upsert_from_server(server_invoice("srv-1"));
  const auto row = invoices::get_by_id("srv-1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->dirty, 0);
  EXPECT_EQ(row->date, "2025-05-01");
  EXPECT_EQ(row->amount, 1000.5);
  EXPECT_EQ(row->paid_amount, 400);
  EXPECT_EQ(row->due_amount, 600.5);
  EXPECT_EQ(row->updated_at, "2025-05-01T10:00:00.5Z");
  EXPECT_FALSE(row->awb_date || row->total_package || row->gross_weight || row->shipment_mode);
  EXPECT_TRUE(invoice_items::list_for_invoice("srv-1").empty());
  EXPECT_FALSE(invoices::list_all_not_dirty_ids().empty());
}

// mark_synced first makes the local invoice clean so that the upsert may overwrite it. Server
// fields replace local ones, and a server field that is absent becomes null. A date shorter than
// ten characters is stored whole. The local-only columns (awb_date, package, weight, mode) and the
// invoice lines survive.
TEST_F(InvoicesTest, UpsertOverwritesACleanInvoiceButKeepsItsLocalColumnsAndLines) {
  const std::string id = invoices::create_invoice({.customer_id = customer_id,
                                                   .invoice_no = "INV-1",
                                                   .date = "2025-03-10",
                                                   .items = lines({100, 200}),
                                                   .awb = "AWB",
                                                   .awb_date = "2025-03-09",
                                                   .total_package = "2",
                                                   .gross_weight = "3",
                                                   .shipment_mode = "SEA",
                                                   .note = "local"});
  invoices::mark_synced({{id, invoices::get_by_id(id)->local_rev}});
  json row = server_invoice(id);
  row.erase("awb");
  row.erase("note");
  row["date"] = "2025-06";
  invoices::upsert_from_server(row);
  const auto stored = invoices::get_by_id(id);
  EXPECT_EQ(stored->invoice_no, "S-1");
  EXPECT_EQ(stored->date, "2025-06") << "a short date is taken whole";
  EXPECT_FALSE(stored->awb);
  EXPECT_FALSE(stored->note);
  EXPECT_EQ(stored->service, "Freight");
  EXPECT_EQ(stored->awb_date, "2025-03-09");
  EXPECT_EQ(stored->total_package, "2");
  EXPECT_EQ(stored->gross_weight, "3");
  EXPECT_EQ(stored->shipment_mode, "SEA");
  EXPECT_EQ(stored->dirty, 0);
  EXPECT_EQ(invoice_items::list_for_invoice(id).size(), 2u);
}

// A dirty invoice holds local changes not yet pushed, so the server version is ignored and the row
// stays identical.
TEST_F(InvoicesTest, UpsertSkipsAnInvoiceWithUnpushedChanges) {
  const std::string id = invoice(customer_id, lines({100}));
  const auto before = invoices::get_by_id(id);
  invoices::upsert_from_server(server_invoice(id));
  EXPECT_EQ(invoices::get_by_id(id), before);
  EXPECT_EQ(invoice_items::list_for_invoice(id).size(), 1u);
}

// Each required key is removed in turn and must raise MissingKeyError. Wrong types, such as a null
// or numeric date, non-numeric amount text or an array for awb, raise std::invalid_argument. No
// round may leave a row behind.
TEST_F(InvoicesTest, UpsertOfAMalformedRowWritesNothing) {
  for (const char* key : {"id", "customerId", "invoiceNo", "date", "amount", "paidAmount", "dueAmount", "updatedAt"}) {
    json row = server_invoice("srv-1");
    row.erase(key);
    EXPECT_THROW(invoices::upsert_from_server(row), MissingKeyError) << key;
  }
  struct Bad {
    const char* key;
    json value;
  };
  for (const Bad& b : std::vector<Bad>{{"date", nullptr}, {"date", 20250501}, {"amount", "a lot"}, {"awb", {1}}}) {
    json row = server_invoice("srv-1");
    row[b.key] = b.value;
    EXPECT_THROW(invoices::upsert_from_server(row), std::invalid_argument) << b.key << " " << b.value;
  }
  EXPECT_EQ(rows_in("invoices"), 0);
}

// Money fields accept numeric text as well as JSON numbers.
TEST_F(InvoicesTest, UpsertAcceptsMoneySentAsNumericText) {
  json row = server_invoice("srv-1");
  row["amount"] = "1500.25";
  invoices::upsert_from_server(row);
  EXPECT_EQ(invoices::get_by_id("srv-1")->amount, 1500.25);
}

// The invoice has an advance of 50 and a later payment of 20. Deleting it removes its lines and
// both payments but records a tombstone only for the invoice. The second invoice shows that the
// delete is scoped by id. The same file added twice is stored as "slip.pdf" and "slip (2).pdf".
TEST_F(InvoicesTest, DeleteRemovesLinesAndPaymentsAndKeepsAttachments) {
  const std::string id = invoice(customer_id, lines({100, 200}), 50);
  invoices::record_payment(id, "2025-03-12", 20);
  const std::string keep = invoice(customer_id, lines({7}), 7);
  const fs::path source = data_dir() / "slip.pdf";
  std::ofstream(source) << "slip";
  invoice_attachments::add_attachment(id, source);
  invoice_attachments::add_attachment(id, source);
  invoice_attachments::add_attachment(keep, source);
  const fs::path folder = data_dir() / "attachments" / id;

  invoices::delete_invoice(id);

  EXPECT_FALSE(invoices::get_by_id(id));
  EXPECT_TRUE(invoice_items::list_for_invoice(id).empty());
  EXPECT_TRUE(payments::list_for_invoice(id).empty());
  EXPECT_EQ(tombstones(pending_deletes::INVOICE), std::vector<std::string>{id});
  EXPECT_TRUE(tombstones(pending_deletes::PAYMENT).empty());
  EXPECT_EQ(payments::list_for_invoice(keep).size(), 1u);
  EXPECT_EQ(invoice_items::list_for_invoice(keep).size(), 1u);
  // The copies exist nowhere else: rows and files outlive the invoice, and Remove still works.
  const std::vector<InvoiceAttachmentRow> kept = invoice_attachments::list_for_invoice(id);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(fs::exists(folder / "slip.pdf"));
  EXPECT_TRUE(fs::exists(folder / "slip (2).pdf"));
  // Picks whichever of the two listed rows holds the renamed copy, so the test does not depend on
  // list order.
  invoice_attachments::remove_attachment(kept[0].filename == "slip (2).pdf" ? kept[0].id : kept[1].id);
  EXPECT_FALSE(fs::exists(folder / "slip (2).pdf"));
  EXPECT_EQ(invoice_attachments::list_for_invoice(id).size(), 1u);
  EXPECT_EQ(invoice_attachments::list_for_invoice(keep).size(), 1u);
}

// Passing false skips the tombstone while still deleting the payments. With the default, even an
// id that never existed gets a tombstone.
TEST_F(InvoicesTest, DeleteTombstoneSwitch) {
  const std::string id = invoice(customer_id, lines({100}), 50);
  invoices::delete_invoice(id, false);
  EXPECT_FALSE(invoices::get_by_id(id));
  EXPECT_EQ(rows_in("payments"), 0);
  EXPECT_EQ(all_tombstones(), 0);
  invoices::delete_invoice("never-existed");
  EXPECT_EQ(tombstones(pending_deletes::INVOICE), std::vector<std::string>{"never-existed"});
}

// The delete fails once at the invoice row itself and once when writing the tombstone. Either way
// the invoice, its lines, payment, attachment row, file on disk and tombstones stay as before.
// Each round ends by removing its invoice without a tombstone.
TEST_F(InvoicesTest, DeleteThatFailsHalfwayLeavesEverythingAsItWas) {
  for (const char* trigger : {"BEFORE DELETE ON invoices", "BEFORE INSERT ON pending_deletes"}) {
    const std::string id = invoice(customer_id, lines({100, 200}), 50);
    const fs::path source = data_dir() / "slip.pdf";
    std::ofstream(source) << "slip";
    invoice_attachments::add_attachment(id, source);
    fail_on(trigger);
    EXPECT_THROW(invoices::delete_invoice(id), database::Error) << trigger;
    conn().execute("DROP TRIGGER test_failure");
    EXPECT_TRUE(invoices::get_by_id(id)) << trigger;
    EXPECT_EQ(invoice_items::list_for_invoice(id).size(), 2u) << trigger;
    EXPECT_EQ(payments::list_for_invoice(id).size(), 1u) << trigger;
    EXPECT_EQ(invoice_attachments::list_for_invoice(id).size(), 1u) << trigger;
    EXPECT_TRUE(fs::exists(data_dir() / "attachments" / id / "slip.pdf")) << trigger;
    EXPECT_EQ(all_tombstones(), 0) << trigger;
    invoices::delete_invoice(id, false);
  }
}

}  // namespace
}  // namespace ostrac
