/*
 * Lays out and draws single lines of mixed Bengali and Latin text with HarfBuzz and FreeType.
 * UTF-8 text is decoded to code points and split by script_runs into Bengali runs and runs of
 * other letters. shape_pieces then cuts those runs wherever a character needs the other script's
 * face, and shapes each piece in font units. measure_text sums the advances of the pieces, while
 * draw_text renders each glyph into a GlyphCache and paints it onto a raster::Image with
 * paint_mask. The process-wide Engine owns the FreeType library, the font bytes and the face
 * caches, and chooses the fonts again whenever fonts::candidates_generation changes.
 */
#include "app/text_shaping.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "app/utils/unicode.h"

namespace ostrac::text_shaping {

namespace fonts = platform::fonts;

namespace {

// ---- RAII for the C libraries ------------------------------------------------------------

struct HbBlobDeleter {
  // Each deleter releases its handle with that library's own destroy call, so unique_ptr and
  // shared_ptr can own HarfBuzz and FreeType objects.
  void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
};
struct HbFaceDeleter {
  void operator()(hb_face_t* p) const { hb_face_destroy(p); }
};
struct HbFontDeleter {
  void operator()(hb_font_t* p) const { hb_font_destroy(p); }
};
struct HbBufferDeleter {
  void operator()(hb_buffer_t* p) const { hb_buffer_destroy(p); }
};
struct FtLibraryDeleter {
  void operator()(FT_Library p) const { FT_Done_FreeType(p); }
};
struct FtFaceDeleter {
  void operator()(FT_Face p) const { FT_Done_Face(p); }
};

using HbBlob = std::unique_ptr<hb_blob_t, HbBlobDeleter>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;
using FtLibrary = std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter>;
using FtFace = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;

[[noreturn]] void fail_freetype(FT_Error error, const std::string& what) {
  // FT_Error_String can return null, and the numeric error code is used as the text in that case.
  const char* text = FT_Error_String(error);
  throw std::runtime_error(what + ": FreeType error " + (text != nullptr ? std::string(text) : std::to_string(error)));
}

using FontBytes = std::shared_ptr<const std::string>;

// The whole file in memory (not mapped). Shaping and rasterising both read these bytes, so a
// font file replaced or cut short on disk cannot give them different glyphs or pull the bytes
// from under a face.
FontBytes read_font_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Any stream error other than reaching the end throws. An empty read also throws, so no face is
  // ever made from zero bytes.
  if (!in.good() && !in.eof()) throw std::runtime_error("Cannot read the font file " + path);
  if (bytes->empty()) throw std::runtime_error("The font file is empty or unreadable: " + path);
  return bytes;
}

// A HarfBuzz blob that keeps the bytes alive for as long as HarfBuzz holds it.
HbBlob blob_of(const FontBytes& bytes) {
  // A heap copy of the shared pointer is HarfBuzz's user data, and the destroy callback deletes it
  // when the blob goes. The bytes therefore live at least as long as the blob, which HarfBuzz
  // reads in place in READONLY mode.
  auto* owner = new FontBytes(bytes);
  return HbBlob(hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, owner,
                               [](void* held) { delete static_cast<FontBytes*>(held); }));
}

// ---- A small least-recently-used table ----------------------------------------------------

template <class Key, class Value>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

  // The search is linear. A hit is spliced to the front, which keeps its list node, so the
  // returned pointer stays valid until later inserts push the entry off the back.
  const Value* find(const Key& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        entries_.splice(entries_.begin(), entries_, it);
        return &entries_.front().second;
      }
    }
    return nullptr;
  }

  // There is no duplicate check, so callers insert only after find has missed. Once past capacity,
  // the least recently used entry at the back is dropped: with capacity 8, the ninth distinct key
  // evicts the oldest.
  const Value& insert(Key key, Value value) {
    entries_.emplace_front(std::move(key), std::move(value));
    if (entries_.size() > capacity_) entries_.pop_back();
    return entries_.front().second;
  }

 private:
  std::size_t capacity_;
  std::list<std::pair<Key, Value>> entries_;
};

// ---- Faces ---------------------------------------------------------------------------------

