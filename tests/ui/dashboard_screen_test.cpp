/*
 * Tests the dashboard's six summary cards against a temporary database. A helper reads each card's
 * title, value, colour and grid placement back from the widgets and checks its fixed styling along
 * the way. The tests compare what it reads with figures from an empty database, from a seeded one,
 * after reloads that follow new data, and after a reload that fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/dashboard_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

// One card as the screen shows it.
struct ShownCard {
  std::string title;
  std::string value;
  std::string colour;
  // -1 stays only if the grid position was never read.
  int row = -1;
  int column = -1;
  std::string padx;
  std::string pady;
};

class DashboardScreenTest : public testing::DataDirTest {
 protected:
  DashboardScreenTest() {
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  // Reads the grid frame's cards in the order Tk lists its children. Each card must be a frame
  // holding a title label and then a value label. Styling is checked with EXPECT, so every
  // mismatch is reported and the read still completes.
  std::vector<ShownCard> cards(const DashboardScreen& screen) {
    std::vector<ShownCard> shown;
    for (const tk::Widget& card : screen.grid_frame().children()) {
      const std::vector<tk::Widget> labels = card.children();
      EXPECT_EQ(labels.size(), 2u);
      EXPECT_EQ(card.cget("-style").str(), "Sidebar.TFrame");
      EXPECT_EQ(card.cget("-padding").str(), "14");
      EXPECT_EQ(labels[0].cget("-style").str(), "Muted.TLabel");
      EXPECT_EQ(labels[0].cget("-background").str(), styles::SLATE_50);
      EXPECT_EQ(labels[1].cget("-background").str(), styles::SLATE_50);
      EXPECT_EQ(labels[1].cget("-font").strings(), (std::vector<std::string>{styles::FONT_FAMILY, "18", "bold"}));
      // grid info returns a Tcl dict, read one key at a time with dict get.
      const tk::Obj info = interp.call({"grid", "info", card.path()});
      const auto grid = [&](const char* key) { return interp.call({"dict", "get", info, key}).str(); };
      shown.push_back({labels[0].cget("-text").str(), labels[1].cget("-text").str(),
                       labels[1].cget("-foreground").str(), std::stoi(grid("-row")), std::stoi(grid("-column")),
                       grid("-padx"), grid("-pady")});
    }
    return shown;
  }

  static std::vector<std::string> values(const std::vector<ShownCard>& shown) {
    std::vector<std::string> result;
    for (const ShownCard& card : shown) result.push_back(card.value);
    return result;
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
};

TEST_F(DashboardScreenTest, EmptyDatabaseShowsZeroesInTwoRowsOfThree) {
  const DashboardScreen screen(main);
  screen.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  interp.update();

  EXPECT_EQ(screen.content().cget("-padding").str(), "12");
  const std::vector<tk::Widget> top = screen.content().children();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].cget("-text").str(), "Dashboard");
  EXPECT_EQ(top[0].cget("-font").strings(), (std::vector<std::string>{styles::FONT_FAMILY, "14", "bold"}));
  EXPECT_EQ(top[1], screen.grid_frame());

  const std::vector<ShownCard> shown = cards(screen);
  ASSERT_EQ(shown.size(), 6u);
  const std::vector<std::string> titles = {"Customers",      "Invoices",      "Total Received",
                                           "Total Due",      "Total Expenses", "Net (Income - Expenses)"};
  const std::vector<std::string> colours = {styles::SLATE_900, styles::SLATE_900, styles::BRAND_GREEN,
                                            styles::RED_600,   styles::AMBER_600, styles::BRAND_GREEN};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(shown[i].title, titles[i]);
    EXPECT_EQ(shown[i].colour, colours[i]);
    EXPECT_EQ(shown[i].row, static_cast<int>(i / 3));
    EXPECT_EQ(shown[i].column, static_cast<int>(i % 3));
    // The first column and the first row get no leading gap. The rest get 8 pixels before and none
    // after.
    EXPECT_EQ(shown[i].padx, i % 3 == 0 ? "0" : "8 0");
    EXPECT_EQ(shown[i].pady, i / 3 == 0 ? "0" : "8 0");
  }
  EXPECT_EQ(values(shown), (std::vector<std::string>{"0", "0", "৳0.00", "৳0.00", "৳0.00", "৳0.00"}));

  // The three columns share the width equally.
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(interp.call({"grid", "columnconfigure", screen.grid_frame().path(), column, "-weight"}).str(), "1");
  }
}

TEST_F(DashboardScreenTest, FiguresFromASeededDatabase) {
  std::string first_customer;
  database::transaction([&](database::Connection&) {
    // 1234 customers are created inside one transaction. The first id is kept for the invoices.
    for (int i = 0; i < 1234; ++i) {
      const std::string id = customers::create_customer("CUS-" + std::to_string(i), "Customer " + std::to_string(i));
      if (i == 0) first_customer = id;
    }
  });
  // INV-001 totals 2,500.25 with 1,000 paid, leaving 1,500.25 due. INV-002 is fully paid, so
  // 2,250.00 has been received.
  invoices::create_invoice({.customer_id = first_customer, .invoice_no = "INV-001", .date = "2024-03-01",
                            .items = {{"Customs clearance", 1500.0}, {"Transport", 1000.25}}, .paid_now = 1000.0});
  invoices::create_invoice({.customer_id = first_customer, .invoice_no = "INV-002", .date = "2024-03-02",
                            .items = {{"Freight", 1250.0}}, .paid_now = 1250.0});
  expenses::create_expense("2024-03-03", "Rent", 3000.0);
  expenses::create_expense("2024-03-04", "Tea", 750.5);

  DashboardScreen screen(main);
  std::vector<ShownCard> shown = cards(screen);
  // Received 2,250.00 minus expenses 3,750.50: the net is negative and red.
  EXPECT_EQ(values(shown), (std::vector<std::string>{"1234", "2", "৳2,250.00", "৳1,500.25", "৳3,750.50",
                                                      "৳-1,500.50"}));
  // The net is red because it is below zero.
  EXPECT_EQ(shown[5].colour, styles::RED_600);

  // Each reload replaces the cards, never adds to them.
  expenses::create_expense("2024-03-05", "Refund", -2000.0);
  screen.refresh();
  screen.refresh();
  shown = cards(screen);
  // Two reloads in a row still leave six cards.
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[4].value, "৳1,750.50");
  EXPECT_EQ(shown[5].value, "৳499.50");
  EXPECT_EQ(shown[5].colour, styles::BRAND_GREEN);
}

TEST_F(DashboardScreenTest, FailedReloadLeavesTheGridEmpty) {
  DashboardScreen screen(main);
  // The constructor has already loaded the six cards.
  ASSERT_EQ(screen.grid_frame().children().size(), 6u);
  database::get_connection().execute("DROP TABLE expenses");
  EXPECT_THROW(screen.refresh(), database::Error);
  // The failed query leaves no cards: the old ones were removed before it ran.
  EXPECT_TRUE(screen.grid_frame().children().empty());
}

}  // namespace
}  // namespace ostrac
