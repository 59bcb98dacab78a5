#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/tk/widget.h"
#include "app/ui/widgets/line_items.h"

namespace ostrac {

// The first invoice number not in use, counting on from the repository's count-based suggestion.
std::string next_free_invoice_no();

// The "Create New Invoice" form of a customer file: number and date, shipment particulars, line
// items with a live total, the amount paid now and a note; "Save" and "Save & Print".
class InvoiceForm {
 public:
  struct Hooks {
    std::function<void()> reload;                         // the file's reload, after every save
    std::function<void(const std::string&)> print;        // prints a stored invoice by id
  };

  // Builds the form as a label frame in grid cell (0, 0) of `parent`.
  InvoiceForm(const tk::Widget& parent, std::string customer_id, Hooks hooks);
  ~InvoiceForm();
  InvoiceForm(const InvoiceForm&) = delete;
  InvoiceForm& operator=(const InvoiceForm&) = delete;

  // Checks and stores a new invoice, resets the form (the date stays), reloads the file and,
  // when asked, prints it. The new id, or nothing after an "Invalid input" box.
  std::optional<std::string> save(bool print_after = false);

  // For tests.
  const tk::Widget& frame() const { return frame_; }
  const tk::Variable& number_var() const { return *number_; }
  const tk::Variable& date_var() const { return *date_; }
  const tk::Variable& awb_var() const { return *awb_; }
  const tk::Variable& awb_date_var() const { return *awb_date_; }
  const tk::Variable& package_var() const { return *package_; }
  const tk::Variable& weight_var() const { return *weight_; }
  const tk::Variable& mode_var() const { return *mode_; }
  const tk::Variable& paid_var() const { return *paid_; }
  const tk::Combobox& mode_combo() const { return mode_combo_; }
  const tk::Text& note_text() const { return note_; }
  LineItems& line_items() { return *line_items_; }
  const tk::Widget& add_item_button() const { return add_item_button_; }
  const tk::Widget& total_label() const { return total_label_; }
  const tk::Widget& save_button() const { return save_button_; }
  const tk::Widget& save_print_button() const { return save_print_button_; }

 private:
  std::optional<std::string> store();
  void reset();

  std::string customer_id_;
  Hooks hooks_;
  bool saving_ = false;
  tk::Widget frame_;
  std::unique_ptr<tk::Variable> number_, date_, awb_, awb_date_, package_, weight_, mode_, paid_;
  tk::Combobox mode_combo_;
  std::unique_ptr<LineItems> line_items_;
  tk::Widget add_item_button_;
  tk::Widget total_label_;
  tk::Text note_;
  tk::Widget save_button_;
  tk::Widget save_print_button_;
};

}  // namespace ostrac
