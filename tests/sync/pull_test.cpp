/*
 * Exercises sync::pull against the SubstituteBackend of the BackendTest fixture. Each test seeds
 * server rows with backend.put or scripts a reply with backend.script, runs the pull, then checks
 * the local repositories, the last_pull_at config cursor and the recorded requests. The tests
 * cover the cursor the first and later pulls send and store, and rows with local edits or local
 * deletions being counted but neither overwritten nor revived. They also cover a pulled invoice
 * keeping its local-only columns and item lines, and each malformed reply throwing ApiError with
 * nothing stored and the cursor unchanged. synced_books provides a start where local and server
 * agree and no requests are on record.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/api/client.h"
#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/utils/ids.h"
#include "tests/sync/backend_fixture.h"
#include "tests/sync/books.h"

namespace ostrac {
namespace {

using client::ApiError;
using testing::Books;
using testing::Fault;
using testing::Json;
using testing::SubstituteBackend;

// Path of the pull endpoint; requests_to and script match on it, while a request's target also
// carries the query string.
constexpr const char* PULL = "/api/sync/pull";

class PullTest : public testing::BackendTest {
 protected:
  // Local books, pushed and clean.
  Books synced_books() {
    const Books books = testing::add_books();
    // A full sync pushes the new books, so the backend holds the same rows and nothing local stays
    // pending.
    const sync::SyncResult result = sync::sync_now();
    EXPECT_TRUE(result.ok) << result.error.value_or("");
    // Forgets that sync's requests, so each test counts only the requests it makes itself.
    backend.clear_requests();
    return books;
  }
};

TEST_F(PullTest, FirstPullAsksFromTheEpochThenFromTheServerTime) {
  const std::string customer = ids::new_id();
  const std::string invoice = ids::new_id();
  backend.put(SubstituteBackend::CUSTOMERS, testing::wire_customer(customer, "Karim Enterprise"));
  backend.put(SubstituteBackend::INVOICES, testing::wire_invoice(invoice, customer, 2500));
  backend.put(SubstituteBackend::PAYMENTS, testing::wire_payment(ids::new_id(), customer, invoice, 1000));
  backend.put(SubstituteBackend::EXPENSES, testing::wire_expense(ids::new_id(), 300));

  // One row of each kind was put on the backend, so every kind counts one.
  const sync::Counts first = sync::pull();
  // Copying into a vector of pairs checks the order Counts yields its members in, not only their
  // values.
  const std::vector<std::pair<std::string, std::int64_t>> counted(first.begin(), first.end());
  EXPECT_EQ(counted, (std::vector<std::pair<std::string, std::int64_t>>{
                         {"ostracCustomers", 1}, {"ostracInvoices", 1}, {"ostracExpenses", 1}, {"ostracPayments", 1}}));
  EXPECT_EQ(testing::local_wire_rows(SubstituteBackend::INVOICES),
            testing::server_wire_rows(backend, SubstituteBackend::INVOICES));
  // Pulled rows arrive clean, so nothing is left to push afterwards.
  EXPECT_EQ(testing::pending_count(), 0);

  // The first pull stored a cursor; the second request must send exactly this value as since.
  const auto cursor = database::get_config("last_pull_at");
  ASSERT_TRUE(cursor);
  backend.put(SubstituteBackend::CUSTOMERS, testing::wire_customer(ids::new_id(), "New on the web"));
  const sync::Counts second = sync::pull();
  // Only the customer put after the first pull is counted, so since limits the reply to rows
  // changed after the cursor.
  EXPECT_EQ(second.at("ostracCustomers"), 1);
  EXPECT_EQ(second.at("ostracInvoices"), 0);

  const auto requests = backend.requests_to(PULL);
  ASSERT_EQ(requests.size(), 2u);
  // With no stored cursor, the first pull asks from the epoch, with the colons and plus sign
  // percent-encoded in the query.
  EXPECT_EQ(requests[0].target, "/api/sync/pull?since=1970-01-01T00%3A00%3A00%2B00%3A00");
  EXPECT_EQ(requests[1].params.find("since")->second, *cursor);
  // Each pull replaces the cursor with a newer one.
  EXPECT_NE(*database::get_config("last_pull_at"), *cursor);
}

TEST_F(PullTest, TheCursorIsTheServerTimeExactlyOrTheLocalClock) {
  // A reply whose only content is a serverTime with a fractional second.
  backend.script(PULL, {Fault::reply(200, testing::empty_pull_reply("2030-01-01T00:00:00.5+00:00"))});
  const sync::Counts counts = sync::pull();
  // Counts has an entry for each of the four kinds even when nothing arrived.
  EXPECT_EQ(counts.size(), 4u);
  // The server's time is stored exactly as sent, fraction included.
  EXPECT_EQ(database::get_config("last_pull_at"), std::optional<std::string>("2030-01-01T00:00:00.5+00:00"));

  // Each body lacks a usable serverTime, being absent, empty or null, so the cursor falls back to
  // the local clock.
  for (const char* body : {R"({"ostracCustomers":[]})", R"({"serverTime":""})", R"({"serverTime":null})", "{}"}) {
    // Cut to the first 19 characters, yyyy-mm-ddThh:mm:ss, so plain string comparison orders the
    // times; the stored cursor may not be earlier.
    const std::string before = ids::now_iso().substr(0, 19);
    backend.script(PULL, {Fault::reply(200, body)});
    sync::pull();
    const std::string cursor = *database::get_config("last_pull_at");
    EXPECT_GE(cursor.substr(0, 19), before) << body;
    // The fallback is written with a +00:00 offset, the same form as the server's time.
    EXPECT_EQ(cursor.substr(cursor.size() - 6), "+00:00") << body;
  }
}

TEST_F(PullTest, RowsWithLocalChangesAreSkippedButCounted) {
  const Books books = synced_books();
  // Edits after the sync leave the payment unsynced and the invoice dirty.
  payments::update_payment(books.payment, "2025-03-01", 450, "bank");
  invoices::InvoiceEdit edit{.invoice_no = "INV-001-A", .date = "2025-03-01", .items = {{"Customs clearance", 1600}}};
  invoices::update_invoice(books.invoice, edit);

  // Putting a changed copy of each synced row makes the pull carry it.
  Json web_invoice = *backend.row(SubstituteBackend::INVOICES, books.invoice);
  web_invoice["invoiceNo"] = "INV-WEB";
  backend.put(SubstituteBackend::INVOICES, web_invoice);
  Json web_payment = *backend.row(SubstituteBackend::PAYMENTS, books.payment);
  web_payment["amount"] = 1.0;
  backend.put(SubstituteBackend::PAYMENTS, web_payment);
  Json web_customer = *backend.row(SubstituteBackend::CUSTOMERS, books.customer);
  web_customer["name"] = "Rahim Traders (web)";
  web_customer.erase("mobile");
  backend.put(SubstituteBackend::CUSTOMERS, web_customer);

  const sync::Counts counts = sync::pull();
  // Both rows were received and counted even though the local edit is kept.
  EXPECT_EQ(counts.at("ostracInvoices"), 1);
  EXPECT_EQ(counts.at("ostracPayments"), 1);
  // Local edits survive the pull and stay pending for the next push.
  EXPECT_EQ(invoices::get_by_id(books.invoice)->invoice_no, "INV-001-A");
  EXPECT_EQ(invoices::get_by_id(books.invoice)->dirty, 1);
  EXPECT_EQ(payments::get_by_id(books.payment)->amount, 450);
  EXPECT_EQ(payments::get_by_id(books.payment)->synced, 0);
  // A clean row takes the backend's version whole: an absent optional member becomes null.
  const auto customer = customers::get_by_id(books.customer);
  EXPECT_EQ(customer->name, "Rahim Traders (web)");
  EXPECT_EQ(customer->mobile, std::nullopt);
  EXPECT_EQ(customer->dirty, 0);
}

TEST_F(PullTest, APulledInvoiceKeepsTheLocalOnlyColumnsAndLines) {
  const Books books = synced_books();
  const InvoiceRow before = *invoices::get_by_id(books.invoice);
  Json web_invoice = *backend.row(SubstituteBackend::INVOICES, books.invoice);
  // A cents amount, a date with a time part, and no service member.
  web_invoice["amount"] = 1800.25;
  web_invoice["date"] = "2025-04-05T10:00:00Z";
  web_invoice.erase("service");
  backend.put(SubstituteBackend::INVOICES, web_invoice);

  sync::pull();
  const InvoiceRow after = *invoices::get_by_id(books.invoice);
  EXPECT_EQ(after.amount, 1800.25);
  // Only the yyyy-mm-dd part of the backend's timestamp is stored.
  EXPECT_EQ(after.date, "2025-04-05");
  // An absent service becomes null, like any absent optional member of a clean row.
  EXPECT_EQ(after.service, std::nullopt);
  // The push test's expected invoice has no AWB date, package count, gross weight or shipment
  // mode, so the backend never holds them and the pull leaves them as stored.
  EXPECT_EQ(after.awb_date, before.awb_date);
  EXPECT_EQ(after.total_package, before.total_package);
  EXPECT_EQ(after.gross_weight, before.gross_weight);
  EXPECT_EQ(after.shipment_mode, std::optional<std::string>("AIR"));
  // The two item lines add_books made are still there after the pull.
  EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM invoice_items"), 2);
}

// One malformed pull reply: the case name, the body served with HTTP 200, the ApiError message
// expected, and the content type it is served with.
struct BadReply {
  const char* name;
  std::string body;
  std::string message;
  std::string content_type = "application/json";
};

// Lets gtest name a case in its output by its name instead of dumping its fields.
void PrintTo(const BadReply& c, std::ostream* os) { *os << c.name; }

class PullBadReplyTest : public PullTest, public ::testing::WithParamInterface<BadReply> {};

TEST_P(PullBadReplyTest, StoresNothingAndKeepsTheCursor) {
  // A known cursor is set first, so the test can show that a failed pull keeps it.
  database::set_config("last_pull_at", "2025-01-01T00:00:00+00:00");
  backend.script(PULL, {Fault::reply(200, GetParam().body, GetParam().content_type)});
  try {
    sync::pull();
    // Reached only if pull returned instead of throwing.
    FAIL() << "the pull passed";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.message, GetParam().message);
  }
  EXPECT_EQ(database::get_config("last_pull_at"), std::optional<std::string>("2025-01-01T00:00:00+00:00"));
  // Even the valid customer that precedes the bad part of a reply is not stored, so the reply is
  // checked whole before anything is written.
  EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM customers"), 0);
}

// A well-formed customer row that several cases place before the part that should be rejected.
const std::string GOOD_CUSTOMER =
    R"({"id":"6f1c2a4e-8b3d-4c5e-9f70-1a2b3c4d5e6f","customerCode":"C","name":"N","updatedAt":"2025-01-02T00:00:00+00:00"})";
const std::string UNREADABLE = "The server's reply to the pull could not be read.";
const std::string NOT_JSON = "The server's reply was not JSON (HTTP 200).";

// Bodies that are not JSON get NOT_JSON, and JSON of the wrong shape gets UNREADABLE. Rows with a
// bad id or invoiceId get a message naming the kind and member. The upper-case id is the good
// customer's id in capitals, so its letter case alone makes it invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullBadReplyTest,
    ::testing::Values(
        BadReply{"empty", "", NOT_JSON},
        BadReply{"html", "<html><body>Wi-Fi login</body></html>", NOT_JSON, "text/html"},
        BadReply{"array", "[]", UNREADABLE}, BadReply{"text", R"("ok")", UNREADABLE},
        BadReply{"list_not_array", R"({"ostracCustomers":{}})", UNREADABLE},
        BadReply{"row_not_object", R"({"ostracCustomers":[)" + GOOD_CUSTOMER + R"(],"ostracPayments":[5]})",
                 UNREADABLE},
        BadReply{"server_time_number", R"({"ostracCustomers":[)" + GOOD_CUSTOMER + R"(],"serverTime":12})", UNREADABLE},
        BadReply{"path_as_id",
                 R"({"ostracCustomers":[)" + GOOD_CUSTOMER +
                     R"(,{"id":"../../etc","customerCode":"C","name":"N","updatedAt":"x"}]})",
                 "The server sent a customer with an invalid id."},
        BadReply{"upper_case_id",
                 R"({"ostracCustomers":[)" + GOOD_CUSTOMER +
                     R"(],"ostracInvoices":[{"id":"6F1C2A4E-8B3D-4C5E-9F70-1A2B3C4D5E6F"}]})",
                 "The server sent an invoice with an invalid id."},
        BadReply{"bad_reference",
                 R"({"ostracCustomers":[)" + GOOD_CUSTOMER +
                     R"(],"ostracPayments":[{"id":"6f1c2a4e-8b3d-4c5e-9f70-1a2b3c4d5e60","invoiceId":"x"}]})",
                 "The server sent a payment with an invalid invoiceId."},
        BadReply{"numeric_id", R"({"ostracCustomers":[)" + GOOD_CUSTOMER + R"(],"ostracExpenses":[{"id":7}]})",
                 "The server sent an expense with an invalid id."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PullTest, ARowDeletedHereIsNotBroughtBackBeforeItsTombstoneIsPushed) {
  const Books books = synced_books();
  // The payment gets a tombstone of its own; deleting the invoice records an invoice tombstone, as
  // the last check shows.
  payments::delete_payment(books.payment, /*record_tombstone=*/true);
  invoices::delete_invoice(books.invoice);
  // Changed on the web meanwhile, so the pull carries both.
  backend.put(SubstituteBackend::INVOICES, *backend.row(SubstituteBackend::INVOICES, books.invoice));
  backend.put(SubstituteBackend::PAYMENTS, *backend.row(SubstituteBackend::PAYMENTS, books.payment));

  const sync::Counts counts = sync::pull();
  // The invoice is counted as received but not stored again.
  EXPECT_EQ(counts.at("ostracInvoices"), 1);
  EXPECT_FALSE(invoices::get_by_id(books.invoice));
  EXPECT_FALSE(payments::get_by_id(books.payment));
  // The pull leaves the invoice tombstone pending until a push sends it.
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::INVOICE), std::vector<std::string>{books.invoice});
}

