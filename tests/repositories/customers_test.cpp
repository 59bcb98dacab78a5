/*
 * Tests the customer repository against a per-test database. It covers code suggestion, listing
 * and search, and create and update with the dirty flag and local revision. It also covers the
 * sync steps: marking pushed rows clean and merging rows pulled from the server. Deleting a
 * customer must remove its invoices, lines and payments with a single tombstone, all or nothing,
 * while attachment rows and files stay. The last tests check a schema upgrade and a race between a
 * pulled row and a local edit.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/config.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

using nlohmann::json;
using testing::RepositoryTest;

class CustomersTest : public RepositoryTest {};

std::vector<std::string> names_of(const std::vector<CustomerRow>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  return names;
}

TEST_F(CustomersTest, EmptyTable) {
  EXPECT_TRUE(customers::list_customers().empty());
  EXPECT_EQ(customers::next_customer_code(), "CUS-001");
  EXPECT_TRUE(customers::list_all_not_dirty_ids().empty());
  EXPECT_FALSE(customers::get_by_id("nobody").has_value());
}

// The suggestion counts every row whatever its code, the rows here all using 'X', and formats the
// count plus one with at least three digits: 41 rows give CUS-042, 999 give CUS-1000.
TEST_F(CustomersTest, NextCodeCountsEveryRow) {
  struct Case {
    int rows;
    const char* expected;
  };
  int made = 0;
  for (const Case& c : std::vector<Case>{{0, "CUS-001"}, {41, "CUS-042"}, {999, "CUS-1000"}}) {
    database::transaction([&](database::Connection& db) {
      // made persists across cases, so each case only inserts the rows it lacks: 0, then 41 in
      // all, then 999.
      for (; made < c.rows; ++made) {
        db.execute("INSERT INTO customers (id, customer_code, name, updated_at, dirty) VALUES (?, 'X', 'n', 't', 0)",
                   {"c" + std::to_string(made)});
      }
    });
    EXPECT_EQ(customers::next_customer_code(), c.expected) << c.rows;
  }
}

// One of three rows deleted leaves two, so the suggestion is CUS-003 again though that code is
// taken. code_exists matches exactly, with no trimming or case folding.
TEST_F(CustomersTest, SuggestionCanRepeatAnExistingCodeAfterADelete) {
  for (const char* code : {"CUS-001", "CUS-002", "CUS-003"}) customers::create_customer(code, code);
  customers::delete_customer(customers::list_customers()[0].id);
  EXPECT_EQ(customers::next_customer_code(), "CUS-003");
  EXPECT_TRUE(customers::code_exists("CUS-003"));
  EXPECT_FALSE(customers::code_exists("CUS-003 "));
  EXPECT_FALSE(customers::code_exists("cus-003"));
}

TEST_F(CustomersTest, FreeCodeStepsOnWhileTheSuggestionIsTaken) {
  EXPECT_EQ(customers::next_free_customer_code(), "CUS-001");
  for (const char* code : {"CUS-001", "CUS-002", "CUS-003"}) customers::create_customer(code, code);
  EXPECT_EQ(customers::next_free_customer_code(), "CUS-004");

  // After a delete the count names CUS-003, which is taken; so is CUS-004, typed by hand.
  customers::delete_customer(customers::list_customers()[0].id);
  customers::create_customer("CUS-004", "typed by hand");
  EXPECT_EQ(customers::next_customer_code(), "CUS-004");
  EXPECT_EQ(customers::next_free_customer_code(), "CUS-005");
  // Only the exact code counts as taken.
  customers::create_customer("cus-005", "lower case");
  EXPECT_EQ(customers::next_free_customer_code(), "CUS-005");
}

// list_with_totals must equal list_customers joined with totals_for_customer for every search,
// wildcard searches included.
TEST_F(CustomersTest, ListWithTotalsMatchesTheListAndEachCustomersTotals) {
  const std::string none = customers::create_customer("CUS-001", "Zaman", "01711");
  const std::string two = customers::create_customer("CUS-002", "Babul");
  const std::string one = customers::create_customer("X_Y", "Anis");
  customers::create_customer("CUS-004", "Babul");  // same name: the database's order, as in list_customers
  invoices::create_invoice({.customer_id = two, .invoice_no = "INV-1", .date = "2024-01-01",
                            .items = {{"Clearing", 1000.10}}, .paid_now = 400});
  invoices::create_invoice({.customer_id = two, .invoice_no = "INV-2", .date = "2024-01-02",
                            .items = {{"Freight", 250.25}, {"Transport", 49.75}}});
  invoices::create_invoice({.customer_id = one, .invoice_no = "INV-3", .date = "2024-01-03",
                            .items = {{"Clearing", 99.99}}, .paid_now = 99.99});

  for (const std::string search : {"", "01", "bab", "_", "X%Y", " ", "nobody"}) {
    SCOPED_TRACE("search \"" + search + "\"");
    std::vector<customers::CustomerListEntry> expected;
    for (const CustomerRow& row : customers::list_customers(search)) {
      const CustomerTotals totals = invoices::totals_for_customer(row.id);
      expected.push_back({row.id, row.customer_code, row.name, row.mobile, row.company, totals.count, totals.due});
    }
    EXPECT_EQ(customers::list_with_totals(search), expected);
  }
  const auto all = customers::list_with_totals();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (customers::CustomerListEntry{one, "X_Y", "Anis", std::nullopt, std::nullopt, 1, 0.0}));
  EXPECT_EQ(all[1].invoice_count, 2);
  // 1000.10 minus 400 paid, plus the unpaid 250.25 and 49.75, gives 900.10.
  EXPECT_DOUBLE_EQ(all[1].due, 900.10);
  EXPECT_EQ(all[3], (customers::CustomerListEntry{none, "CUS-001", "Zaman", "01711", std::nullopt, 0, 0.0}));
}

TEST_F(CustomersTest, CreateStoresValuesAsPassedAndDirty) {
  const std::string id = customers::create_customer("CUS-001", "  Rahim  ");
  // The generated id is only pinned by its length.
  EXPECT_EQ(id.size(), 36u);
  const auto row = customers::get_by_id(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "  Rahim  ");
  EXPECT_EQ(row->customer_code, "CUS-001");
  EXPECT_FALSE(row->mobile || row->email || row->company || row->address);
  EXPECT_EQ(row->dirty, 1);
  EXPECT_FALSE(row->updated_at.empty());

  const std::string full = customers::create_customer("CUS-002", "Karim", "01711", "k@x.bd", "Karim Co", "Dhaka");
  const auto r2 = customers::get_by_id(full);
  EXPECT_EQ(r2->mobile, "01711");
  EXPECT_EQ(r2->email, "k@x.bd");
  EXPECT_EQ(r2->company, "Karim Co");
  EXPECT_EQ(r2->address, "Dhaka");
}

TEST_F(CustomersTest, ListIsByNameAndSearchesNameCodeAndMobile) {
  customers::create_customer("CUS-001", "Zaman");
  customers::create_customer("CUS-777", "Babul", "88017000");
  customers::create_customer("CUS-778", "Anis", std::nullopt);
  customers::create_customer("X_Y", "Chowdhury", "555");
  EXPECT_EQ(names_of(customers::list_customers()),
            (std::vector<std::string>{"Anis", "Babul", "Chowdhury", "Zaman"}));

  struct Case {
    std::string search;
    std::vector<std::string> expected;
  };
  // "01" hits the second customer's mobile and the first code; results are always sorted by name.
  for (const Case& c : std::vector<Case>{
           {"01", {"Babul", "Zaman"}},          // a mobile and a code, each once, by name
           {"zam", {"Zaman"}},                  // ASCII case ignored
           {"_", {"Anis", "Babul", "Chowdhury", "Zaman"}},  // a wildcard, not a literal
           {"X%Y", {"Chowdhury"}},
           {" ", {}},                           // not trimmed: a space is a real search
           {"nobody", {}},
       }) {
    EXPECT_EQ(names_of(customers::list_customers(c.search)), c.expected) << "search \"" << c.search << "\"";
  }
}

TEST_F(CustomersTest, UpdateSetsColumnsInOrderAndMarksDirty) {
  const std::string id = customers::create_customer("CUS-001", "Rahim", "0171");
  // mark_synced with the current local_rev clears dirty, so the later checks start from a clean
  // row.
  customers::mark_synced({{id, customers::get_by_id(id)->local_rev}});
  const auto clean = customers::get_by_id(id);
  ASSERT_EQ(clean->dirty, 0);

  // An empty update touches nothing, not even dirty, local_rev or updated_at.
  customers::update_customer(id, {});
  EXPECT_EQ(customers::get_by_id(id), clean) << "an empty update changes nothing";

  // Writing an unchanged value still marks the row dirty and raises local_rev.
  customers::update_customer(id, {{"name", "Rahim"}});
  const auto same = customers::get_by_id(id);
  EXPECT_EQ(same->dirty, 1);
  EXPECT_GT(same->local_rev, clean->local_rev);
  EXPECT_GE(same->updated_at, clean->updated_at);

  customers::update_customer(id, {{"name", "Rahim & Sons"}, {"mobile", std::nullopt}, {"email", "r@x.bd"},
                                  {"company", "RS"}, {"address", "Chattogram"}});
  const auto edited = customers::get_by_id(id);
  EXPECT_EQ(edited->name, "Rahim & Sons");
  EXPECT_FALSE(edited->mobile);
  EXPECT_EQ(edited->email, "r@x.bd");
  EXPECT_EQ(edited->customer_code, "CUS-001");

  // An unknown id raises no error and creates no row.
  customers::update_customer("no such id", {{"name", "Ghost"}});
  EXPECT_EQ(customers::list_customers().size(), 1u);
}

TEST_F(CustomersTest, UpdateRefusesColumnsItDoesNotDocument) {
  const std::string id = customers::create_customer("CUS-001", "Rahim");
  const auto before = customers::get_by_id(id);
  for (const char* column : {"dirty", "id", "updated_at", "name = 'x', dirty", "name=", "NAME", ""}) {
    // A valid column first does not help: the whole update is refused before any write, and
    // matching is exact and case-sensitive, so "NAME" fails.
    EXPECT_THROW(customers::update_customer(id, {{"mobile", "1"}, {column, "x"}}), std::invalid_argument) << column;
  }
  EXPECT_EQ(customers::get_by_id(id), before);
}

// Only rows whose local_rev still equals the pushed one are cleared. B was edited after being
// read, so its revision moved on and it stays dirty, and the unknown id is ignored.
TEST_F(CustomersTest, MarkSyncedClearsOnlyRowsUnchangedSinceTheyWereRead) {
  const std::string a = customers::create_customer("CUS-001", "A");
  const std::string b = customers::create_customer("CUS-002", "B");
  const std::string c = customers::create_customer("CUS-003", "C");
  std::vector<SyncMark> pushed;
  for (const auto& row : customers::list_dirty()) pushed.push_back({row.id, row.local_rev});
  ASSERT_EQ(pushed.size(), 3u);

  customers::update_customer(b, {{"name", "B edited during the push"}});
  pushed.push_back({"no such id", 1});
  customers::mark_synced(pushed);

  EXPECT_EQ(customers::list_all_not_dirty_ids(), (std::set<std::string>{a, c}));
  const auto dirty = customers::list_dirty();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0].id, b);
  EXPECT_EQ(dirty[0].name, "B edited during the push");

  customers::mark_synced({{b, dirty[0].local_rev}});
  EXPECT_TRUE(customers::list_dirty().empty());
}

TEST_F(CustomersTest, MarkSyncedWithNoMarksRunsNoStatement) {
  customers::create_customer("CUS-001", "A");
  // Holds the database as another writer for the rest of the test.
  testing::WriteLockHolder other(config::get_db_path());
  customers::mark_synced({});  // would wait for the other writer and fail if it opened a transaction
  EXPECT_EQ(customers::list_dirty().size(), 1u);
}

// A pulled row is stored clean with the server's updatedAt. It replaces a clean row in full but
// leaves a dirty row untouched.
TEST_F(CustomersTest, UpsertInsertsOverwritesCleanRowsAndSkipsDirtyOnes) {
  customers::upsert_from_server(json{{"id", "srv-1"}, {"customerCode", "CUS-100"}, {"name", "Server"},
                                     {"mobile", "0199"}, {"updatedAt", "2025-05-01T10:00:00Z"}});
  auto row = customers::get_by_id("srv-1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->dirty, 0);
  EXPECT_EQ(row->updated_at, "2025-05-01T10:00:00Z");
  EXPECT_EQ(row->mobile, "0199");
  EXPECT_FALSE(row->email);

  // A clean row takes the server's values; a key left out becomes null.
  customers::upsert_from_server(json{{"id", "srv-1"}, {"customerCode", "CUS-101"}, {"name", "Server 2"},
                                     {"email", "s@x.bd"}, {"updatedAt", "2025-05-02T10:00:00Z"}});
  row = customers::get_by_id("srv-1");
  EXPECT_EQ(row->customer_code, "CUS-101");
  EXPECT_EQ(row->name, "Server 2");
  EXPECT_FALSE(row->mobile);
  EXPECT_EQ(row->email, "s@x.bd");

  // A local edit not yet pushed wins.
  customers::update_customer("srv-1", {{"name", "Local edit"}});
  const auto local = customers::get_by_id("srv-1");
  customers::upsert_from_server(json{{"id", "srv-1"}, {"customerCode", "CUS-102"}, {"name", "Server 3"},
                                     {"updatedAt", "2025-05-03T10:00:00Z"}});
  EXPECT_EQ(customers::get_by_id("srv-1"), local);
}

// Each missing key raises MissingKeyError naming it, and nothing is written.
TEST_F(CustomersTest, UpsertWithAMissingKeyWritesNothing) {
  const json complete = {{"id", "srv-1"}, {"customerCode", "C"}, {"name", "N"}, {"updatedAt", "t"}};
  for (const char* key : {"id", "customerCode", "name", "updatedAt"}) {
    json row = complete;
    row.erase(key);
    try {
      customers::upsert_from_server(row);
      ADD_FAILURE() << "no error without " << key;
    } catch (const MissingKeyError& e) {
      EXPECT_EQ(e.key(), key);
    }
    EXPECT_EQ(rows_in("customers"), 0) << key;
  }
  // A skipped row needs nothing but its id.
  const std::string id = customers::create_customer("CUS-001", "Local");
  // A dirty local row is skipped before any other key is read, so a bare id is enough.
  customers::upsert_from_server(json{{"id", id}});
  EXPECT_EQ(customers::get_by_id(id)->name, "Local");
}

TEST_F(CustomersTest, EveryPullMergeRefusesARowWithoutAUsableId) {
  // A null key would be stored and make every later list of that table unreadable.
  const json customer = {{"customerCode", "C"}, {"name", "N"}, {"updatedAt", "t"}};
  const json invoice = {{"customerId", "c"}, {"invoiceNo", "I"}, {"date", "2025-01-01"}, {"amount", 1},
                        {"paidAmount", 0},   {"dueAmount", 1},    {"updatedAt", "t"}};
  const json payment = {{"customerId", "c"}, {"invoiceId", "i"}, {"date", "2025-01-01"}, {"amount", 1}, {"method", "cash"}};
  const json expense = {{"date", "2025-01-01"}, {"category", "Other"}, {"amount", 1}};
  // Null, a boolean and an array are each refused as an id by all four merges.
  for (const json& id : {json(nullptr), json(true), json::array()}) {
    const auto with_id = [&](json row) {
      row["id"] = id;
      return row;
    };
    EXPECT_THROW(customers::upsert_from_server(with_id(customer)), std::invalid_argument) << id;
    EXPECT_THROW(invoices::upsert_from_server(with_id(invoice)), std::invalid_argument) << id;
    EXPECT_THROW(payments::upsert_from_server(with_id(payment)), std::invalid_argument) << id;
    EXPECT_THROW(expenses::upsert_from_server(with_id(expense)), std::invalid_argument) << id;
  }
  for (const char* table : {"customers", "invoices", "payments", "expenses"}) EXPECT_EQ(rows_in(table), 0) << table;
}

TEST_F(CustomersTest, DeleteTakesInvoicesLinesAndPaymentsWithOneTombstoneAndKeepsAttachments) {
  const std::string id = customer();
  const std::string keep = customer("Other", "CUS-002");
  const std::string i1 = invoice(id, {{"Clearing", 1000}, {"Transport", 500}}, 300);
  const std::string i2 = invoice(id, {{"Duty", 200}}, 0, "2025-03-11", "INV-002");
  invoices::record_payment(i2, "2025-03-12", 50);
  const std::string other_invoice = invoice(keep, {{"Other", 10}}, 10, "2025-03-10", "INV-003");
  const std::filesystem::path slip = data_dir() / "slip.pdf";
  std::ofstream(slip) << "slip";
  for (const std::string& inv : {i1, i2, other_invoice}) invoice_attachments::add_attachment(inv, slip);

  customers::delete_customer(id);

  // The copies exist nowhere else: the deleted invoices' rows and files stay.
  for (const std::string& inv : {i1, i2, other_invoice}) {
    const std::vector<InvoiceAttachmentRow> kept = invoice_attachments::list_for_invoice(inv);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(kept[0].stored_path));
  }

  EXPECT_FALSE(customers::get_by_id(id));
  EXPECT_FALSE(invoices::get_by_id(i1) || invoices::get_by_id(i2));
  EXPECT_TRUE(invoice_items::list_for_invoice(i1).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE customer_id = ?", {id}), 0);
  // Only the customer gets a tombstone; the invoices and payments removed with it get none.
  EXPECT_EQ(tombstones(pending_deletes::CUSTOMER), std::vector<std::string>{id});
  EXPECT_TRUE(tombstones(pending_deletes::INVOICE).empty());
  EXPECT_TRUE(tombstones(pending_deletes::PAYMENT).empty());
  EXPECT_TRUE(invoices::get_by_id(other_invoice));
  EXPECT_EQ(payments::list_for_invoice(other_invoice).size(), 1u);
}

TEST_F(CustomersTest, DeleteTombstoneSwitchAndUnknownIds) {
  const std::string id = customer();
  // Passing false deletes without recording a tombstone.
  customers::delete_customer(id, false);
  EXPECT_FALSE(customers::get_by_id(id));
  EXPECT_EQ(all_tombstones(), 0);

  // An unknown id still gets a tombstone, and deleting it twice leaves one entry.
  customers::delete_customer("never-existed");
  customers::delete_customer("never-existed");
  EXPECT_EQ(tombstones(pending_deletes::CUSTOMER), std::vector<std::string>{"never-existed"});
}

TEST_F(CustomersTest, DeleteThatFailsHalfwayLeavesEverythingAsItWas) {
  struct Case {
    const char* trigger;
  };
  // Fails the delete once at the customer row and once at the tombstone insert; either way every
  // earlier step must roll back.
  for (const Case& c : std::vector<Case>{{"BEFORE DELETE ON customers"}, {"BEFORE INSERT ON pending_deletes"}}) {
    const std::string id = customer();
    const std::string inv = invoice(id, {{"Clearing", 1000}, {"Transport", 500}}, 300);
    const std::filesystem::path slip = data_dir() / "slip.pdf";
    std::ofstream(slip) << "slip";
    invoice_attachments::add_attachment(inv, slip);
    fail_on(c.trigger);
    EXPECT_THROW(customers::delete_customer(id), database::Error) << c.trigger;
    // The trigger that fail_on installs is dropped by name before the checks, so reads and the
    // cleanup can run.
    conn().execute("DROP TRIGGER test_failure");
    EXPECT_TRUE(customers::get_by_id(id)) << c.trigger;
    EXPECT_TRUE(invoices::get_by_id(inv)) << c.trigger;
    EXPECT_EQ(invoice_items::list_for_invoice(inv).size(), 2u) << c.trigger;
    EXPECT_EQ(payments::list_for_invoice(inv).size(), 1u) << c.trigger;
    EXPECT_EQ(invoice_attachments::list_for_invoice(inv).size(), 1u) << c.trigger;
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "attachments" / inv / "slip.pdf")) << c.trigger;
    EXPECT_EQ(all_tombstones(), 0) << c.trigger;
    // Cleanup without a tombstone, so the next round starts with none.
    customers::delete_customer(id, false);
  }
}

// An old schema without local_rev gains the column on every synced table, the missing invoices
// table included. Existing rows start at revision 0, which mark_synced accepts.
TEST_F(CustomersTest, OldDatabaseGainsTheLocalRevisionColumn) {
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(config::get_db_path().c_str(), &raw), SQLITE_OK);
    const char* old_schema =
        "CREATE TABLE customers (id TEXT PRIMARY KEY, customer_code TEXT NOT NULL, name TEXT NOT NULL,"
        " mobile TEXT, email TEXT, company TEXT, address TEXT, updated_at TEXT NOT NULL, dirty INTEGER NOT NULL);"
        "INSERT INTO customers VALUES ('c1', 'CUS-001', 'Old', NULL, NULL, NULL, NULL, 't', 1);"
        "CREATE TABLE payments (id TEXT PRIMARY KEY, customer_id TEXT NOT NULL, invoice_id TEXT NOT NULL,"
        " date TEXT NOT NULL, amount REAL NOT NULL, method TEXT NOT NULL, note TEXT, synced INTEGER NOT NULL);"
        "CREATE TABLE expenses (id TEXT PRIMARY KEY, date TEXT NOT NULL, category TEXT NOT NULL,"
        " amount REAL NOT NULL, note TEXT, synced INTEGER NOT NULL);";
    ASSERT_EQ(sqlite3_exec(raw, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  const auto dirty = customers::list_dirty();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0].local_rev, 0);
  customers::mark_synced({{"c1", 0}});
  EXPECT_EQ(customers::list_all_not_dirty_ids(), std::set<std::string>{"c1"});
  for (const char* table : {"customers", "invoices", "payments", "expenses"}) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'local_rev'", {table}), 1) << table;
  }
}

TEST_F(CustomersTest, UpsertNeverOverwritesAnEditMadeWhileItRuns) {
  // The decision and the write are one locked step: whichever runs first, a local edit
  // survives and stays dirty.
  const std::string id = "srv-1";
  for (int round = 0; round < 20; ++round) {
    customers::upsert_from_server(json{{"id", id}, {"customerCode", "C"}, {"name", "Server"}, {"updatedAt", "t"}});
    // The edit runs on another thread and races the second upsert.
    std::thread edit([&] { customers::update_customer(id, {{"name", "Local"}}); });
    customers::upsert_from_server(json{{"id", id}, {"customerCode", "C"}, {"name", "Server again"}, {"updatedAt", "t"}});
    edit.join();
    const auto row = customers::get_by_id(id);
    EXPECT_EQ(row->dirty, 1);
    EXPECT_EQ(row->name, "Local");
    // Clears the row so the next round starts clean and its first upsert may overwrite it.
    customers::mark_synced({{id, row->local_rev}});
  }
}

}  // namespace
}  // namespace ostrac
