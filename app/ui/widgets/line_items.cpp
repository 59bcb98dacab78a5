/*
 * Implements the line-item rows of an invoice form in two layers: plain text checks and totals in
 * line_items, and the LineItems widget, which builds the Tk rows, keeps each row's texts in Tk
 * variables and refreshes the shown total whenever an amount is written. Each row's combobox
 * offers the active services, then the sentinel. Choosing a known service fills a blank amount
 * with that service's default price. Choosing the sentinel prompts for a new service, saves it,
 * reloads the catalogue and fills the row. rows_ owns the rows, and callbacks hold raw Row
 * pointers that removal and the new-service prompt look up again before use.
 */
#include "app/ui/widgets/line_items.h"

#include <algorithm>
#include <cmath>

#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {

namespace line_items {

// Rows are checked in screen order, and the first failing row ends the whole check with an empty
// item list and its message. For example, with rows ("Scaling","500"), ("","") and ("X","0.004"),
// the blank row is skipped and X is refused, because 0.004 rounds to 0.00.
Collected collect(const std::vector<RowText>& rows) {
  Collected result;
  numbers::CompensatedSum sum;
  for (const RowText& row : rows) {
    const std::string particular = unicode::strip(row.particular);
    const std::string amount_text = unicode::strip(row.amount);
    if (particular.empty() && amount_text.empty()) continue;
    if (particular.empty()) return {{}, "Enter a particular/description for each line item."};
    // An empty amount beside a particular reads as 0, so the positive check below refuses it with
    // "Enter an amount" rather than as an invalid number.
    const std::optional<double> read = amount_text.empty() ? std::optional<double>(0.0) : numbers::parse_number(amount_text);
    if (!read) return {{}, "Enter a valid amount for '" + particular + "'."};
    const double amount = numbers::round2(*read);
    // The negated comparison refuses NaN as well as zero and negative amounts.
    if (!(amount > 0.0)) return {{}, "Enter an amount for '" + particular + "'."};
    sum.add(amount);
    // The sum is checked after each add, so the message names the row whose amount pushes the
    // total to infinity.
    if (!std::isfinite(sum.result())) return {{}, "Enter a valid amount for '" + particular + "'."};
    result.items.push_back({particular, amount});
  }
  // Only blank rows, or no rows at all, reach here.
  if (result.items.empty()) return {{}, "Add at least one line item."};
  return result;
}

// Unlike collect, this never refuses. Each readable amount is rounded before it is added, and the
// sum is rounded again; for example, "1.234" and "-0.5" give 1.23 + -0.5 = 0.73.
double running_total(const std::vector<RowText>& rows) {
  numbers::CompensatedSum sum;
  for (const RowText& row : rows) {
    // Amounts are not stripped here; only fully empty text is skipped, and parse_number decides on
    // the rest.
    if (row.amount.empty()) continue;
    if (const std::optional<double> amount = numbers::parse_number(row.amount)) sum.add(numbers::round2(*amount));
  }
  return numbers::round2(sum.result());
}

std::string price_text(double price) { return numbers::format_number(price); }

}  // namespace line_items

// reload_services runs while rows_ is still empty, so here it only fills the catalogue.
LineItems::LineItems(const tk::Widget& parent, std::string owner)
    : interp_(parent.interp()),
      owner_(std::move(owner)),
      total_var_(std::make_unique<tk::Variable>(parent.interp(), currency::format_bdt(0.0))),
      container_(tk::frame(parent)) {
  reload_services();
}

LineItems::~LineItems() = default;

// A fresh copy on each call, so the sentinel is never stored in service_names_ and always comes
// last.
std::vector<std::string> LineItems::pick_list() const {
  std::vector<std::string> values = service_names_;
  values.emplace_back(line_items::ADD_NEW_SERVICE_SENTINEL);
  return values;
}

// Services that share a name collapse into one entry. The name keeps the position of its first
// appearance, but the row kept for its price is the last one listed. The new lists are built
// aside, swapped in, and then given to every existing row without touching its text.
void LineItems::reload_services() {
  std::unordered_map<std::string, ServiceRow> by_label;
  std::vector<std::string> names;
  for (ServiceRow& service : services::list_active()) {
    auto [place, added] = by_label.try_emplace(service.name, service);
    if (added) {
      names.push_back(service.name);
    } else {
      place->second = std::move(service);
    }
  }
  service_by_label_ = std::move(by_label);
  service_names_ = std::move(names);
  const std::vector<std::string> values = pick_list();
  for (const auto& row : rows_) row->combo.set_values(values);
}

