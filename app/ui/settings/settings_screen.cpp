/*
 * Builds the Settings tab inside a scrollable frame: a read-only company profile section and
 * controls for this computer's logo, signature, accent colour, contact placement and custom
 * layout. Every control writes its setting through the printing module's setter and then redraws
 * from what is read back (refresh() or refresh_theme_swatch()), so the screen always reflects
 * storage rather than the click. Chosen images are copied into the branding folder under fixed
 * names, and removal deletes only such copies. build() creates every Tcl variable before its
 * widgets use it and before refresh() fills them.
 */
#include "app/ui/settings/settings_screen.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/config.h"
#include "app/printing/print_settings.h"
#include "app/printing/shop_profile.h"
#include "app/ui/settings/custom_layout_dialog.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/ui/widgets/file_choice.h"
#include "app/utils/files.h"

namespace ostrac {
namespace fs = std::filesystem;

namespace settings_screen {

// Only the file name is shown. For example, "/data/branding/logo.png" gives "Current: logo.png".
std::string image_status(const std::optional<std::string>& path) {
  if (!path || path->empty()) return "Not set.";
  return "Current: " + fs::path(*path).filename().string();
}

// For example, "A\n---\nB" becomes "A\n\nB", and text without a separator is returned unchanged.
// Adjacent separators share no newline: in "A\n---\n---\nB" only the first matches, giving
// "A\n\n---\nB".
std::string bank_details_for_display(const std::string& details) {
  static constexpr std::string_view SEPARATOR = "\n---\n";
  std::string shown;
  std::size_t from = 0;
  // Each search starts after the previous separator, so text between separators is copied once, in
  // order.
  for (std::size_t at = details.find(SEPARATOR); at != std::string::npos; at = details.find(SEPARATOR, from)) {
    shown.append(details, from, at - from);
    shown += "\n\n";
    from = at + SEPARATOR.size();
  }
  // Appends the tail after the last separator, or the whole text when none was found.
  shown.append(details, from);
  return shown;
}

std::string theme_color_shown(const std::string& stored) {
  const printing::Rgb rgb = printing::parse_theme_color(stored);
  // Eight bytes: "#", six hex digits and the terminating NUL. For example, r=5, g=150, b=105 gives
  // "#059669".
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  return hex;
}

}  // namespace settings_screen

namespace {

// Pairs a row label with the ShopProfile member it shows, so refresh() can draw every row in one
// loop.
struct ProfileRow {
  const char* label;
  std::optional<std::string> printing::ShopProfile::*value;
};

// Rows appear on screen in this order.
constexpr ProfileRow PROFILE_ROWS[] = {
    {"Company Name", &printing::ShopProfile::shop_name},
    {"Address", &printing::ShopProfile::shop_address},
    {"Phone", &printing::ShopProfile::shop_phone},
    {"Email", &printing::ShopProfile::shop_email},
    {"Website", &printing::ShopProfile::shop_website},
    {"Payment Account Details", &printing::ShopProfile::shop_bank_details},
    {"Signatory Name", &printing::ShopProfile::shop_signatory_name},
    {"Signatory Designation", &printing::ShopProfile::shop_signatory_designation},
};

// Deletes a stored image only when it is our own copy in the branding folder; a setting that
// names a file elsewhere must not cost the user that file. A file already gone is no error.
void remove_branding_copy(const std::optional<std::string>& stored) {
  if (!stored) return;
  // A relative stored path is resolved against the current working directory before the
  // comparison.
  const fs::path path = fs::absolute(*stored);
  // Both sides are made weakly canonical so that ".." parts and symlinks in the path do not break
  // the folder comparison.
  if (fs::weakly_canonical(path.parent_path()) == fs::weakly_canonical(config::branding_dir())) fs::remove(path);
}

// Bold size-12 title with `above` pixels of space over it and 4 under it.
void heading(const tk::Widget& parent, const char* text, int above) {
  tk::label(parent, {{"-text", text}, {"-font", styles::font(12, true)}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({above, 4})}});
}

// Muted text wrapped at 560 pixels, with `below` pixels of space under it.
void note(const tk::Widget& parent, const char* text, int below) {
  tk::label(parent, {{"-text", text}, {"-style", "Muted.TLabel"}, {"-wraplength", 560}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, below})}});
}

}  // namespace

SettingsScreen::SettingsScreen(const tk::Widget& parent) : ScrollableFrame(parent, {{"-padding", 12}}) {
  build();
}

