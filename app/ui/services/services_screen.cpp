/*
 * Runs the "Services" tab: it checks the form's text, creates a catalogue service or updates the
 * one being edited, and lists the active services that match the search box. The constructor
 * builds the widgets and then fills the list. refresh empties both the tree and `rows_` and
 * inserts one tree row per service, recording which service id each row shows. The edit and remove
 * buttons both find their service through `selected_service`, so they act only on the id stored
 * for the selected row. `form_` holds the id being edited, and that id decides whether Save
 * updates or creates.
 */
#include "app/ui/services/services_screen.h"

#include <vector>

#include "app/db/repositories/services.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {
namespace {

// Price column text for a service stored without a default price.
constexpr const char* NO_PRICE = "—";

}  // namespace

std::variant<ServiceFormValues, std::string> check_service_form(const std::string& name_text,
                                                                const std::string& price_text) {
  // The name is trimmed before the emptiness check, so a name of only spaces fails. The price
  // starts absent, so a blank price box stores no price.
  ServiceFormValues values{unicode::strip(name_text), std::nullopt};
  if (values.name.empty()) return std::string("Enter a service name.");
  // The name is checked first: an empty name with price "abc" reports only the name message.
  if (!unicode::is_blank(price_text)) {
    values.default_price = numbers::parse_number(price_text);
    if (!values.default_price) return std::string("Enter the default price as a number, or leave it blank.");
  }
  return values;
}

// build must run before refresh, because refresh reads `search_var_` and fills `tree_`, and build
// creates both.
ServicesScreen::ServicesScreen(const tk::Widget& parent) : ScrollableFrame(parent, {{"-padding", 12}}) {
  build();
  refresh();
}

void ServicesScreen::build() {
  tk::Interpreter& interp = content().interp();
  // The variables must exist before the entries below, which take their names as -textvariable.
  name_var_ = std::make_unique<tk::Variable>(interp);
  price_var_ = std::make_unique<tk::Variable>(interp);
  search_var_ = std::make_unique<tk::Variable>(interp);

  form_.build(content(), {"Add Service", "Edit Service", "Save Service", "Update Service"});

  const tk::Widget fields = tk::frame(form_.frame());
  fields.pack({{"-fill", "x"}});
  const tk::Widget name_column = tk::frame(fields);
  name_column.pack({{"-side", "left"}, {"-padx", tk::Word::list({0, 10})}});
  tk::label(name_column, {{"-text", "Service Name"}}).pack({{"-anchor", "w"}});
  name_entry_ = tk::Entry::create(name_column, {{"-textvariable", name_var_->name()}, {"-width", 32}});
  name_entry_.pack();
  const tk::Widget price_column = tk::frame(fields);
  price_column.pack({{"-side", "left"}, {"-padx", tk::Word::list({0, 10})}});
  tk::label(price_column, {{"-text", "Default Price (৳, optional)"}}).pack({{"-anchor", "w"}});
  price_entry_ = tk::Entry::create(price_column, {{"-textvariable", price_var_->name()}, {"-width", 14}});
  price_entry_.pack();

  form_.add_buttons([this] { save(); }, [this] { cancel_edit(); });

  const tk::Widget search_row = tk::frame(content());
  search_row.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 8})}});
  tk::label(search_row, {{"-text", "Search"}}).pack({{"-side", "left"}});
  search_entry_ = tk::Entry::create(search_row, {{"-textvariable", search_var_->name()}, {"-width", 30}});
  search_entry_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  // Key release, not key press, so refresh sees the box's text after the key has changed it.
  search_entry_.bind("<KeyRelease>", [this] { refresh(); });

  tree_ = tk::Treeview::create(content(), {"name", "price"}, {{"-show", "headings"}, {"-height", 14}});
  tree_.pack({{"-fill", "both"}, {"-expand", 1}, {"-pady", tk::Word::list({4, 8})}});
  styles::setup_tree_columns(tree_, {{"name", "Service", std::nullopt, "w"}, {"price", "Default Price", 160, "w"}});

  const tk::Widget actions = tk::frame(content());
  actions.pack({{"-anchor", "w"}});
  edit_button_ = tk::button(actions, {{"-text", "Edit Selected Service"}}, [this] { start_edit(); });
  edit_button_.pack({{"-side", "left"}});
  remove_button_ = tk::button(actions, {{"-text", "Remove Selected Service"}}, [this] { delete_selected(); });
  remove_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
}

void ServicesScreen::refresh() {
  // The tree and the row map are cleared together, so no tree row keeps pointing at a service from
  // an earlier listing.
  tree_.clear();
  rows_.clear();
  for (const ServiceRow& service : services::list_active(search_var_->text())) {
    const std::string price = service.default_price ? currency::format_bdt(*service.default_price) : NO_PRICE;
    rows_.add(tree_.insert({service.name, price}), service.id);
  }
}

void ServicesScreen::save() {
  const auto checked = check_service_form(name_var_->text(), price_var_->text());
  if (const auto* message = std::get_if<std::string>(&checked)) {
    content().interp().dialogs().show_error("Invalid input", *message, widget().path());
    return;
  }
  const ServiceFormValues& values = std::get<ServiceFormValues>(checked);
  // Editing: the service is updated, then cancel_edit leaves edit mode and empties both boxes.
  // Adding: the boxes are emptied, but the form stays in add mode.
  if (const std::optional<std::string> editing = form_.editing_id()) {
    services::update_service(*editing, values.name, values.default_price);
    cancel_edit();
  } else {
    services::create_service(values.name, values.default_price);
    name_var_->set("");
    price_var_->set("");
  }
  refresh();
}

std::optional<std::string> ServicesScreen::selected_service() {
  return rows_.selected(tree_, "Select a service", "Select a service first.", widget().path());
}

void ServicesScreen::start_edit() {
  const std::optional<std::string> id = selected_service();
  if (!id) return;
  // The record is read back instead of the tree's text, because the tree shows the price formatted
  // as currency and the box needs the plain number. If the service is no longer active, nothing
  // happens.
  const std::vector<ServiceRow> active = services::list_active();
  const ServiceRow* service = nullptr;
  for (const ServiceRow& candidate : active) {
    if (candidate.id == *id) {
      service = &candidate;
      break;
    }
  }
  if (!service) return;

  name_var_->set(service->name);
  // A service without a price gets an empty box, which check_service_form reads back as no price.
  price_var_->set(service->default_price ? numbers::format_number(*service->default_price) : "");
  form_.enter_edit_mode(*id);
}

void ServicesScreen::cancel_edit() {
  form_.leave_edit_mode();
  name_var_->set("");
  price_var_->set("");
}

void ServicesScreen::delete_selected() {
  const std::optional<std::string> id = selected_service();
  if (!id) return;
  if (!content().interp().dialogs().ask_yes_no("Confirm", "Remove this service from the catalog?", widget().path())) {
    return;
  }
  services::deactivate_service(*id);
  // Leaving edit mode clears the edited id, so a later Save creates a service instead of updating
  // the removed one. When nothing is being edited, the comparison is false.
  if (form_.editing_id() == *id) cancel_edit();
  refresh();
}

}  // namespace ostrac
