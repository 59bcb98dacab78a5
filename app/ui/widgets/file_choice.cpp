/*
 * Helpers for picking image files: a start folder taken from HOME, else from the password
 * database, else the root; a file-type filter for Tk's dialog; and a check that maps a chosen
 * path's extension to a lower-case image suffix.
 */
#include "app/ui/widgets/file_choice.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ostrac::file_choice {

std::filesystem::path start_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

tk::FileType image_file_type() {
  // Tk's X11 dialog matches patterns case-sensitively; these match any letter case.
  return {"Image files", {"*.[Pp][Nn][Gg]", "*.[Jj][Pp][Gg]", "*.[Jj][Pp][Ee][Gg]"}};
}

// ".JPEG" becomes ".jpeg"; a path with no extension yields an empty suffix and so nullopt.
std::optional<std::string> image_suffix(const std::filesystem::path& chosen) {
  std::string suffix = chosen.extension().string();
  for (char& c : suffix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (suffix == ".png" || suffix == ".jpg" || suffix == ".jpeg") return suffix;
  return std::nullopt;
}

}  // namespace ostrac::file_choice
