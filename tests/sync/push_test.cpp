/*
 * Exercises sync::push and sync::sync_now against the SubstituteBackend. Pending customers,
 * invoices, payments, expenses and tombstones go out in batches no larger than
 * sync::PUSH_BATCH_SIZE, one non-empty list per request. Progress is reported before the first
 * request and after each one. only_list checks the shape of every request, and customer_ids
 * creates many pending customers at once. Scripted faults show that acknowledged counts must match
 * what was sent, and that a mismatch or unreadable reply throws ApiError and leaves the failing
 * batch and later ones pending. They also show that edits made while a batch is in flight stay
 * pending for the next sync.
 */
#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "app/api/client.h"
#include "app/api/sync.h"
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
using testing::ProgressLog;
using testing::SubstituteBackend;

constexpr const char* PUSH = "/api/sync/push";
// Every push request carries all eight members in this order: the four row lists, then the four
// tombstone lists.
const std::vector<std::string> MEMBER_ORDER = {
    "ostracCustomers",          "ostracInvoices",          "ostracPayments",          "ostracExpenses",
    "deletedOstracCustomerIds", "deletedOstracInvoiceIds", "deletedOstracExpenseIds", "deletedOstracPaymentIds"};

// The one non-empty member of a push request, after checking the request's shape.
std::string only_list(const testing::RecordedRequest& request) {
  std::vector<std::string> members;
  std::string non_empty;
  // Gathers member names in the order the parsed request yields them, for the comparison with
  // MEMBER_ORDER below.
  for (const auto& [name, value] : request.json.items()) {
    members.push_back(name);
    EXPECT_TRUE(value.is_array()) << name;
    if (!value.empty()) {
      // A second non-empty list fails the check, because each request sends one kind only.
      EXPECT_TRUE(non_empty.empty()) << "second non-empty list " << name;
      EXPECT_LE(value.size(), sync::PUSH_BATCH_SIZE);
      non_empty = name;
    }
  }
  EXPECT_EQ(members, MEMBER_ORDER);
  // Empty when every list in the request was empty.
  return non_empty;
}

std::vector<std::string> customer_ids(int n) {
  std::vector<std::string> ids;
  // Codes run CUS-0, CUS-1 and so on; every new customer is pending until pushed.
  for (int i = 0; i < n; ++i) ids.push_back(customers::create_customer("CUS-" + std::to_string(i), "Customer"));
  return ids;
}

class PushTest : public testing::BackendTest {};

