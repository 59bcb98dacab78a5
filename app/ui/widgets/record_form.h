#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/ui/tk/widget.h"

namespace ostrac {

// The texts of an add/edit form in its two modes.
struct RecordFormTexts {
  std::string add_title;
  std::string edit_title;
  std::string save_label;
  std::string update_label;
};

// A screen's labelled add/edit form. Adding, it shows the add title and the save label; while a
// record is being edited, the edit title, the update label and a "Cancel Edit" button.
class RecordForm {
 public:
  // Makes the frame (Tk name "form") at the top of `parent`, in add mode; the fields go into frame().
  void build(const tk::Widget& parent, RecordFormTexts texts);
  // The row of Save and "Cancel Edit" below the fields; call after the fields are in.
  void add_buttons(std::function<void()> on_save, std::function<void()> on_cancel_edit);

  void enter_edit_mode(std::string id);
  void leave_edit_mode();

  const tk::Widget& frame() const { return frame_; }
  const tk::Widget& save_button() const { return save_button_; }
  const tk::Widget& cancel_edit_button() const { return cancel_edit_button_; }
  const std::optional<std::string>& editing_id() const { return editing_id_; }

 private:
  RecordFormTexts texts_;
  std::optional<std::string> editing_id_;
  tk::Widget frame_;
  tk::Widget save_button_;
  tk::Widget cancel_edit_button_;
};

}  // namespace ostrac
