/*
 * Edits the stored custom invoice layout: its on/off switches, the two margins, the background
 * image and the position of the "Generated by" line. Every change is written into `config_` and
 * stored at once through save(), so the dialog has no apply step. open first measures the
 * "Generated by" text. If no font is found it shows the error and returns null; otherwise the
 * dialog stays alive until its window is destroyed. build creates the margin rows before the
 * preview, so handlers that can run during build must allow for a missing preview. refresh shows
 * the background status and redraws the preview, and the demo button prints a sample invoice with
 * the current layout.
 */
#include "app/ui/settings/custom_layout_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>

#include "app/printing/invoice_branding.h"
#include "app/printing/print_invoice.h"
#include "app/text_shaping.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/ui/widgets/file_choice.h"

namespace ostrac {

namespace {

// Used as the window title and as the title of the font error shown by open.
constexpr const char* TITLE = "Custom Invoice Layout";
constexpr const char* EXPLANATION =
    "Print invoices on your own letterhead instead of the app's own header/footer — upload an image (e.g. a "
    "scanned or designed page with your logo and office addresses already on it), turn off whichever pieces "
    "below would otherwise duplicate what's on it, and set margins so the invoice's own content starts and ends "
    "clear of what's already printed.";
constexpr const char* RESET_QUESTION =
    "Reset all custom layout settings to their defaults? Your uploaded image stays, if you have one.";

// Serves as both the demo customer's mobile and the demo company's phone.
constexpr const char* SAMPLE_MOBILE = "01700000000";

struct ShowSwitch {
  const char* text;
  const char* key;
};
// Index i must line up with the `show_vars` arrays in build and reset_default: entry i's key is
// stored from variable i.
constexpr ShowSwitch SHOW_SWITCHES[] = {
    {"Logo", "show_logo"},
    {"Company Name", "show_company_name"},
    {"Address / Phone / Email / Website", "show_contact"},
    {"Payment Account Details", "show_bank_details"},
    {"Line under the header", "show_header_rule"},
    {"Line above the footer", "show_footer_rule"},
};

// A switch as printing reads it.
int flag_at(const custom_layout::CustomLayoutConfig& config, const char* key) {
  // Gives 0 or 1, the values the checkbutton variables hold.
  return custom_layout::switch_on(config, key) ? 1 : 0;
}

// The value a margin slider is given: the stored number within the slider's range, rounded half
// to even, or the margin printing uses when the stored value is no number.
double stored_margin(const custom_layout::CustomLayoutConfig& config, const std::string& key) {
  // Example: a stored 12.5 becomes 12 and 13.5 becomes 14; a stored -3.2 becomes -3 and is then
  // clamped to 0.
  const auto it = config.find(key);
  if (it != config.end() && it->is_number()) {
    const double value = std::nearbyint(it->get<double>());
    return std::clamp(value, 0.0, static_cast<double>(custom_layout_dialog::MARGIN_SLIDER_MAX));
  }
  // No stored number: the margin is taken from read_values, and any key other than the top one
  // gets the bottom margin.
  const custom_layout::LayoutValues values = custom_layout::read_values(config);
  return key == "top_margin_px" ? values.top_margin_px : values.bottom_margin_px;
}

// The options shared by every section heading label.
tk::Options heading(const char* text) { return {{"-text", text}, {"-font", styles::font(11, true)}}; }

}  // namespace

namespace custom_layout_dialog {

// Fixed sample data: the items add up to 5000 + 2000 + 500 = 7500, which equals amount and also
// paid 5000 + due 2500.
printing::InvoicePrintRequest demo_invoice_request(const custom_layout::CustomLayoutConfig& layout) {
  printing::InvoicePrintRequest request;
  request.shop_name = "Your Company Name Ltd.";
  request.invoice_no = "DEMO-0001";
  request.date = "2026-01-01";
  request.customer_name = "Demo Customer";
  request.customer_company = "Demo Customer Company";
  request.customer_address = "123 Demo Road, Demo City";
  request.customer_mobile = SAMPLE_MOBILE;
  request.awb = "DEMO-AWB-0001";
  request.awb_date = "2026-01-01";
  request.items = {{"Freight Charge", 5000}, {"Customs Clearance", 2000}, {"Warehouse Charge", 500}};
  request.total_package = "10";
  request.gross_weight = "150.00";
  request.shipment_mode = "AIR";
  request.amount = 7500;
  request.paid_amount = 5000;
  request.due_amount = 2500;
  request.note = "This is a demo invoice generated to preview your custom layout.";
  request.printer_name = "Microsoft Print to PDF";
  request.company_address = "House 12, Road 5, Banani, 3rd Floor, Dhaka 1213";
  request.company_phone = SAMPLE_MOBILE;
  request.company_email = "info@example.com";
  request.company_website = "www.example.com";
  request.bank_details = "Demo Bank\nA/C: 0000000000\nBranch: Demo Branch";
  request.signatory_name = "Demo Signatory";
  request.signatory_designation = "Manager";
  printing::apply_stored_look(request);
  // The layout is set last, after apply_stored_look, so the demo carries the layout passed in
  // here.
  request.custom_layout = layout;
  return request;
}

}  // namespace custom_layout_dialog

std::shared_ptr<CustomLayoutDialog> CustomLayoutDialog::open(const tk::Widget& parent) {
  // Without a font there is nothing to place the line with: say so before any window takes the grab.
  GeneratedByGeometry geometry;
  try {
    std::tie(geometry.width, geometry.height) = custom_layout::generated_by_text_size();
    std::tie(geometry.default_x, geometry.default_y) = custom_layout::default_generated_by_position();
  } catch (const text_shaping::FontNotFoundError& error) {
    parent.interp().dialogs().show_error(TITLE, error.what(), parent.path());
    return nullptr;
  }
  std::shared_ptr<CustomLayoutDialog> dialog(new CustomLayoutDialog(parent, geometry));
  // Ties the dialog's lifetime to its window path, so dropping the returned pointer does not
  // destroy the dialog while the window is open.
  parent.interp().keep_until_destroyed(dialog->modal_.path(), dialog);
  return dialog;
}

// The switch variables read `config_` in their initialisers, so `config_` must be declared before
// them in the class.
CustomLayoutDialog::CustomLayoutDialog(const tk::Widget& parent, const GeneratedByGeometry& geometry)
    : modal_(parent, ModalOptions{.title = TITLE, .width = 640, .height = 820, .min_width = 560, .min_height = 640}),
      config_(custom_layout::get_custom_layout()),
      geometry_(geometry),
      enabled_var_(parent.interp(), flag_at(config_, "enabled")),
      bg_status_var_(parent.interp()),
      show_logo_var_(parent.interp(), flag_at(config_, "show_logo")),
      show_name_var_(parent.interp(), flag_at(config_, "show_company_name")),
      show_contact_var_(parent.interp(), flag_at(config_, "show_contact")),
      show_bank_var_(parent.interp(), flag_at(config_, "show_bank_details")),
      show_header_rule_var_(parent.interp(), flag_at(config_, "show_header_rule")),
      show_footer_rule_var_(parent.interp(), flag_at(config_, "show_footer_rule")) {
  // Each key is set before build, because build_margin_row reads `row.key` to find its stored
  // margin.
  margin_rows_[0].key = "top_margin_px";
  margin_rows_[1].key = "bottom_margin_px";
  build();
}

void CustomLayoutDialog::build() {
  scroller_ = std::make_unique<ScrollableFrame>(modal_.window());
  scroller_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  body_ = tk::frame(scroller_->content(), {{"-padding", 16}});
  body_.pack({{"-fill", "both"}, {"-expand", 1}});
  const tk::Options west{{"-anchor", "w"}};

  tk::label(body_, {{"-text", EXPLANATION}, {"-style", "Muted.TLabel"}, {"-wraplength", 580}, {"-justify", "left"}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 10})}});
  // A checkbutton's command runs after Tk has toggled its variable, so save_enabled reads the new
  // state.
  enabled_checkbutton_ =
      tk::checkbutton(body_, {{"-text", "Use a custom layout for printed invoices"}, {"-variable", enabled_var_.name()}},
                      [this] { save_enabled(); });
  enabled_checkbutton_.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 10})}});

  tk::label(body_, heading("Background Image")).pack(west);
  tk::label(body_, {{"-textvariable", bg_status_var_.name()}, {"-style", "Muted.TLabel"}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({2, 4})}});
  const tk::Widget image_buttons = tk::frame(body_);
  image_buttons.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 12})}});
  upload_button_ = tk::button(image_buttons, {{"-text", "Upload Image..."}, {"-style", "Brand.TButton"}},
                              [this] { upload_background(); });
  upload_button_.pack({{"-side", "left"}});
  remove_button_ = tk::button(image_buttons, {{"-text", "Remove Image"}}, [this] { remove_background(); });
  remove_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});

  tk::label(body_, heading("Show on the printed invoice")).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 2})}});
  // Same order as SHOW_SWITCHES: entry i is the variable for switch i.
  const tk::Variable* show_vars[] = {&show_logo_var_,    &show_name_var_,        &show_contact_var_,
                                     &show_bank_var_,    &show_header_rule_var_, &show_footer_rule_var_};
  for (std::size_t i = 0; i < show_checkbuttons_.size(); ++i) {
    const tk::Variable& var = *show_vars[i];
    // The key is copied into the callback. The variable is held by reference, as it is a member of
    // the dialog.
    const std::string key = SHOW_SWITCHES[i].key;
    show_checkbuttons_[i] = tk::checkbutton(body_, {{"-text", SHOW_SWITCHES[i].text}, {"-variable", var.name()}},
                                            [this, key, &var] { save_toggle(key, var); });
    show_checkbuttons_[i].pack(west);
  }

  tk::label(body_, heading("Margins (in px, on a 1240×1754 page)"))
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({12, 0})}});
  build_margin_row(body_, "Top margin", margin_rows_[0]);
  build_margin_row(body_, "Bottom margin", margin_rows_[1]);

  tk::label(body_, heading("Page Preview — drag \"Generated by\" to reposition it"))
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({12, 4})}});
  // Dragging the line in the preview stores its new position through place_generated_by.
  preview_ = std::make_unique<CustomLayoutPreview>(body_, geometry_, [this](int x, int y) { place_generated_by(x, y); });
  preview_->canvas().pack(west);

  const tk::Widget actions = tk::frame(body_);
  actions.pack({{"-fill", "x"}, {"-pady", tk::Word::list({14, 0})}});
  demo_button_ = tk::button(actions, {{"-text", "Generate Demo Invoice"}, {"-style", "Brand.TButton"}},
                            [this] { generate_demo(); });
  demo_button_.pack({{"-side", "left"}});
  reset_button_ = tk::button(actions, {{"-text", "Reset to Default"}}, [this] { reset_default(); });
  reset_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  close_button_ = tk::button(actions, {{"-text", "Close"}}, [this] { modal_.close(); });
  close_button_.pack({{"-side", "right"}});

  // Must come last: refresh redraws `preview_` without a null check.
  refresh();
}

