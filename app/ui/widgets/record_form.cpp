/*
 * Builds a labelled add/edit form and switches its mode. build makes the frame, and add_buttons
 * adds Save and an unpacked "Cancel Edit" button. The two mode calls relabel the frame and Save
 * and show or hide Cancel Edit. Each step uses widgets made by the one before, so build runs
 * first, then add_buttons, then any mode call.
 */
#include "app/ui/widgets/record_form.h"

#include <utility>

namespace ostrac {

void RecordForm::build(const tk::Widget& parent, RecordFormTexts texts) {
  texts_ = std::move(texts);
  frame_ = tk::create(parent, "ttk::labelframe", {{"-text", texts_.add_title}, {"-padding", 12}}, "form");
  frame_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
}

void RecordForm::add_buttons(std::function<void()> on_save, std::function<void()> on_cancel_edit) {
  const tk::Widget buttons = tk::frame(frame_);
  buttons.pack({{"-fill", "x"}, {"-pady", tk::Word::list({10, 0})}});
  save_button_ = tk::button(buttons, {{"-text", texts_.save_label}, {"-style", "Brand.TButton"}}, std::move(on_save));
  save_button_.pack({{"-side", "right"}});
  // Created but not packed, so it appears only in edit mode.
  cancel_edit_button_ = tk::button(buttons, {{"-text", "Cancel Edit"}}, std::move(on_cancel_edit));
}

void RecordForm::enter_edit_mode(std::string id) {
  editing_id_ = std::move(id);
  frame_.configure({{"-text", texts_.edit_title}});
  save_button_.configure({{"-text", texts_.update_label}});
  cancel_edit_button_.pack({{"-side", "right"}, {"-padx", tk::Word::list({0, 8})}});
}

void RecordForm::leave_edit_mode() {
  editing_id_.reset();
  frame_.configure({{"-text", texts_.add_title}});
  save_button_.configure({{"-text", texts_.save_label}});
  cancel_edit_button_.pack_forget();
}

}  // namespace ostrac
