/*
 * Fetches the backend's changes since the stored last_pull_at cursor and stores them. pull checks
 * every list of the reply, in PULL_ORDER, before storing any row, then applies the lists in the
 * same order through server_rows. It saves the new cursor only after all lists are stored, so a
 * failure leaves the cursor where it was and the next pull asks from the same point.
 */
#include <array>
#include <string>

#include "app/api/client.h"
#include "app/api/server_rows.h"
#include "app/api/sync.h"
#include "app/api/wire_format.h"
#include "app/db/database.h"
#include "app/utils/ids.h"

namespace ostrac::sync {
namespace {

constexpr const char* LAST_PULL_AT = "last_pull_at";
// Customers come first and payments last, so a row naming a customer or invoice is stored after
// the lists that carry those.
constexpr std::array<server_rows::Kind, 4> PULL_ORDER = {server_rows::Kind::Customer, server_rows::Kind::Invoice,
                                                         server_rows::Kind::Expense, server_rows::Kind::Payment};

// The reply's serverTime when it is a non-empty text, the local clock when absent, null or empty.
std::string next_cursor(const nlohmann::json& reply) {
  const auto it = reply.find(wire::SERVER_TIME);
  if (it == reply.end() || it->is_null()) return ids::now_iso();
  // Any other type, such as a number, is handed to reply_unreadable.
  if (!it->is_string()) wire::reply_unreadable("pull");
  const std::string& server_time = it->get_ref<const std::string&>();
  return server_time.empty() ? ids::now_iso() : server_time;
}

}  // namespace

Counts pull() {
  // A first pull, with no cursor stored, asks for everything since the epoch.
  const std::string since = database::get_config(LAST_PULL_AT).value_or(EPOCH_CURSOR);
  const nlohmann::json reply = client::get(wire::PULL_PATH, {{"since", since}});

  // The whole reply is checked before the first row is stored.
  if (!reply.is_object()) wire::reply_unreadable("pull");
  // Taken before any row is stored, so the cursor reflects the backend's clock for this reply.
  const std::string cursor = next_cursor(reply);
  for (const auto kind : PULL_ORDER) {
    server_rows::check(kind, wire::rows_of(reply, server_rows::list_name(kind), "pull"), "pull");
  }

  Counts pulled;
  for (const auto kind : PULL_ORDER) {
    const nlohmann::json& rows = wire::rows_of(reply, server_rows::list_name(kind), "pull");
    server_rows::apply(kind, rows);
    // Counts rows received, including ones apply skipped because of a pending tombstone.
    pulled[server_rows::list_name(kind)] = static_cast<std::int64_t>(rows.size());
  }
  database::set_config(LAST_PULL_AT, cursor);
  return pulled;
}

}  // namespace ostrac::sync
