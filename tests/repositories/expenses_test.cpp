/*
 * Tests the expenses and expense-category repositories against the test database that
 * RepositoryTest prepares. The expense tests follow a row through create, list_unsynced,
 * mark_synced and update_expense. They check that every local write makes the row unsynced again,
 * and that mark_synced clears a row only if its local_rev still matches the one that was read.
 * Deletes must leave a tombstone in pending_deletes unless told not to, and must be undone if the
 * tombstone cannot be written. Further tests cover list ordering, limits and search, server
 * upserts that do not overwrite a local edit, and the category list's seeding, trimming and
 * reactivation.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/expense_categories.h"
#include "app/db/repositories/expenses.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

using nlohmann::json;

class ExpensesTest : public testing::RepositoryTest {};

// Turns rows into their notes, writing "-" for a missing note, so that expected lists can show
// which rows have none.
std::vector<std::string> notes_of(const std::vector<ExpenseRow>& rows) {
  std::vector<std::string> notes;
  for (const auto& row : rows) notes.push_back(row.note.value_or("-"));
  return notes;
}

TEST_F(ExpensesTest, CreateUpdateAndSyncFlag) {
  // A fresh local row has 0 and 1 in its last two fields, against 1 and 0 for a row that comes
  // from the server (see UpsertFromServer).
  const std::string id = expenses::create_expense("2025-03-01", "Office Rent", 15000.5, "March");
  auto rows = expenses::list_unsynced();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (ExpenseRow{id, "2025-03-01", "Office Rent", 15000.5, "March", 0, 1}));

  // Each mark pairs an id with the local_rev read alongside it, which lets mark_synced tell
  // whether the row changed after it was read.
  expenses::mark_synced({{id, rows[0].local_rev}});
  EXPECT_TRUE(expenses::list_unsynced().empty());
  EXPECT_EQ(expenses::list_all_synced_ids(), std::set<std::string>{id});

  // Any local update makes the row unsynced again, so it drops out of list_all_synced_ids and
  // reappears in list_unsynced.
  expenses::update_expense(id, "2025-03-02", "Salaries", 20000);
  rows = expenses::list_unsynced();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].category, "Salaries");
  EXPECT_FALSE(rows[0].note) << "an omitted note clears the stored one";
  EXPECT_TRUE(expenses::list_all_synced_ids().empty());

  // Updating an unknown id neither throws nor inserts a row, so the table still holds one row.
  expenses::update_expense("no-such-expense", "2025-01-01", "x", 1);
  EXPECT_EQ(rows_in("expenses"), 1);
}

TEST_F(ExpensesTest, MarkSyncedSkipsRowsEditedSinceTheyWereRead) {
  const std::string a = expenses::create_expense("2025-03-01", "Fuel/Transport", 100);
  const std::string b = expenses::create_expense("2025-03-02", "Fuel/Transport", 200);
  std::vector<SyncMark> pushed;
  // Snapshot of the id/rev pairs as a push would read them, taken before b is edited.
  for (const auto& row : expenses::list_unsynced()) pushed.push_back({row.id, row.local_rev});
  // After this edit, the pair snapshotted for b no longer matches. mark_synced marks only a, and b
  // stays unsynced with its new amount of 250.
  expenses::update_expense(b, "2025-03-02", "Fuel/Transport", 250);
  expenses::mark_synced(pushed);
  EXPECT_EQ(expenses::list_all_synced_ids(), std::set<std::string>{a});
  ASSERT_EQ(expenses::list_unsynced().size(), 1u);
  EXPECT_EQ(expenses::list_unsynced()[0].amount, 250);

  // While another holder owns the database write lock, an empty mark list is still expected to
  // return without throwing.
  testing::WriteLockHolder other(config::get_db_path());
  expenses::mark_synced({});
}

TEST_F(ExpensesTest, DeleteAndTombstones) {
  const std::string id = expenses::create_expense("2025-03-01", "Other", 1);
  // The default call deletes the row and records its id as an EXPENSE tombstone.
  expenses::delete_expense(id);
  EXPECT_EQ(rows_in("expenses"), 0);
  EXPECT_EQ(tombstones(pending_deletes::EXPENSE), std::vector<std::string>{id});

  // An id that never existed still gets a tombstone, listed after the first one.
  expenses::delete_expense("never-existed");
  EXPECT_EQ(tombstones(pending_deletes::EXPENSE), (std::vector<std::string>{id, "never-existed"}));

  const std::string refreshed = expenses::create_expense("2025-03-01", "Other", 1);
  // Passing false deletes without adding a tombstone, for both the stored and the unknown id, so
  // the total stays at two.
  expenses::delete_expense(refreshed, false);
  expenses::delete_expense("also-never-existed", false);
  EXPECT_EQ(rows_in("expenses"), 0);
  EXPECT_EQ(all_tombstones(), 2);

  const std::string kept = expenses::create_expense("2025-03-01", "Other", 1);
  // Inserts into pending_deletes are made to fail here. The row deletion must roll back with the
  // failed tombstone.
  fail_on("BEFORE INSERT ON pending_deletes");
  EXPECT_THROW(expenses::delete_expense(kept), database::Error);
  EXPECT_EQ(rows_in("expenses"), 1) << "a delete whose tombstone fails is undone";
}

TEST_F(ExpensesTest, ListAllNewestFirstWithLimitAndSearch) {
  // 28 days × 20 rows = 560 February rows, inserted in one transaction. With the three rows below,
  // the table holds 563.
  database::transaction([](database::Connection&) {
    for (int day = 1; day <= 28; ++day) {
      for (int i = 0; i < 20; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "2025-02-%02d", day);
        expenses::create_expense(date, "Bulk", 1, "bulk");
      }
    }
  });
  expenses::create_expense("2025-03-05", "Office Expenses", 10, "Tea and snacks");
  expenses::create_expense("2025-03-01", "Customs/Duty", 20, std::nullopt);
  expenses::create_expense("2024-12-31", "Warehouse Rent", 30, "2025 advance");

  // Without arguments, list_all returns at most 500 rows, newest date first. The two March rows
  // lead, and the 2024 row falls outside the 500.
  const auto all = expenses::list_all();
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all[0].date, "2025-03-05");
  EXPECT_EQ(all[1].date, "2025-03-01");
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].date, all[i].date);
  EXPECT_EQ(expenses::list_all(2).size(), 2u);

  struct Case {
    std::string search;
    std::vector<std::string> notes;
  };
  for (const Case& c : std::vector<Case>{
           {"office", {"Tea and snacks"}},      // category, ASCII case ignored
           {"SNACK", {"Tea and snacks"}},       // note
           {"2025-03", {"Tea and snacks", "-"}},  // date; the null note matches through the date
           {"2025", {}},                         // every row matches; checked by count below
           {"30", {}},                           // amounts are never searched
           {"d  ", {}},                          // blanks are part of the search
       }) {
    // A limit of 5000 is above the 563 rows, so no search result is cut short.
    const auto found = expenses::list_all(5000, c.search);
    // Every date except 2024-12-31 contains "2025". That row still matches through its note "2025
    // advance", and as the oldest it comes last.
    if (c.search == "2025") {
      EXPECT_EQ(found.size(), 563u);
      EXPECT_EQ(found.back().note, "2025 advance");
      continue;
    }
    EXPECT_EQ(notes_of(found), c.notes) << "search \"" << c.search << "\"";
  }
}

TEST_F(ExpensesTest, MonthListsAndUnsyncedAreOldestFirst) {
  expenses::create_expense("2025-05-31", "Other", 1, "last");
  expenses::create_expense("2025-04-30", "Other", 1, "april");
  expenses::create_expense("2025-05-01", "Other", 1, "first");
  expenses::create_expense("2025-06-01", "Other", 1, "june");
  expenses::create_expense("2025-05-15", "Other", 1, "middle");
  // Only May rows are returned, oldest date first, whatever order they were inserted in. Month 13
  // yields an empty list rather than an error.
  EXPECT_EQ(notes_of(expenses::list_for_month(2025, 5)), (std::vector<std::string>{"first", "middle", "last"}));
  EXPECT_TRUE(expenses::list_for_month(2025, 13).empty());
  // list_unsynced is ordered by ascending date across months as well.
  EXPECT_EQ(notes_of(expenses::list_unsynced()),
            (std::vector<std::string>{"april", "first", "middle", "last", "june"}));
}

TEST_F(ExpensesTest, UpsertFromServer) {
  // The server date carries a time of day, but only the date part is stored. The category need not
  // be one of the known category names.
  const json row = {{"id", "e-1"}, {"date", "2025-03-04T09:00:00Z"}, {"category", "Any Name"}, {"amount", 75.25},
                    {"note", "srv"}};
  expenses::upsert_from_server(row);
  auto stored = expenses::list_all();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (ExpenseRow{"e-1", "2025-03-04", "Any Name", 75.25, "srv", 1, 0}));

  json changed = row;
  // A server row without a note clears the stored note.
  changed.erase("note");
  changed["amount"] = 80;
  expenses::upsert_from_server(changed);
  stored = expenses::list_all();
  EXPECT_EQ(stored[0].amount, 80);
  EXPECT_FALSE(stored[0].note);

  // The local edit leaves the row unsynced, and the following server upsert does not replace the
  // local category.
  expenses::update_expense("e-1", "2025-03-04", "Local", 81);
  expenses::upsert_from_server(row);
  EXPECT_EQ(expenses::list_all()[0].category, "Local");

  // Each of these four keys is required, and each one's absence throws MissingKeyError. The note
  // is optional, as shown above.
  for (const char* key : {"id", "date", "category", "amount"}) {
    json bad = row;
    bad["id"] = "e-2";
    bad.erase(key);
    EXPECT_THROW(expenses::upsert_from_server(bad), MissingKeyError) << key;
  }
  json bad_date = row;
  bad_date["id"] = "e-2";
  // A date that is present but null throws std::invalid_argument instead. None of the bad rows is
  // stored.
  bad_date["date"] = nullptr;
  EXPECT_THROW(expenses::upsert_from_server(bad_date), std::invalid_argument);
  EXPECT_EQ(rows_in("expenses"), 1);
}

class ExpenseCategoriesTest : public testing::RepositoryTest {};

// The first list_active call on an empty table seeds ten defaults, returned sorted by name. The
// second call must not seed again.
TEST_F(ExpenseCategoriesTest, SeedsTheTenDefaultsOnceInSortedOrder) {
  const std::vector<std::string> expected = {"Advertising/Marketing",
                                             "Customs/Duty",
                                             "Fuel/Transport",
                                             "Office Expenses",
                                             "Office Rent",
                                             "Other",
                                             "Repairs/Maintenance",
                                             "Salaries",
                                             "Utility Bills (Electricity/Water/Internet)",
                                             "Warehouse Rent"};
  EXPECT_EQ(expense_categories::list_active(), expected);
  EXPECT_EQ(expense_categories::list_active(), expected);
  EXPECT_EQ(rows_in("expense_categories"), 10);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT id) FROM expense_categories"), 10);
  // All ten defaults share one created_at value.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT created_at) FROM expense_categories"), 1);
}

TEST_F(ExpenseCategoriesTest, AddTrimsReactivatesAndNeverDuplicates) {
  // Leading and trailing blanks, tabs included, are trimmed.
  expense_categories::add_category("  Bank Charges \t");
  EXPECT_EQ(expense_categories::list_active(), std::vector<std::string>{"Bank Charges"})
      << "a table with any row is not seeded";

  const auto row = conn().query_one("SELECT id, created_at FROM expense_categories");
  // After every row is deactivated by hand, adding the same name reactivates the existing row with
  // its id and created_at, instead of inserting a new one.
  conn().execute("UPDATE expense_categories SET is_active = 0");
  EXPECT_TRUE(expense_categories::list_active().empty());
  expense_categories::add_category("Bank Charges");
  EXPECT_EQ(expense_categories::list_active(), std::vector<std::string>{"Bank Charges"});
  const auto again = conn().query_one("SELECT id, created_at FROM expense_categories");
  EXPECT_EQ(again->values(), row->values());

  // Names that are empty or only whitespace are ignored. The active list stays sorted.
  for (const char* blank : {"", "   ", "\t\n"}) expense_categories::add_category(blank);
  expense_categories::add_category("Audit");
  EXPECT_EQ(expense_categories::list_active(), (std::vector<std::string>{"Audit", "Bank Charges"}));
}

}  // namespace
}  // namespace ostrac
