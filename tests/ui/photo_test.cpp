/*
 * Tests that a Photo turns a raster::Image into a Tk photo image, shows its pixels and alpha,
 * takes new pixels in place through put, and deletes the image when the Photo is destroyed. The
 * fixture reads everything back through the interpreter with "get", "transparency get" and "image
 * names", so the checks see what Tk holds rather than what Photo reports. Each test gets its own
 * interpreter and root window, so image names and images never carry over from one test to the
 * next.
 */
#include "app/ui/widgets/photo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/raster/image.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"

namespace ostrac {
namespace {

class PhotoTest : public ::testing::Test {
 protected:
  // Tk's photo "get" answers with the red, green and blue values as one space-separated string,
  // such as "10 20 30" for the fill colour; alpha is not part of it and is checked through
  // transparent().
  std::string pixel(const std::string& photo, int x, int y) {
    return interp.call({photo, "get", x, y}).str();
  }
  bool transparent(const std::string& photo, int x, int y) {
    return interp.call({photo, "transparency", "get", x, y}).as_bool();
  }
  // Checks the interpreter's own list of images, so a Tk image left behind after the Photo is gone
  // still counts as listed.
  bool listed(const std::string& name) {
    const std::vector<std::string> names = interp.call({"image", "names"}).strings();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
};

TEST_F(PhotoTest, ShowsTheImagesPixelsAndGoesWithItsOwner) {
  raster::Image rgba(3, 2, raster::PixelFormat::Rgba, raster::Color{10, 20, 30, 255});
  rgba.set_pixel(1, 0, raster::Color{255, 0, 0, 255});
  rgba.set_pixel(2, 1, raster::Color{0, 0, 255, 255});
  // Alpha 0 here is what makes (0,1) the only transparent pixel; every other pixel keeps alpha
  // 255.
  rgba.set_pixel(0, 1, raster::Color{0, 200, 0, 0});

  auto photo = std::make_unique<Photo>(interp, rgba);
  const std::string name = photo->name();
  ASSERT_TRUE(listed(name));
  EXPECT_EQ(interp.call({"image", "type", name}).str(), "photo");
  EXPECT_EQ(interp.call({"image", "width", name}).as_int(), 3);
  EXPECT_EQ(interp.call({"image", "height", name}).as_int(), 2);
  EXPECT_EQ(pixel(name, 0, 0), "10 20 30");
  EXPECT_EQ(pixel(name, 1, 0), "255 0 0");
  EXPECT_EQ(pixel(name, 2, 1), "0 0 255");
  EXPECT_FALSE(transparent(name, 1, 0));
  EXPECT_TRUE(transparent(name, 0, 1));

  // A label shows it; replacing the pixels keeps the name and resizes.
  const tk::Widget shown = tk::label(main, {{"-image", name}});
  shown.pack();
  // Differs from the first image in size and format, so after put the width and height must
  // follow, and the pixel at (0,1) that was transparent must no longer be.
  raster::Image rgb(5, 4, raster::PixelFormat::Rgb, raster::Color{1, 2, 3, 255});
  rgb.set_pixel(4, 3, raster::Color{250, 128, 7, 255});
  photo->put(rgb);
  EXPECT_EQ(photo->name(), name);
  EXPECT_EQ(interp.call({"image", "width", name}).as_int(), 5);
  EXPECT_EQ(interp.call({"image", "height", name}).as_int(), 4);
  EXPECT_EQ(pixel(name, 4, 3), "250 128 7");
  EXPECT_EQ(pixel(name, 0, 0), "1 2 3");
  EXPECT_FALSE(transparent(name, 0, 1));
  // Lets the packed label draw with the new pixels before the Photo is destroyed.
  interp.update();

  // The label still points at the image, yet destroying the Photo must remove the name from "image
  // names".
  photo.reset();
  EXPECT_FALSE(listed(name));
}

TEST_F(PhotoTest, EachPhotoHasItsOwnName) {
  const raster::Image image(2, 2, raster::PixelFormat::Rgb);
  // Both are built from the same image and live at once, so each needs its own name and both must
  // stay registered.
  const Photo first(interp, image);
  const Photo second(interp, image);
  EXPECT_NE(first.name(), second.name());
  EXPECT_TRUE(listed(first.name()));
  EXPECT_TRUE(listed(second.name()));
}

}  // namespace
}  // namespace ostrac
