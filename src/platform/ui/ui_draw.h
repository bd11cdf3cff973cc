#pragma once
// What the UI looks like this frame as triangles: built from the laid-out elements with no GL, so
// the look of fills and texts is testable headless; the GL pass (gl/gl_ui_pass.h) only uploads
// and draws it. Canvas units, origin bottom-left; one batch per run of elements that share a
// texture (everything but textured images draws from the glyph atlas, so a screen is one batch).
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render.h"
#include "platform/ui/ui.h"

namespace platform::ui {

struct UiVertex {
  glm::vec2 position;   // canvas units
  glm::vec2 uv;         // kSolidUv: plain colour, no texture
  std::uint32_t rgba;   // straight alpha, r in the low byte
  std::uint32_t outline = 0;  // glyphs: the outline's colour (alpha 0: none)
};

// The uv of plain-coloured geometry: the GL pass draws it with a program that has no texture, which
// on a software rasteriser is most of the cost of a large translucent panel. Far from any texture
// coordinate an image has: a scrolling image's start negative is still an image.
inline constexpr glm::vec2 kSolidUv{-1.0e9f, -1.0e9f};
inline bool IsSolid(const UiVertex& v) { return v.uv.x <= kSolidUv.x * 0.5f; }

struct UiBatch {
  TextureRef texture;   // null: the glyph atlas (GlyphAtlas::Shared())
  int firstIndex = 0;
  int indexCount = 0;
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<UiBatch> batches;
  void Clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
  }
};

// The current engine's UI as triangles (lays it out first). `unscaledTime` blinks the caret.
void BuildDrawList(UiDrawList& out, double unscaledTime);

// The visible part of an image in its own rectangle `r` (pivot frame), as a triangle list (three
// points each): the rectangle, or the ellipse / ring inside it for circle images; horizontal and
// vertical fills cut the shape, radial fills sweep clockwise from 12 o'clock (counter-clockwise
// when reversed).
struct FillShape {
  FillMethod method = FillMethod::None;
  float amount = 1.0f;
  bool reversed = false;
  bool circle = false;
  float innerRadius = 0.0f;
};
std::vector<glm::vec2> FillTriangles(const Rect& r, const FillShape& shape);

}  // namespace platform::ui
