/*
 * Renders glyphs as they are first asked for and packs them into one texture in rows, left to
 * right and then downwards. Init must succeed before Get returns anything; Get then answers from
 * the map or renders, uploads and records a new glyph. Clear empties texture and map together and
 * raises the generation, which tells callers that glyph pointers and rectangles they hold are
 * dead. Uploading binds the atlas on whichever texture unit is active.
 */
#include "platform/gl/gl_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "platform/log.h"
#include "platform/ui/ui_font.h"

namespace platform::gl {


FontAtlas::~FontAtlas() {
  if (texture_) glDeleteTextures(1, &texture_);
  // The face goes before the library, since FT_Done_FreeType destroys the faces it still owns.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FontAtlas::Init() {
  if (face_) return true;
  if (failed_) return false;
  // Set in advance so that each early return below leaves it set, and later calls neither search
  // nor log again.
  failed_ = true;
  int index = 0;
  if (!ui::FindTextFace(path_, index)) {
    Log::Warning("Text: fontconfig found no font; 3D text is not drawn");
    return false;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return false;
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path_.c_str(), index, &face)) {
    Log::Warning("Text: cannot open font " + path_);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, kPixelSize);
  face_ = face;
  // FreeType metrics are in 1/64 pixel: 3648 means 57 pixels.
  lineHeight_ = static_cast<float>(face->size->metrics.height) / 64.0f;
  ascender_ = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampled as white with the coverage in alpha.
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  // glTexImage2D without data leaves the texels undefined.
  Clear();
  failed_ = false;
  return true;
}

void FontAtlas::Clear() {
  std::vector<std::uint8_t> zero(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasSize, kAtlasSize, GL_RED, GL_UNSIGNED_BYTE, zero.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glyphs_.clear();
  penX_ = penY_ = 1;
  rowHeight_ = 0;
  ++generation_;
}

const Glyph* FontAtlas::Get(char32_t cp) {
  if (!face_) return nullptr;
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return &it->second;
  FT_Face face = static_cast<FT_Face>(face_);
  FT_UInt gi = FT_Get_Char_Index(face, cp);
  // Index 0 means the face lacks the character; a space is let through so that words stay apart.
  if (gi == 0 && cp != U' ') return nullptr;
  if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER)) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  // The spare texel keeps linear filtering from picking up a neighbour. At pen 1000 a glyph 30
  // wide reaches 1031, so it starts a new row.
  if (penX_ + w + 1 >= kAtlasSize) {
    penX_ = 1;
    penY_ += rowHeight_ + 1;
    rowHeight_ = 0;
  }
  if (penY_ + h + 1 >= kAtlasSize) {
    Clear();  // the atlas is full: start again (callers rebuild their geometry)
  }
  Glyph g;
  g.width = static_cast<float>(w);
  g.height = static_cast<float>(h);
  g.bearingX = static_cast<float>(slot->bitmap_left);
  g.bearingY = static_cast<float>(slot->bitmap_top);
  g.advance = static_cast<float>(slot->advance.x) / 64.0f;
  if (w > 0 && h > 0) {
    // FreeType rows run top-down; the atlas keeps them so (v grows downwards inside a glyph).
    std::vector<std::uint8_t> rows(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rows[static_cast<size_t>(y) * w + x] = bm.buffer[y * bm.pitch + x];
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are packed without padding; under GL's default alignment of 4, a row 5 wide would be
    // read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, w, h, GL_RED, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  g.u0 = static_cast<float>(penX_) / kAtlasSize;
  g.v0 = static_cast<float>(penY_) / kAtlasSize;
  g.u1 = static_cast<float>(penX_ + w) / kAtlasSize;
  g.v1 = static_cast<float>(penY_ + h) / kAtlasSize;
  penX_ += w + 1;
  rowHeight_ = std::max(rowHeight_, h);
  return &glyphs_.emplace(cp, g).first->second;
}

}  // namespace platform::gl
