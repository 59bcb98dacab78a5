/*
 * Builds the Dashboard tab: a heading above a frame of six cards showing counts and taka totals
 * from stats::overview(). The constructor builds the widgets once and then refreshes. Each
 * refresh() destroys the old cards and creates new ones from fresh figures, three cards to a row.
 */
#include "app/ui/dashboard_screen.h"

#include <array>
#include <string>

#include "app/db/repositories/stats.h"
#include "app/ui/styles.h"
#include "app/utils/currency.h"

namespace ostrac {
namespace {

// One card's title, formatted figure, and foreground colour.
struct Card {
  const char* title;
  std::string value;
  const char* colour;
};

}  // namespace

DashboardScreen::DashboardScreen(const tk::Widget& parent) : ScrollableFrame(parent, {{"-padding", 12}}) {
  build();
  refresh();
}

void DashboardScreen::build() {
  tk::label(content(), {{"-text", "Dashboard"}, {"-font", styles::font(14, true)}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 12})}});
  grid_frame_ = tk::frame(content());
  grid_frame_.pack({{"-fill", "x"}});
}

void DashboardScreen::refresh() {
  // The old cards are removed before the figures are read.
  grid_frame_.destroy_children();
  const StatsOverview figures = stats::overview();
  // Net is shown green at zero or above and red below zero.
  const std::array<Card, 6> cards{{
      {"Customers", std::to_string(figures.customers), styles::SLATE_900},
      {"Invoices", std::to_string(figures.invoices), styles::SLATE_900},
      {"Total Received", currency::format_bdt(figures.paid), styles::BRAND_GREEN},
      {"Total Due", currency::format_bdt(figures.due), styles::RED_600},
      {"Total Expenses", currency::format_bdt(figures.expenses), styles::AMBER_600},
      {"Net (Income - Expenses)", currency::format_bdt(figures.net),
       figures.net >= 0 ? styles::BRAND_GREEN : styles::RED_600},
  }};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // The index is split into row and column. For example, i = 4 gives row 1, column 1.
    const int row = static_cast<int>(i / 3);
    const int column = static_cast<int>(i % 3);
    const tk::Widget card = tk::frame(grid_frame_, {{"-style", "Sidebar.TFrame"}, {"-padding", 14}});
    // Padding is added only before columns after the first and rows after the first, giving 8
    // between cards and none at the outer edges.
    card.grid({{"-row", row},
               {"-column", column},
               {"-sticky", "ew"},
               {"-padx", tk::Word::list({column == 0 ? 0 : 8, 0})},
               {"-pady", tk::Word::list({row == 0 ? 0 : 8, 0})}});
    // Equal weight on each of the three columns makes them share the width evenly. Repeating the
    // call for later rows sets the same value.
    grid_frame_.grid_columnconfigure(column, {{"-weight", 1}});
    tk::label(card, {{"-text", cards[i].title}, {"-style", "Muted.TLabel"}, {"-background", styles::SLATE_50}})
        .pack({{"-anchor", "w"}});
    tk::label(card, {{"-text", cards[i].value},
                     {"-background", styles::SLATE_50},
                     {"-foreground", cards[i].colour},
                     {"-font", styles::font(18, true)}})
        .pack({{"-anchor", "w"}});
  }
}

}  // namespace ostrac
