#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/db/repositories/customers.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

class CustomerDetailScreenTest : public testing::DataDirTest {
 protected:
  CustomerDetailScreenTest() {
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  int backs = 0;
};

TEST_F(CustomerDetailScreenTest, MissingCustomerShowsOnlyTheNotice) {
  CustomerDetailScreen screen(main, "no-such-id", [this] { ++backs; });
  EXPECT_FALSE(screen.found());
  EXPECT_EQ(screen.customer_id(), "no-such-id");
  const std::vector<tk::Widget> top = screen.content().children();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].cget("-text").str(), "Customer not found.");
  EXPECT_EQ(top[1].cget("-text").str(), "← Back");
  top[1].call({"invoke"});
  EXPECT_EQ(backs, 1);
  // Adding the customer afterwards does not turn the notice into a file.
  customers::create_customer("CUS-001", "Late");
  screen.refresh();
  EXPECT_EQ(screen.content().children().size(), 2u);
}

}  // namespace
}  // namespace ostrac
