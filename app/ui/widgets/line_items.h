#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/db/invoice_item.h"
#include "app/db/repositories/services.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

namespace line_items {

// The last entry of every service pick-list; choosing it adds a service on the spot.
inline constexpr const char* ADD_NEW_SERVICE_SENTINEL = "+ Add new service...";

// One row's two texts as typed.
struct RowText {
  std::string particular;
  std::string amount;
};

// The lines of a set of rows, or the one "Invalid input" sentence that refuses them.
struct Collected {
  std::vector<InvoiceItem> items;
  std::string error;  // empty when the items are usable
  bool ok() const { return error.empty(); }
};

// The save check of the rows: blank rows are skipped, every other row needs a particular and an
// amount above 0 once rounded to paisa; the amounts are stored rounded. A sum too large to be a
// number refuses the row that overflows it.
Collected collect(const std::vector<RowText>& rows);

// The running total as shown: the rounded sum of the amounts that read as numbers (empty and
// unreadable ones add nothing; zero and negative ones count).
double running_total(const std::vector<RowText>& rows);

// The amount text a default price fills in ("500.0").
std::string price_text(double price);

}  // namespace line_items

// The line-item rows of an invoice form: each an editable service pick-list, an amount and "✕",
// with a live total. The pick-lists offer the active services, then ADD_NEW_SERVICE_SENTINEL.
class LineItems {
 public:
  struct Row {
    tk::Widget frame;
    tk::Combobox combo;
    tk::Entry amount_entry;
    tk::Widget remove_button;
    std::unique_ptr<tk::Variable> particular;
    std::unique_ptr<tk::Variable> amount;
  };

  // Reads the catalogue and creates the rows' container (empty, not placed) in `parent`.
  // `owner` is the window path that the prompts and error boxes belong to ("" for the main window).
  LineItems(const tk::Widget& parent, std::string owner);
  ~LineItems();
  LineItems(const LineItems&) = delete;
  LineItems& operator=(const LineItems&) = delete;

  // The frame holding the rows, for the caller to place.
  const tk::Widget& container() const { return container_.get(); }
  // The total as shown (currency text), for a label's -textvariable.
  const tk::Variable& total_var() const { return *total_var_; }

  // Replaces every row by the given ones; no rows gives one empty row.
  void load_rows(const std::vector<line_items::RowText>& rows);
  // Appends a row at the bottom.
  void add_row(const std::string& particular = "", const std::string& amount = "");
  // Removes the row unless it is the only one.
  void remove_row(const Row* row);

  // Re-reads the active services and gives every row the new pick-list; row texts stay.
  void reload_services();

  // The rows' texts in screen order.
  std::vector<line_items::RowText> texts() const;
  line_items::Collected collect() const { return line_items::collect(texts()); }
  double total() const { return line_items::running_total(texts()); }

  // For tests.
  const std::vector<std::unique_ptr<Row>>& rows() const { return rows_; }
  const std::vector<std::string>& service_names() const { return service_names_; }
  const std::unordered_map<std::string, ServiceRow>& service_by_label() const { return service_by_label_; }

 private:
  std::vector<std::string> pick_list() const;
  void on_service_selected(Row* row);
  void add_new_service(Row* row);
  void recompute_total();

  tk::Interpreter& interp_;
  std::string owner_;
  std::unordered_map<std::string, ServiceRow> service_by_label_;
  std::vector<std::string> service_names_;
  std::unique_ptr<tk::Variable> total_var_;
  std::vector<std::unique_ptr<Row>> rows_;
  // Declared last so the widgets go before the variables they show.
  tk::OwnedWidget container_;
};

}  // namespace ostrac
