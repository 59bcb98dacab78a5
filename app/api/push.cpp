/*
 * Sends local pending changes to the backend. push takes one snapshot of changed rows and pending
 * deletions, then sends them in batches of PUSH_BATCH_SIZE: customers, invoices, payments and
 * expenses, then the deletions of payments, customers, invoices and expenses. Each batch is one
 * post. A row batch is marked synced only after the reply's count for its member equals the batch
 * size, while tombstones are cleared once their post returns. Reply counts are summed per member,
 * and Progress reports items done against the snapshot total. A failure stops at that batch, and
 * earlier batches stay marked.
 */
#include <string>
#include <vector>

#include "app/api/client.h"
#include "app/api/sync.h"
#include "app/api/wire_format.h"
#include "app/db/database.h"
#include "app/db/repositories/pending_deletes.h"

namespace ostrac::sync {
namespace {

// Everything pending when the push starts, read under one lock so it is consistent.
struct Snapshot {
  std::vector<CustomerRow> customers;
  std::vector<InvoiceRow> invoices;
  std::vector<PaymentRow> payments;
  std::vector<ExpenseRow> expenses;
  std::vector<std::string> deleted_customers;
  std::vector<std::string> deleted_invoices;
  std::vector<std::string> deleted_expenses;
  std::vector<std::string> deleted_payments;

  // The progress denominator: 3 customers and 2 deleted ids give 5.
  std::size_t total() const {
    return customers.size() + invoices.size() + payments.size() + expenses.size() + deleted_customers.size() +
           deleted_invoices.size() + deleted_expenses.size() + deleted_payments.size();
  }
};

// The lambda ignores the connection and calls the repository functions inside the single read.
Snapshot read_snapshot() {
  return database::read([](database::Connection&) {
    Snapshot s;
    s.customers = customers::list_dirty();
    s.invoices = invoices::list_dirty();
    s.payments = payments::list_unsynced();
    s.expenses = expenses::list_unsynced();
    s.deleted_customers = pending_deletes::list_ids(pending_deletes::CUSTOMER);
    s.deleted_invoices = pending_deletes::list_ids(pending_deletes::INVOICE);
    s.deleted_expenses = pending_deletes::list_ids(pending_deletes::EXPENSE);
    s.deleted_payments = pending_deletes::list_ids(pending_deletes::PAYMENT);
    return s;
  });
}

// Adds member by member, and new members are appended in order of first appearance: {customers:3}
// plus {customers:2, invoices:1} gives {customers:5, invoices:1}.
void merge_counts(Counts& into, const Counts& counts) {
  for (const auto& [member, number] : counts) into[member] += number;
}

class Progress {
 public:
  Progress(const ProgressCallback& callback, std::size_t total) : callback_(callback), total_(total) {}
  void advance(std::size_t sent) {
    done_ += sent;
    report();
  }
  void report() const {
    // An empty callback is skipped; counts are narrowed to int for the callback.
    if (callback_) callback_(static_cast<int>(done_), static_cast<int>(total_));
  }

 private:
  // A reference, so the callback must outlive the Progress; push passes its own parameter, which
  // does.
  const ProgressCallback& callback_;
  std::size_t done_ = 0;
  std::size_t total_;
};

// Consecutive slices of at most PUSH_BATCH_SIZE, in order.
template <class T, class Fn>
void for_each_batch(const std::vector<T>& items, Fn&& fn) {
  // 95 items give slices [0,40), [40,80) and [80,95); an empty vector sends nothing.
  for (std::size_t start = 0; start < items.size(); start += PUSH_BATCH_SIZE) {
    const std::size_t end = std::min(items.size(), start + PUSH_BATCH_SIZE);
    fn(std::vector<T>(items.begin() + static_cast<std::ptrdiff_t>(start),
                      items.begin() + static_cast<std::ptrdiff_t>(end)));
  }
}

struct RowPhase {
  // The wire key used both in the payload and in the reply's counts; noun only names the rows in
  // the error text.
  const char* member;
  const char* noun;
};

template <class Row, class Serialize, class Mark>
void push_rows(const RowPhase& phase, const std::vector<Row>& rows, Serialize serialize, Mark mark, Counts& result,
               Progress& progress) {
  for_each_batch(rows, [&](const std::vector<Row>& batch) {
    nlohmann::ordered_json payload = wire::empty_payload();
    std::vector<SyncMark> marks;
    marks.reserve(batch.size());
    for (const Row& row : batch) {
      payload[phase.member].push_back(serialize(row));
      // Keeps id and local_rev as read, so mark touches only rows unchanged since the snapshot.
      marks.push_back(SyncMark{row.id, row.local_rev});
    }
    const nlohmann::json reply = client::post(wire::PUSH_PATH, payload);

    const nlohmann::json& counts = wire::counts_of(reply);
    const auto acknowledged = counts.find(phase.member);
    // Compared as doubles, so 40 and 40.0 both match; a missing or different count throws status
    // 0, leaving this batch pending for the next push.
    if (acknowledged == counts.end() || acknowledged->get<double>() != static_cast<double>(batch.size())) {
      throw client::ApiError(0, std::string("Sync verification failed: server acknowledged a different number of ") +
                                    phase.noun + " than sent");
    }
    // Counts are merged only after the check, so a refused batch adds nothing to the result.
    merge_counts(result, wire::whole_counts(counts));
    // Only rows still as they were read: an edit made meanwhile stays pending.
    mark(marks);
    progress.advance(batch.size());
  });
}

void push_tombstones(const char* member, const char* entity, const std::vector<std::string>& ids, Counts& result,
                     Progress& progress) {
  for_each_batch(ids, [&](const std::vector<std::string>& batch) {
    nlohmann::ordered_json payload = wire::empty_payload();
    for (const std::string& id : batch) payload[member].push_back(id);
    const nlohmann::json reply = client::post(wire::PUSH_PATH, payload);
    merge_counts(result, wire::whole_counts(wire::counts_of(reply)));
    // Deletion batches get no count check; their ids are cleared as soon as the post returns.
    pending_deletes::clear(entity, batch);
    progress.advance(batch.size());
  });
}

}  // namespace

Counts push(const ProgressCallback& on_progress) {
  const Snapshot pending = read_snapshot();
  Progress progress(on_progress, pending.total());
  Counts result;
  // Reports (0, total) before the first request.
  progress.report();

  push_rows({wire::CUSTOMERS, "customers"}, pending.customers, wire::serialize_customer, customers::mark_synced, result,
            progress);
  push_rows({wire::INVOICES, "invoices"}, pending.invoices, wire::serialize_invoice, invoices::mark_synced, result,
            progress);
  push_rows({wire::PAYMENTS, "payments"}, pending.payments, wire::serialize_payment, payments::mark_synced, result,
            progress);
  push_rows({wire::EXPENSES, "expenses"}, pending.expenses, wire::serialize_expense, expenses::mark_synced, result,
            progress);

  // All deletions are sent after every row batch.
  push_tombstones(wire::DELETED_PAYMENT_IDS, pending_deletes::PAYMENT, pending.deleted_payments, result, progress);
  push_tombstones(wire::DELETED_CUSTOMER_IDS, pending_deletes::CUSTOMER, pending.deleted_customers, result, progress);
  push_tombstones(wire::DELETED_INVOICE_IDS, pending_deletes::INVOICE, pending.deleted_invoices, result, progress);
  push_tombstones(wire::DELETED_EXPENSE_IDS, pending_deletes::EXPENSE, pending.deleted_expenses, result, progress);
  return result;
}

}  // namespace ostrac::sync