// Stores the whole of `config_`, not just the key that changed.
void CustomLayoutDialog::save() { custom_layout::set_custom_layout(config_); }

void CustomLayoutDialog::save_enabled() {
  // Reads the variable as a Tcl boolean, so 0 or 1 becomes false or true.
  config_["enabled"] = enabled_var_.get().as_bool(modal_.window().interp().raw());
  save();
}

void CustomLayoutDialog::save_toggle(const std::string& key, const tk::Variable& var) {
  config_[key] = var.get().as_bool(modal_.window().interp().raw());
  save();
}

void CustomLayoutDialog::build_margin_row(const tk::Widget& parent, const std::string& label, MarginRow& row) {
  const tk::Widget frame = tk::frame(parent);
  frame.pack({{"-fill", "x"}, {"-pady", tk::Word::list({4, 0})}});
  tk::label(frame, {{"-text", label}, {"-width", 14}}).pack({{"-side", "left"}});
  // Must exist before the slider's set below, because that set runs on_margin_change, which writes
  // into this variable.
  row.value_var = std::make_unique<tk::Variable>(parent.interp());
  row.scale = tk::scale(frame, {{"-orient", "horizontal"}, {"-from", 0}, {"-to", custom_layout_dialog::MARGIN_SLIDER_MAX}});
  // The callback keeps `row` by reference, an element of `margin_rows_` that lasts as long as the
  // dialog.
  row.scale.set_callback("-command", [this, &row](tk::Call& call) { on_margin_change(row, call.real(0)); });
  // `set` runs the command: opening shows, keeps and stores each margin as the whole number
  // within the slider's range that the label, the guide and the printed page then share.
  row.scale.call({"set", stored_margin(config_, row.key)});
  row.scale.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", 1}, {"-padx", tk::Word::list({4, 8})}});
  row.value_label = tk::label(frame, {{"-textvariable", row.value_var->name()}, {"-width", 4}});
  row.value_label.pack({{"-side", "left"}});
}

