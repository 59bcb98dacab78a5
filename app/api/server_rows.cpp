/*
 * Validates and stores the row lists of a pull reply. A KindInfo per Kind gives the reply list,
 * the noun for error text, the tombstone entity, the members that must be canonical UUIDs, the
 * repository upsert and the parent references. check uses it to reject malformed rows. apply
 * stores the rows in transactions of ROWS_PER_COMMIT, skipping any row whose own id or parent id
 * has a pending tombstone. apply reads "id" with at() and get<std::string>(), so check must pass
 * first.
 */
#include "app/api/server_rows.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/api/client.h"
#include "app/api/wire_format.h"
#include "app/db/database.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/utils/ids.h"

namespace ostrac::sync::server_rows {
namespace {

// Rows stored per transaction: one commit per row is slow, one for the whole reply would
// keep the user-interface thread waiting.
constexpr std::size_t ROWS_PER_COMMIT = 200;

// The row member naming a parent, and the tombstone entity whose pending deletions hide that row.
struct Parent {
  const char* member;
  const char* tombstone_entity;
};

struct KindInfo {
  const char* list;
  const char* noun;
  const char* tombstone_entity;
  // Members whose value, when present, must be a canonical UUID; "id" is also required by check.
  std::vector<const char*> id_members;
  void (*upsert)(const nlohmann::json&);
  // Deleting a parent here removes these rows without tombstones of their own.
  std::vector<Parent> parents = {};
};

// Function-local statics are built once, on first use, with thread-safe initialisation.
const KindInfo& info(Kind kind) {
  static const KindInfo customer{
      wire::CUSTOMERS, "a customer", pending_deletes::CUSTOMER, {"id"}, &customers::upsert_from_server};
  static const KindInfo invoice{wire::INVOICES,
                                "an invoice",
                                pending_deletes::INVOICE,
                                {"id", "customerId"},
                                &invoices::upsert_from_server,
                                {{"customerId", pending_deletes::CUSTOMER}}};
  static const KindInfo expense{
      wire::EXPENSES, "an expense", pending_deletes::EXPENSE, {"id"}, &expenses::upsert_from_server};
  static const KindInfo payment{wire::PAYMENTS,
                                "a payment",
                                pending_deletes::PAYMENT,
                                {"id", "customerId", "invoiceId"},
                                &payments::upsert_from_server,
                                {{"invoiceId", pending_deletes::INVOICE}, {"customerId", pending_deletes::CUSTOMER}}};
  switch (kind) {
    case Kind::Customer:
      return customer;
    case Kind::Invoice:
      return invoice;
    case Kind::Expense:
      return expense;
    case Kind::Payment:
      return payment;
  }
  // Reached only for a value outside the enum.
  return customer;
}

// A non-string such as a number fails instead of throwing.
bool canonical(const nlohmann::json& value) {
  return value.is_string() && ids::is_canonical_uuid(value.get_ref<const std::string&>());
}

}  // namespace

const char* list_name(Kind kind) { return info(kind).list; }

// An invoice whose "customerId" is 42 gives "The server sent an invoice with an invalid
// customerId."; a missing customerId passes.
void check(Kind kind, const nlohmann::json& rows, const char* step) {
  const KindInfo& k = info(kind);
  for (const auto& row : rows) {
    if (!row.is_object()) wire::reply_unreadable(step);
    if (!row.contains("id") || !canonical(row.at("id"))) {
      throw client::ApiError(0, std::string("The server sent ") + k.noun + " with an invalid id.");
    }
    // A missing reference is the upsert's to report; a present one must be a real id.
    for (const char* member : k.id_members) {
      const auto it = row.find(member);
      if (it != row.end() && !canonical(*it)) {
        throw client::ApiError(0, std::string("The server sent ") + k.noun + " with an invalid " + member + ".");
      }
    }
  }
}

namespace {

std::unordered_set<std::string> tombstoned(const char* entity) {
  const std::vector<std::string> ids = pending_deletes::list_ids(entity);
  // A hash set, so each row's lookup is constant time.
  return {ids.begin(), ids.end()};
}

}  // namespace

void apply(Kind kind, const nlohmann::json& rows) {
  const KindInfo& k = info(kind);
  // 450 rows give transactions over 0–199, 200–399 and 400–449; an empty list opens none.
  for (std::size_t start = 0; start < rows.size(); start += ROWS_PER_COMMIT) {
    const std::size_t end = std::min(rows.size(), start + ROWS_PER_COMMIT);
    database::transaction([&](database::Connection&) {
      // A row deleted here, or one whose parent was deleted here, waits for that deletion to
      // be pushed: storing it would bring it back.
      const std::unordered_set<std::string> deleted = tombstoned(k.tombstone_entity);
      // Tombstones are read again for each chunk inside its transaction, so they match what that
      // chunk writes against.
      std::vector<std::pair<const char*, std::unordered_set<std::string>>> deleted_parents;
      for (const Parent& parent : k.parents) {
        deleted_parents.emplace_back(parent.member, tombstoned(parent.tombstone_entity));
      }
      for (std::size_t i = start; i < end; ++i) {
        const nlohmann::json& row = rows[i];
        // Relies on check having proved id a string.
        bool gone = deleted.count(row.at("id").get<std::string>()) != 0;
        for (const auto& [member, ids] : deleted_parents) {
          const auto it = row.find(member);
          // A parent reference that is not text is not matched here.
          if (it != row.end() && it->is_string() && ids.count(it->get<std::string>()) != 0) gone = true;
        }
        if (!gone) k.upsert(row);
      }
    });
  }
}

}  // namespace ostrac::sync::server_rows
