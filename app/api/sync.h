#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Synchronisation with the web backend: push, pull, the sync run and the refresh passes.
namespace ostrac::sync {

inline constexpr std::size_t PUSH_BATCH_SIZE = 40;
// The cursor of a first pull, and of every refresh download.
inline constexpr const char* EPOCH_CURSOR = "1970-01-01T00:00:00+00:00";
inline constexpr const char* OFFLINE_MESSAGE = "Offline — no internet connection.";

// Numbers by wire member name, in the order they were first seen.
using Counts = nlohmann::ordered_map<std::string, std::int64_t>;
// (done, total) in rows and ids; called on the thread that runs the push.
using ProgressCallback = std::function<void(int done, int total)>;

struct SyncResult {
  bool ok = false;
  Counts pushed;
  Counts pulled;
  std::optional<std::string> error;
};

// Sends every pending change and tombstone in batches of PUSH_BATCH_SIZE and returns the
// acknowledged counts summed by member. Throws client::ApiOfflineError or client::ApiError
// (status 0 for a failed count check or an unreadable reply).
Counts push(const ProgressCallback& on_progress = {});
// Applies the backend's changes since last_pull_at and moves that cursor. Returns how many rows
// each list carried (ostracCustomers, ostracInvoices, ostracExpenses, ostracPayments).
Counts pull();
// Push, then pull, then last_sync_at. Never throws: every failure is a failed result whose
// error is the text to show.
SyncResult sync_now(const ProgressCallback& on_progress = {}) noexcept;

// Each pass downloads the backend's complete data and removes the local rows of its kind that
// the backend no longer has and that have no change waiting to be pushed; it returns how many
// it removed. The payments pass first stores the backend's payments. They throw like push.
int reconcile_customers();
int reconcile_invoices();
int reconcile_expenses();
int reconcile_payments();

struct RefreshResult {
  int removed_customers = 0;
  int removed_invoices = 0;
  int removed_expenses = 0;
  int removed_payments = 0;
  std::optional<std::string> error;  // set when a pass failed; the counts are then 0

  bool ok() const { return !error.has_value(); }
};

// The four passes in order, stopping at the first that fails. Never throws.
RefreshResult refresh() noexcept;

}  // namespace ostrac::sync