TEST_F(PushTest, NothingPendingReportsOnceAndSendsNothing) {
  ProgressLog progress;
  // With nothing pending, push sends no request, returns empty Counts and reports (0, 0) once.
  EXPECT_TRUE(sync::push(progress.callback()).empty());
  EXPECT_EQ(progress.reports, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(PushTest, SendsBatchesOfFortyAndReportsAfterEach) {
  // 85 customers split into batches of 40 + 40 + 5, so three requests.
  customer_ids(85);
  ProgressLog progress;
  const sync::Counts pushed = sync::push(progress.callback());

  const auto requests = backend.requests_to(PUSH);
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::size_t> sizes;
  for (const auto& request : requests) {
    EXPECT_EQ(only_list(request), "ostracCustomers");
    sizes.push_back(request.json.at("ostracCustomers").size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{40, 40, 5}));
  // Reports are (done, total): one before the first request, then one after each batch.
  EXPECT_EQ(progress.reports, (std::vector<std::pair<int, int>>{{0, 85}, {40, 85}, {80, 85}, {85, 85}}));
  EXPECT_EQ(pushed.at("ostracCustomers"), 85);
  EXPECT_EQ(pushed.at("ostracInvoices"), 0);
  EXPECT_EQ(backend.count(SubstituteBackend::CUSTOMERS), 85u);
  EXPECT_EQ(testing::pending_count(), 0);
}

TEST_F(PushTest, RowsGoParentsFirstThenTombstonesPaymentsFirst) {
  // add_books makes one row of each of the four kinds.
  testing::add_books();
  // Recorded in an order unlike the one they are sent in.
  pending_deletes::record(pending_deletes::EXPENSE, ids::new_id());
  pending_deletes::record(pending_deletes::INVOICE, ids::new_id());
  pending_deletes::record(pending_deletes::CUSTOMER, ids::new_id());
  pending_deletes::record(pending_deletes::PAYMENT, ids::new_id());

  ProgressLog progress;
  sync::push(progress.callback());

  std::vector<std::string> sent;
  for (const auto& request : backend.requests_to(PUSH)) sent.push_back(only_list(request));
  // Rows go customers, invoices, payments, expenses; tombstones go payments first, then customers,
  // invoices and expenses, whatever order they were recorded in.
  EXPECT_EQ(sent, (std::vector<std::string>{"ostracCustomers", "ostracInvoices", "ostracPayments", "ostracExpenses",
                                            "deletedOstracPaymentIds", "deletedOstracCustomerIds",
                                            "deletedOstracInvoiceIds", "deletedOstracExpenseIds"}));
  // Eight one-item requests give nine reports, the last at 8 of 8.
  ASSERT_EQ(progress.reports.size(), sent.size() + 1);
  EXPECT_EQ(progress.reports.back(), std::make_pair(8, 8));
  EXPECT_EQ(testing::pending_count(), 0);
}

TEST_F(PushTest, RowObjectsCarryTheStoredValuesAndNothingLocal) {
  const Books books = testing::add_books();
  sync::push();
  const auto requests = backend.requests_to(PUSH);
  // One request per kind, each holding its single row.
  ASSERT_EQ(requests.size(), 4u);

  const Json expected_customer = Json::parse(R"({"id":")" + books.customer +
                                             R"(","customerCode":"CUS-001","name":"Rahim Traders",)"
                                             R"("mobile":"01711000000","email":null,"company":"Rahim & Sons",)"
                                             R"("address":"Dhaka"})");
  // Comparing dumped text also compares number types, so an amount such as 500.0 must be sent as a
  // float; local-only columns must be absent, and empty optionals are sent as null.
  EXPECT_EQ(requests[0].json.at("ostracCustomers").at(0).dump(), expected_customer.dump());

  const Json expected_invoice = Json::parse(
      R"({"id":")" + books.invoice + R"(","customerId":")" + books.customer +
      R"(","invoiceNo":"INV-001","date":"2025-03-01","awb":"AWB-77","service":"Customs clearance, Transport",)"
      R"("qtyWeight":"12 CTN / 250.5 KG","amount":1500.75,"paidAmount":500.0,"dueAmount":1000.75,"note":null})");
  EXPECT_EQ(requests[1].json.at("ostracInvoices").at(0).dump(), expected_invoice.dump());

  const Json expected_payment = Json::parse(R"({"id":")" + books.payment + R"(","customerId":")" + books.customer +
                                            R"(","invoiceId":")" + books.invoice +
                                            R"(","date":"2025-03-01","amount":500.0,"method":"cash",)"
                                            R"("note":"Advance payment at invoice creation"})");
  EXPECT_EQ(requests[2].json.at("ostracPayments").at(0).dump(), expected_payment.dump());

  const Json expected_expense = Json::parse(R"({"id":")" + books.expense +
                                            R"(","date":"2025-03-02","category":"Office rent","amount":8000.0,)"
                                            R"("note":"March"})");
  EXPECT_EQ(requests[3].json.at("ostracExpenses").at(0).dump(), expected_expense.dump());
}

struct CountCase {
  const char* name;
  // Index of the rows request that gets the fault; the requests before it pass.
  int failing_request;  // the rows requests go customers, invoices, payments, expenses
  Fault fault;
  std::string message;
  // HTTP status expected on the ApiError; 0 unless the case sets one.
  int status = 0;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class PushCountCheckTest : public PushTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PushCountCheckTest, AMismatchStopsThePushAndLeavesTheBatchPending) {
  const CountCase& c = GetParam();
  const Books books = testing::add_books();
  // Lets the first failing_request requests through, then applies the case's fault.
  std::vector<Fault> faults(static_cast<std::size_t>(c.failing_request), Fault::pass());
  faults.push_back(c.fault);
  backend.script(PUSH, faults);

  try {
    sync::push();
    FAIL() << "the push passed";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status_code, c.status);
    EXPECT_EQ(e.message, c.message);
  }
  // The push stops at the faulty request and sends nothing after it.
  EXPECT_EQ(backend.requests_to(PUSH).size(), static_cast<std::size_t>(c.failing_request) + 1);
  const std::vector<std::int64_t> still_pending = {
      testing::count_of("SELECT COUNT(*) FROM customers WHERE dirty = 1"),
      testing::count_of("SELECT COUNT(*) FROM invoices WHERE dirty = 1"),
      testing::count_of("SELECT COUNT(*) FROM payments WHERE synced = 0"),
      testing::count_of("SELECT COUNT(*) FROM expenses WHERE synced = 0"),
  };
  // Kinds sent before the fault are cleared; the failing batch and every kind after it stay
  // pending.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(still_pending[static_cast<std::size_t>(i)], i < c.failing_request ? 0 : 1) << i;
}

const std::string MISMATCH = "Sync verification failed: server acknowledged a different number of ";
const std::string UNREADABLE = "The server's reply to the push could not be read.";

