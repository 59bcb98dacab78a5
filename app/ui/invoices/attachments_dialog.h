#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/ui/tk/widget.h"
#include "app/ui/widgets/modal_window.h"
#include "app/ui/widgets/record_rows.h"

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
  // The attachment id and stored path behind the topmost selected row, read afresh; nothing when
  // it has gone, or (after a box saying so) when no row is selected.
  std::optional<std::pair<std::string, std::string>> selected_attachment() const;
  void add_files();
  void open_selected();
  void remove_selected();

  std::string invoice_id_;
  OwnerLink owner_;
  std::unique_ptr<ModalWindow> modal_;
  RecordRows rows_;
  tk::Treeview tree_;
  tk::Widget add_button_;
  tk::Widget open_button_;
  tk::Widget remove_button_;
};

}  // namespace ostrac
