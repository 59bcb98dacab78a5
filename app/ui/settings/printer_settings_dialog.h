#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/printing/print_request.h"
#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/modal_window.h"

namespace ostrac {

// Which listed printer the dialog selects at opening: the stored one when it is listed exactly
// (letter case included), else the first; nothing for an empty list.
std::optional<int> preselected_printer(const std::vector<std::string>& printers,
                                       const std::optional<std::string>& stored);

// The fixed test invoice for `printer`, with this computer's branding and the shop profile as
// they are stored now.
printing::InvoicePrintRequest test_print_request(const std::string& printer);

// The "Printer Settings" dialog: chooses the invoice printer ("Save") and prints a test invoice
// to the selection ("Test Print"). Modal; open() returns at once and the dialog lives until
// its window is closed.
class PrinterSettingsDialog {
 public:
  static std::shared_ptr<PrinterSettingsDialog> open(const tk::Widget& parent);
  PrinterSettingsDialog(const PrinterSettingsDialog&) = delete;
  PrinterSettingsDialog& operator=(const PrinterSettingsDialog&) = delete;

  // Extra accessors, for tests. Without printing support only window() and form() exist.
  const ModalWindow& modal() const { return modal_; }
  const tk::Widget& form() const { return form_; }
  const tk::Combobox& combo() const { return combo_; }
  const tk::Variable& printer_var() const { return *printer_var_; }
  const tk::Widget& hint_label() const { return hint_label_; }
  const tk::Widget& status_label() const { return status_label_; }
  const tk::Widget& save_button() const { return save_button_; }
  const tk::Widget& test_print_button() const { return test_print_button_; }

 private:
  explicit PrinterSettingsDialog(const tk::Widget& parent);
  void build();
  std::optional<std::string> selected_printer() const;
  void update_hint();
  void save();
  void test_print();

  ModalWindow modal_;
  std::unique_ptr<ScrollableFrame> scroller_;
  tk::Widget form_;
  std::unique_ptr<tk::Variable> printer_var_;
  tk::Combobox combo_;
  tk::Widget hint_label_;
  tk::Widget status_label_;
  tk::Widget save_button_;
  tk::Widget test_print_button_;
};

}  // namespace ostrac
