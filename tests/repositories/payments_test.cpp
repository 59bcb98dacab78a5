/*
 * Tests the payment repository: editing, deleting, listing, sync marks and server upserts, and how
 * each keeps the parent invoice's paid and due figures in step. The paid_invoice helper builds an
 * invoice whose first amount is the advance made at creation and whose later amounts go through
 * invoices::record_payment; it returns the payment ids in that order. Rule failures are read as
 * messages through rule_message. Database failures are forced with triggers from fail_on, which
 * each test drops afterwards.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

using nlohmann::json;

class PaymentsTest : public testing::RepositoryTest {
 protected:
  // Each test gets a fresh customer when the fixture is constructed.
  std::string customer_id = customer();

  // An invoice of the given total with one payment per amount (the first as the advance).
  std::pair<std::string, std::vector<std::string>> paid_invoice(double total, std::vector<double> amounts) {
    // The first amount becomes the creation-time advance, so its id is read back from the
    // invoice's payment list. Later amounts get the date "2025-03-1" followed by their index:
    // 2025-03-11, 2025-03-12 and so on.
    const std::string id = invoice(customer_id, {{"Clearing", total}}, amounts.empty() ? 0 : amounts[0]);
    std::vector<std::string> payment_ids;
    if (!amounts.empty()) payment_ids.push_back(payments::list_for_invoice(id).at(0).id);
    for (std::size_t i = 1; i < amounts.size(); ++i) {
      payment_ids.push_back(invoices::record_payment(id, "2025-03-1" + std::to_string(i), amounts[i]));
    }
    return {id, payment_ids};
  }

  // Returns the RuleViolation message, or a fixed text when the call succeeds; any other exception
  // passes through to the test.
  static std::string rule_message(const std::function<void()>& call) {
    try {
      call();
    } catch (const RuleViolation& e) {
      return e.what();
    }
    return "(no rule violation)";
  }
};

// The invoice totals 1000 with payments of 600 and 400, and the 400 one is edited. The check adds
// the other payments (600) to the new amount: 400.008 and 400.009 pass with paid rounded to
// 1000.01, while 400.02 is refused. Unlike record_payment, due is clamped here, so -0.01 becomes
// 0, and signbit also rules out a negative zero. 150.5 gives paid 750.5 and due 249.5.
TEST_F(PaymentsTest, UpdateChecksTheInvoiceTotalWithTolerance) {
  struct Case {
    double new_amount;
    bool accepted;
    double paid_after;
    double due_after;
  };
  for (const Case& c : std::vector<Case>{
           {400.008, true, 1000.01, 0},  // within tolerance; due -0.01 is clamped at zero
           {400.009, true, 1000.01, 0},
           {400.02, false, 1000, 0},
           {400, true, 1000, 0},  // the payment itself is left out of the others
           {150.5, true, 750.5, 249.5},
       }) {
    const auto [invoice_id, ids] = paid_invoice(1000, {600, 400});
    const auto invoice_before = invoices::get_by_id(invoice_id);
    const auto payment_before = payments::get_by_id(ids[1]);
    const auto call = [&] { payments::update_payment(ids[1], "2025-04-02", c.new_amount, "bank", "fixed"); };
    // A refused edit must leave both the invoice and the payment exactly as before.
    if (!c.accepted) {
      EXPECT_EQ(rule_message(call), "This amount would make the invoice's total paid exceed its total amount");
      EXPECT_EQ(invoices::get_by_id(invoice_id), invoice_before);
      EXPECT_EQ(payments::get_by_id(ids[1]), payment_before);
      continue;
    }
    call();
    const auto payment = payments::get_by_id(ids[1]);
    // The payment keeps the unrounded amount; only the invoice figures are rounded.
    EXPECT_EQ(payment->amount, c.new_amount) << "stored as passed";
    EXPECT_EQ(payment->date, "2025-04-02");
    EXPECT_EQ(payment->method, "bank");
    EXPECT_EQ(payment->note, "fixed");
    EXPECT_EQ(payment->synced, 0);
    EXPECT_GT(payment->local_rev, payment_before->local_rev);
    const auto invoice = invoices::get_by_id(invoice_id);
    EXPECT_EQ(invoice->paid_amount, c.paid_after) << c.new_amount;
    EXPECT_EQ(invoice->due_amount, c.due_after) << c.new_amount;
    EXPECT_FALSE(std::signbit(invoice->due_amount));
    EXPECT_EQ(invoice->dirty, 1);
    EXPECT_GT(invoice->local_rev, invoice_before->local_rev);
  }
}

// A missing payment is reported first. For an orphan payment the invoice lookup fails before the
// amount is checked, since 1e9 would otherwise exceed any total, and the stored amount stays 5.
TEST_F(PaymentsTest, UpdateRuleErrorsInOrder) {
  EXPECT_EQ(rule_message([] { payments::update_payment("no-such-payment", "2025-01-01", 1); }), "Payment not found");
  // A pulled payment whose invoice is not here.
  payments::upsert_from_server(
      json{{"id", "p-orphan"}, {"customerId", customer_id}, {"invoiceId", "gone"}, {"date", "2025-01-01"},
           {"amount", 5}, {"method", "cash"}});
  EXPECT_EQ(rule_message([] { payments::update_payment("p-orphan", "2025-01-01", 1e9); }), "Invoice not found");
  EXPECT_EQ(payments::get_by_id("p-orphan")->amount, 5);
}

// With the flag set, deleting recomputes the invoice: paid drops to 0 and due becomes the total
// 1234.567 rounded to 1234.57. The invoice is first forced clean with a marker updated_at, so the
// test can see the delete mark it dirty and stamp a new time.
TEST_F(PaymentsTest, UserDeleteRecomputesTheInvoiceAndLeavesATombstone) {
  const auto [invoice_id, ids] = paid_invoice(1234.567, {1000});
  ASSERT_EQ(ids.size(), 1u);
  conn().execute("UPDATE invoices SET dirty = 0, updated_at = 'before' WHERE id = ?", {invoice_id});

  payments::delete_payment(ids[0], true);

  const auto invoice = invoices::get_by_id(invoice_id);
  EXPECT_EQ(invoice->paid_amount, 0);
  EXPECT_EQ(invoice->due_amount, 1234.57);
  EXPECT_EQ(invoice->dirty, 1);
  EXPECT_NE(invoice->updated_at, "before");
  EXPECT_FALSE(payments::get_by_id(ids[0]));
  EXPECT_EQ(tombstones(pending_deletes::PAYMENT), std::vector<std::string>{ids[0]});
}

// The invoice's figures are first overwritten with wrong values. After deleting the 50 payment
// they come from the remaining rows, 100.25 + 200.5 = 300.75 paid and 1000 - 300.75 = 699.25 due,
// rather than from adjusting the stored values.
TEST_F(PaymentsTest, RecomputeSumsTheRemainingRowsAfresh) {
  const auto [invoice_id, ids] = paid_invoice(1000, {100.25, 200.5, 50});
  // A running total that had drifted is put right by the recompute.
  conn().execute("UPDATE invoices SET paid_amount = 12345, due_amount = -5 WHERE id = ?", {invoice_id});
  payments::delete_payment(ids[2], true);
  const auto invoice = invoices::get_by_id(invoice_id);
  EXPECT_EQ(invoice->paid_amount, 300.75);
  EXPECT_EQ(invoice->due_amount, 699.25);
}

// Without the flag the row is removed, the invoice keeps its old paid and due, and no tombstone is
// written. With the flag, an unknown id writes no tombstone either, unlike
// invoices::delete_invoice.
TEST_F(PaymentsTest, RefreshDeleteLeavesTheInvoiceAndTombstonesAlone) {
  const auto [invoice_id, ids] = paid_invoice(1000, {600, 400});
  const auto before = invoices::get_by_id(invoice_id);
  payments::delete_payment(ids[1]);
  EXPECT_FALSE(payments::get_by_id(ids[1]));
  EXPECT_EQ(invoices::get_by_id(invoice_id), before);
  EXPECT_EQ(all_tombstones(), 0);

  payments::delete_payment("no-such-payment", true);
  EXPECT_EQ(all_tombstones(), 0);
}

// Each failing call runs under its own trigger, dropped right after. The delete fails on the
// tombstone insert and the update fails on the invoice write, and both must roll back the payment
// change too.
TEST_F(PaymentsTest, DeleteOrUpdateThatFailsHalfwayLeavesEverythingAsItWas) {
  const auto [invoice_id, ids] = paid_invoice(1000, {600, 400});
  const auto invoice_before = invoices::get_by_id(invoice_id);
  const auto payments_before = payments::list_for_invoice(invoice_id);

  fail_on("BEFORE INSERT ON pending_deletes");
  EXPECT_THROW(payments::delete_payment(ids[1], true), database::Error);
  conn().execute("DROP TRIGGER test_failure");
  fail_on("BEFORE UPDATE ON invoices");
  EXPECT_THROW(payments::update_payment(ids[1], "2025-05-05", 100), database::Error);
  conn().execute("DROP TRIGGER test_failure");

  EXPECT_EQ(invoices::get_by_id(invoice_id), invoice_before);
  EXPECT_EQ(payments::list_for_invoice(invoice_id), payments_before);
  EXPECT_EQ(all_tombstones(), 0);
}

// Payments 1 to 7 are recorded with mixed dates across three invoices and two customers. Lists per
// customer and per invoice are newest date first: 5 (04-01), 6 (03-20), 1 (03-15), 4 (03-01), 2
// (02-28). The unsynced list covers all customers, oldest first.
TEST_F(PaymentsTest, ListOrders) {
  const std::string other = customer("Other", "CUS-002");
  const std::string i1 = invoice(customer_id, {{"A", 1000}}, 0, "2025-03-01", "INV-001");
  const std::string i2 = invoice(other, {{"B", 1000}}, 0, "2025-03-01", "INV-002");
  const std::string i3 = invoice(customer_id, {{"C", 1000}}, 0, "2025-03-01", "INV-003");
  invoices::record_payment(i1, "2025-03-15", 1);
  invoices::record_payment(i1, "2025-02-28", 2);
  invoices::record_payment(i2, "2025-03-31", 3);
  invoices::record_payment(i1, "2025-03-01", 4);
  invoices::record_payment(i3, "2025-04-01", 5);
  invoices::record_payment(i3, "2025-03-20", 6);
  const auto amounts = [](const auto& rows) {
    std::vector<double> out;
    for (const auto& row : rows) out.push_back(row.amount);
    return out;
  };
  EXPECT_EQ(amounts(payments::list_for_customer(customer_id)), (std::vector<double>{5, 6, 1, 4, 2}));
  EXPECT_EQ(amounts(payments::list_for_invoice(i1)), (std::vector<double>{1, 4, 2}));
  EXPECT_EQ(amounts(payments::list_unsynced()), (std::vector<double>{2, 4, 1, 6, 3, 5}));
  EXPECT_TRUE(payments::list_for_customer("nobody").empty());

  // Deleting i3 removes payments 5 and 6, and payment 7 is added on 2025-03-05. March then lists
  // 4, 7, 1, 3, oldest first, each joined with its customer's name and invoice number. A month of
  // 13 matches nothing.
  invoices::delete_invoice(i3, false);
  invoices::record_payment(i2, "2025-03-05", 7);
  const auto month = payments::list_for_month(2025, 3);
  EXPECT_EQ(amounts(month), (std::vector<double>{4, 7, 1, 3}));
  EXPECT_EQ(month[1].customer_name, "Other");
  EXPECT_EQ(month[1].invoice_no, "INV-002");
  EXPECT_EQ(month[0].customer_name, "Rahim Traders");
  EXPECT_EQ(month[0].invoice_no, "INV-001");
  EXPECT_EQ(amounts(payments::list_for_month(2025, 2)), (std::vector<double>{2}));
  EXPECT_TRUE(payments::list_for_month(2025, 13).empty());
}

// Three payments are recorded in the batch, then ids[1] is edited so its local_rev rises.
// mark_synced marks only rows whose revision still matches and ignores an id that does not exist,
// so ids[1] stays unsynced with its new amount of 250.
TEST_F(PaymentsTest, SyncMarksFollowLocalRevisions) {
  const auto [invoice_id, ids] = paid_invoice(1000, {100, 200, 300});
  std::vector<SyncMark> pushed;
  for (const auto& row : payments::list_unsynced()) pushed.push_back({row.id, row.local_rev});
  payments::update_payment(ids[1], "2025-03-20", 250);  // edited while the batch is in flight
  pushed.push_back({"no-such-payment", 1});
  payments::mark_synced(pushed);
  EXPECT_EQ(payments::list_all_synced_ids(), (std::set<std::string>{ids[0], ids[2]}));
  const auto unsynced = payments::list_unsynced();
  ASSERT_EQ(unsynced.size(), 1u);
  EXPECT_EQ(unsynced[0].id, ids[1]);
  EXPECT_EQ(unsynced[0].amount, 250);

  // An empty batch must also return normally while another connection holds the write lock.
  testing::WriteLockHolder other(config::get_db_path());
  payments::mark_synced({});
}

// A pulled payment is stored as synced, with its date cut to the day. A later pull replaces every
// field, clearing the missing note and moving the payment to another invoice. Once the row is
// marked unsynced locally, a pull leaves it untouched.
TEST_F(PaymentsTest, UpsertSkipsUnsyncedRowsAndReplacesSyncedOnes) {
  const json row = {{"id", "p-1"},          {"customerId", "c-1"}, {"invoiceId", "i-1"}, {"date", "2025-03-04T10:15:00Z"},
                    {"amount", 120.5},      {"method", "Nagad"},   {"note", "srv"}};
  payments::upsert_from_server(row);
  auto stored = payments::get_by_id("p-1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->date, "2025-03-04");
  EXPECT_EQ(stored->synced, 1);
  EXPECT_EQ(stored->method, "Nagad");

  json changed = row;
  changed.erase("note");
  changed["amount"] = 99;
  changed["invoiceId"] = "i-2";
  payments::upsert_from_server(changed);
  stored = payments::get_by_id("p-1");
  EXPECT_EQ(stored->amount, 99);
  EXPECT_EQ(stored->invoice_id, "i-2");
  EXPECT_FALSE(stored->note);

  conn().execute("UPDATE payments SET synced = 0 WHERE id = 'p-1'");
  const auto local = payments::get_by_id("p-1");
  payments::upsert_from_server(row);
  EXPECT_EQ(payments::get_by_id("p-1"), local);
}

// Removing any required key raises MissingKeyError, and a null date raises std::invalid_argument;
// none of the attempts may store a row.
TEST_F(PaymentsTest, UpsertOfAMalformedRowWritesNothing) {
  const json complete = {{"id", "p-1"},     {"customerId", "c"}, {"invoiceId", "i"},
                         {"date", "2025-01-01"}, {"amount", 1},       {"method", "cash"}};
  for (const char* key : {"id", "customerId", "invoiceId", "date", "amount", "method"}) {
    json row = complete;
    row.erase(key);
    EXPECT_THROW(payments::upsert_from_server(row), MissingKeyError) << key;
  }
  json bad_date = complete;
  bad_date["date"] = nullptr;
  EXPECT_THROW(payments::upsert_from_server(bad_date), std::invalid_argument);
  EXPECT_EQ(rows_in("payments"), 0);
}

// Removes every payment of the given invoice only and writes no tombstones for them.
TEST_F(PaymentsTest, DeleteForInvoiceRemovesAllWithoutTombstones) {
  const auto [invoice_id, ids] = paid_invoice(1000, {100, 200});
  const auto [other_invoice, other_ids] = paid_invoice(1000, {300});
  payments::delete_for_invoice(invoice_id);
  EXPECT_TRUE(payments::list_for_invoice(invoice_id).empty());
  EXPECT_EQ(payments::list_for_invoice(other_invoice).size(), 1u);
  EXPECT_EQ(all_tombstones(), 0);
}

}  // namespace
}  // namespace ostrac
