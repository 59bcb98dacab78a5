/*
 * Runs the sync and refresh sequences and turns any exception into a result with a message.
 * sync_now pushes, then pulls, and stamps last_sync_at only when both succeed. refresh runs the
 * four reconcile passes in order. Both catch everything and let describe_current_exception pick
 * the text.
 */
#include "app/api/sync.h"

#include <exception>

#include "app/api/client.h"
#include "app/db/database.h"
#include "app/utils/ids.h"

namespace ostrac::sync {
namespace {

constexpr const char* UNKNOWN_FAILURE = "An unexpected error stopped the operation.";

// The text to show for the exception being handled.
std::string describe_current_exception(bool offline_as_fixed_text) {
  try {
    // Rethrows the exception being handled so the catches can sort it by type; calling this
    // outside a handler would end the program.
    throw;
  } catch (const client::ApiOfflineError& e) {
    // Sync shows the fixed offline text; refresh shows curl's own description.
    return offline_as_fixed_text ? OFFLINE_MESSAGE : e.what();
  } catch (const client::ApiError& e) {
    return e.message;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return UNKNOWN_FAILURE;
  }
}

}  // namespace

SyncResult sync_now(const ProgressCallback& on_progress) noexcept {
  try {
    SyncResult result;
    // A push failure skips the pull and leaves last_sync_at unchanged.
    result.pushed = push(on_progress);
    result.pulled = pull();
    database::set_config("last_sync_at", ids::now_iso());
    result.ok = true;
    return result;
  } catch (...) {
    SyncResult failed;
    failed.error = describe_current_exception(/*offline_as_fixed_text=*/true);
    return failed;
  }
}

RefreshResult refresh() noexcept {
  try {
    RefreshResult result;
    result.removed_customers = reconcile_customers();
    result.removed_invoices = reconcile_invoices();
    result.removed_expenses = reconcile_expenses();
    result.removed_payments = reconcile_payments();
    return result;
  } catch (...) {
    // A fresh result, so removals made by passes that already ran are reported as 0.
    RefreshResult failed;
    failed.error = describe_current_exception(/*offline_as_fixed_text=*/false);
    return failed;
  }
}

}  // namespace ostrac::sync
