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
  glm::vec2 uv;
  std::uint32_t rgba;   // straight alpha, r in the low byte
};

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
