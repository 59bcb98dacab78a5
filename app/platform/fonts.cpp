/*
 * Builds the ordered list of Bengali-capable font candidates and lets a test swap that list.
 * build_candidates expands each Windows font over every user folder and then every system folder.
 * It then adds Debian's Bengali fonts, each paired with a Latin face, and finally the Debian fonts
 * that carry both scripts. font_candidates feeds it the folders from this process's environment
 * unless a ScopedFontCandidates is alive. A generation counter rises whenever an override is set
 * or removed, so a cached choice can be seen to be stale.
 */
#include "app/platform/fonts.h"

#include <cstdlib>
#include <utility>

namespace ostrac::platform::fonts {

namespace {

// When bold_at_face_1 is set, the file is a collection whose face index 1 is the bold face;
// otherwise no bold face is named.
struct WindowsFont {
  const char* file;
  bool bold_at_face_1;
};

// The Windows Bengali fonts, best first; a user may copy them into a fonts folder.
constexpr WindowsFont WINDOWS_FONTS[] = {
    {"kalpurush.ttf", false},
    {"Nirmala.ttc", true},
    {"vrinda.ttf", false},
    {"Shonar.ttf", false},
};

// Debian's Bengali fonts hold no Latin letters: each is paired with a Latin face.
struct DebianPair {
  const char* bengali_regular;
  const char* bengali_bold;  // nullptr: none
  const char* latin_regular;
  const char* latin_bold;
};

constexpr DebianPair DEBIAN_PAIRS[] = {
    {"truetype/noto/NotoSansBengali-Regular.ttf", "truetype/noto/NotoSansBengali-Bold.ttf",
     "truetype/noto/NotoSans-Regular.ttf", "truetype/noto/NotoSans-Bold.ttf"},
    {"truetype/noto/NotoSerifBengali-Regular.ttf", "truetype/noto/NotoSerifBengali-Bold.ttf",
     "truetype/noto/NotoSans-Regular.ttf", "truetype/noto/NotoSans-Bold.ttf"},
    {"truetype/lohit-bengali/Lohit-Bengali.ttf", nullptr,
     "truetype/dejavu/DejaVuSans.ttf", "truetype/dejavu/DejaVuSans-Bold.ttf"},
};

// The fonts of Debian's fonts-beng-extra that carry Latin letters as well as Bengali.
constexpr const char* DEBIAN_BOTH_SCRIPTS[] = {
    "truetype/fonts-beng-extra/Ani.ttf",
    "truetype/fonts-beng-extra/JamrulNormal.ttf",
    "truetype/fonts-beng-extra/LikhanNormal.ttf",
    "truetype/fonts-beng-extra/MitraMono.ttf",
};

std::string join(const std::string& dir, const std::string& name) {
  // Avoids a doubled slash: "/usr/share/fonts/" and "/usr/share/fonts" joined with "a.ttf" both
  // give "/usr/share/fonts/a.ttf". An empty dir returns the name unchanged.
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Gives $XDG_DATA_HOME/fonts, falling back to $HOME/.local/share/fonts when that variable is unset
// or empty, then $HOME/.fonts. With neither variable set the list is empty.
std::vector<std::string> user_font_dirs() {
  std::vector<std::string> dirs;
  const std::string home = env_or_empty("HOME");
  std::string data_home = env_or_empty("XDG_DATA_HOME");
  if (data_home.empty() && !home.empty()) data_home = join(home, ".local/share");
  if (!data_home.empty()) dirs.push_back(join(data_home, "fonts"));
  if (!home.empty()) dirs.push_back(join(home, ".fonts"));
  return dirs;
}

// candidates holds the test override when one is present. generation counts every change to it.
struct Override {
  std::optional<std::vector<FontCandidate>> candidates;
  std::uint64_t generation = 0;
};

// A function-local static, created on first use and shared by every call in the process.
Override& override_state() {
  static Override state;
  return state;
}

}  // namespace

std::vector<FontCandidate> build_candidates(const std::vector<std::string>& user_dirs,
                                            const std::vector<std::string>& system_dirs,
                                            const std::string& debian_root) {
  std::vector<FontCandidate> candidates;
  // The loops go by font first, then by folder, so every location of kalpurush comes before any
  // location of Nirmala. With two user folders and two system folders, the four Windows fonts give
  // sixteen candidates.
  for (const WindowsFont& font : WINDOWS_FONTS) {
    for (const auto* dirs : {&user_dirs, &system_dirs}) {
      for (const std::string& dir : *dirs) {
        const std::string path = join(dir, font.file);
        FontFaces faces{FontFile{path, 0}, std::nullopt};
        if (font.bold_at_face_1) faces.bold = FontFile{path, 1};
        candidates.push_back(FontCandidate{faces, std::nullopt});
      }
    }
  }
  // These Bengali files lack Latin letters, so each candidate carries a separate Latin face. A
  // null bold leaves that script with its regular face only.
  for (const DebianPair& pair : DEBIAN_PAIRS) {
    auto faces = [&](const char* regular, const char* bold) {
      FontFaces f{FontFile{join(debian_root, regular), 0}, std::nullopt};
      if (bold != nullptr) f.bold = FontFile{join(debian_root, bold), 0};
      return f;
    };
    candidates.push_back(FontCandidate{faces(pair.bengali_regular, pair.bengali_bold),
                                       faces(pair.latin_regular, pair.latin_bold)});
  }
  for (const char* file : DEBIAN_BOTH_SCRIPTS) {
    candidates.push_back(FontCandidate{FontFaces{FontFile{join(debian_root, file), 0}, std::nullopt}, std::nullopt});
  }
  return candidates;
}

std::vector<FontCandidate> font_candidates() {
  // Returns a copy of the override, so a caller holds nothing that the destructor later replaces.
  if (override_state().candidates) return *override_state().candidates;
  return build_candidates(user_font_dirs(), {"/usr/local/share/fonts", "/usr/share/fonts"}, "/usr/share/fonts");
}

std::vector<std::string> files_of(const FontCandidate& candidate) {
  std::vector<std::string> files;
  auto add = [&](const FontFaces& faces) {
    // Skips a missing bold and any path already added, so a .ttc whose regular and bold faces
    // share one file is listed once.
    for (const FontFile* file : {&faces.regular, faces.bold ? &*faces.bold : nullptr}) {
      if (file == nullptr) continue;
      bool seen = false;
      for (const std::string& f : files) seen = seen || f == file->path;
      if (!seen) files.push_back(file->path);
    }
  };
  add(candidate.bengali);
  if (candidate.latin) add(*candidate.latin);
  return files;
}

std::uint64_t candidates_generation() { return override_state().generation; }

ScopedFontCandidates::ScopedFontCandidates(std::vector<FontCandidate> candidates)
    : previous_(std::exchange(override_state().candidates, std::move(candidates))) {
  ++override_state().generation;
}

ScopedFontCandidates::~ScopedFontCandidates() {
  override_state().candidates = std::move(previous_);
  ++override_state().generation;
}

}  // namespace ostrac::platform::fonts
