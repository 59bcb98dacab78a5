#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/db/database.h"
#include "app/db/invoice_item.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/pending_deletes.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {

// A fresh database per test, with small helpers to seed rows and read the tables back.
class RepositoryTest : public DataDirTest {
 protected:
  static database::Connection& conn() { return database::get_connection(); }

  static std::int64_t count(const std::string& sql, std::initializer_list<database::Value> params = {}) {
    return conn().query_one(sql, params)->at(0).as_int();
  }
  static std::int64_t rows_in(const std::string& table) {
    // Table names come from the tests themselves.
    return count("SELECT COUNT(*) FROM " + table);
  }
  static std::vector<std::string> tombstones(const char* entity) {
    auto ids = pending_deletes::list_ids(entity);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::int64_t all_tombstones() { return rows_in("pending_deletes"); }

  // Makes every statement of that kind on that table fail, to break an operation halfway.
  static void fail_on(const std::string& when_and_table) {
    conn().execute("CREATE TRIGGER test_failure " + when_and_table + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
  }

  static std::string customer(const std::string& name = "Rahim Traders", const std::string& code = "CUS-001") {
    return customers::create_customer(code, name);
  }
  static std::string invoice(const std::string& customer_id, std::vector<InvoiceItem> items,
                             double paid_now = 0.0, const std::string& date = "2025-03-10",
                             const std::string& invoice_no = "INV-001") {
    return invoices::create_invoice({.customer_id = customer_id,
                                     .invoice_no = invoice_no,
                                     .date = date,
                                     .items = std::move(items),
                                     .paid_now = paid_now});
  }
  static void set_clean(const std::string& table, const std::string& id) {
    if (table == "customers") conn().execute("UPDATE customers SET dirty = 0 WHERE id = ?", {id});
    if (table == "invoices") conn().execute("UPDATE invoices SET dirty = 0 WHERE id = ?", {id});
    if (table == "payments") conn().execute("UPDATE payments SET synced = 1 WHERE id = ?", {id});
    if (table == "expenses") conn().execute("UPDATE expenses SET synced = 1 WHERE id = ?", {id});
  }
};

// Another connection to the same file holding the write lock: an operation that ran any
// statement in a transaction would wait for it and fail. Without the lock the test fails.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::filesystem::path& db_path) {
    if (sqlite3_open_v2(db_path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      refuse("cannot open " + db_path.string());
    }
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      refuse(std::string("cannot take the write lock: ") + sqlite3_errmsg(db_));
    }
  }
  ~WriteLockHolder() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;

 private:
  [[noreturn]] void refuse(const std::string& why) {
    sqlite3_close(db_);
    db_ = nullptr;
    ADD_FAILURE() << "WriteLockHolder: " << why;
    throw std::runtime_error(why);
  }

  sqlite3* db_ = nullptr;
};

}  // namespace ostrac::testing
