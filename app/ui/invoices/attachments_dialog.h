#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/ui/tk/widget.h"
#include "app/ui/widgets/modal_window.h"

namespace ostrac {

// The modal "Invoice Attachments" window: the files kept beside one invoice on this computer;
// attach more, open one with its application, remove one.
class AttachmentsDialog : public std::enable_shared_from_this<AttachmentsDialog> {
 public:
  // Opens the dialog on the attachments recorded for that invoice id and returns at once; it
  // keeps itself alive until its window is closed, and closes with `parent`.
  static std::shared_ptr<AttachmentsDialog> open(const tk::Widget& parent, std::string invoice_id);
  ~AttachmentsDialog();
  AttachmentsDialog(const AttachmentsDialog&) = delete;
  AttachmentsDialog& operator=(const AttachmentsDialog&) = delete;

  const ModalWindow& modal() const { return *modal_; }
  bool is_open() const { return modal_->window().exists(); }

  // Reloads the list from the repository; nothing stays selected.
  void refresh();

  // For tests.
  const tk::Treeview& tree() const { return tree_; }
  const tk::Widget& add_button() const { return add_button_; }
  const tk::Widget& open_button() const { return open_button_; }
  const tk::Widget& remove_button() const { return remove_button_; }

 private:
  AttachmentsDialog(const tk::Widget& parent, std::string invoice_id);
  void build();
  // The tree item of the first selected row.
  std::optional<std::string> selected() const;
  // The attachment id and stored path behind a row, read afresh; nothing when it has gone.
  std::optional<std::pair<std::string, std::string>> stored_path_for(const std::string& row_id) const;
  void add_files();
  void open_selected();
  void remove_selected();

  std::string invoice_id_;
  std::unique_ptr<ModalWindow> modal_;
  std::unordered_map<std::string, std::string> row_ids_;  // tree item -> attachment id
  tk::Treeview tree_;
  tk::Widget add_button_;
  tk::Widget open_button_;
  tk::Widget remove_button_;
};

}  // namespace ostrac
