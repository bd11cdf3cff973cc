#pragma once
// The UI's glyphs: the game's face (WenQuanYi Micro Hei through fontconfig, Latin and Chinese)
// rasterised by FreeType into one coverage atlas kept in memory, so text is measured and laid out
// the same headless and on screen. The GL pass uploads the atlas when its version changes. A 4 x 4
// block of full coverage at WhiteUv() serves every plain-coloured quad, so a screen of panels,
// bars and text draws from this one texture.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render.h"

namespace platform::ui {

struct GlyphInfo {
  glm::vec2 uv0{0}, uv1{0};    // atlas rectangle; v grows downwards inside the glyph
  float width = 0, height = 0; // pixels at kEm
  float bearingX = 0, bearingY = 0;
  float advance = 0;
};

class GlyphAtlas {
 public:
  static constexpr int kEm = 44;      // rasterised size; texts scale from it
  static constexpr int kSize = 2048;  // atlas side

  // The process's atlas (opening the face is slow; glyphs are shared by every engine).
  static GlyphAtlas& Shared();
  bool ok();
  // Null for a code point the font lacks (and for all of them without a font).
  const GlyphInfo* Get(char32_t codePoint);
  float lineHeight() const { return lineHeight_; }  // pixels at kEm
  float ascender() const { return ascender_; }
  glm::vec2 WhiteUv() const { return {2.5f / kSize, 2.5f / kSize}; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // kSize x kSize coverage, rows top-down
  std::uint64_t version() const { return version_; }

 private:
  GlyphAtlas() = default;
  bool Init();
  void Clear();
  void* library_ = nullptr;
  void* face_ = nullptr;
  bool tried_ = false;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<char32_t, GlyphInfo> glyphs_;
  int penX_ = 8, penY_ = 1, rowHeight_ = 0;
  float lineHeight_ = kEm * 1.2f, ascender_ = kEm * 0.9f;
  std::uint64_t version_ = 0;
};

// Code points of UTF-8 text; malformed bytes are skipped.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(char32_t cp);

// One glyph placed by LayoutText, canvas units relative to the box's bottom-left corner.
struct PlacedGlyph {
  glm::vec2 min{0}, max{0};
  glm::vec2 uv0{0}, uv1{0};
};

// Places `text` in a box of `boxSize` at `fontSize` (line height ~1.2 x fontSize x lineSpacing),
// aligned by `alignment`, breaking lines at the box width when `wrap` ('\n' always breaks).
// Returns the size of the laid-out block.
glm::vec2 LayoutText(std::string_view text, float fontSize, glm::vec2 boxSize, TextAnchor alignment, bool wrap,
                     float lineSpacing, std::vector<PlacedGlyph>* out);

}  // namespace platform::ui
