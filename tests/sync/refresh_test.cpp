/*
 * Tests sync::refresh against a SubstituteBackend. Each test starts from books already pushed, so
 * local rows are clean and match the backend. It then deletes or edits rows on the backend, or
 * holds local work back from it, runs refresh and checks which local rows went and which stayed.
 * The counts in the result are checked, and so are the pull requests sent and the order of later
 * pushes. Rows with unpushed work must survive and be marked dirty, so that sync_now sends them up
 * again, each parent before its child. The parameterised cases script faulty pull replies and
 * check that refresh stops without removing more.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "app/api/client.h"
#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/utils/ids.h"
#include "tests/sync/backend_fixture.h"
#include "tests/sync/books.h"

namespace ostrac {
namespace {

using testing::Fault;
using testing::Json;
using testing::SubstituteBackend;

// The tests expect refresh to send one pull per pass, four in all, with the customers pass first
// and the invoices pass second.
constexpr const char* PULL = "/api/sync/pull";

// Books in step with the backend: customer A with invoices A1 and A2; customer B with invoices
// B1 and B2, each with an advance payment; expenses E1 and E2.
class RefreshTest : public testing::BackendTest {
 protected:
  // paid_now of 100 and 200 gives b1 and b2 one advance payment each, which the tests read back
  // with at(0). sync_now pushes everything, so each test begins with no dirty rows.
  RefreshTest() {
    a = customers::create_customer("CUS-001", "Customer A");
    b = customers::create_customer("CUS-002", "Customer B");
    a1 = invoice_for(a, "A-1", 0);
    a2 = invoice_for(a, "A-2", 0);
    b1 = invoice_for(b, "B-1", 100);
    b2 = invoice_for(b, "B-2", 200);
    b2_payment = payments::list_for_invoice(b2).at(0).id;
    e1 = expenses::create_expense("2025-03-01", "Fuel", 400);
    e2 = expenses::create_expense("2025-03-02", "Tea", 60);
    const sync::SyncResult result = sync::sync_now();
    EXPECT_TRUE(result.ok) << result.error.value_or("");
    // A fixed cursor, so that a test can check refresh leaves it as it was.
    database::set_config("last_pull_at", "2025-06-01T00:00:00+00:00");
    // Cleared so that request counts cover only the refresh under test, not the fixture's sync.
    backend.clear_requests();
  }

  // Each invoice holds one item of 1000. The tests treat paid_now above zero as an advance payment
  // recorded with the invoice.
  static std::string invoice_for(const std::string& customer, const std::string& number, double paid_now) {
    invoices::NewInvoice invoice;
    invoice.customer_id = customer;
    invoice.invoice_no = number;
    invoice.date = "2025-03-01";
    invoice.items = {{"Clearance", 1000}};
    invoice.paid_now = paid_now;
    return invoices::create_invoice(invoice);
  }

  std::string a, b, a1, a2, b1, b2, b2_payment, e1, e2;
};

TEST_F(RefreshTest, RemovesWhatTheWebDeletedAndKeepsUnpushedRows) {
  // Waiting to be pushed, and so not on the backend.
  const std::string new_customer = customers::create_customer("CUS-003", "Walk-in");
  const std::string new_expense = expenses::create_expense("2025-03-03", "Courier", 150);

  // The backend cascades: removing a also removes a1 and a2, and removing b1 also removes b1's
  // payment. That is why removed_payments below counts only b2_payment.
  backend.remove(SubstituteBackend::CUSTOMERS, a);
  backend.remove(SubstituteBackend::INVOICES, b1);
  backend.remove(SubstituteBackend::EXPENSES, e1);
  backend.remove(SubstituteBackend::PAYMENTS, b2_payment);
  const InvoiceRow b2_before = *invoices::get_by_id(b2);

  const sync::RefreshResult result = sync::refresh();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.removed_customers, 1);
  EXPECT_EQ(result.removed_invoices, 1);  // a1 and a2 went with their customer
  EXPECT_EQ(result.removed_expenses, 1);
  EXPECT_EQ(result.removed_payments, 1);

  EXPECT_FALSE(customers::get_by_id(a));
  EXPECT_FALSE(invoices::get_by_id(a1));
  EXPECT_FALSE(invoices::get_by_id(a2));
  EXPECT_FALSE(invoices::get_by_id(b1));
  EXPECT_TRUE(payments::list_for_invoice(b1).empty());
  EXPECT_FALSE(payments::get_by_id(b2_payment));
  // Losing its payment on the web must leave the local invoice row, paid amount included, exactly
  // as it was.
  EXPECT_EQ(*invoices::get_by_id(b2), b2_before);
  // e2 and new_expense remain.
  EXPECT_EQ(expenses::list_all().size(), 2u);

  EXPECT_TRUE(customers::get_by_id(new_customer));
  EXPECT_EQ(expenses::list_unsynced().at(0).id, new_expense);
  // Rows that refresh removes must not queue tombstones, because the web already deleted them and
  // nothing needs pushing.
  EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM pending_deletes"), 0);
  EXPECT_EQ(database::get_config("last_pull_at"), std::optional<std::string>("2025-06-01T00:00:00+00:00"));
  // Every pass asks for everything since EPOCH_CURSOR rather than the stored cursor, so the reply
  // lists every row the web still holds.
  for (const auto& request : backend.requests_to(PULL)) {
    EXPECT_EQ(request.params.find("since")->second, sync::EPOCH_CURSOR);
  }
}

TEST_F(RefreshTest, RemovedInvoicesLeaveTheirAttachmentsInPlace) {
  namespace fs = std::filesystem;
  const fs::path slip = data_dir() / "slip.pdf";
  std::ofstream(slip) << "slip";
  // a1 goes with its customer and b1 goes directly, while b2 stays as the control. Attachments are
  // expected under data_dir()/attachments/<invoice id>/.
  for (const std::string& invoice : {a1, b1, b2}) invoice_attachments::add_attachment(invoice, slip);
  const fs::path attachments = data_dir() / "attachments";

  backend.remove(SubstituteBackend::CUSTOMERS, a);
  backend.remove(SubstituteBackend::INVOICES, b1);
  const sync::RefreshResult result = sync::refresh();
  ASSERT_TRUE(result.ok()) << *result.error;

  EXPECT_FALSE(invoices::get_by_id(a1) || invoices::get_by_id(b1));
  // Attachments are never uploaded: a Refresh must not destroy the only copy of a slip.
  for (const std::string& invoice : {a1, b1, b2}) {
    EXPECT_EQ(invoice_attachments::list_for_invoice(invoice).size(), 1u) << invoice;
    EXPECT_TRUE(fs::exists(attachments / invoice / "slip.pdf")) << invoice;
  }
}

TEST_F(RefreshTest, AFileWithUnpushedWorkStaysUntilThatWorkIsPushed) {
  // Deleted on the web while this computer still holds work on them that was never pushed.
  invoices::update_invoice(a2, {.invoice_no = "A-2", .date = "2025-03-01", .items = {{"Clearance", 1100}}});
  const std::string unpushed_payment = invoices::record_payment(b1, "2025-03-05", 50, "cash", std::nullopt);
  backend.remove(SubstituteBackend::CUSTOMERS, a);
  backend.remove(SubstituteBackend::INVOICES, b1);

  const sync::RefreshResult result = sync::refresh();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.removed_customers, 0);
  EXPECT_EQ(result.removed_invoices, 1);  // a1 had nothing waiting
  EXPECT_TRUE(customers::get_by_id(a));
  EXPECT_FALSE(invoices::get_by_id(a1));
  // The local edit survives refresh: 1100, not the 1000 that was pushed.
  EXPECT_EQ(invoices::get_by_id(a2)->amount, 1100);
  EXPECT_TRUE(invoices::get_by_id(b1));
  // The advance payment went with the web's deletion; the one never pushed stays.
  ASSERT_EQ(payments::list_for_invoice(b1).size(), 1u);
  EXPECT_EQ(payments::list_for_invoice(b1).at(0).id, unpushed_payment);
}

// Deleted here, so the payment went without a tombstone of its own; Refresh runs before the
// deletion is pushed.
void expect_payment_stays_gone(SubstituteBackend& backend, const std::string& payment) {
  const sync::RefreshResult before_push = sync::refresh();
  ASSERT_TRUE(before_push.ok()) << *before_push.error;
  EXPECT_FALSE(payments::get_by_id(payment)) << "the payment came back";
  EXPECT_EQ(testing::count_of("SELECT COUNT(*) FROM payments WHERE invoice_id NOT IN (SELECT id FROM invoices)"), 0);

  const sync::SyncResult pushed = sync::sync_now();
  ASSERT_TRUE(pushed.ok) << pushed.error.value_or("");
  EXPECT_FALSE(backend.row(SubstituteBackend::PAYMENTS, payment));
  const sync::RefreshResult after_push = sync::refresh();
  ASSERT_TRUE(after_push.ok()) << *after_push.error;
  EXPECT_EQ(after_push.removed_customers + after_push.removed_invoices + after_push.removed_expenses +
                after_push.removed_payments,
            0);
  EXPECT_FALSE(payments::get_by_id(payment));
}

TEST_F(RefreshTest, APaymentOfAnInvoiceDeletedHereIsNotBroughtBack) {
  invoices::delete_invoice(b2);
  expect_payment_stays_gone(backend, b2_payment);
}

TEST_F(RefreshTest, APaymentOfACustomerDeletedHereIsNotBroughtBack) {
  customers::delete_customer(b);
  expect_payment_stays_gone(backend, b2_payment);
  EXPECT_FALSE(backend.row(SubstituteBackend::CUSTOMERS, b));
}

// The list each push request carried, in order.
std::vector<std::string> pushed_lists(const SubstituteBackend& backend) {
  std::vector<std::string> lists;
  for (const auto& request : backend.requests_to("/api/sync/push")) {
    for (const auto& [name, value] : request.json.items()) {
      if (!value.empty()) lists.push_back(name);
    }
  }
  return lists;
}

TEST_F(RefreshTest, ACustomerKeptForItsUnpushedInvoiceIsCreatedAgainBeforeIt) {
  // With reference checks on, the backend refuses an invoice whose customer it does not hold. A
  // successful push therefore proves the customer went up before a3.
  backend.refuse_unknown_references();
  const std::string a3 = invoice_for(a, "A-3", 0);  // never pushed
  backend.remove(SubstituteBackend::CUSTOMERS, a);

  const sync::RefreshResult refreshed = sync::refresh();
  ASSERT_TRUE(refreshed.ok()) << *refreshed.error;
  EXPECT_EQ(refreshed.removed_customers, 0);
  // Here a1 and a2 count as removed invoices because their customer stayed. In the first test they
  // were not counted, because they went together with a removed customer.
  EXPECT_EQ(refreshed.removed_invoices, 2);  // a1 and a2 went with the customer on the web
  ASSERT_TRUE(customers::get_by_id(a));
  EXPECT_EQ(customers::get_by_id(a)->dirty, 1) << "kept, so it must go up again";

  backend.clear_requests();
  const sync::SyncResult synced = sync::sync_now();
  ASSERT_TRUE(synced.ok) << synced.error.value_or("");
  EXPECT_EQ(pushed_lists(backend), (std::vector<std::string>{SubstituteBackend::CUSTOMERS, SubstituteBackend::INVOICES}));
  EXPECT_TRUE(backend.row(SubstituteBackend::CUSTOMERS, a));
  EXPECT_TRUE(backend.row(SubstituteBackend::INVOICES, a3));
  EXPECT_TRUE(customers::list_dirty().empty());
  EXPECT_TRUE(invoices::list_dirty().empty());

  // After the push the books agree again, so a further refresh removes nothing and a3 stays.
  const sync::RefreshResult again = sync::refresh();
  ASSERT_TRUE(again.ok()) << *again.error;
  EXPECT_EQ(again.removed_customers + again.removed_invoices + again.removed_payments, 0);
  EXPECT_TRUE(invoices::get_by_id(a3));
}

TEST_F(RefreshTest, AnInvoiceKeptForItsUnpushedPaymentIsCreatedAgainBeforeIt) {
  backend.refuse_unknown_references();
  const std::string payment = invoices::record_payment(b1, "2025-03-05", 50, "cash", std::nullopt);
  // The invoice itself is clean again, only the payment waits (as after a push that failed
  // half-way through).
  invoices::mark_synced({{b1, invoices::get_by_id(b1)->local_rev}});
  ASSERT_EQ(invoices::get_by_id(b1)->dirty, 0);
  // The backend also drops b1's advance payment here, since removing an invoice cascades to its
  // payments.
  backend.remove(SubstituteBackend::INVOICES, b1);

  const sync::RefreshResult refreshed = sync::refresh();
  ASSERT_TRUE(refreshed.ok()) << *refreshed.error;
  EXPECT_EQ(refreshed.removed_invoices, 0);
  ASSERT_TRUE(invoices::get_by_id(b1));
  EXPECT_EQ(invoices::get_by_id(b1)->dirty, 1);

  backend.clear_requests();
  const sync::SyncResult synced = sync::sync_now();
  ASSERT_TRUE(synced.ok) << synced.error.value_or("");
  // The invoice has to be created again on the backend before the payment that refers to it is
  // accepted.
  EXPECT_EQ(pushed_lists(backend), (std::vector<std::string>{SubstituteBackend::INVOICES, SubstituteBackend::PAYMENTS}));
  EXPECT_TRUE(backend.row(SubstituteBackend::INVOICES, b1));
  EXPECT_TRUE(backend.row(SubstituteBackend::PAYMENTS, payment));
}

TEST_F(RefreshTest, NothingDeletedOnTheWebRemovesNothing) {
  const sync::RefreshResult result = sync::refresh();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.removed_customers + result.removed_invoices + result.removed_expenses + result.removed_payments, 0);
  EXPECT_EQ(backend.requests_to(PULL).size(), 4u);
}

TEST_F(RefreshTest, ThePaymentsPassStoresTheWebVersions) {
  // put stamps the row as changed now, so a pull sees the edit even though the id is unchanged.
  Json edited = *backend.row(SubstituteBackend::PAYMENTS, b2_payment);
  edited["amount"] = 150.0;
  backend.put(SubstituteBackend::PAYMENTS, edited);
  const std::string web_payment = ids::new_id();
  backend.put(SubstituteBackend::PAYMENTS, testing::wire_payment(web_payment, b, b1, 50));
  // Deleted here, tombstone not yet pushed: it must not come back.
  const std::string b1_payment = payments::list_for_invoice(b1).at(0).id;
  // With the tombstone queued, the payments pass must not restore this row, although the web still
  // holds it.
  payments::delete_payment(b1_payment, /*record_tombstone=*/true);
  const InvoiceRow b2_before = *invoices::get_by_id(b2);

  const sync::RefreshResult result = sync::refresh();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.removed_payments, 0);
  EXPECT_EQ(payments::get_by_id(b2_payment)->amount, 150);
  // A payment taken from the web is stored as synced, so it is not pushed back.
  EXPECT_EQ(payments::get_by_id(b2_payment)->synced, 1);
  EXPECT_TRUE(payments::get_by_id(web_payment));
  EXPECT_FALSE(payments::get_by_id(b1_payment));
  // The pulled payment went from 200 to 150, yet the invoice's stored paid_amount is expected not
  // to change.
  EXPECT_EQ(invoices::get_by_id(b2)->paid_amount, b2_before.paid_amount);
}

