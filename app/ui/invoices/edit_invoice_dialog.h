#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/line_items.h"
#include "app/ui/widgets/modal_window.h"

namespace ostrac {

// The modal "Edit Invoice" window: number, date, shipment particulars, line items and note of a
// stored invoice. What was paid is shown, never changed here.
class EditInvoiceDialog : public std::enable_shared_from_this<EditInvoiceDialog> {
 public:
  // Opens the dialog and returns at once; it keeps itself alive until its window is closed, and
  // closes with `parent`. `on_saved` runs once the window is gone, after a save, or after a save
  // found the invoice removed meanwhile. When no invoice has that id, no window is left and
  // nothing is shown.
  static std::shared_ptr<EditInvoiceDialog> open(const tk::Widget& parent, std::string invoice_id,
                                                 std::function<void()> on_saved);
  ~EditInvoiceDialog();
  EditInvoiceDialog(const EditInvoiceDialog&) = delete;
  EditInvoiceDialog& operator=(const EditInvoiceDialog&) = delete;

  const ModalWindow& modal() const { return *modal_; }
  bool is_open() const { return modal_->window().exists(); }

  // For tests.
  const tk::Variable& number_var() const { return *number_; }
  const tk::Variable& date_var() const { return *date_; }
  const tk::Variable& awb_var() const { return *awb_; }
  const tk::Variable& awb_date_var() const { return *awb_date_; }
  const tk::Variable& package_var() const { return *package_; }
  const tk::Variable& weight_var() const { return *weight_; }
  const tk::Variable& mode_var() const { return *mode_; }
  const tk::Combobox& mode_combo() const { return mode_combo_; }
  const tk::Text& note_text() const { return note_; }
  LineItems& line_items() const { return *line_items_; }
  const tk::Widget& add_item_button() const { return add_item_button_; }
  const tk::Widget& total_label() const { return total_label_; }
  const tk::Widget& paid_label() const { return paid_label_; }
  const tk::Widget& save_button() const { return save_button_; }
  const tk::Widget& cancel_button() const { return cancel_button_; }

 private:
  EditInvoiceDialog(const tk::Widget& parent, std::string invoice_id, std::function<void()> on_saved);
  // False when the invoice does not exist (the window is then closed).
  bool build();
  void save();
  // The invoice went while the dialog was open: nothing is written, the owner reloads.
  void report_gone();

  std::string invoice_id_;
  OwnerLink owner_;
  std::unique_ptr<ModalWindow> modal_;
  std::unique_ptr<ScrollableFrame> body_;
  std::unique_ptr<tk::Variable> number_, date_, awb_, awb_date_, package_, weight_, mode_;
  std::unique_ptr<LineItems> line_items_;
  tk::Combobox mode_combo_;
  tk::Text note_;
  tk::Widget add_item_button_;
  tk::Widget total_label_;
  tk::Widget paid_label_;
  tk::Widget save_button_;
  tk::Widget cancel_button_;
};

}  // namespace ostrac
