/*
 * Turns UTF-8 text into positioned glyph rectangles backed by one shared texture atlas. Fontconfig
 * picks a font file, FreeType opens it on the first use of the atlas, and each glyph is rasterised
 * when it is first asked for, as a coverage channel and a widened outline channel. LayoutText
 * decodes the text, breaks it into lines by glyph advances, and then places the glyphs in a box
 * whose y axis points up. Filling the atlas wipes it and starts over, so glyph pointers and
 * texture coordinates hold just until then; the atlas version changes with its pixels.
 */
#include "platform/ui/ui_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace platform::ui {

namespace {
constexpr int kPad = 4;
}  // namespace

// Tries the queries in order and writes path and index on success alone. Fontconfig answers with
// the nearest font it has, so a later query is reached when an earlier one yields no usable file,
// not when its exact font is absent.
bool FindTextFace(std::string& path, int& index) {
  if (!FcInit()) return false;
  const char* queries[] = {"WenQuanYi Micro Hei", ":lang=zh-cn", "sans-serif"};
  for (const char* q : queries) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(q));
    if (!pattern) continue;
    // FcFontMatch expects a pattern that has been through both substitutions; without them the
    // user's font configuration would not be applied.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
      // One file can hold several faces, and the index selects among them; a match that names none
      // means the first.
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      // The string belongs to match, so it is copied before the pattern is destroyed.
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
    if (ok) return true;
  }
  return false;
}

// Drops malformed input without a replacement character, so the result can be shorter than
// expected, or empty.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte announces; -1 marks a byte that cannot
    // start a character.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0) {
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For E4 BD A0, n is 2 and the mask 0x0F: 4,
    // then 0x13D, then 0x4F60.
    char32_t cp = n == 0 ? c : (c & (0x3f >> n));
    bool bad = false;
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size()) { bad = true; break; }
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (bad || cp < kMin[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      // Skips one byte and not the whole announced length, so in E4 41 the 'A' after the broken
      // lead is still decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

// The inverse of DecodeUtf8 for a valid code point: 0x4F60 takes the three-byte branch and gives
// E4 BD A0. The value itself is not checked here.
std::string EncodeUtf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  }
  return s;
}

GlyphAtlas& GlyphAtlas::Shared() {
  static GlyphAtlas atlas;
  return atlas;
}

bool GlyphAtlas::ok() {
  if (!tried_) {
    // Set before Init runs, so a failed font search is not repeated for each text and glyph.
    tried_ = true;
    Init();
    if (pixels_.empty()) Clear();  // the white block serves plain quads even without a font
  }
  return face_ != nullptr;
}

bool GlyphAtlas::Init() {
  std::string path;
  int index = 0;
  if (!FindTextFace(path, index)) {
    Log::Warning("UI: fontconfig found no font; texts are laid out empty");
    return false;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return false;
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), index, &face)) {
    Log::Warning("UI: cannot open font " + path);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, kEm);
  face_ = face;
  // FreeType gives these metrics in 1/64 pixel: 1536 means 24 pixels at the kEm size.
  lineHeight_ = static_cast<float>(face->size->metrics.height) / 64.0f;
  ascender_ = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  Clear();
  return true;
}

// Each texel has two bytes, coverage and outline. The white block covers texels 1 to 4 both ways,
// and the pen starts at x = 8 to stay clear of it.
void GlyphAtlas::Clear() {
  pixels_.assign(static_cast<size_t>(kSize) * kSize * 2, 0);
  for (int y = 1; y < 5; ++y)
    for (int x = 1; x < 5; ++x) {
      pixels_[(static_cast<size_t>(y) * kSize + x) * 2] = 255;
      pixels_[(static_cast<size_t>(y) * kSize + x) * 2 + 1] = 255;
    }
  glyphs_.clear();
  penX_ = 8;
  penY_ = 1;
  rowHeight_ = 0;
  ++version_;
}

// Returns null without a font, for a character the font lacks, or when loading fails. A later call
// may clear the atlas, so finish with the result before asking for another glyph.
const GlyphInfo* GlyphAtlas::Get(char32_t cp) {
  if (!ok()) return nullptr;
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return &it->second;
  FT_Face face = static_cast<FT_Face>(face_);
  FT_UInt gi = FT_Get_Char_Index(face, cp);
  if (gi == 0 && cp != U' ') return nullptr;
  if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER)) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  const int m = kOutline;
  const int bw = static_cast<int>(bm.width), bh = static_cast<int>(bm.rows);
  // A glyph without ink, such as a space, gets an empty cell but still carries its advance.
  const int w = bw > 0 ? bw + 2 * m : 0, h = bh > 0 ? bh + 2 * m : 0;  // the cell, margin included
  // Four texels of air around each cell keep bilinear and mipmapped sampling from bleeding.
  if (penX_ + w + kPad >= kSize) {
    penX_ = kPad;
    penY_ += rowHeight_ + kPad;
    rowHeight_ = 0;
  }
  // Has to come before any pixel of this glyph is written and before its coordinates are taken,
  // since Clear wipes the pixels and moves the pen.
  if (penY_ + h + kPad >= kSize) Clear();  // full: start again (texts are laid out every frame)
  GlyphInfo g;
  g.width = static_cast<float>(w);
  g.height = static_cast<float>(h);
  // The bearings move outwards by the margin, so the ink itself lands where it would without an
  // outline.
  g.bearingX = static_cast<float>(slot->bitmap_left - m);
  g.bearingY = static_cast<float>(slot->bitmap_top + m);
  g.advance = static_cast<float>(slot->advance.x) / 64.0f;
  // Addresses texels relative to the pen, which is why the pen moves on after both channels are
  // written.
  auto at = [&](int x, int y) -> std::uint8_t* { return &pixels_[(static_cast<size_t>(penY_ + y) * kSize + penX_ + x) * 2]; };
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) at(x + m, y + m)[0] = bm.buffer[y * bm.pitch + x];
  // The outline: the coverage's maximum over a disc of radius m.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t best = 0;
      for (int dy = -m; dy <= m; ++dy)
        for (int dx = -m; dx <= m; ++dx) {
          // The extra 1 rounds out the disc: with m = 2 the offset (2, 1) gives 5 and counts,
          // while the corner (2, 2) gives 8 and does not.
          if (dx * dx + dy * dy > m * m + 1) continue;
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          best = std::max(best, at(sx, sy)[0]);
        }
      at(x, y)[1] = best;
    }
  g.uv0 = {static_cast<float>(penX_) / kSize, static_cast<float>(penY_) / kSize};
  g.uv1 = {static_cast<float>(penX_ + w) / kSize, static_cast<float>(penY_ + h) / kSize};
  penX_ += w + kPad;
  rowHeight_ = std::max(rowHeight_, h);
  ++version_;
  return &glyphs_.emplace(cp, g).first->second;
}