void LineItems::load_rows(const std::vector<line_items::RowText>& rows) {
  // Frames are destroyed before rows_ is cleared, so each row's widgets are gone before its
  // variables are freed.
  for (const auto& row : rows_) row->frame.destroy();
  rows_.clear();
  if (rows.empty()) {
    add_row();
  } else {
    for (const line_items::RowText& row : rows) add_row(row.particular, row.amount);
  }
  recompute_total();
}

void LineItems::add_row(const std::string& particular, const std::string& amount) {
  auto row = std::make_unique<Row>();
  // The Row's address inside its unique_ptr stays fixed when rows_ grows, so the callbacks below
  // can keep it.
  Row* const self = row.get();
  row->frame = tk::frame(container());
  row->frame.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 4})}});
  row->particular = std::make_unique<tk::Variable>(interp_, particular);
  row->amount = std::make_unique<tk::Variable>(interp_, amount);
  row->combo = tk::Combobox::create(
      row->frame, {{"-textvariable", row->particular->name()}, {"-values", tk::Word(pick_list())}, {"-width", 24}});
  row->combo.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", 1}, {"-padx", tk::Word::list({0, 4})}});
  row->amount_entry = tk::Entry::create(row->frame, {{"-textvariable", row->amount->name()}, {"-width", 10}});
  row->amount_entry.pack({{"-side", "left"}, {"-padx", tk::Word::list({0, 4})}});
  row->remove_button = tk::button(row->frame, {{"-text", "\u2715"}, {"-width", 3}}, [this, self] { remove_row(self); });
  row->remove_button.pack({{"-side", "left"}});
  // Every write to the amount, whether typed or set from a default price, refreshes the total.
  row->amount->on_write([this] { recompute_total(); });
  row->combo.bind("<<ComboboxSelected>>", [this, self] { on_service_selected(self); });
  rows_.push_back(std::move(row));
  recompute_total();
}

void LineItems::remove_row(const Row* row) {
  // The last row is never removed, so the form always has a row to type into.
  if (rows_.size() <= 1) return;
  const auto found = std::find_if(rows_.begin(), rows_.end(), [row](const auto& r) { return r.get() == row; });
  if (found == rows_.end()) return;
  (*found)->frame.destroy();
  rows_.erase(found);
  recompute_total();
}

void LineItems::on_service_selected(Row* row) {
  // The combobox writes the chosen value into its text variable, so the choice is read from there.
  const std::string particular = row->particular->text();
  if (particular == line_items::ADD_NEW_SERVICE_SENTINEL) {
    add_new_service(row);
    return;
  }
  const auto found = service_by_label_.find(particular);
  // Typed names that match no service, and services without a default price, leave the amount
  // alone.
  if (found == service_by_label_.end() || !found->second.default_price) return;
  // A default price only fills an empty amount; a typed amount is never overwritten.
  if (row->amount->text().empty()) row->amount->set(line_items::price_text(*found->second.default_price));
}

void LineItems::add_new_service(Row* row) {
  // The row may go while a prompt is open; then nothing is written to it.
  const auto still_there = [this, row] {
    return std::any_of(rows_.begin(), rows_.end(), [row](const auto& r) { return r.get() == row; });
  };
  tk::Dialogs& dialogs = interp_.dialogs();
  const std::string name =
      unicode::strip(dialogs.ask_string("New Service", "Enter the new service name:", owner_).value_or(""));
  // A cancelled or blank name clears the sentinel from the row so it is not kept as a particular.
  if (name.empty()) {
    if (still_there()) row->particular->set("");
    return;
  }
  const std::optional<std::string> price_answer = dialogs.ask_string(
      "New Service", "Default price for this service (\u09F3, optional \u2014 leave blank to skip):", owner_);
  std::optional<double> price;
  const std::string price_text = unicode::strip(price_answer.value_or(""));
  // An unreadable price is reported, but the service is still created, with no price.
  if (!price_text.empty()) {
    price = numbers::parse_number(price_text);
    if (!price) {
      dialogs.show_error("Invalid input", "Default price must be a number \u2014 service saved without one.", owner_);
    }
  }
  services::create_service(name, price);
  // Every row, this one included, gets a pick-list with the new service before its name is set.
  reload_services();
  if (!still_there()) return;
  row->particular->set(name);
  if (price && row->amount->text().empty()) row->amount->set(line_items::price_text(*price));
}

std::vector<line_items::RowText> LineItems::texts() const {
  std::vector<line_items::RowText> texts;
  texts.reserve(rows_.size());
  for (const auto& row : rows_) texts.push_back({row->particular->text(), row->amount->text()});
  return texts;
}

// Runs after each add, removal, load and amount write, and re-reads all rows through total().
void LineItems::recompute_total() { total_var_->set(currency::format_bdt(total())); }

}  // namespace ostrac
