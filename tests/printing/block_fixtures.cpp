#include "tests/printing/block_fixtures.h"

#include <spawn.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace ostrac::testing {

raster::Image solid_image(int width, int height, raster::PixelFormat format, raster::Color color) {
  return raster::Image(width, height, format, color);
}

std::filesystem::path write_png(const std::filesystem::path& path, const raster::Image& image) {
  const int ok = stbi_write_png(path.c_str(), image.width(), image.height(), image.channels(),
                                image.pixels().data(), static_cast<int>(image.stride()));
  if (ok == 0) throw std::runtime_error("could not write " + path.string());
  return path;
}

std::filesystem::path write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

CommandOutput run_command(const std::vector<std::string>& argv) {
  std::array<int, 2> pipe_fds{};
  if (pipe(pipe_fds.data()) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  CommandOutput result;
  if (spawned != 0) {
    close(pipe_fds[0]);
    return result;
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
    if (n > 0) {
      result.out.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

raster::Image read_image_rgb(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  int components = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &components, 3);
  if (pixels == nullptr) throw std::runtime_error("could not read " + path.string());
  std::vector<std::uint8_t> copy(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(pixels);
  return raster::Image::from_pixels(width, height, raster::PixelFormat::Rgb, std::move(copy));
}

}  // namespace ostrac::testing