// Returns the size of the text block. With out null it stops after measuring; otherwise it appends
// to out without clearing it. Without a font, or for empty text, the size is zero and nothing is
// added.
glm::vec2 LayoutText(std::string_view text, float fontSize, glm::vec2 box, TextAnchor alignment, bool wrap,
                     float lineSpacing, std::vector<PlacedGlyph>* out) {
  GlyphAtlas& atlas = GlyphAtlas::Shared();
  if (!atlas.ok() || text.empty() || fontSize <= 0) return {0, 0};
  const float k = fontSize / static_cast<float>(GlyphAtlas::kEm);
  const float lineHeight = fontSize * 1.2f * lineSpacing;
  const std::u32string cps = DecodeUtf8(text);

  // Break into lines: at '\n', and when wrapping before a glyph that would pass the width
  // (after the last space of the line when there is one, else between any two characters, which
  // is how Chinese breaks).
  struct Line {
    size_t begin, end;
    float width;
  };
  std::vector<Line> lines;
  // A character without a glyph has no width, in step with the placing loop below, which skips it.
  auto advanceOf = [&](char32_t c) {
    const GlyphInfo* g = atlas.Get(c);
    return g ? g->advance * k : 0.0f;
  };
  size_t begin = 0;
  float width = 0;
  size_t lastSpace = std::u32string::npos;
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == U'\n') {
      lines.push_back({begin, i, width});
      begin = i + 1;
      width = 0;
      lastSpace = std::u32string::npos;
      continue;
    }
    const float a = advanceOf(c);
    // The test i > begin puts at least one character on a line even if the box is narrower than
    // that. A space may overhang, so it does not open the next line.
    if (wrap && box.x > 0 && width + a > box.x && i > begin && c != U' ') {
      // With advances of 10 and a width of 40, "ab cd" overflows at 'd': the cut falls on the
      // space, the first line is "ab" with width 20, and 'c' is carried over with width 10.
      size_t cut = (lastSpace != std::u32string::npos && lastSpace > begin) ? lastSpace : i;
      float w = 0;
      for (size_t j = begin; j < cut; ++j) w += advanceOf(cps[j]);
      lines.push_back({begin, cut, w});
      begin = cps[cut] == U' ' ? cut + 1 : cut;
      width = 0;
      for (size_t j = begin; j < i; ++j) width += advanceOf(cps[j]);
      lastSpace = std::u32string::npos;
    }
    if (c == U' ') lastSpace = i;
    width += a;
  }
  // Added even when empty, so a trailing '\n' counts as one more line in the height.
  lines.push_back({begin, cps.size(), width});

  float blockW = 0;
  for (const Line& l : lines) blockW = std::max(blockW, l.width);
  const float blockH = lineHeight * static_cast<float>(lines.size());
  if (!out) return {blockW, blockH};

  const int a = static_cast<int>(alignment);
  const int col = a % 3, row = a / 3;  // 0 left / upper, 1 centre, 2 right / lower
  // The top edge of the block, measured up from the bottom of the box. For box.y = 100 and blockH
  // = 48 the middle row gives 74, leaving 26 above and below.
  float top = row == 0 ? box.y : row == 1 ? (box.y + blockH) * 0.5f : blockH;
  // Baseline sits at the ascender's share of the line box, centred in the extra spacing.
  const float ascent = atlas.ascender() * k + (lineHeight - atlas.lineHeight() * k) * 0.5f;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float x = col == 0 ? 0.0f : col == 1 ? (box.x - l.width) * 0.5f : box.x - l.width;
    const float baseline = top - lineHeight * static_cast<float>(li) - ascent;
    for (size_t i = l.begin; i < l.end; ++i) {
      const GlyphInfo* g = atlas.Get(cps[i]);
      if (!g) continue;
      if (g->width > 0 && g->height > 0) {
        PlacedGlyph p;
        // Snaps the left edge to quarter units, 10.3 to 10.25, while the pen x stays unrounded so
        // the error does not add up along the line.
        p.min = {std::round((x + g->bearingX * k) * 4) / 4, baseline + (g->bearingY - g->height) * k};
        p.max = {p.min.x + g->width * k, baseline + g->bearingY * k};
        // uv0.y is the top row of the glyph's bitmap, whereas min.y is the bottom edge of the
        // rectangle.
        p.uv0 = g->uv0;
        p.uv1 = g->uv1;
        out->push_back(p);
      }
      x += g->advance * k;
    }
  }
  return {blockW, blockH};
}

}  // namespace platform::ui
