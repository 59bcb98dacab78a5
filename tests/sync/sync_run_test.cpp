/*
 * Runs sync::sync_now against a SubstituteBackend fixture and checks both the SyncResult it
 * returns and the state it leaves: the last_sync_at and last_pull_at config entries, the pending
 * count and the rows on each side. A clean run pushes pending local rows and then pulls the four
 * lists. The parameterised suite scripts one fault on the push or pull path per case and expects a
 * failed result carrying a fixed message. Each fault case then runs a second, unscripted sync and
 * requires both sides to hold the same rows, so no fault may lose pending work.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/api/client.h"
#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/utils/ids.h"
#include "tests/sync/backend_fixture.h"
#include "tests/sync/books.h"

namespace ostrac {
namespace {

using testing::Fault;
using testing::ProgressLog;
using testing::SubstituteBackend;

// Request paths that the backend's fault scripts are keyed by; a fault case compares its own path
// to PUSH to decide whether pending rows must survive.
constexpr const char* PUSH = "/api/sync/push";
constexpr const char* PULL = "/api/sync/pull";
// The four lists that expect_books_match compares in wire form.
const std::vector<std::string> LISTS = {SubstituteBackend::CUSTOMERS, SubstituteBackend::INVOICES,
                                        SubstituteBackend::PAYMENTS, SubstituteBackend::EXPENSES};

class SyncRunTest : public testing::BackendTest {
 protected:
  // Books match when each list's local wire rows equal the server's and nothing is left pending;
  // streaming the list name labels which list differed.
  void expect_books_match() {
    for (const auto& list : LISTS) {
      EXPECT_EQ(testing::local_wire_rows(list), testing::server_wire_rows(backend, list)) << list;
    }
    EXPECT_EQ(testing::pending_count(), 0);
  }
};

TEST_F(SyncRunTest, NothingPendingStillPullsAndRecordsTheRun) {
  // With no pending rows the run sends exactly one request, the pull, and still reports a zero
  // count for each of the four lists.
  const sync::SyncResult result = sync::sync_now();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_TRUE(result.pushed.empty());
  EXPECT_EQ(
      result.pulled,
      (sync::Counts{{"ostracCustomers", 0}, {"ostracInvoices", 0}, {"ostracExpenses", 0}, {"ostracPayments", 0}}));
  EXPECT_EQ(backend.requests().size(), 1u);
  // Both timestamps are written even though nothing moved.
  EXPECT_TRUE(database::get_config("last_sync_at"));
  EXPECT_TRUE(database::get_config("last_pull_at"));
}

TEST_F(SyncRunTest, BothSidesEndWithTheSameBooks) {
  testing::add_books();
  const std::string web_customer = ids::new_id();
  backend.put(SubstituteBackend::CUSTOMERS, testing::wire_customer(web_customer, "Web Customer"));
  ProgressLog progress;
  // ProgressLog collects the callback's reports; the final report must be (4, 4).
  const sync::SyncResult result = sync::sync_now(progress.callback());
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  // The push must report the one pending invoice that add_books left.
  EXPECT_EQ(result.pushed.at("ostracInvoices"), 1);
  EXPECT_EQ(result.pulled.at("ostracCustomers"), 2);  // the pushed one comes back, and the web one
  EXPECT_EQ(progress.reports.back(), std::make_pair(4, 4));
  expect_books_match();
  // The customer that existed only on the server must now exist locally.
  EXPECT_TRUE(customers::get_by_id(web_customer));
}

// One fault scenario: a display name, the path whose reply is replaced, the scripted fault, and
// the exact error text the failed result must carry.
struct FaultCase {
  const char* name;
  const char* path;
  Fault fault;
  std::string error;
};

// Lets gtest print a parameter by its name instead of by its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SyncFaultTest : public SyncRunTest, public ::testing::WithParamInterface<FaultCase> {};

// Every fault gives a failed result with its text and loses nothing: the next clean run brings
// both sides to the same rows.
TEST_P(SyncFaultTest, FailsWithItsMessageAndTheNextRunRecovers) {
  const FaultCase& c = GetParam();
  // A one-second timeout makes the six-second stall cases fail as offline instead of waiting for
  // the reply.
  client::set_request_timeout(std::chrono::seconds(1));
  testing::add_books();
  backend.put(SubstituteBackend::CUSTOMERS, testing::wire_customer(ids::new_id(), "Web Customer"));
  // A recorded expense delete adds pending delete work to what add_books leaves.
  pending_deletes::record(pending_deletes::EXPENSE, ids::new_id());
  // The clean run below needs normal replies, so it depends on this one-fault script being used up
  // by the first run.
  backend.script(c.path, {c.fault});

  const sync::SyncResult failed = sync::sync_now();
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, std::optional<std::string>(c.error));
  EXPECT_TRUE(failed.pushed.empty());
  EXPECT_TRUE(failed.pulled.empty());
  // A failed run, at either step, records neither timestamp.
  EXPECT_EQ(database::get_config("last_pull_at"), std::nullopt);
  EXPECT_EQ(database::get_config("last_sync_at"), std::nullopt);
  // Only push faults check this: a pull fault comes after a push that succeeded and cleared the
  // marks, as AFailedPullKeepsThePushedMarks shows.
  if (std::string(c.path) == PUSH) {
    EXPECT_GT(testing::pending_count(), 0);
  }
  EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM customers"), 1);  // the web customer is not in yet

  const sync::SyncResult clean = sync::sync_now();
  ASSERT_TRUE(clean.ok) << clean.error.value_or("");
  expect_books_match();
  // The second customer is the server-only one, brought in by the clean run.
  EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM customers"), 2);
}

// A wrong acknowledged count and a missing count both surface as this verification failure.
const std::string MISMATCH = "Sync verification failed: server acknowledged a different number of customers than sent";
const std::string NOT_JSON = "The server's reply was not JSON (HTTP 200).";

// The last argument names each instance after its case's name field, which is what appears in test
// output.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncFaultTest,
    ::testing::Values(
        FaultCase{"push_wrong_count", PUSH, Fault::wrong_count(-1), MISMATCH},
        FaultCase{"push_no_counts", PUSH, Fault::no_counts(), MISMATCH},
        FaultCase{"push_empty_body", PUSH, Fault::reply(200, ""), NOT_JSON},
        FaultCase{"push_html_body", PUSH, Fault::reply(200, "<html>portal</html>", "text/html"), NOT_JSON},
        FaultCase{"push_array_body", PUSH, Fault::reply(200, "[1]"),
                  "The server's reply to the push could not be read."},
        FaultCase{"push_500_with_error", PUSH, Fault::reply(500, R"({"error":"Database unavailable"})"),
                  "Database unavailable"},
        FaultCase{"push_502_html", PUSH, Fault::reply(502, "<html>Bad gateway</html>", "text/html"), "HTTP 502"},
        FaultCase{"push_400_without_error", PUSH, Fault::reply(400, R"({"message":"bad"})"), "HTTP 400"},
        FaultCase{"push_stall", PUSH, Fault::stall_for(std::chrono::seconds(6)), sync::OFFLINE_MESSAGE},
        FaultCase{"push_dropped", PUSH, Fault::drop_mid_reply(), sync::OFFLINE_MESSAGE},
        FaultCase{"pull_401_with_error", PULL, Fault::reply(401, R"({"error":"Token expired"})"), "Token expired"},
        FaultCase{"pull_503_empty", PULL, Fault::reply(503, "", "text/plain"), "HTTP 503"},
        FaultCase{"pull_empty_body", PULL, Fault::reply(200, ""), NOT_JSON},
        FaultCase{"pull_html_body", PULL, Fault::reply(200, "<html>portal</html>", "text/html"), NOT_JSON},
        FaultCase{"pull_array_body", PULL, Fault::reply(200, "[]"),
                  "The server's reply to the pull could not be read."},
        FaultCase{"pull_stall", PULL, Fault::stall_for(std::chrono::seconds(6)), sync::OFFLINE_MESSAGE},
        FaultCase{"pull_dropped", PULL, Fault::drop_mid_reply(), sync::OFFLINE_MESSAGE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncRunTest, AClosedPortIsOfflineAndChangesNothing) {
  testing::add_books();
  // A closed port makes the connection itself fail, which reports the offline text and keeps all
  // four pending rows from add_books.
  database::set_config("api_base_url", SubstituteBackend::closed_port_url());
  const sync::SyncResult failed = sync::sync_now();
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, std::optional<std::string>("Offline — no internet connection."));
  EXPECT_EQ(testing::pending_count(), 4);
  EXPECT_EQ(database::get_config("last_sync_at"), std::nullopt);

  // Pointing back at the backend lets the next run deliver everything that was kept.
  database::set_config("api_base_url", backend.base_url());
  ASSERT_TRUE(sync::sync_now().ok);
  expect_books_match();
}

TEST_F(SyncRunTest, UnexpectedFailuresComeBackAsFailedResults) {
  // A pull reply whose customer row lacks the name key fails the run with that key's message, and
  // the pull timestamp stays unset.
  backend.script(PULL, {Fault::reply(200, R"({"ostracCustomers":[{"id":")" + ids::new_id() +
                                              R"(","customerCode":"C","updatedAt":"2025-01-01T00:00:00+00:00"}]})")});
  const sync::SyncResult malformed = sync::sync_now();
  EXPECT_FALSE(malformed.ok);
  EXPECT_EQ(malformed.error, std::optional<std::string>("server row lacks the key \"name\""));
  EXPECT_EQ(database::get_config("last_pull_at"), std::nullopt);

  // Dropping a table the sync uses makes it fail inside the database layer; that too must come
  // back as a failed result with some message rather than escape as an exception.
  database::read([](database::Connection& conn) { conn.exec_script("DROP TABLE pending_deletes"); });
  const sync::SyncResult broken = sync::sync_now();
  EXPECT_FALSE(broken.ok);
  EXPECT_FALSE(broken.error.value_or("").empty());
}

TEST_F(SyncRunTest, AFailedPullKeepsThePushedMarks) {
  testing::add_books();
  // Only the pull fails: the push already went through, so its marks are cleared and the server
  // holds the invoice, while last_pull_at stays unset.
  backend.script(PULL, {Fault::reply(500, R"({"error":"Try later"})")});
  const sync::SyncResult result = sync::sync_now();
  EXPECT_EQ(result.error, std::optional<std::string>("Try later"));
  EXPECT_EQ(testing::pending_count(), 0);
  EXPECT_EQ(backend.count(SubstituteBackend::INVOICES), 1u);
  EXPECT_EQ(database::get_config("last_pull_at"), std::nullopt);
}

}  // namespace
}  // namespace ostrac