void SettingsScreen::build() {
  const tk::Widget& top = content();
  tk::Interpreter& interp = top.interp();

  heading(top, "Company Profile (fetched from your account)", 0);
  note(top, "Edit these on the web dashboard (Shops → company profile) — they refresh here automatically.", 8);
  // An empty frame here; refresh() fills it with one line per profile row.
  profile_box_ = tk::create(top, "ttk::labelframe", {{"-padding", 12}}, "profile");
  profile_box_.pack({{"-anchor", "w"}, {"-fill", "x"}, {"-pady", tk::Word::list({0, 16})}});

  // Both status variables exist before the labels below bind to them through -textvariable.
  logo_status_var_ = std::make_unique<tk::Variable>(interp);
  signature_status_var_ = std::make_unique<tk::Variable>(interp);

  heading(top, "Company Logo", 0);
  note(top, "Printed at the top of every PDF invoice. Stored only in this PC's app data folder, never uploaded.", 6);
  tk::label(top, {{"-textvariable", logo_status_var_->name()}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 4})}});
  const tk::Widget logo_row = tk::frame(top);
  logo_row.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 16})}});
  choose_logo_button_ =
      tk::button(logo_row, {{"-text", "Choose Image..."}, {"-style", "Brand.TButton"}}, [this] { choose_logo(); });
  choose_logo_button_.pack({{"-side", "left"}});
  remove_logo_button_ = tk::button(logo_row, {{"-text", "Remove Logo"}}, [this] { remove_logo(); });
  remove_logo_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});

  heading(top, "Signature", 0);
  note(top, "Printed above the signatory's name on invoices. Same as the logo — local to this PC only.", 6);
  tk::label(top, {{"-textvariable", signature_status_var_->name()}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 4})}});
  const tk::Widget signature_row = tk::frame(top);
  signature_row.pack({{"-anchor", "w"}});
  choose_signature_button_ = tk::button(signature_row, {{"-text", "Choose Image..."}, {"-style", "Brand.TButton"}},
                                        [this] { choose_signature(); });
  choose_signature_button_.pack({{"-side", "left"}});
  remove_signature_button_ =
      tk::button(signature_row, {{"-text", "Remove Signature"}}, [this] { remove_signature(); });
  remove_signature_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});

  heading(top, "Invoice Color Theme", 16);
  note(top,
       "Accent color for the printed invoice — the letterhead name, the bill title, and the box/rule lines. "
       "Set per PC, not from the web.",
       6);
  const tk::Widget colour_row = tk::frame(top);
  colour_row.pack({{"-anchor", "w"}});
  // The canvas shows the colour only through its background, which refresh_theme_swatch() sets.
  theme_swatch_ = tk::Canvas::create(colour_row, {{"-width", 28},
                                                  {"-height", 20},
                                                  {"-highlightthickness", 1},
                                                  {"-highlightbackground", "#999999"},
                                                  {"-highlightcolor", "#999999"}});
  theme_swatch_.pack({{"-side", "left"}});
  theme_color_var_ = std::make_unique<tk::Variable>(interp);
  tk::label(colour_row, {{"-textvariable", theme_color_var_->name()}})
      .pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  choose_color_button_ = tk::button(colour_row, {{"-text", "Choose Color..."}, {"-style", "Brand.TButton"}},
                                    [this] { choose_theme_color(); });
  choose_color_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({12, 0})}});
  reset_color_button_ = tk::button(colour_row, {{"-text", "Reset to Black"}}, [this] { reset_theme_color(); });
  reset_color_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});

  heading(top, "Company Contact Info Placement", 16);
  note(top,
       "Where the address/phone/email/website print on the invoice — next to the company name at the top, "
       "or moved down below the \"Thank you.\" line at the very bottom.",
       6);
  // Shared by both radio buttons. The button whose -value matches the text ("header" or "footer")
  // shows as selected.
  contact_placement_var_ = std::make_unique<tk::Variable>(interp);
  const tk::Widget placement_row = tk::frame(top);
  placement_row.pack({{"-anchor", "w"}});
  // Tk sets the variable before running the command, so set_contact_placement() stores the newly
  // chosen value.
  header_placement_button_ = tk::radiobutton(placement_row,
                                             {{"-text", "Header (with the company name)"},
                                              {"-variable", contact_placement_var_->name()},
                                              {"-value", "header"}},
                                             [this] { set_contact_placement(); });
  header_placement_button_.pack({{"-anchor", "w"}});
  footer_placement_button_ = tk::radiobutton(placement_row,
                                             {{"-text", "Footer (below the Thank you line)"},
                                              {"-variable", contact_placement_var_->name()},
                                              {"-value", "footer"}},
                                             [this] { set_contact_placement(); });
  footer_placement_button_.pack({{"-anchor", "w"}});

  heading(top, "Custom Invoice Layout", 16);
  note(top,
       "Print on your own letterhead background instead of the app's own header/footer — upload an image, "
       "choose which of the app's own pieces to keep, and set margins/positioning around it.",
       6);
  custom_layout_button_ = tk::button(top, {{"-text", "Open Custom Layout Editor..."}, {"-style", "Brand.TButton"}},
                                     [this] { open_custom_layout(); });
  custom_layout_button_.pack({{"-anchor", "w"}});

  // Fills the profile rows, status lines, colour and placement once every widget they touch
  // exists.
  refresh();
}