// Shows the record's margin (a whole number within the slider's range) without running the
// slider's command.
void CustomLayoutDialog::show_margin(const MarginRow& row) {
  // stored_margin already gives a whole number, so the cast loses nothing.
  const auto value = static_cast<std::int64_t>(stored_margin(config_, row.key));
  row.value_var->set(std::to_string(value));
  // Only the value is configured, so nothing is saved or redrawn per row here; reset_default has
  // already saved and redraws through refresh afterwards.
  row.scale.configure({{"-value", value}});
}

void CustomLayoutDialog::on_margin_change(MarginRow& row, double raw_value) {
  // The slider can report fractions: 23.6 is stored and shown as 24, so the label, the record and
  // the preview agree.
  const auto value = static_cast<std::int64_t>(std::nearbyint(raw_value));
  row.value_var->set(std::to_string(value));
  config_[row.key] = value;
  save();
  if (preview_) preview_->redraw(config_);  // not yet made while the rows are built
}

void CustomLayoutDialog::upload_background() {
  tk::Dialogs& dialogs = modal_.window().interp().dialogs();
  tk::FileDialogRequest request;
  request.title = "Choose a background/letterhead image";
  request.file_types = {file_choice::image_file_type()};
  request.parent = modal_.path();
  request.initial_dir = file_choice::start_folder();
  const std::optional<std::filesystem::path> chosen = dialogs.ask_open_file(request);
  // The chooser was cancelled: nothing changes.
  if (!chosen) return;
  // The suffix is checked first. A rejected suffix and a failed store both give the same message.
  const std::optional<std::string> stored =
      file_choice::image_suffix(*chosen) ? custom_layout::set_background_image(*chosen) : std::nullopt;
  if (!stored) {
    dialogs.show_error("Invalid file", "Choose a PNG or JPG image.", modal_.path());
    return;
  }
  // `config_` is reloaded after the image call, so later saves write back what storage now holds,
  // not the dialog's older copy.
  config_ = custom_layout::get_custom_layout();
  refresh();
}

