/*
 * Tests of the database layer. They cover the shared connection and its schema, migration of an
 * older invoices table, and the key-value config store. They also cover transaction rollback,
 * including nested steps whose failure ends SQLite's whole transaction, locking between threads,
 * and snapshot reads. Further tests check refusal of broken or unwritable files, narrowing of file
 * modes, concurrent first starts in child processes, and row access by name and position. Each
 * test runs under DataDirTest's fresh data folder, so get_connection opens a new ostrac.db there.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <chrono>
#include <thread>
#include <vector>
#include <functional>
#include <unistd.h>

#include "app/config.h"
#include "app/db/database.h"
#include "tests/support/child_mode.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using database::Connection;

// Started by the paired-start test: one program start's database opening, nothing else.
const bool first_start_mode = testing::run_child_mode_if_asked("first-start", [] {
  // A child process of the paired-start test runs only this. Exit code 0 tells the parent that
  // opening the database succeeded.
  database::get_connection();
  return 0;
});

class DatabaseTest : public testing::DataDirTest {
 protected:
  static std::set<std::string> table_names(Connection& conn) {
    std::set<std::string> names;
    // sqlite_master lists every schema object, so the filter keeps only tables and leaves out
    // indexes and triggers.
    for (const auto& row : conn.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
      names.insert(row.required_text("name"));
    }
    return names;
  }
  static std::vector<std::string> columns(Connection& conn, const std::string& table) {
    std::vector<std::string> names;
    // The table-valued form of table_info lets the table name be bound as a parameter. It returns
    // columns in declaration order, which the migration test relies on.
    for (const auto& row : conn.query("SELECT name FROM pragma_table_info(?)", {table})) {
      names.push_back(row.required_text("name"));
    }
    return names;
  }
  static std::string schema_dump(Connection& conn) {
    std::string dump;
    for (const auto& row : conn.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")) {
      // Ordering by type and name makes two dumps equal only when the schema is identical. A null
      // sql value, as for automatic indexes, becomes an empty string.
      dump += row.required_text("name") + ":" + row.text("sql").value_or("") + "\n";
    }
    return dump;
  }
  static std::int64_t count(Connection& conn, const std::string& table_query) {
    // This assumes the query returns a row and reads its first column as an integer, which suits
    // COUNT(*).
    return conn.query_one(table_query)->at(0).as_int();
  }
};

TEST_F(DatabaseTest, FreshDatabaseHasTheTenTablesAndTheirKeys) {
  Connection& conn = database::get_connection();
  EXPECT_TRUE(fs::exists(data_dir() / "ostrac.db"));
  // The new database file must be exactly owner read and write (0600).
  EXPECT_EQ(fs::status(data_dir() / "ostrac.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::set<std::string> expected = {"customers", "invoices", "invoice_items", "payments",
                                          "expenses", "expense_categories", "services",
                                          "invoice_attachments", "pending_deletes", "app_config"};
  const auto tables = table_names(conn);
  for (const auto& t : expected) EXPECT_TRUE(tables.contains(t)) << t;

  const auto invoice_columns = columns(conn, "invoices");
  for (const char* c : {"total_package", "gross_weight", "shipment_mode", "awb_date"}) {
    EXPECT_NE(std::find(invoice_columns.begin(), invoice_columns.end(), c), invoice_columns.end()) << c;
  }
  EXPECT_EQ(conn.query_one("PRAGMA journal_mode")->at(0).as_text(), "wal");
  EXPECT_EQ(conn.query_one("PRAGMA foreign_keys")->at(0).as_int(), 1);

  // Keys the statements rely on: a second row with the same key is refused or ignored.
  const auto refused = [&](const std::string& sql) {
    EXPECT_THROW(conn.execute(sql), database::Error) << sql;
  };
  conn.execute("INSERT INTO customers (id, customer_code, name, updated_at, dirty) VALUES ('c', 'CUS-001', 'A', 't', 1)");
  // Same id 'c' with a different code: the primary key refuses it.
  refused("INSERT INTO customers (id, customer_code, name, updated_at, dirty) VALUES ('c', 'CUS-002', 'B', 't', 1)");
  conn.execute("INSERT INTO expense_categories (id, name, is_active, created_at) VALUES ('1', 'Rent', 1, 't')");
  // A different id but the same name 'Rent': category names must be unique.
  refused("INSERT INTO expense_categories (id, name, is_active, created_at) VALUES ('2', 'Rent', 1, 't')");
  conn.execute("INSERT OR IGNORE INTO pending_deletes (id, entity) VALUES ('x', 'invoice')");
  // The repeated key is silently skipped, so the count below stays at 1.
  conn.execute("INSERT OR IGNORE INTO pending_deletes (id, entity) VALUES ('x', 'invoice')");
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM pending_deletes"), 1);
  // A NULL category is refused.
  refused("INSERT INTO services (id, category, name, is_active, created_at) VALUES ('s', NULL, 'n', 1, 't')");
}

TEST_F(DatabaseTest, SameConnectionEveryCallAndTheScriptIsIdempotent) {
  Connection& first = database::get_connection();
  EXPECT_EQ(&first, &database::get_connection());
  const std::string before = schema_dump(first);
  // Running the schema script twice more on an initialised database must leave every object's SQL
  // text unchanged.
  database::init_db(first);
  database::init_db(first);
  EXPECT_EQ(schema_dump(first), before);
}

TEST_F(DatabaseTest, OldInvoicesTableGainsTheFourColumnsAndKeepsItsRows) {
  {
    sqlite3* raw = nullptr;
    // A raw connection builds the 13-column table of an older version before the app opens the
    // file. get_connection then has to migrate it.
    ASSERT_EQ(sqlite3_open((data_dir() / "ostrac.db").c_str(), &raw), SQLITE_OK);
    const char* old_schema =
        "CREATE TABLE invoices (id TEXT PRIMARY KEY, customer_id TEXT NOT NULL, invoice_no TEXT NOT NULL,"
        " date TEXT NOT NULL, awb TEXT, service TEXT, qty_weight TEXT, amount REAL NOT NULL,"
        " paid_amount REAL NOT NULL, due_amount REAL NOT NULL, note TEXT, updated_at TEXT NOT NULL,"
        " dirty INTEGER NOT NULL);"
        "INSERT INTO invoices VALUES ('i1', 'c1', 'INV-001', '2025-01-02', 'AWB1', 'Clearing', '2 CTN',"
        " 1500.5, 500, 1000.5, 'first', '2025-01-02T10:00:00+00:00', 0);"
        "INSERT INTO invoices VALUES ('i2', 'c1', 'INV-002', '2025-01-03', NULL, NULL, NULL,"
        " 10, 0, 10, NULL, '2025-01-03T10:00:00+00:00', 1);";
    ASSERT_EQ(sqlite3_exec(raw, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  Connection& conn = database::get_connection();
  const auto cols = columns(conn, "invoices");
  // 17 is the 13 old columns plus 4 added ones. The slice below requires the added ones to be
  // appended in exactly this order at positions 13 to 16.
  ASSERT_GE(cols.size(), 17u);
  // The old table had 13 columns; the four documented migrations run first.
  EXPECT_EQ(std::vector<std::string>(cols.begin() + 13, cols.begin() + 17),
            (std::vector<std::string>{"total_package", "gross_weight", "shipment_mode", "awb_date"}));
  const auto rows = conn.query("SELECT * FROM invoices ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].required_text("invoice_no"), "INV-001");
  EXPECT_DOUBLE_EQ(rows[0].number("amount"), 1500.5);
  EXPECT_EQ(rows[0].text("qty_weight"), "2 CTN");
  for (const auto& row : rows) {
    for (const char* c : {"total_package", "gross_weight", "shipment_mode", "awb_date"}) {
      // Rows that existed before the migration get NULL in every new column.
      EXPECT_TRUE(row[c].is_null()) << c;
    }
  }
}

TEST_F(DatabaseTest, ConfigStoreSemantics) {
  EXPECT_EQ(database::get_config("shop_name"), std::nullopt);
  // Without a default, an absent key gives nullopt. With one, the default is returned.
  EXPECT_EQ(database::get_config("shop_name", "Palvane OSTRAC"), "Palvane OSTRAC");

  database::set_config("shop_name", "Dhaka Freight");
  database::set_config("shop_name", "Chattogram Freight");
  EXPECT_EQ(database::get_config("shop_name", "Palvane OSTRAC"), "Chattogram Freight");
  EXPECT_EQ(database::read([](Connection& c) {
              // Two sets leave one row, so a set replaces the earlier value instead of adding a
              // second row.
              return c.query_one("SELECT COUNT(*) AS n FROM app_config WHERE key = 'shop_name'")->integer("n");
            }),
            1);

  // A stored null beats the default.
  database::set_config("shop_name", std::nullopt);
  // A stored null counts as present. Only delete_config removes the row and brings the default
  // back.
  EXPECT_EQ(database::get_config("shop_name", "Palvane OSTRAC"), std::nullopt);

  database::delete_config("shop_name");
  EXPECT_EQ(database::get_config("shop_name", "Palvane OSTRAC"), "Palvane OSTRAC");
  // Deleting a key that was never stored is a no-op, not an error.
  EXPECT_NO_THROW(database::delete_config("never-stored"));

  // Text is stored byte for byte.
  const std::string bengali = "  ইনভয়েস ট্রেডার্স \n";
  // Leading and trailing spaces and the newline must come back unchanged.
  database::set_config("shop_address", bengali);
  EXPECT_EQ(database::get_config("shop_address"), bengali);
}

TEST_F(DatabaseTest, WriteThatFailsHalfwayLeavesNothingBehind) {
  Connection& conn = database::get_connection();
  // The temp trigger exists only on this connection. RAISE(ABORT) fails just the statement
  // inserting 'second', so undoing the two earlier inserts is transaction()'s own work.
  conn.execute(
      "CREATE TEMP TRIGGER refuse_second AFTER INSERT ON pending_deletes WHEN NEW.id = 'second' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(database::transaction([](Connection& c) {
                 c.execute("INSERT INTO app_config (key, value) VALUES ('k', 'v')");
                 c.execute("INSERT INTO pending_deletes (id, entity) VALUES ('first', 'invoice')");
                 c.execute("INSERT INTO pending_deletes (id, entity) VALUES ('second', 'invoice')");
               }),
               database::Error);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM pending_deletes"), 0);
  EXPECT_EQ(database::get_config("k"), std::nullopt);

  // The connection is usable afterwards and a later commit does not carry the failed work.
  database::set_config("after", "1");
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM pending_deletes"), 0);
  EXPECT_EQ(database::get_config("k"), std::nullopt);
}

TEST_F(DatabaseTest, NestedFailureCaughtByTheOuterOperationUndoesOnlyTheInnerPart) {
  database::transaction([](Connection& c) {
    c.execute("INSERT INTO app_config (key, value) VALUES ('outer', '1')");
    try {
      // The nested transaction's failure undoes only its own insert. The outer one catches it,
      // carries on and commits 'outer'.
      database::transaction([](Connection& inner) {
        inner.execute("INSERT INTO app_config (key, value) VALUES ('inner', '1')");
        throw std::runtime_error("inner step failed");
      });
    } catch (const std::runtime_error&) {
    }
  });
  EXPECT_EQ(database::get_config("outer"), "1");
  EXPECT_EQ(database::get_config("inner"), std::nullopt);
}

// An outer operation that catches its nested step's failure and carries on: when that failure
// ended SQLite's whole transaction, the rest of the operation must fail too and nothing of it
// may be stored.
void expect_nothing_stored_after_a_lost_transaction(const std::function<void(Connection&)>& failing_step) {
  bool step_failed = false;
  bool operation_failed = false;
  try {
    database::transaction([&](Connection& c) {
      c.execute("INSERT INTO app_config (key, value) VALUES ('before', '1')");
      try {
        database::transaction([&](Connection& inner) { failing_step(inner); });
      } catch (const database::Error&) {
        step_failed = true;
      }
      // After a lost transaction, this statement or the outer commit must raise a database::Error.
      // Otherwise 'after' would be stored on its own.
      c.execute("INSERT INTO app_config (key, value) VALUES ('after', '1')");
    });
  } catch (const database::Error&) {
    operation_failed = true;
  }
  EXPECT_TRUE(step_failed);
  EXPECT_TRUE(operation_failed) << "the operation reported success";
  EXPECT_EQ(database::get_config("before"), std::nullopt);
  EXPECT_EQ(database::get_config("after"), std::nullopt);
  // No row written by the failing step may survive.
  EXPECT_EQ(database::get_connection().query_one("SELECT COUNT(*) FROM pending_deletes")->at(0).as_int(), 0);

  // The next operation runs normally.
  database::set_config("later", "1");
  EXPECT_EQ(database::get_config("later"), "1");
}

TEST_F(DatabaseTest, TriggerThatEndsTheWholeTransactionInANestedStepFailsTheWholeOperation) {
  database::get_connection().execute(
      "CREATE TEMP TRIGGER end_everything AFTER INSERT ON pending_deletes "
      "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  expect_nothing_stored_after_a_lost_transaction([](Connection& c) {
    c.execute("INSERT INTO pending_deletes (id, entity) VALUES ('x', 'invoice')");
  });
}

TEST_F(DatabaseTest, FullDiskInANestedStepFailsTheWholeOperation) {
  Connection& conn = database::get_connection();
  // A small page cache makes the step write its pages to the log file before the commit.
  conn.execute("PRAGMA cache_size = 8");
  std::uintmax_t largest = 0;
  // The larger of ostrac.db and its -wal file sets the base. A missing file is skipped through the
  // error code instead of throwing.
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ec;
    const auto size = fs::file_size(data_dir() / (std::string("ostrac.db") + suffix), ec);
    if (!ec) largest = std::max(largest, size);
  }
  {
    // The limit is 64 KiB above that size. The step writes 400 rows of 4000 hex characters each
    // (2000 random bytes hexed), about 1.6 MB, so it must run out of room.
    testing::FileSizeLimit full_disk(largest + 64 * 1024);
    expect_nothing_stored_after_a_lost_transaction([](Connection& c) {
      for (int i = 0; i < 400; ++i) {
        c.execute("INSERT INTO pending_deletes (id, entity) VALUES (?, hex(randomblob(2000)))",
                  {"row-" + std::to_string(i)});
      }
    });
  }
}

// Undoing a failed nested step can itself fail (here interrupted, as an I/O error or a lack of
// memory would) while the transaction stays open with the step's rows in it.
TEST_F(DatabaseTest, NestedStepWhoseUndoFailsFailsTheWholeOperation) {
  sqlite3* db = database::get_connection().handle();
  int interruptions = 0;
  // The handler interrupts while the counter is positive and counts down each call. Starting at 1,
  // the first call returns 1 and leaves 0; the next returns 0 and leaves -1.
  const auto interrupt_once = [](void* left) { return (*static_cast<int*>(left))-- > 0 ? 1 : 0; };
  expect_nothing_stored_after_a_lost_transaction([&](Connection& c) {
    c.execute("INSERT INTO pending_deletes (id, entity) VALUES ('x', 'invoice')");
    interruptions = 1;
    // The handler is installed after the insert and checks every VM step, so it is the undo of
    // this step that gets interrupted.
    sqlite3_progress_handler(db, 1, interrupt_once, &interruptions);
    // Throwing makes transaction() undo the step, and that undo is the work the handler
    // interrupts.
    throw database::Error(SQLITE_ERROR, "the step failed");
  });
  // Removing the handler lets later statements on this shared connection run uninterrupted.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  EXPECT_LT(interruptions, 1) << "the undo was never interrupted, so this tested nothing";
}

TEST_F(DatabaseTest, OneThreadNeverCommitsTheOthersHalfDoneOperation) {
  database::get_connection();
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::thread worker([&] {
    try {
      database::transaction([&](Connection& c) {
        c.execute("INSERT INTO app_config (key, value) VALUES ('worker', 'half')");
        // This is set only after the insert, so the main thread knows an uncommitted row is
        // pending on the shared connection.
        inside = true;
        while (!release) std::this_thread::yield();
        throw std::runtime_error("worker fails after its first statement");
      });
    } catch (const std::runtime_error&) {
    }
  });
  while (!inside) std::this_thread::yield();
  // If this set committed while the worker's transaction was open, it would also commit the
  // worker's 'half' row.
  std::thread ui([] { database::set_config("ui", "done"); });  // waits for the worker's operation
  // The UI thread is already started when the worker is released. The worker then throws, and its
  // insert is rolled back.
  release = true;
  worker.join();
  ui.join();
  EXPECT_EQ(database::get_config("ui"), "done");
  EXPECT_EQ(database::get_config("worker"), std::nullopt);
}

TEST_F(DatabaseTest, SnapshotReadsSeeOneStateAndMayNestAWrite) {
  database::set_config("k", "before");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The writer keeps changing k until stop is set, giving the snapshot a moving value to hold
    // steady.
    for (int i = 0; !stop; ++i) database::set_config("k", std::to_string(i));
  });
  // Both reads go through get_config inside the snapshot. The 20 ms sleep gives the writer time to
  // commit, yet both must see the same value.
  const auto [first, second] = database::snapshot([](Connection&) {
    const auto a = database::get_config("k");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_pair(a, database::get_config("k"));
  });
  stop = true;
  writer.join();
  EXPECT_EQ(first, second);

  // A write nested inside a snapshot must be allowed and must be committed.
  database::snapshot([](Connection&) { database::set_config("inside", "1"); });
  EXPECT_EQ(database::get_config("inside"), "1");
}

TEST_F(DatabaseTest, FailedPreparationPublishesNoConnection) {
  { std::ofstream(data_dir() / "ostrac.db", std::ios::binary) << std::string(4096, 'x'); }
  EXPECT_THROW(database::get_connection(), database::Error);
  // The second call must fail again instead of handing out a connection half-prepared by the
  // first.
  EXPECT_THROW(database::get_connection(), database::Error) << "a broken file stays broken";

  // Once the broken file is gone, a fresh file is created and gets the full schema.
  fs::remove(data_dir() / "ostrac.db");
  Connection& conn = database::get_connection();
  EXPECT_TRUE(table_names(conn).contains("app_config"));
}

TEST_F(DatabaseTest, OpeningOnlyEverNarrowsTheFileModes) {
  struct Case {
    fs::perms before;
    fs::perms after;
  };
  using P = fs::perms;
  // Opening only clears group and other bits and never adds owner bits. For example, 0440 becomes
  // 0400 and 0600 stays 0600.
  const Case cases[] = {
      {P::owner_read | P::owner_write | P::group_read | P::others_read, P::owner_read | P::owner_write},
      {P::owner_all | P::group_all | P::others_all, P::owner_all},
      {P::owner_read | P::owner_write, P::owner_read | P::owner_write},
      {P::owner_read | P::group_read, P::owner_read},
      {P::owner_read, P::owner_read},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedEnv env("PALVANE_DATA_DIR", dir.path().c_str());
    // Closing first makes the next open use this case's folder. The file is created, closed, given
    // the case's mode, then opened again.
    database::close_connection();
    database::get_connection();
    database::close_connection();
    const fs::path db = dir.path() / "ostrac.db";
    fs::permissions(db, c.before);
    try {
      database::get_connection();
    } catch (const database::Error&) {
      // Read-only for this user: refused, and still not widened.
    }
    database::close_connection();
    EXPECT_EQ(fs::status(db).permissions() & P::all, c.after) << static_cast<int>(c.before);
  }
}

TEST_F(DatabaseTest, ADatabaseThatCannotBeWrittenIsRefusedWithAClearMessage) {
  // Root can write regardless of file modes, so the open would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any file; the start-up test covers this as another user";
  database::get_connection();
  database::close_connection();
  fs::permissions(data_dir() / "ostrac.db", fs::perms::owner_read);
  try {
    database::get_connection();
    FAIL() << "a read-only database was opened";
  } catch (const database::Error& error) {
    // The error message must mention "for writing", so the user learns why the file was refused.
    EXPECT_NE(std::string(error.what()).find("for writing"), std::string::npos) << error.what();
  }
}

TEST_F(DatabaseTest, TwoFirstStartsAtOnceBothOpenTheDatabase) {
  // The race is repeated 40 times, each pair in a fresh folder. Each child gets up to 20 s to exit
  // with 0.
  for (int pair = 0; pair < 40; ++pair) {
    testing::TempDir dir;
    std::vector<std::unique_ptr<testing::ChildProcess>> starts;
    for (int i = 0; i < 2; ++i) {
      starts.push_back(testing::start_child_mode("first-start", {{"PALVANE_DATA_DIR", dir.path().string()}}));
    }
    for (auto& start : starts) {
      ASSERT_EQ(start->wait_for_exit(std::chrono::seconds(20)), 0) << "pair " << pair << " failed to start";
    }
  }
}

TEST_F(DatabaseTest, RowsReadByNameAndPosition) {
  Connection& conn = database::get_connection();
  const auto row = conn.query_one("SELECT 1 AS n, 2.5 AS x, 'ট' AS t, NULL AS z");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->integer("n"), 1);
  EXPECT_DOUBLE_EQ(row->number("x"), 2.5);
  // An integer column can be read as a number. Reading text as an integer throws runtime_error, an
  // unknown name throws out_of_range, and a query with no rows gives an empty optional.
  EXPECT_DOUBLE_EQ(row->number("n"), 1.0);
  EXPECT_EQ(row->text("t"), "ট");
  EXPECT_EQ(row->text("z"), std::nullopt);
  EXPECT_EQ(row->at(1).as_double(), 2.5);
  EXPECT_EQ(row->columns(), (std::vector<std::string>{"n", "x", "t", "z"}));
  EXPECT_THROW((*row)["missing"], std::out_of_range);
  EXPECT_THROW(row->integer("t"), std::runtime_error);
  EXPECT_FALSE(conn.query_one("SELECT 1 WHERE 0"));
}

TEST_F(DatabaseTest, RowsSteppedByPositionFollowTheSameRules) {
  Connection& conn = database::get_connection();
  // The two ? placeholders are bound to "a" and 7 for the first row. The second row is written as
  // literals.
  const std::vector<database::Value> params = {"a", 7};
  std::vector<std::string> seen;
  conn.for_each_row("SELECT ?, ?, 2.5, 'ট', NULL UNION ALL SELECT 'b', 8, 3.5, 'x', 'y'", params,
                    [&](const database::RowReader& row) {
                      EXPECT_EQ(row.size(), 5);
                      seen.push_back(row.required_text(0) + ":" + std::to_string(row.integer(1)));
                      EXPECT_EQ(row.number(1), static_cast<double>(row.integer(1)));
                      EXPECT_GT(row.number(2), 2.0);
                      // A real cannot be read as an integer, an integer cannot be read as text,
                      // and text cannot be read as a number. Integer to number is the only
                      // conversion allowed.
                      EXPECT_THROW(row.integer(2), std::runtime_error);
                      EXPECT_THROW(row.required_text(1), std::runtime_error);
                      EXPECT_THROW(row.number(3), std::runtime_error);
                      EXPECT_EQ(row.value(3), database::Value(row.required_text(3)));
                    });
  EXPECT_EQ(seen, (std::vector<std::string>{"a:7", "b:8"}));

  std::vector<std::optional<std::string>> last;
  conn.for_each_row("SELECT NULL UNION ALL SELECT 'ট'", {}, [&](const database::RowReader& row) {
    // A NULL column reports is_null, and text() gives nullopt for it.
    EXPECT_EQ(row.is_null(0), !row.text(0).has_value());
    last.push_back(row.text(0));
  });
  EXPECT_EQ(last, (std::vector<std::optional<std::string>>{std::nullopt, "ট"}));
  // A placeholder with no bound value fails with database::Error.
  EXPECT_THROW(conn.for_each_row("SELECT ?", {}, [](const database::RowReader&) {}), database::Error);
}

TEST_F(DatabaseTest, DataIsBoundNeverSpliced) {
  const std::string hostile = "x'); DROP TABLE customers; --";
  // The quote and the DROP go in as bound values. The key reads back intact and the customers
  // table still exists.
  database::set_config(hostile, hostile);
  EXPECT_EQ(database::get_config(hostile), hostile);
  EXPECT_TRUE(table_names(database::get_connection()).contains("customers"));
}

TEST_F(DatabaseTest, SchemaScriptIsFoundBesideTheExecutable) {
  // The schema script is located relative to the executable's folder, and the file must exist
  // there.
  EXPECT_EQ(database::schema_path(), config::executable_dir() / "app" / "db" / "schema.sql");
  EXPECT_TRUE(fs::is_regular_file(database::schema_path()));
}

}  // namespace
}  // namespace ostrac
