#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/ui/tk/dialogs.h"

namespace ostrac::file_choice {

// Where the screens' open and save dialogs start: the user's home folder.
std::filesystem::path start_folder();

// "Image files" for open dialogs, matching .png, .jpg and .jpeg in any letter case.
tk::FileType image_file_type();

// The lower-cased suffix (".png", ".jpg" or ".jpeg") of a chosen image, or nothing for another type.
std::optional<std::string> image_suffix(const std::filesystem::path& chosen);

}  // namespace ostrac::file_choice
