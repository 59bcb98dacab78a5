/*
 * Checks the file-choice helpers: how an image suffix is read from a name, which folder a file box
 * starts in, and that the image filter's patterns match pictures in any letter case. The last test
 * opens Tk's own open-file dialog, polls until it is mapped, reads its folder and cancels it.
 */
#include "app/ui/widgets/file_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/tk/dialogs.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/timer.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;

// Only .png, .jpg and .jpeg qualify, lower-cased from the text after the last dot; a bare ".png",
// "scan." or a dot-less name give none.
TEST(FileChoiceTest, ImageSuffixIsLowerCasedAndOnlyForPictures) {
  struct Case {
    const char* name;
    std::optional<std::string> suffix;
  };
  const Case cases[] = {
      {"logo.png", ".png"},     {"Logo.PNG", ".png"},     {"Scan.Jpg", ".jpg"},
      {"photo.JPEG", ".jpeg"},  {"a.b.JpEg", ".jpeg"},    {"/home/x/My Pics/sig.jpg", ".jpg"},
      {"logo.gif", std::nullopt}, {"notes.txt", std::nullopt}, {"png", std::nullopt},
      {".png", std::nullopt},   {"scan.", std::nullopt},  {"photo.jpeg.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(file_choice::image_suffix(c.name), c.suffix) << c.name;
}

TEST(FileChoiceTest, StartFolderIsHome) {
  testing::TempDir home;
  {
    testing::ScopedEnv env("HOME", home.path().c_str());
    EXPECT_EQ(file_choice::start_folder(), home.path());
  }
  // With HOME unset an existing directory is still returned.
  testing::ScopedEnv unset("HOME", nullptr);
  EXPECT_TRUE(fs::is_directory(file_choice::start_folder()));
}

// Tk's own file box lists a folder with these patterns through glob, which is case-sensitive.
TEST(FileChoiceTest, ImageFilterFindsPicturesInAnyLetterCase) {
  tk::Interpreter interp;
  testing::TempDir dir;
  const std::vector<std::string> pictures = {"Logo.JPG", "Scan.Jpg", "a.png", "b.PNG", "c.jpeg", "d.JpEg"};
  for (const std::string& name : pictures) std::ofstream(dir.path() / name) << "x";
  for (const char* other : {"notes.txt", "e.gif", "f.png.bak"}) std::ofstream(dir.path() / other) << "x";

  const tk::FileType type = file_choice::image_file_type();
  EXPECT_EQ(type.label, "Image files");
  // glob lists the folder with the filter's patterns; every case spelling must match, while
  // "f.png.bak" and other types must not.
  std::vector<tk::Word> words{"glob", "-nocomplain", "-tails", "-directory", dir.path().string(), "--"};
  for (const std::string& pattern : type.patterns) words.emplace_back(pattern);
  std::vector<std::string> found = interp.call(std::span<const tk::Word>(words)).strings();
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = pictures;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST(FileChoiceTest, OpenDialogStartsInTheGivenFolder) {
  tk::Interpreter interp;
  interp.call({"wm", "geometry", ".", "300x200+0+0"});
  interp.update();
  testing::TempDir dir;
  std::ofstream(dir.path() / "Logo.PNG") << "x";

  std::string shown_folder;
  tk::Timer timer;
  // The dialog blocks the call, so a timer polls every 20 ms until Tk's file dialog exists and is
  // mapped, reads its folder, then presses Cancel.
  std::function<void()> poll = [&] {
    if (!interp.call({"winfo", "exists", ".__tk_filedialog"}).as_bool() ||
        !interp.call({"winfo", "ismapped", ".__tk_filedialog"}).as_bool()) {
      timer.start(20, poll);
      return;
    }
    shown_folder = interp.get_var("::tk::dialog::file::__tk_filedialog(selectPath)").str();
    interp.call({".__tk_filedialog.contents.f2.cancel", "invoke"});
  };
  timer.start(20, poll);
  tk::FileDialogRequest request;
  request.title = "Choose Logo";
  request.file_types = {file_choice::image_file_type()};
  request.initial_dir = dir.path();
  // Cancel leaves ask_open_file with no file.
  EXPECT_FALSE(interp.dialogs().ask_open_file(request));
  EXPECT_EQ(shown_folder, dir.path().string());
}

}  // namespace
}  // namespace ostrac