// A rendered glyph: its 8-bit coverage and where it stands against the pen and the baseline.
struct GlyphBitmap {
  std::vector<std::uint8_t> coverage;
  int width = 0;
  int height = 0;
  int left = 0;  // from the pen position
  int top = 0;   // above the baseline
};

// Rendering a glyph (hinting included) costs far more than pasting it, and a page repeats
// the same few glyphs at the same sizes, so each one is rendered once.
class GlyphCache {
 public:
  using Key = std::tuple<std::string, int, int, std::uint32_t, bool>;  // file, face, size, glyph, bold

  template <class Render>
  const GlyphBitmap& get(const Key& key, Render render) {
    // render runs only on a miss.
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // At 8192 glyphs the whole table is emptied rather than trimmed, which invalidates every
    // reference handed out before.
    if (glyphs_.size() >= CAPACITY) glyphs_.clear();
    return glyphs_.emplace(key, render()).first->second;
  }

 private:
  static constexpr std::size_t CAPACITY = 8192;
  std::map<Key, GlyphBitmap> glyphs_;
};

// A shaping font: HarfBuzz font scaled to its own units per em, so positions come in font units.
struct ShapingFont {
  std::shared_ptr<hb_font_t> font;
  // Font units per em; a position divided by upem and multiplied by the pixel size gives pixels.
  int upem = 0;
};

// One face as a piece of a line is drawn with.
struct FaceRef {
  fonts::FontFile file;
  // True when bold was requested but the face is the regular one, so render_glyph emboldens its
  // outline.
  bool synthetic_bold = false;
};

// A script's faces for one weight.
struct WeightFaces {
  FaceRef bengali;
  FaceRef latin;
};

struct FontChoice {
  fonts::FontFaces bengali;
  fonts::FontFaces latin;

  // Worked: a bold request with no bold file gives the regular file with synthetic_bold true. A
  // non-bold request always gives the regular file with false.
  WeightFaces for_weight(bool bold) const {
    auto pick = [bold](const fonts::FontFaces& faces) {
      if (bold && faces.bold) return FaceRef{*faces.bold, false};
      return FaceRef{faces.regular, bold};
    };
    return {pick(bengali), pick(latin)};
  }
};

constexpr char32_t BENGALI_PROBE[] = {U'\u0995', U'\u09BE', U'\u09C7', U'\u09CD'};  // ক া ে ্
constexpr char32_t LATIN_PROBE[] = {U'A', U'a', U'z'};

// The process-wide font state: the FreeType library and the three caches of the module.
class Engine {
 public:
  // The old choice is dropped before choosing again, so a throw leaves no choice and the next call
  // retries. With an unchanged generation and a stored choice, the stored choice is returned
  // without touching the disk.
  const FontChoice& font_choice() {
    const std::uint64_t generation = fonts::candidates_generation();
    if (!choice_ || choice_generation_ != generation) {
      choice_.reset();
      FontChoice chosen = choose_font();  // throws before anything is remembered
      choice_ = std::move(chosen);
      choice_generation_ = generation;
    }
    return *choice_;
  }

  ShapingFont shaping_font(const fonts::FontFile& file) {
    // Cached by path and face index in an eight-entry LRU; the returned ShapingFont shares its
    // hb_font with the cache.
    const auto key = std::make_pair(file.path, file.face_index);
    if (const ShapingFont* cached = hb_fonts_.find(key)) return *cached;
    HbBlob blob = blob_of(font_bytes(file.path));
    HbFace face(hb_face_create(blob.get(), static_cast<unsigned>(file.face_index)));
    // HarfBuzz returns an empty face, not an error, for a face index the file lacks, so a glyph
    // count of zero is taken as that case.
    if (hb_face_get_glyph_count(face.get()) == 0) {
      throw std::runtime_error("No font at face index " + std::to_string(file.face_index) + " of " + file.path);
    }
    const int upem = static_cast<int>(hb_face_get_upem(face.get()));
    std::shared_ptr<hb_font_t> font(hb_font_create(face.get()), HbFontDeleter{});
    hb_font_set_scale(font.get(), upem, upem);
    // hb_font_create takes its own reference to the face, and the face holds one to the blob, so
    // releasing both handles here leaves the font usable.
    return hb_fonts_.insert(key, ShapingFont{std::move(font), upem});
  }