// By their names, wrong_count(-1) gives a short count and wrong_count(1) one too many, and
// no_counts leaves the counts out. A count of 0.5 is a number but not whole, so it is a mismatch,
// while a text count or a counts array is unreadable. Only the HTML case expects status 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, PushCountCheckTest,
    ::testing::Values(CountCase{"customers_short", 0, Fault::wrong_count(-1), MISMATCH + "customers than sent"},
                      CountCase{"invoices_over", 1, Fault::wrong_count(1), MISMATCH + "invoices than sent"},
                      CountCase{"payments_no_counts", 2, Fault::no_counts(), MISMATCH + "payments than sent"},
                      CountCase{"expenses_short", 3, Fault::wrong_count(-1), MISMATCH + "expenses than sent"},
                      CountCase{"fraction", 0, Fault::reply(200, R"({"counts":{"ostracCustomers":0.5}})"),
                                MISMATCH + "customers than sent"},
                      CountCase{"text_count", 1, Fault::reply(200, R"({"counts":{"ostracInvoices":"1"}})"), UNREADABLE},
                      CountCase{"counts_array", 2, Fault::reply(200, R"({"counts":[1]})"), UNREADABLE},
                      CountCase{"reply_array", 3, Fault::reply(200, "[]"), UNREADABLE},
                      CountCase{"html", 0, Fault::reply(200, "<html>Sign in</html>", "text/html"),
                                "The server's reply was not JSON (HTTP 200).", 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PushTest, CountsAreSummedOverRepliesAndAWholeFloatMatches) {
  customer_ids(45);
  // 40.0 is taken as 40, and the replies' counts are summed member by member, including a member
  // the push never sends.
  backend.script(PUSH, {Fault::reply(200, R"({"counts":{"ostracCustomers":40.0,"ostracInvoices":0}})"),
                        Fault::reply(200, R"({"counts":{"ostracCustomers":5,"extra":2}})")});
  const sync::Counts pushed = sync::push();
  // Customers 40 + 5 = 45, invoices 0, extra 2.
  EXPECT_EQ(pushed, (sync::Counts{{"ostracCustomers", 45}, {"ostracInvoices", 0}, {"extra", 2}}));
  EXPECT_EQ(testing::pending_count(), 0);
}

TEST_F(PushTest, TombstonesAreClearedWithoutCountsButNotOnAnUnreadableReply) {
  const std::string kept = ids::new_id();
  const std::string cleared = ids::new_id();
  pending_deletes::record(pending_deletes::PAYMENT, cleared);
  pending_deletes::record(pending_deletes::CUSTOMER, kept);
  // The payment tombstone goes first and its reply lacks counts yet still clears it; the customer
  // tombstone's empty reply cannot be read, so it stays and the push throws.
  backend.script(PUSH, {Fault::no_counts(), Fault::reply(200, "")});

  EXPECT_THROW(sync::push(), ApiError);
  EXPECT_TRUE(pending_deletes::list_ids(pending_deletes::PAYMENT).empty());
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::CUSTOMER), std::vector<std::string>{kept});
}

TEST_F(PushTest, AnEditMadeWhileItsBatchIsInFlightStaysPending) {
  const Books books = testing::add_books();
  auto customer_gate = std::make_shared<testing::Gate>();
  auto expense_gate = std::make_shared<testing::Gate>();
  // Holds the first and fourth requests, customers and expenses, so edits can land while each of
  // them is in flight.
  backend.script(PUSH, {Fault::pause_at(customer_gate), Fault::pass(), Fault::pass(), Fault::pause_at(expense_gate)});

  // sync_now runs on another thread while the gates hand control back and forth with this one.
  auto running = std::async(std::launch::async, [] { return sync::sync_now(); });
  ASSERT_TRUE(customer_gate->wait_reached());
  // The customer is edited after its batch was sent but before the reply arrives.
  customers::update_customer(books.customer, {{"name", "Rahim Traders Ltd"}});
  customer_gate->release();
  ASSERT_TRUE(expense_gate->wait_reached());
  expenses::update_expense(books.expense, "2025-03-02", "Office rent", 8500, "March");
  expense_gate->release();
  const sync::SyncResult first = running.get();
  ASSERT_TRUE(first.ok) << first.error.value_or("");

  // The pull of the same run brought back what the backend holds, but left the edits alone.
  EXPECT_EQ(backend.row(SubstituteBackend::CUSTOMERS, books.customer)->at("name"), "Rahim Traders");
  // The reply to the older batch does not clear the newer edit, and the pull does not overwrite
  // it.
  EXPECT_EQ(customers::get_by_id(books.customer)->name, "Rahim Traders Ltd");
  EXPECT_EQ(customers::get_by_id(books.customer)->dirty, 1);
  const auto unsynced = expenses::list_unsynced();
  ASSERT_EQ(unsynced.size(), 1u);
  EXPECT_EQ(unsynced[0].amount, 8500);

  // A second sync sends both edits, after which nothing is pending.
  const sync::SyncResult second = sync::sync_now();
  ASSERT_TRUE(second.ok) << second.error.value_or("");
  EXPECT_EQ(backend.row(SubstituteBackend::CUSTOMERS, books.customer)->at("name"), "Rahim Traders Ltd");
  EXPECT_EQ(backend.row(SubstituteBackend::EXPENSES, books.expense)->at("amount"), 8500.0);
  EXPECT_EQ(testing::pending_count(), 0);
}

}  // namespace
}  // namespace ostrac
