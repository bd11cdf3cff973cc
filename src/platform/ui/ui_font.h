#pragma once
// The UI's glyphs: the game's face (WenQuanYi Micro Hei through fontconfig, Latin and Chinese)
// rasterised by FreeType into one atlas kept in memory, so text is measured and laid out the same
// headless and on screen. The GL pass uploads the atlas when its version changes. Two channels a
// texel: the glyph's coverage, and that coverage grown by kOutline texels (the outline), so an
// outlined glyph is one quad, not nine. Each glyph's cell carries kOutline texels of margin.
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
  static constexpr int kOutline = 3;  // outline radius in texels at kEm (about 1/14 of the em)

  // The process's atlas (opening the face is slow; glyphs are shared by every engine).
  static GlyphAtlas& Shared();
  bool ok();
  // Null for a code point the font lacks (and for all of them without a font).
  const GlyphInfo* Get(char32_t codePoint);
  float lineHeight() const { return lineHeight_; }  // pixels at kEm
  float ascender() const { return ascender_; }
  glm::vec2 WhiteUv() const { return {2.5f / kSize, 2.5f / kSize}; }
  // kSize x kSize texels of (coverage, outline coverage), rows top-down.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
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

// Code points of UTF-8 text; malformed bytes (also overlong forms, surrogates and values past
// U+10FFFF) are skipped.
std::u32string DecodeUtf8(std::string_view s);
// The file and face index of the game's text font (WenQuanYi Micro Hei by family name, else a face
// for Simplified Chinese, else any sans-serif); false when fontconfig offers none. The UI and the
// 3D texts both draw with it.
bool FindTextFace(std::string& path, int& index);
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
