#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the Bengali-capable fonts are: an ordered list of candidates, best first.
namespace ostrac::platform::fonts {

struct FontFile {
  std::string path;
  int face_index = 0;
  bool operator==(const FontFile&) const = default;
};

// The faces of one script. Without a bold file, bold is drawn by emboldening the regular face.
struct FontFaces {
  FontFile regular;
  std::optional<FontFile> bold;
  bool operator==(const FontFaces&) const = default;
};

struct FontCandidate {
  FontFaces bengali;                // "bengali" runs; every run when there is no Latin face
  std::optional<FontFaces> latin;   // "latin" runs; absent when the Bengali face holds both scripts
  bool operator==(const FontCandidate&) const = default;
};

// The candidates of this computer, in order of preference; whether they exist is not checked.
// A test that has installed its own list (ScopedFontCandidates) gets that list instead.
std::vector<FontCandidate> font_candidates();

// The candidates built from the fonts folders: the Windows fonts looked up in `user_dirs`, then
// `system_dirs`, then Debian's Bengali fonts under `debian_root` (normally /usr/share/fonts).
std::vector<FontCandidate> build_candidates(const std::vector<std::string>& user_dirs,
                                            const std::vector<std::string>& system_dirs,
                                            const std::string& debian_root);

// Every file a candidate names (regular and bold, Bengali then Latin), in that order.
std::vector<std::string> files_of(const FontCandidate& candidate);

// Changes whenever the list that font_candidates returns may have changed, so that a
// remembered font choice can be made again.
std::uint64_t candidates_generation();

// Test seam: font_candidates returns `candidates` while this object lives.
class ScopedFontCandidates {
 public:
  explicit ScopedFontCandidates(std::vector<FontCandidate> candidates);
  ~ScopedFontCandidates();
  ScopedFontCandidates(const ScopedFontCandidates&) = delete;
  ScopedFontCandidates& operator=(const ScopedFontCandidates&) = delete;

 private:
  std::optional<std::vector<FontCandidate>> previous_;
};

}  // namespace ostrac::platform::fonts
