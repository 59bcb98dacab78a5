#pragma once

#include <filesystem>

// Opening a file with the desktop's associated application.
namespace ostrac::platform {

// Starts `xdg-open <path>` (found on PATH) in its own session and returns at once; the child is
// reaped in the background. The path is one argument, never shell text. Returns whether the
// opener could be started; what the opener does afterwards is not waited for.
bool open_with_default_application(const std::filesystem::path& path);

}  // namespace ostrac::platform
