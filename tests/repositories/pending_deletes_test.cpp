/*
 * Tests the tombstone store of pending deletes: recording ids per entity, listing them and
 * clearing a given set of them. Each test runs on the fresh data directory from DataDirTest. The
 * last test seeds rows with direct SQL inside one transaction, so that a single clear has to split
 * its ids over several statements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/pending_deletes.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {

class PendingDeletesTest : public testing::DataDirTest {};

TEST_F(PendingDeletesTest, RecordListAndClear) {
  pending_deletes::record(pending_deletes::CUSTOMER, "x");
  // Recording the same id twice for one entity is expected to leave one row, as the listing below
  // checks for a single "x".
  pending_deletes::record(pending_deletes::CUSTOMER, "x");
  pending_deletes::record(pending_deletes::EXPENSE, "a");
  pending_deletes::record(pending_deletes::PAYMENT, "a");
  pending_deletes::record(pending_deletes::PAYMENT, "never-a-row");

  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::CUSTOMER), std::vector<std::string>{"x"});
  EXPECT_TRUE(pending_deletes::list_ids(pending_deletes::INVOICE).empty());

  // "b" was never recorded and is expected to be ignored. Only PAYMENT's "a" goes while EXPENSE's
  // "a" stays, so a clear matches on entity as well as id.
  pending_deletes::clear(pending_deletes::PAYMENT, {"a", "b"});
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::PAYMENT), std::vector<std::string>{"never-a-row"});
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::EXPENSE), std::vector<std::string>{"a"});
}

TEST_F(PendingDeletesTest, EmptyClearRunsNoStatement) {
  // Opens the connection before the baseline is read, so any statements run on first use are not
  // counted as changes made by the clear.
  database::get_connection();
  const int before = sqlite3_total_changes(database::get_connection().handle());
  pending_deletes::clear(pending_deletes::PAYMENT, {});
  EXPECT_EQ(sqlite3_total_changes(database::get_connection().handle()), before);
}

TEST_F(PendingDeletesTest, ClearsMoreIdsThanOneStatementMayTake) {
  const std::size_t limit = database::max_parameters(database::get_connection());
  std::vector<std::string> ids;
  // With a limit of, say, 999 this makes 2499 ids, more than one statement can bind, so clear must
  // split them into batches.
  for (std::size_t i = 0; i < limit + 1500; ++i) ids.push_back("id-" + std::to_string(i));
  database::transaction([&](database::Connection& c) {
    for (const auto& id : ids) c.execute("INSERT INTO pending_deletes (id, entity) VALUES (?, 'invoice')", {id});
  });
  // An id that is absent from the cleared list must survive every batch.
  pending_deletes::record(pending_deletes::INVOICE, "recorded-later");

  pending_deletes::clear(pending_deletes::INVOICE, ids);
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::INVOICE), std::vector<std::string>{"recorded-later"});
}

}  // namespace
}  // namespace ostrac
