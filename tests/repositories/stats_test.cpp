/*
 * Checks stats::overview against figures worked out by hand. It runs first on an empty database,
 * then after invoices, payments and expenses are added and payments are deleted in two ways.
 */
#include <gtest/gtest.h>

#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/stats.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

class StatsTest : public testing::RepositoryTest {};

TEST_F(StatsTest, EmptyDatabaseGivesZeros) { EXPECT_EQ(stats::overview(), StatsOverview{}); }

TEST_F(StatsTest, FiguresOverAllRows) {
  const std::string a = customer("A", "CUS-001");
  customer("B without invoices", "CUS-002");
  invoice(a, {{"x", 1000}}, 1000);
  const std::string second = invoice(a, {{"x", 800}}, 500);
  invoice("customer-not-here", {{"x", 200}}, 0);
  expenses::create_expense("2025-03-01", "Office Rent", 1500);
  expenses::create_expense("2025-03-02", "Salaries", 500);

  // The figures follow from the rows: 2 customers and 3 invoices, counting the one whose customer
  // does not exist. Paid is 1000+500. The rest is 2000 billed minus 1500 paid. Expenses are
  // 1500+500, and the last figure is 1500-2000.
  EXPECT_EQ(stats::overview(), (StatsOverview{2, 3, 1500, 500, 2000, -500}));

  // A user's payment delete recomputes the invoice at once; a refresh delete does not.
  const auto paid = payments::list_for_invoice(second).at(0).id;
  payments::delete_payment(paid, true);
  // Deleting the 500 payment brings paid to 1000 and the rest to 1000, so the last figure becomes
  // 1000-2000.
  EXPECT_EQ(stats::overview(), (StatsOverview{2, 3, 1000, 1000, 2000, -1000}));
  const std::string refreshed = invoices::record_payment(second, "2025-03-05", 100);
  payments::delete_payment(refreshed);
  // After the refresh delete the 100 still counts, because the invoice is not recomputed: 1100
  // paid, 900 left, and 1100-2000.
  EXPECT_EQ(stats::overview(), (StatsOverview{2, 3, 1100, 900, 2000, -900}));
}

}  // namespace
}  // namespace ostrac