struct BadRefreshReply {
  const char* name;
  Fault fault;
  std::string error;
};

// gtest prints parameters with this, so failures and listings show the case name.
void PrintTo(const BadRefreshReply& c, std::ostream* os) { *os << c.name; }

class RefreshBadReplyTest : public RefreshTest, public ::testing::WithParamInterface<BadRefreshReply> {};

// The invoices pass gets the bad reply; the customers pass before it did its work.
TEST_P(RefreshBadReplyTest, RemovesNothingMore) {
  backend.remove(SubstituteBackend::CUSTOMERS, a);
  backend.remove(SubstituteBackend::INVOICES, b1);
  backend.remove(SubstituteBackend::EXPENSES, e1);
  // The customers pass gets a normal reply and the invoices pass gets the fault.
  backend.script(PULL, {Fault::pass(), GetParam().fault});

  const sync::RefreshResult result = sync::refresh();
  // For the 500 case, the backend's own error text is expected to come through unchanged.
  EXPECT_EQ(result.error, std::optional<std::string>(GetParam().error));
  // All counts are expected to be zero even though the customers pass already removed a.
  EXPECT_EQ(result.removed_customers + result.removed_invoices + result.removed_expenses + result.removed_payments, 0);
  EXPECT_FALSE(customers::get_by_id(a));
  EXPECT_TRUE(invoices::get_by_id(b1));
  EXPECT_EQ(payments::list_for_invoice(b1).size(), 1u);
  EXPECT_EQ(expenses::list_all().size(), 2u);
  // No pull follows the failed one.
  EXPECT_EQ(backend.requests_to(PULL).size(), 2u);
}