void CustomLayoutDialog::remove_background() {
  custom_layout::remove_background_image();
  config_ = custom_layout::get_custom_layout();
  refresh();
}

void CustomLayoutDialog::reset_default() {
  if (!modal_.window().interp().dialogs().ask_yes_no("Confirm", RESET_QUESTION, modal_.path())) return;
  // The reset keeps only the background path; without a stored path the defaults stay without one.
  const auto background = config_.find("background_image_path");
  custom_layout::CustomLayoutConfig reset = custom_layout::default_layout();
  if (background != config_.end()) reset["background_image_path"] = *background;
  config_ = std::move(reset);
  // Saved before the widgets are updated. Setting a checkbutton's variable does not run its
  // command, so no further saves happen below.
  save();
  enabled_var_.set(flag_at(config_, "enabled"));
  const tk::Variable* show_vars[] = {&show_logo_var_,    &show_name_var_,        &show_contact_var_,
                                     &show_bank_var_,    &show_header_rule_var_, &show_footer_rule_var_};
  for (std::size_t i = 0; i < std::size(SHOW_SWITCHES); ++i) {
    show_vars[i]->set(flag_at(config_, SHOW_SWITCHES[i].key));
  }
  // Margins are shown without their slider commands, which would each save and redraw again.
  for (const MarginRow& row : margin_rows_) show_margin(row);
  refresh();
}

void CustomLayoutDialog::refresh() {
  const auto path = config_.find("background_image_path");
  // "Not set." appears when the key is missing, is not a string or is empty.
  const bool set = path != config_.end() && path->is_string() && !path->get<std::string>().empty();
  bg_status_var_.set(set ? "Current: " + path->get<std::string>() : std::string("Not set."));
  preview_->redraw(config_);
}

void CustomLayoutDialog::place_generated_by(int x, int y) {
  // The coordinates are stored as the preview reports them, then saved and redrawn.
  config_["generated_by_x"] = x;
  config_["generated_by_y"] = y;
  save();
  preview_->redraw(config_);
}

void CustomLayoutDialog::generate_demo() {
  tk::Dialogs& dialogs = modal_.window().interp().dialogs();
  // Prints with `config_`, which every edit has already saved.
  const printing::PrintResult result = printing::print_invoice(custom_layout_dialog::demo_invoice_request(config_));
  if (result.ok) {
    // An empty path is shown when the result carries none.
    dialogs.show_info("Demo generated", "Demo invoice saved:\n" + result.saved_path.value_or(""), modal_.path());
    return;
  }
  // A fixed message is shown when the result has no error text to show.
  dialogs.show_error("Failed to generate demo", printing::present(result.error) ? *result.error : "Unknown error",
                     modal_.path());
}

}  // namespace ostrac
