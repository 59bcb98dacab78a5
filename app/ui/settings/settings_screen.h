#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

namespace settings_screen {

// The image suffixes the screen accepts, compared with the chosen file's lower-cased suffix.
inline constexpr std::array<const char*, 3> ALLOWED_EXTENSIONS = {".png", ".jpg", ".jpeg"};

// "Current: logo.png" for a stored image, "Not set." for none.
std::string image_status(const std::optional<std::string>& path);

// The payment account details as shown: accounts separated by a line of "---" get a blank line
// between them instead.
std::string bank_details_for_display(const std::string& details);

// The accent colour as it prints, "#RRGGBB" in upper case: a stored text that is no colour
// shows (and prints) as black.
std::string theme_color_shown(const std::string& stored);

}  // namespace settings_screen

// The "Settings" tab: the read-only shop profile and this computer's invoice branding (logo,
// signature, accent colour, placement of the contact lines). Every control stores at once.
class SettingsScreen : public ScrollableFrame {
 public:
  explicit SettingsScreen(const tk::Widget& parent);

  // Reloads the profile rows, both image status lines, the colour and the placement.
  void refresh();

  // Extra accessors, for tests.
  const tk::Widget& profile_box() const { return profile_box_; }
  const tk::Variable& logo_status_var() const { return *logo_status_var_; }
  const tk::Variable& signature_status_var() const { return *signature_status_var_; }
  const tk::Canvas& theme_swatch() const { return theme_swatch_; }
  const tk::Variable& theme_color_var() const { return *theme_color_var_; }
  const tk::Variable& contact_placement_var() const { return *contact_placement_var_; }
  const tk::Widget& choose_logo_button() const { return choose_logo_button_; }
  const tk::Widget& remove_logo_button() const { return remove_logo_button_; }
  const tk::Widget& choose_signature_button() const { return choose_signature_button_; }
  const tk::Widget& remove_signature_button() const { return remove_signature_button_; }
  const tk::Widget& choose_color_button() const { return choose_color_button_; }
  const tk::Widget& reset_color_button() const { return reset_color_button_; }
  const tk::Widget& header_placement_button() const { return header_placement_button_; }
  const tk::Widget& footer_placement_button() const { return footer_placement_button_; }
  const tk::Widget& custom_layout_button() const { return custom_layout_button_; }

 private:
  void build();
  void open_custom_layout();
  void set_contact_placement();
  void refresh_theme_swatch();
  void choose_theme_color();
  void reset_theme_color();
  // The stored copy's full path, or nothing when cancelled, refused or not copied.
  std::optional<std::string> choose_image(const std::string& title, const std::string& dest_name);
  void choose_logo();
  void choose_signature();
  void remove_logo();
  void remove_signature();

  tk::Widget profile_box_;
  std::unique_ptr<tk::Variable> logo_status_var_;
  std::unique_ptr<tk::Variable> signature_status_var_;
  tk::Canvas theme_swatch_;
  std::unique_ptr<tk::Variable> theme_color_var_;
  std::unique_ptr<tk::Variable> contact_placement_var_;
  tk::Widget choose_logo_button_;
  tk::Widget remove_logo_button_;
  tk::Widget choose_signature_button_;
  tk::Widget remove_signature_button_;
  tk::Widget choose_color_button_;
  tk::Widget reset_color_button_;
  tk::Widget header_placement_button_;
  tk::Widget footer_placement_button_;
  tk::Widget custom_layout_button_;
};

}  // namespace ostrac