  GlyphCache& glyphs() { return glyphs_; }

  // Each font file is read once; its bytes stay for the process, like the faces made from them.
  FontBytes font_bytes(const std::string& path) {
    // This map is never trimmed.
    if (auto it = font_files_.find(path); it != font_files_.end()) return it->second;
    return font_files_.emplace(path, read_font_file(path)).first->second;
  }

  std::shared_ptr<FT_FaceRec_> sized_face(const fonts::FontFile& file, int pixel_size) {
    const auto key = std::make_tuple(file.path, file.face_index, pixel_size);
    // Keyed by path, face index and pixel size, because each FreeType face carries a single size.
    if (const auto* cached = ft_faces_.find(key)) return *cached;
    const FontBytes bytes = font_bytes(file.path);
    FT_Face raw = nullptr;
    if (FT_Error error = FT_New_Memory_Face(library(), reinterpret_cast<const FT_Byte*>(bytes->data()),
                                            static_cast<FT_Long>(bytes->size()), file.face_index, &raw)) {
      fail_freetype(error, "Cannot open the font file " + file.path);
    }
    // The face reads the bytes for its whole life.
    std::shared_ptr<FT_FaceRec_> face(raw, [bytes](FT_Face f) { FT_Done_Face(f); });
    // A width of 0 makes FreeType use the height for both. If sizing fails, the shared pointer
    // already owns the face and frees it.
    if (FT_Error error = FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixel_size))) {
      fail_freetype(error, "Cannot size the font " + file.path);
    }
    return ft_faces_.insert(key, std::move(face));
  }

 private:
  FT_Library library() {
    // The library is created on first need; a failed start throws and leaves library_ empty, so
    // the next call tries again.
    if (!library_) {
      FT_Library raw = nullptr;
      if (FT_Error error = FT_Init_FreeType(&raw)) fail_freetype(error, "Cannot start FreeType");
      library_.reset(raw);
    }
    return library_.get();
  }

  // A file that exists, is a font FreeType opens at its face index, and maps every probe character.
  bool usable(const fonts::FontFile& file, bool needs_bengali, bool needs_latin) {
    std::error_code ec;
    // The file is opened from disk rather than from the cached bytes, and the FtFace wrapper
    // closes it on every return path.
    if (!std::filesystem::is_regular_file(file.path, ec)) return false;
    FT_Face raw = nullptr;
    if (FT_New_Face(library(), file.path.c_str(), file.face_index, &raw) != 0) return false;
    const FtFace face(raw);
    // A face with no Unicode charmap fails, because the probes are Unicode code points.
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) return false;
    auto maps_all = [&](const auto& probe) {
      for (char32_t c : probe) {
        // Glyph index 0 means the character is not mapped.
        if (FT_Get_Char_Index(face.get(), c) == 0) return false;
      }
      return true;
    };
    return (!needs_bengali || maps_all(BENGALI_PROBE)) && (!needs_latin || maps_all(LATIN_PROBE));
  }

  std::optional<fonts::FontFaces> usable_faces(const fonts::FontFaces& faces, bool needs_bengali, bool needs_latin) {
    if (!usable(faces.regular, needs_bengali, needs_latin)) return std::nullopt;
    fonts::FontFaces result{faces.regular, std::nullopt};
    // An unusable bold file only costs the real bold: the regular face is emboldened instead.
    if (faces.bold && usable(*faces.bold, needs_bengali, needs_latin)) result.bold = faces.bold;
    return result;
  }

  FontChoice choose_font() {
    // Candidates are tried in order, and the first one that qualifies wins.
    const std::vector<fonts::FontCandidate> candidates = fonts::font_candidates();
    std::vector<std::string> checked;
    for (const fonts::FontCandidate& candidate : candidates) {
      // Each file path is remembered once, in first-seen order, and is used only for the error
      // message.
      for (std::string& path : fonts::files_of(candidate)) {
        if (std::find(checked.begin(), checked.end(), path) == checked.end()) checked.push_back(std::move(path));
      }
      if (!candidate.latin) {
        // A candidate without separate Latin faces must cover both probes itself, and then serves
        // both scripts.
        if (auto both = usable_faces(candidate.bengali, true, true)) return FontChoice{*both, *both};
        continue;
      }
      // With separate Latin faces, the Bengali faces need only the Bengali probe and the Latin
      // faces only the Latin probe. A Latin failure moves on to the next candidate.
      auto bengali = usable_faces(candidate.bengali, true, false);
      if (!bengali) continue;
      if (auto latin = usable_faces(*candidate.latin, false, true)) return FontChoice{*bengali, *latin};
    }
    std::string message = "No Bengali-capable font found (checked: ";
    for (std::size_t i = 0; i < checked.size(); ++i) {
      if (i > 0) message += ", ";
      message += checked[i];
    }
    throw FontNotFoundError(message + ")");
  }

  FtLibrary library_;
  std::optional<FontChoice> choice_;
  GlyphCache glyphs_;
  std::map<std::string, FontBytes> font_files_;
  std::uint64_t choice_generation_ = 0;
  LruCache<std::pair<std::string, int>, ShapingFont> hb_fonts_{8};
  // A page uses a handful of sizes in two weights and two scripts.
  LruCache<std::tuple<std::string, int, int>, std::shared_ptr<FT_FaceRec_>> ft_faces_{16};
};

