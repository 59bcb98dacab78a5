#include <set>
#include <string>

#include "app/api/client.h"
#include "app/api/server_rows.h"
#include "app/api/sync.h"
#include "app/api/wire_format.h"
#include "app/db/database.h"

namespace ostrac::sync {
namespace {

constexpr const char* STEP = "refresh";

// The backend's complete data: the pull request with the fixed epoch cursor.
nlohmann::json download_everything() { return client::get(wire::PULL_PATH, {{"since", EPOCH_CURSOR}}); }

// The ids of the pass's list, which must have arrived whole: nothing is removed on a guess.
std::set<std::string> server_ids(const nlohmann::json& rows) {
  std::set<std::string> ids;
  for (const auto& row : rows) {
    if (!row.is_object()) wire::reply_unreadable(STEP);
    const auto id = row.find("id");
    if (id == row.end() || !id->is_string()) wire::reply_unreadable(STEP);
    ids.insert(id->get<std::string>());
  }
  return ids;
}

bool no_dependents(const std::string&) { return false; }
void keep_as_is(const std::string&) {}

// Candidates are read and removed under one transaction, so a row edited meanwhile is no
// longer a candidate when its turn comes. A row whose removal would take unpushed dependent
// rows with it stays, marked changed, so that the next push re-creates it before them.
template <class Candidates, class Remove, class HasUnpushedDependents = decltype(&no_dependents),
          class MarkChanged = decltype(&keep_as_is)>
int remove_stale(const std::set<std::string>& on_server, Candidates candidates, Remove remove,
                 HasUnpushedDependents has_unpushed_dependents = &no_dependents,
                 MarkChanged mark_changed = &keep_as_is) {
  return database::transaction([&](database::Connection&) {
    int removed = 0;
    for (const std::string& id : candidates()) {
      if (on_server.count(id) != 0) continue;
      if (has_unpushed_dependents(id)) {
        mark_changed(id);
        continue;
      }
      remove(id);
      ++removed;
    }
    return removed;
  });
}

const nlohmann::json& pass_rows(const nlohmann::json& reply, server_rows::Kind kind) {
  return wire::rows_of(reply, server_rows::list_name(kind), STEP, /*required=*/true);
}

}  // namespace

int reconcile_customers() {
  const nlohmann::json reply = download_everything();
  const auto on_server = server_ids(pass_rows(reply, server_rows::Kind::Customer));
  return remove_stale(
      on_server, customers::list_all_not_dirty_ids,
      [](const std::string& id) { customers::delete_customer(id, /*record_tombstone=*/false); },
      customers::has_unpushed_dependents, customers::mark_changed);
}

int reconcile_invoices() {
  const nlohmann::json reply = download_everything();
  const auto on_server = server_ids(pass_rows(reply, server_rows::Kind::Invoice));
  return remove_stale(
      on_server, invoices::list_all_not_dirty_ids,
      [](const std::string& id) { invoices::delete_invoice(id, /*record_tombstone=*/false); },
      invoices::has_unsynced_payments, invoices::mark_changed);
}

int reconcile_expenses() {
  const nlohmann::json reply = download_everything();
  const auto on_server = server_ids(pass_rows(reply, server_rows::Kind::Expense));
  return remove_stale(on_server, expenses::list_all_synced_ids,
                      [](const std::string& id) { expenses::delete_expense(id, /*record_tombstone=*/false); });
}

int reconcile_payments() {
  const nlohmann::json reply = download_everything();
  const nlohmann::json& rows = pass_rows(reply, server_rows::Kind::Payment);
  const auto on_server = server_ids(rows);
  server_rows::check(server_rows::Kind::Payment, rows, STEP);
  server_rows::apply(server_rows::Kind::Payment, rows);
  return remove_stale(on_server, payments::list_all_synced_ids,
                      [](const std::string& id) { payments::delete_payment(id, /*record_tombstone=*/false); });
}

}  // namespace ostrac::sync