const std::string UNREADABLE = "The server's reply to the refresh could not be read.";
const std::string NOT_JSON = "The server's reply was not JSON (HTTP 200).";

// The lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshBadReplyTest,
    ::testing::Values(
        BadRefreshReply{"empty_body", Fault::reply(200, ""), NOT_JSON},
        BadRefreshReply{"html_body", Fault::reply(200, "<html>portal</html>", "text/html"), NOT_JSON},
        BadRefreshReply{"array_body", Fault::reply(200, "[]"), UNREADABLE},
        BadRefreshReply{"list_missing",
                        Fault::reply(200, R"({"ostracCustomers":[],"ostracPayments":[],"serverTime":"x"})"),
                        UNREADABLE},
        BadRefreshReply{"empty_object", Fault::reply(200, "{}"), UNREADABLE},
        BadRefreshReply{"list_null", Fault::reply(200, R"({"ostracInvoices":null})"), UNREADABLE},
        BadRefreshReply{"row_without_id", Fault::reply(200, R"({"ostracInvoices":[{"invoiceNo":"B-1"}]})"), UNREADABLE},
        BadRefreshReply{"server_error", Fault::reply(500, R"({"error":"Maintenance"})"), "Maintenance"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshTest, AnOfflineFailureShowsTheNetworkDescription) {
  // A refused connection should produce a non-empty error text that differs from OFFLINE_MESSAGE.
  database::set_config("api_base_url", SubstituteBackend::closed_port_url());
  const sync::RefreshResult result = sync::refresh();
  ASSERT_FALSE(result.ok());
  EXPECT_NE(*result.error, "");
  EXPECT_NE(*result.error, sync::OFFLINE_MESSAGE);
}

TEST_F(RefreshTest, ARowEditedWhileTheListIsInFlightIsKept) {
  backend.remove(SubstituteBackend::CUSTOMERS, a);
  auto gate = std::make_shared<testing::Gate>();
  // Only the first pull, the customers pass, is held. pause_at lets the backend build its reply
  // and then waits before sending it, so that reply lacks a.
  backend.script(PULL, {Fault::pause_at(gate)});

  // refresh runs on its own thread, so the test can edit a while the reply is held at the gate.
  auto running = std::async(std::launch::async, [] { return sync::refresh(); });
  ASSERT_TRUE(gate->wait_reached());
  // This edit lands after the backend built its list and before refresh applies it. refresh must
  // keep the now dirty row.
  customers::update_customer(a, {{"mobile", "01911000000"}});
  gate->release();
  const sync::RefreshResult result = running.get();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.removed_customers, 0);
  EXPECT_EQ(customers::get_by_id(a)->mobile, std::optional<std::string>("01911000000"));
}

}  // namespace
}  // namespace ostrac