Engine& engine() {
  // One engine serves the process and is made on first use; its caches and font choice last from
  // call to call.
  static Engine instance;
  return instance;
}

// ---- Script runs -------------------------------------------------------------------------

enum class Script { None, Bengali, Latin };

hb_unicode_general_category_t category_of(char32_t c) {
  // The general category comes from HarfBuzz's default Unicode functions.
  return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

bool is_letter(char32_t c) {
  switch (category_of(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

Script script_of(char32_t c) {
  if (unicode::is_space(c) || !is_letter(c)) return Script::None;
  // Any letter outside U+0980..U+09FF counts as Latin, whatever its actual script.
  return c >= 0x0980 && c <= 0x09FF ? Script::Bengali : Script::Latin;
}

struct Run {
  std::size_t begin = 0;  // code point indices
  std::size_t end = 0;
  Script script = Script::None;
};

std::vector<Run> script_runs(std::u32string_view text) {
  std::vector<Run> runs;
  if (text.empty()) return runs;
  Run current{0, 1, script_of(text[0])};
  for (std::size_t i = 1; i < text.size(); ++i) {
    const Script s = script_of(text[i]);
    // A None character joins whatever run it meets, and a run that began with None takes the
    // script of its first letter. Worked: two Latin letters, a space and two Bengali letters give
    // [0,3) Latin and [3,5) Bengali. A text of digits and spaces alone is one run whose script
    // stays None.
    if (s == Script::None || current.script == Script::None || s == current.script) {
      if (current.script == Script::None) current.script = s;
      current.end = i + 1;
    } else {
      runs.push_back(current);
      // Only a change between two letter scripts starts a new run, at that character.
      current = Run{i, i + 1, s};
    }
  }
  runs.push_back(current);
  return runs;
}

// ---- Shaping -----------------------------------------------------------------------------

struct ShapedPiece {
  FaceRef face;
  int upem = 0;
  std::vector<hb_glyph_info_t> infos;
  std::vector<hb_glyph_position_t> positions;
};

// Marks and joiners belong to the character before them and must be shaped with it.
bool follows_previous(char32_t c) {
  // FORMAT covers joiners such as the zero-width joiner, which steer how Bengali conjuncts form.
  switch (category_of(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
      return true;
    default:
      return false;
  }
}

bool has_glyph(const ShapingFont& font, char32_t c) {
  hb_codepoint_t glyph = 0;
  // A nominal lookup through the font's character map; it ignores any substitution that shaping
  // would make.
  return hb_font_get_nominal_glyph(font.font.get(), c, &glyph) != 0;
}

ShapedPiece shape_piece(std::u32string_view text, std::size_t begin, std::size_t end, const FaceRef& face,
                        const ShapingFont& font) {
  HbBuffer buffer(hb_buffer_create());
  const auto* data = reinterpret_cast<const std::uint32_t*>(text.data() + begin);
  const int length = static_cast<int>(end - begin);
  // Only the piece's own characters are added, with no surrounding text as context.
  hb_buffer_add_utf32(buffer.get(), data, length, 0, length);
  // Direction, script and language are guessed from the piece's own content.
  hb_buffer_guess_segment_properties(buffer.get());
  hb_shape(font.font.get(), buffer.get(), nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
  ShapedPiece piece{face, font.upem, {infos, infos + count}, {positions, positions + count}};
  // HarfBuzz numbers clusters from the start of the piece; adding begin makes each cluster a code
  // point index into the whole text.
  for (hb_glyph_info_t& info : piece.infos) info.cluster += static_cast<std::uint32_t>(begin);
  return piece;
}

// Every script run is shaped with its script's face; a character that face lacks is shaped with
// the other script's face, so that neither Latin letters nor the taka sign come out as boxes.
std::vector<ShapedPiece> shape_pieces(std::u32string_view text, bool bold) {
  Engine& fonts_engine = engine();
  const WeightFaces faces = fonts_engine.font_choice().for_weight(bold);
  const ShapingFont bengali_font = fonts_engine.shaping_font(faces.bengali.file);
  const ShapingFont latin_font = fonts_engine.shaping_font(faces.latin.file);

  std::vector<ShapedPiece> pieces;
  for (const Run& run : script_runs(text)) {
    // A run whose script is None is shaped as Latin first.
    const bool bengali_first = run.script == Script::Bengali;
    const FaceRef* own_face = bengali_first ? &faces.bengali : &faces.latin;
    const FaceRef* other_face = bengali_first ? &faces.latin : &faces.bengali;
    const ShapingFont* own_font = bengali_first ? &bengali_font : &latin_font;
    const ShapingFont* other_font = bengali_first ? &latin_font : &bengali_font;

    auto uses_other = [&](std::size_t i, bool previous) {
      // A mark or joiner after the run's first character follows the choice made for the character
      // before it, so a base and its marks stay in one piece.
      if (i > run.begin && follows_previous(text[i])) return previous;
      // Otherwise the other face is used only when the run's own face lacks the character and the
      // other face has it. A character that neither face has stays with the own face.
      return !has_glyph(*own_font, text[i]) && has_glyph(*other_font, text[i]);
    };
    std::size_t begin = run.begin;
    bool other = uses_other(begin, false);
    // i runs one past the last character so that the final piece is flushed at run.end. Worked:
    // take a Latin run of "Tk ", the taka sign and "5", where only the Bengali face has the sign.
    // It yields "Tk " in Latin, the sign in Bengali and "5" in Latin.
    for (std::size_t i = run.begin + 1; i <= run.end; ++i) {
      const bool next = i < run.end && uses_other(i, other);
      if (i == run.end || next != other) {
        pieces.push_back(other ? shape_piece(text, begin, i, *other_face, *other_font)
                               : shape_piece(text, begin, i, *own_face, *own_font));
        begin = i;
        other = next;
      }
    }
  }
  return pieces;
}

// The sum of each piece's whole advances, scaled once per piece, as measured and as drawn.
double advance_width(const std::vector<ShapedPiece>& pieces, int size) {
  double total = 0.0;
  for (const ShapedPiece& piece : pieces) {
    std::int64_t units = 0;
    // Integer font units are summed first and then scaled once per piece. Worked: upem 1000 and
    // 2450 units at size 20 give 49.0 pixels.
    for (const hb_glyph_position_t& position : piece.positions) units += position.x_advance;
    total += static_cast<double>(units) / piece.upem * size;
  }
  return total;
}

// Under the default rounding mode, std::nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives
// 4.
int round_half_even(double value) { return static_cast<int>(std::nearbyint(value)); }

void check_size(int size) {
  // A zero or negative size throws std::invalid_argument.
  if (size <= 0) throw std::invalid_argument("Text size must be a positive number of pixels: " + std::to_string(size));
}

// ---- Rasterising -------------------------------------------------------------------------

// Loads and renders one glyph into the face's slot as 8-bit coverage.
// Scratch space for glyph bitmaps that do not come as 8-bit coverage.
class ConvertedBitmap {
 public:
  // Holds one FreeType bitmap that FT_Bitmap_Convert reuses across glyphs, and frees it on
  // destruction. Copying is deleted because two copies would free the same buffer.
  explicit ConvertedBitmap(FT_Library library) : library_(library) { FT_Bitmap_Init(&bitmap_); }
  ~ConvertedBitmap() { FT_Bitmap_Done(library_, &bitmap_); }
  ConvertedBitmap(const ConvertedBitmap&) = delete;
  ConvertedBitmap& operator=(const ConvertedBitmap&) = delete;
  FT_Library library() const { return library_; }
  FT_Bitmap& bitmap() { return bitmap_; }

 private:
  FT_Library library_;
  FT_Bitmap bitmap_;
};

GlyphBitmap render_glyph(FT_Face face, std::uint32_t glyph, bool synthetic_bold, ConvertedBitmap& scratch) {
  if (synthetic_bold) {
    // Synthetic bold needs an outline, so embedded bitmaps are skipped, and the outline is
    // emboldened in the slot before it is rendered. Without bold, one call loads and renders the
    // glyph, and may yield an embedded bitmap in any pixel mode.
    if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL)) {
      fail_freetype(error, "Cannot load a glyph");
    }
    FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Error error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
      fail_freetype(error, "Cannot render a glyph");
    }
  } else if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
    fail_freetype(error, "Cannot load a glyph");
  }
  const FT_Bitmap* bitmap = &face->glyph->bitmap;
  if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
    // An embedded 1-bit (or other) bitmap: turn it into 0..255 coverage.
    FT_Bitmap& converted = scratch.bitmap();
    // An alignment of 1 makes the converted rows tightly packed.
    if (FT_Error error = FT_Bitmap_Convert(scratch.library(), bitmap, &converted, 1)) {
      fail_freetype(error, "Cannot convert a glyph bitmap");
    }
    // Rescales the gray levels to 0..255. A 1-bit source converts to values 0 and 1 with two
    // grays, so levels is 1 and 1 becomes 255; with 16 grays, 15 becomes 255.
    const unsigned levels = converted.num_grays > 1 ? converted.num_grays - 1 : 1;
    for (unsigned row = 0; row < converted.rows; ++row) {
      unsigned char* p = converted.buffer + static_cast<std::ptrdiff_t>(row) * converted.pitch;
      for (unsigned col = 0; col < converted.width; ++col) p[col] = static_cast<unsigned char>(p[col] * 255 / levels);
    }
    bitmap = &converted;
  }
  GlyphBitmap out;
  out.width = static_cast<int>(bitmap->width);
  out.height = static_cast<int>(bitmap->rows);
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  const unsigned char* top_row = bitmap->buffer;
  // A negative pitch means the rows are stored bottom up. Stepping back to the top row lets the
  // copy below always walk from top to bottom.
  if (bitmap->pitch < 0 && bitmap->rows > 0) top_row -= static_cast<std::ptrdiff_t>(bitmap->rows - 1) * bitmap->pitch;
  for (int row = 0; row < out.height; ++row) {
    // Rows are copied without padding, so the cached coverage has a pitch equal to its width.
    std::copy_n(top_row + static_cast<std::ptrdiff_t>(row) * bitmap->pitch, out.width,
                out.coverage.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
  }
  return out;
}

}  // namespace

std::vector<std::string> segment_runs(std::string_view text) {
  // Each script run is re-encoded as UTF-8; joined in order, the runs give back the decoded text.
  const std::u32string code_points = unicode::decode(text);
  std::vector<std::string> runs;
  for (const Run& run : script_runs(code_points)) {
    runs.push_back(unicode::encode(std::u32string_view(code_points).substr(run.begin, run.end - run.begin)));
  }
  return runs;
}

std::vector<ShapedGlyph> shape_line(std::string_view text, int size, bool bold) {
  // The size is checked before the empty test here, so a bad size throws even for empty text.
  // measure_text and draw_text return 0 for empty text before checking the size.
  check_size(size);
  std::vector<ShapedGlyph> glyphs;
  if (text.empty()) return glyphs;
  double pen = 0.0;
  for (const ShapedPiece& piece : shape_pieces(unicode::decode(text), bold)) {
    for (std::size_t i = 0; i < piece.infos.size(); ++i) {
      const hb_glyph_position_t& position = piece.positions[i];
      // Each advance is scaled per glyph, and the glyph's x is the unrounded pen plus its scaled
      // x_offset.
      const double advance = static_cast<double>(position.x_advance) / piece.upem * size;
      // The cluster is a code point index into the whole decoded text.
      glyphs.push_back(ShapedGlyph{piece.infos[i].codepoint, piece.infos[i].cluster,
                                   pen + static_cast<double>(position.x_offset) / piece.upem * size, advance,
                                   piece.face.file, piece.face.synthetic_bold});
      pen += advance;
    }
  }
  return glyphs;
}

int measure_text(std::string_view text, int size, bool bold) {
  if (text.empty()) return 0;
  check_size(size);
  // Rounded the same way and from the same sum as the value draw_text returns, so measured and
  // drawn widths agree.
  return round_half_even(advance_width(shape_pieces(unicode::decode(text), bold), size));
}

int draw_text(raster::Image& image, int x, int y, std::string_view text, int size, const DrawOptions& options) {
  if (text.empty()) return 0;
  check_size(size);
  Engine& fonts_engine = engine();
  // The faces are chosen before shaping so that the Bengali face can set the baseline below.
  const WeightFaces faces = fonts_engine.font_choice().for_weight(options.bold);
  const std::vector<ShapedPiece> pieces = shape_pieces(unicode::decode(text), options.bold);

  // Every piece shares the baseline of the Bengali face, so a line sits the same whatever it holds.
  const auto line_face = fonts_engine.sized_face(faces.bengali.file, size);
  // The ascender is in 26.6 fixed point, so dividing by 64 gives pixels; y is the top of the line,
  // and the baseline lies the rounded ascender below it. Worked: an ascender of 1184 gives 18.5,
  // which rounds to 18.
  const double baseline_y = y + std::nearbyint(static_cast<double>(line_face->size->metrics.ascender) / 64.0);

  // One conversion scratch serves the whole call and is freed when the call returns; it uses the
  // library that owns the faces.
  ConvertedBitmap converted(line_face->glyph->library);

  double pen_x = x;
  for (const ShapedPiece& piece : pieces) {
    const auto face = fonts_engine.sized_face(piece.face.file, size);
    for (std::size_t i = 0; i < piece.infos.size(); ++i) {
      const hb_glyph_position_t& position = piece.positions[i];
      const std::uint32_t glyph = piece.infos[i].codepoint;
      // The cached reference is used before the next get, since that call may empty the cache.
      const GlyphBitmap& bitmap = fonts_engine.glyphs().get(
          {piece.face.file.path, piece.face.file.face_index, size, glyph, piece.face.synthetic_bold},
          [&] { return render_glyph(face.get(), glyph, piece.face.synthetic_bold, converted); });
      // Glyphs with no pixels, such as spaces, draw nothing but still move the pen.
      if (bitmap.width > 0 && bitmap.height > 0) {
        const int left = round_half_even(pen_x + static_cast<double>(position.x_offset) / piece.upem * size +
                                         bitmap.left);
        // HarfBuzz y offsets grow upward while image rows grow downward, hence the subtractions;
        // bitmap.top is the glyph's height above the baseline.
        const int top = round_half_even(baseline_y - static_cast<double>(position.y_offset) / piece.upem * size -
                                        bitmap.top);
        // paint_mask clips whatever falls outside the image and scales the coverage by the fill
        // colour's alpha.
        image.paint_mask(raster::CoverageMask{bitmap.coverage.data(), bitmap.width, bitmap.height, bitmap.width},
                         left, top, options.fill);
      }
      // The pen stays unrounded, so rounding happens only where each glyph is placed.
      pen_x += static_cast<double>(position.x_advance) / piece.upem * size;
    }
  }
  // Returns the width that measure_text gives, not the final pen position.
  return round_half_even(advance_width(pieces, size));
}

}  // namespace ostrac::text_shaping
