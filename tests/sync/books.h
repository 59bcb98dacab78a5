#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/api/sync.h"
#include "tests/sync/substitute_backend.h"

namespace ostrac::testing {

// One of everything that syncs, created locally and waiting to be pushed.
struct Books {
  std::string customer;
  std::string invoice;
  std::string payment;  // the invoice's advance payment
  std::string expense;
};
Books add_books(const std::string& name = "Rahim Traders");

// Rows of a wire list as wire objects, sorted by id: the local tables read directly, or the
// backend's rows without the members it adds.
Json local_wire_rows(const std::string& list);
Json server_wire_rows(const SubstituteBackend& backend, const std::string& list);

// The number a COUNT(*) query gives.
std::int64_t count_of(const std::string& sql);
// Rows and tombstones still waiting to be pushed.
std::int64_t pending_count();

// Records the (done, total) reports of a push.
struct ProgressLog {
  std::vector<std::pair<int, int>> reports;
  sync::ProgressCallback callback() {
    return [this](int done, int total) { reports.emplace_back(done, total); };
  }
};

// Rows as the web dashboard would hold them.
Json wire_customer(const std::string& id, const std::string& name);
Json wire_invoice(const std::string& id, const std::string& customer_id, double amount);
Json wire_payment(const std::string& id, const std::string& customer_id, const std::string& invoice_id, double amount);
Json wire_expense(const std::string& id, double amount);

// An empty pull reply with this server time.
std::string empty_pull_reply(const std::string& server_time);

}  // namespace ostrac::testing
