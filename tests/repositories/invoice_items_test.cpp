/*
 * Tests invoice_items::replace_for_invoice and list_for_invoice, which swap out an invoice's whole
 * list of lines and read them back ordered by position. The fixture builds one customer and two
 * invoices, the second with a single line, so the tests can check that other invoices are left
 * alone. The tests cover ordering past ten lines, exact text and amounts, fresh ids on every
 * replace, clearing with an empty list, and a failed insert that undoes the whole replace.
 */
#include <gtest/gtest.h>

#include "app/db/repositories/invoice_items.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

class InvoiceItemsTest : public testing::RepositoryTest {
 protected:
  // Members are initialised in declaration order, so customer_id is set before the two invoices
  // use it.
  std::string customer_id = customer();
  std::string first = invoice(customer_id, {});
  std::string second = invoice(customer_id, {{"Other invoice", 5}});
};

TEST_F(InvoiceItemsTest, ReplaceStoresTheListInOrderUnchanged) {
  std::vector<InvoiceItem> items;
  // Twelve lines take positions up to 11. Compared as text, 10 and 11 would sort before 2.
  for (int i = 0; i < 12; ++i) items.push_back({"Line " + std::to_string(i), i + 0.5});
  // A duplicate line is kept as its own row. Blanks around the particular are not trimmed, and
  // 1.005 is compared exactly.
  items[1] = items[0];
  items[2] = {"  padded  ", 1.005};
  invoice_items::replace_for_invoice(first, items);
  const auto rows = invoice_items::list_for_invoice(first);
  ASSERT_EQ(rows.size(), 12u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].position, static_cast<std::int64_t>(i)) << "numeric order, not 0, 1, 10, 11, 2";
    EXPECT_EQ(rows[i].particular, items[i].particular);
    EXPECT_EQ(rows[i].amount, items[i].amount);
    EXPECT_EQ(rows[i].invoice_id, first);
  }
  EXPECT_EQ(rows[2].amount, 1.005);
  EXPECT_EQ(invoice_items::list_for_invoice(second).size(), 1u) << "other invoices keep their lines";
}

TEST_F(InvoiceItemsTest, ReplacingAgainGivesNewIdsAndEmptyClears) {
  const std::vector<InvoiceItem> items = {{"A", 1}, {"B", 2}};
  invoice_items::replace_for_invoice(first, items);
  const auto before = invoice_items::list_for_invoice(first);
  invoice_items::replace_for_invoice(first, items);
  const auto after = invoice_items::list_for_invoice(first);
  ASSERT_EQ(after.size(), 2u);
  // Replacing deletes the old rows and inserts new ones, so the ids change even when the content
  // is the same.
  EXPECT_NE(after[0].id, before[0].id);
  EXPECT_EQ(after[1].particular, "B");

  invoice_items::replace_for_invoice(first, {});
  EXPECT_TRUE(invoice_items::list_for_invoice(first).empty());
  EXPECT_TRUE(invoice_items::list_for_invoice("no-such-invoice").empty());
}

TEST_F(InvoiceItemsTest, ReplaceThatFailsHalfwayKeepsTheOldLines) {
  invoice_items::replace_for_invoice(first, {{"Old", 1}});
  // The insert at position 1 fails after position 0 went in. Both that insert and the deletion of
  // the old line are undone, so "Old" remains.
  fail_on("BEFORE INSERT ON invoice_items WHEN NEW.position = 1");
  EXPECT_THROW(invoice_items::replace_for_invoice(first, {{"New 0", 1}, {"New 1", 2}}), database::Error);
  const auto rows = invoice_items::list_for_invoice(first);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].particular, "Old");
}

}  // namespace
}  // namespace ostrac