TEST_F(PullTest, RowsOfAnInvoiceOrCustomerDeletedHereAreNotBroughtBack) {
  // Runs once deleting only the invoice and once the whole customer; each round builds fresh
  // synced books.
  for (const bool whole_customer : {false, true}) {
    SCOPED_TRACE(whole_customer ? "customer deleted" : "invoice deleted");
    const Books books = synced_books();
    // Deleting here removes the payment without a tombstone of its own.
    if (whole_customer) {
      customers::delete_customer(books.customer);
    } else {
      invoices::delete_invoice(books.invoice);
    }
    // Changed on the web meanwhile, so the pull carries them.
    backend.put(SubstituteBackend::PAYMENTS, *backend.row(SubstituteBackend::PAYMENTS, books.payment));
    // Only when the customer is gone was the invoice deleted here too, so only then is it put
    // again.
    if (whole_customer) backend.put(SubstituteBackend::INVOICES, *backend.row(SubstituteBackend::INVOICES, books.invoice));

    const sync::Counts counts = sync::pull();
    EXPECT_EQ(counts.at("ostracPayments"), 1);
    EXPECT_FALSE(payments::get_by_id(books.payment)) << "the payment came back";
    EXPECT_FALSE(invoices::get_by_id(books.invoice));
    // After the pull, no local payment may point at an invoice that no longer exists.
    EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM payments WHERE invoice_id NOT IN (SELECT id FROM invoices)"), 0);

    // The next sync must also remove the payment from the backend, though no payment tombstone was
    // recorded.
    const sync::SyncResult pushed = sync::sync_now();
    ASSERT_TRUE(pushed.ok) << pushed.error.value_or("");
    EXPECT_FALSE(backend.row(SubstituteBackend::PAYMENTS, books.payment));
    EXPECT_FALSE(payments::get_by_id(books.payment));
  }
}

}  // namespace
}  // namespace ostrac