void SettingsScreen::refresh() {
  // Clears the old rows first, so repeated refreshes do not stack duplicate lines.
  profile_box_.destroy_children();
  printing::ShopProfile profile = printing::read_shop_profile();
  if (profile.shop_bank_details && !profile.shop_bank_details->empty()) {
    // Changes only this local copy for display; the stored profile is not written.
    profile.shop_bank_details = settings_screen::bank_details_for_display(*profile.shop_bank_details);
  }
  for (const ProfileRow& row : PROFILE_ROWS) {
    const std::optional<std::string>& value = profile.*row.value;
    const tk::Widget line = tk::frame(profile_box_);
    line.pack({{"-fill", "x"}, {"-pady", 2}});
    tk::label(line, {{"-text", std::string(row.label) + ":"}, {"-width", 22}, {"-style", "Muted.TLabel"}})
        .pack({{"-side", "left"}, {"-anchor", "n"}});
    // A missing or empty value shows as a dash.
    tk::label(line, {{"-text", value && !value->empty() ? *value : "—"}, {"-wraplength", 380}, {"-justify", "left"}})
        .pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", 1}});
  }

  logo_status_var_->set(settings_screen::image_status(printing::get_configured_logo_path()));
  signature_status_var_->set(settings_screen::image_status(printing::get_configured_signature_path()));
  refresh_theme_swatch();
  // A stored value other than "header" or "footer" leaves both radio buttons unselected.
  contact_placement_var_->set(printing::get_configured_contact_placement());
}

void SettingsScreen::open_custom_layout() { CustomLayoutDialog::open(widget()); }

void SettingsScreen::set_contact_placement() {
  // Stores the variable's text as it stands, which is the -value of the button just chosen.
  printing::set_configured_contact_placement(contact_placement_var_->text());
}

void SettingsScreen::refresh_theme_swatch() {
  // What prints, so a stored text that is no colour neither breaks the tab nor misleads.
  const std::string shown = settings_screen::theme_color_shown(printing::get_configured_theme_color());
  // The swatch and the text receive the same string, so the two always agree.
  theme_swatch_.configure({{"-background", shown}});
  theme_color_var_->set(shown);
}

void SettingsScreen::choose_theme_color() {
  const std::optional<std::string> chosen = content().interp().dialogs().ask_color(
      "Choose an invoice accent color", settings_screen::theme_color_shown(printing::get_configured_theme_color()));
  // Cancelling the chooser yields no value, and nothing is stored.
  if (!chosen || chosen->empty()) return;
  // Stored as the chooser returned it. The display is then rebuilt from what is read back.
  printing::set_configured_theme_color(*chosen);
  refresh_theme_swatch();
}

void SettingsScreen::reset_theme_color() {
  // Clears the stored colour. The swatch then shows whatever theme_color_shown() makes of the
  // value read back.
  printing::set_configured_theme_color(std::nullopt);
  refresh_theme_swatch();
}

std::optional<std::string> SettingsScreen::choose_image(const std::string& title, const std::string& dest_name) {
  tk::Dialogs& dialogs = content().interp().dialogs();
  tk::FileDialogRequest request;
  request.title = title;
  request.file_types = {file_choice::image_file_type()};
  request.initial_dir = file_choice::start_folder();
  const std::optional<fs::path> chosen = dialogs.ask_open_file(request);
  // Cancelling returns nothing and shows no message.
  if (!chosen || chosen->empty()) return std::nullopt;

  const std::optional<std::string> suffix = file_choice::image_suffix(*chosen);
  if (!suffix) {
    dialogs.show_error("Invalid file", "Choose a PNG or JPG image.");
    return std::nullopt;
  }
  // The name is fixed plus the chosen suffix. For example, "logo" with ".png" lands at the
  // branding folder's logo.png, so each choice of the same type reuses one path.
  const fs::path destination = config::branding_dir() / (dest_name + *suffix);
  try {
    files::copy_user_file(*chosen, destination);
  } catch (const files::CopyError& error) {
    dialogs.show_error("Failed to save", error.what());
    return std::nullopt;
  }
  return destination.string();
}

void SettingsScreen::choose_logo() {
  const std::optional<std::string> stored = choose_image("Choose a logo image", "logo");
  if (!stored) return;
  // The setting points at the copy, not at the file the user picked.
  printing::set_configured_logo_path(*stored);
  refresh();
}

void SettingsScreen::choose_signature() {
  const std::optional<std::string> stored = choose_image("Choose a signature image", "signature");
  if (!stored) return;
  printing::set_configured_signature_path(*stored);
  refresh();
}

void SettingsScreen::remove_logo() {
  // The copy is deleted before the setting is cleared, since its path can no longer be read once
  // the setting is gone.
  remove_branding_copy(printing::get_configured_logo_path());
  printing::set_configured_logo_path(std::nullopt);
  refresh();
}

void SettingsScreen::remove_signature() {
  remove_branding_copy(printing::get_configured_signature_path());
  printing::set_configured_signature_path(std::nullopt);
  refresh();
}

}  // namespace ostrac
