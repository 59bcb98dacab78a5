#include <chrono>
#include <string>

#include "app/config.h"
#include "app/db/repositories/customers.h"
#include "tests/repositories/repository_test.h"
#include "tests/support/child_mode.h"

namespace ostrac {
namespace {
using namespace std::chrono_literals;

class WriteLockTest : public testing::RepositoryTest {};

// Another process (a second instance, or a backup tool) holds the database's write lock.
TEST_F(WriteLockTest, AWriteWaitsForAnotherProcessAndSucceedsOnceItLetsGo) {
  customer("Before", "CUS-001");
  testing::WriteLockProcess other(config::get_db_path(), 600ms);
  const auto start = std::chrono::steady_clock::now();
  const std::string id = customer("During", "CUS-002");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "the write did not wait for the lock";
  EXPECT_TRUE(customers::get_by_id(id));
  EXPECT_TRUE(other.finish());
}

TEST_F(WriteLockTest, AWriteThatWaitsLongerThanTheBusyTimeoutFailsWithLockedAndStoresNothing) {
  customer("Before", "CUS-001");
  testing::WriteLockProcess other(config::get_db_path(), 6500ms);
  const auto start = std::chrono::steady_clock::now();
  try {
    customer("During", "CUS-002");
    ADD_FAILURE() << "the write succeeded while another process held the lock";
  } catch (const database::Error& error) {
    EXPECT_EQ(error.code() & 0xff, SQLITE_BUSY);
    EXPECT_NE(std::string(error.what()).find("database is locked"), std::string::npos) << error.what();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 6400ms) << "it waited for the other process to let go";
  EXPECT_TRUE(other.finish());
  EXPECT_EQ(rows_in("customers"), 1);
}

}  // namespace
}  // namespace ostrac
