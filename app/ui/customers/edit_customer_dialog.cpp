/*
 * Loads one customer into a modal form and writes the edited fields back. The constructor only
 * creates the window. build reads the customer and closes the window when no row is found;
 * otherwise it fills one text variable per field, showing absent values as empty text. save
 * requires a non-blank name, turns blank optional fields into nulls and sends all five in one
 * update. After either update result it lets owner_ close the window and notify.
 */
#include "app/ui/customers/edit_customer_dialog.h"

#include <optional>
#include <utility>

#include "app/db/repositories/customers.h"
#include "app/ui/customers/form_fields.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/unicode.h"

namespace ostrac {

// Built with new because the constructor is private and make_shared cannot call it. The shared
// pointer reaches owner_ only when build succeeded; otherwise the caller gets a dialog whose
// window is already closed.
std::shared_ptr<EditCustomerDialog> EditCustomerDialog::open(const tk::Widget& parent, std::string customer_id,
                                                             std::function<void()> on_saved) {
  std::shared_ptr<EditCustomerDialog> dialog(
      new EditCustomerDialog(parent, std::move(customer_id), std::move(on_saved)));
  if (dialog->build()) dialog->owner_.keep_open(parent, *dialog->modal_, dialog);
  return dialog;
}

EditCustomerDialog::EditCustomerDialog(const tk::Widget& parent, std::string customer_id,
                                       std::function<void()> on_saved)
    : customer_id_(std::move(customer_id)),
      owner_(std::move(on_saved)),
      modal_(std::make_unique<ModalWindow>(
          parent, ModalOptions{.title = "Edit Customer File", .width = 420, .height = 360, .min_width = 360,
                            .min_height = 280})) {}

// Members are destroyed in reverse declaration order, which would free the *_var_ variables before
// body_ and modal_; resetting those two here destroys the widgets first.
EditCustomerDialog::~EditCustomerDialog() {
  // Widgets before their text variables.
  body_.reset();
  modal_.reset();
}

bool EditCustomerDialog::build() {
  const std::optional<CustomerRow> customer = customers::get_by_id(customer_id_);
  if (!customer) {
    modal_->close();
    return false;
  }
  tk::Interpreter& interp = modal_->window().interp();
  body_ = std::make_unique<ScrollableFrame>(modal_->window());
  body_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  const tk::Widget form = tk::frame(body_->content(), {{"-padding", 16}});
  form.pack({{"-fill", "both"}, {"-expand", 1}});

  // Missing optional columns appear as empty text, and save maps empty text back to null, so
  // clearing a field stores null.
  name_var_ = std::make_unique<tk::Variable>(interp, customer->name);
  mobile_var_ = std::make_unique<tk::Variable>(interp, customer->mobile.value_or(""));
  email_var_ = std::make_unique<tk::Variable>(interp, customer->email.value_or(""));
  company_var_ = std::make_unique<tk::Variable>(interp, customer->company.value_or(""));
  address_var_ = std::make_unique<tk::Variable>(interp, customer->address.value_or(""));
  form_fields::field(form, "Name *", *name_var_);
  form_fields::field(form, "Mobile", *mobile_var_);
  form_fields::field(form, "Email", *email_var_);
  form_fields::field(form, "Company", *company_var_);
  form_fields::field(form, "Address", *address_var_);

  const tk::Widget buttons = tk::frame(form);
  buttons.pack({{"-fill", "x"}, {"-pady", tk::Word::list({16, 0})}});
  save_button_ = tk::button(buttons, {{"-text", "Save"}, {"-style", "Brand.TButton"}}, [this] { save(); });
  save_button_.pack({{"-side", "left"}});
  cancel_button_ = tk::button(buttons, {{"-text", "Cancel"}}, [this] { modal_->close(); });
  cancel_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  return true;
}

void EditCustomerDialog::save() {
  tk::Dialogs& dialogs = modal_->window().interp().dialogs();
  // White space alone counts as an empty name and keeps the window open.
  const std::string name = unicode::strip(name_var_->text());
  if (name.empty()) {
    dialogs.show_error("Invalid input", "Enter the customer's name.", modal_->path());
    return;
  }
  const bool saved = customers::update_customer(customer_id_, {{"name", name},
                                                               {"mobile", form_fields::text_or_null(*mobile_var_)},
                                                               {"email", form_fields::text_or_null(*email_var_)},
                                                               {"company", form_fields::text_or_null(*company_var_)},
                                                               {"address", form_fields::text_or_null(*address_var_)}});
  // False means the update found no customer with this id; the box is shown first, and the close
  // and notify below still run.
  if (!saved) {
    dialogs.show_error("Not saved", "This customer no longer exists; the changes were not saved.", modal_->path());
  }
  owner_.close_then_notify(*modal_);
}

}  // namespace ostrac
