#pragma once
// The glyph atlas behind TextMesh: one face found through fontconfig (WenQuanYi Micro Hei, which
// covers Latin and Chinese), rasterised on demand by FreeType into a 1024 x 1024 coverage texture.
// When the atlas fills up it is cleared and refilled with the glyphs of the next frames.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gl/gl_api.h"
#include "platform/ui/ui_font.h"

namespace platform::gl {

struct Glyph {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas rectangle
  float width = 0, height = 0;           // pixels
  float bearingX = 0, bearingY = 0;      // pen to the bitmap's left / top edge, pixels
  float advance = 0;                     // pixels
};

class FontAtlas {
 public:
  static constexpr int kPixelSize = 48;  // the em of the rasterised glyphs
  static constexpr int kAtlasSize = 1024;

  FontAtlas() = default;
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Finds and opens the face; false (logged once) when no font can be loaded.
  bool Init();
  bool ok() const { return face_ != nullptr; }
  // The glyph of a code point (rasterised now if new); null for a code point the font lacks.
  const Glyph* Get(char32_t codePoint);
  GLuint texture() const { return texture_; }
  float lineHeight() const { return lineHeight_; }  // pixels
  float ascender() const { return ascender_; }
  // Bumped whenever the atlas was cleared: cached text geometry is stale.
  std::uint64_t generation() const { return generation_; }
  const std::string& fontPath() const { return path_; }

 private:
  void Clear();
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  std::string path_;
  GLuint texture_ = 0;
  int penX_ = 1, penY_ = 1, rowHeight_ = 0;
  float lineHeight_ = kPixelSize * 1.2f, ascender_ = kPixelSize * 0.9f;
  std::uint64_t generation_ = 0;
  bool failed_ = false;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

// Code points of UTF-8 text, as the UI decodes them.
using ui::DecodeUtf8;

}  // namespace platform::gl
