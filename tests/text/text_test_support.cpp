/*
 * These helpers serve the text tests. They pick Debian candidates by the file name of their
 * Bengali regular face and read glyph names from a glyph's own font through HarfBuzz. They also
 * write images to PNG files in an artifact folder, and count or bound the pixels that differ from
 * a background colour.
 */
#include "tests/text/text_test_support.h"

#include <hb.h>
#include <stb_image_write.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/config.h"

namespace ostrac::testing {

namespace fonts = platform::fonts;

namespace {

// The search uses only the Debian root, with no user or system folders. The first candidate whose
// Bengali regular path ends with the given name is returned, and a name with no match throws
// logic_error.
fonts::FontCandidate debian_candidate(const std::string& bengali_regular) {
  for (const fonts::FontCandidate& candidate : fonts::build_candidates({}, {}, FONT_ROOT)) {
    if (candidate.bengali.regular.path.ends_with(bengali_regular)) return candidate;
  }
  throw std::logic_error("no Debian candidate for " + bengali_regular);
}

}  // namespace

fonts::FontCandidate noto_pair() { return debian_candidate("NotoSansBengali-Regular.ttf"); }
fonts::FontCandidate lohit_pair() { return debian_candidate("Lohit-Bengali.ttf"); }

std::string glyph_name(const text_shaping::ShapedGlyph& glyph) {
  // Each HarfBuzz object is owned by a unique_ptr with its destroy function, so the blob, face and
  // font are released on return. They are declared in the order they are built, so they are
  // released in reverse order.
  std::unique_ptr<hb_blob_t, void (*)(hb_blob_t*)> blob(hb_blob_create_from_file(glyph.font.path.c_str()),
                                                         hb_blob_destroy);
  std::unique_ptr<hb_face_t, void (*)(hb_face_t*)> face(
      hb_face_create(blob.get(), static_cast<unsigned>(glyph.font.face_index)), hb_face_destroy);
  std::unique_ptr<hb_font_t, void (*)(hb_font_t*)> font(hb_font_create(face.get()), hb_font_destroy);
  // The buffer is zeroed, so the returned string is always terminated within its 128 bytes.
  char name[128] = {};
  hb_font_get_glyph_name(font.get(), glyph.glyph, name, sizeof name);
  return name;
}

std::filesystem::path artifact_dir() {
  // The folder sits beside the executable's directory, not inside it.
  const std::filesystem::path dir = config::executable_dir().parent_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

void write_png(const raster::Image& image, const std::filesystem::path& path) {
  // The image's stride is passed as the byte length of each row. stbi_write_png returns 0 when it
  // fails.
  if (stbi_write_png(path.c_str(), image.width(), image.height(), image.channels(), image.pixels().data(),
                     static_cast<int>(image.stride())) == 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

int ink_count(const raster::Image& image, raster::Color background) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background ? 1 : 0;
  }
  return count;
}

InkBox ink_box(const raster::Image& image, raster::Color background) {
  // The box starts inverted, with left and top at the image size and right and bottom at -1. An
  // image with no ink stays empty, since right < left. Ink only at (2, 1) gives {2, 1, 2, 1}.
  InkBox box{image.width(), image.height(), -1, -1};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

}  // namespace ostrac::testing
