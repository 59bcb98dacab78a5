#include <chrono>
#include <future>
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
  testing::WriteLockProcess other(config::get_db_path());
  auto write = std::async(std::launch::async, [&] { return customer("During", "CUS-002"); });
  // A write that did not wait would have failed at once.
  EXPECT_EQ(write.wait_for(300ms), std::future_status::timeout) << "the write did not wait for the lock";
  other.let_go();
  const std::string id = write.get();
  EXPECT_TRUE(customers::get_by_id(id));
  EXPECT_TRUE(other.finish());
}

TEST_F(WriteLockTest, AWriteThatWaitsLongerThanTheBusyTimeoutFailsWithLockedAndStoresNothing) {
  customer("Before", "CUS-001");
  testing::WriteLockProcess other(config::get_db_path());  // lets go only when the test says so
  const auto start = std::chrono::steady_clock::now();
  try {
    customer("During", "CUS-002");
    ADD_FAILURE() << "the write waited until the other process let go";
  } catch (const database::Error& error) {
    EXPECT_EQ(error.code() & 0xff, SQLITE_BUSY);
    EXPECT_NE(std::string(error.what()).find("database is locked"), std::string::npos) << error.what();
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);
  EXPECT_TRUE(other.finish());
  EXPECT_EQ(rows_in("customers"), 1);
}

}  // namespace
}  // namespace ostrac
