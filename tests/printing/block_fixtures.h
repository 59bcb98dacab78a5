#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/raster/image.h"

// Shared by the document tests: image files on disk and external tools run without a shell.
namespace ostrac::testing {

// An image of one colour.
raster::Image solid_image(int width, int height, raster::PixelFormat format, raster::Color color);

// Writes a PNG (RGB or RGBA as the image is) and returns its path.
std::filesystem::path write_png(const std::filesystem::path& path, const raster::Image& image);
std::filesystem::path write_text_file(const std::filesystem::path& path, const std::string& text);

struct CommandOutput {
  int exit_code = -1;
  std::string out;
};
// Runs argv[0] from PATH with the arguments as given (no shell) and collects its standard output.
CommandOutput run_command(const std::vector<std::string>& argv);

// Reads a PNG or PPM written by a tool (pdftoppm) back as RGB.
raster::Image read_image_rgb(const std::filesystem::path& path);

}  // namespace ostrac::testing
