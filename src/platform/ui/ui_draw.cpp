// Elements to triangles. Each element is drawn in its own pivot frame and mapped to the canvas by
// its layout matrix, so scale and rotation (a needle, a pop-up growing in) cost nothing extra.
#include "platform/ui/ui_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"
#include "platform/ui/ui_font.h"

namespace platform::ui {

namespace {

// Red goes in the lowest byte and alpha in the highest: (1, 0.5, 0, 1) packs to 0xFF0080FF.
// Channels are clamped first, so an over-bright colour cannot spill into its neighbour's bits.
std::uint32_t Pack(const glm::vec4& c) {
  auto b = [](float v) { return static_cast<std::uint32_t>(std::lround(Maths::Clamp01(v) * 255.0f)); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

glm::vec4 Darker(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Appends geometry to the draw list in painting order. Begin or BeginCanvas sets the matrix that
// Vertex applies to what follows, and UseTexture has to precede Quad, which adds its indices to
// the last batch.
class Builder {
 public:
  Builder(UiDrawList& out) : out_(out), atlas_(GlyphAtlas::Shared()) { atlas_.ok(); }

  void Begin(const Element& e) { m_ = e.ToCanvas(); }
  void BeginCanvas() { m_ = glm::mat3(1.0f); }

  void UseTexture(const TextureRef& t) {
    // A batch is opened only when the texture changes, so neighbouring shapes with the same
    // texture share one. Its start is the current index count, which keeps batches contiguous and
    // in painting order.
    if (out_.batches.empty() || out_.batches.back().texture != t) {
      out_.batches.push_back({t, static_cast<int>(out_.indices.size()), 0});
    }
  }

  // A quad in the element's frame, with uv corners.
  void Quad(glm::vec2 lo, glm::vec2 hi, glm::vec4 colour, glm::vec2 uv0, glm::vec2 uv1,
            glm::vec4 outline = glm::vec4(0.0f)) {
    // A clear fill still draws if its outline is visible. Empty or inverted boxes are dropped
    // here, so callers may pass the zero-width fill of a slider at its minimum.
    if ((colour.a <= 0.0f && outline.a <= 0.0f) || hi.x <= lo.x || hi.y <= lo.y) return;
    const std::uint32_t c = Pack(colour), o = Pack(outline);
    const auto base = static_cast<std::uint32_t>(out_.vertices.size());
    Vertex(lo, {uv0.x, uv0.y}, c, o);
    Vertex({hi.x, lo.y}, {uv1.x, uv0.y}, c, o);
    Vertex(hi, {uv1.x, uv1.y}, c, o);
    Vertex({lo.x, hi.y}, {uv0.x, uv1.y}, c, o);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out_.indices.push_back(base + i);
    out_.batches.back().indexCount += 6;
  }

  void Solid(glm::vec2 lo, glm::vec2 hi, glm::vec4 colour) {
    UseTexture(nullptr);
    Quad(lo, hi, colour, kSolidUv, kSolidUv);
  }
  void Solid(const Rect& r, glm::vec4 colour) { Solid({r.x, r.y}, {r.x + r.w, r.y + r.h}, colour); }

  void Border(const Rect& r, float w, glm::vec4 colour) {
    // The strips lie outside the rectangle. The bottom and top ones take the corners and the side
    // ones only the height between, so nothing overlaps and a translucent colour stays even.
    Solid({r.x - w, r.y - w}, {r.x + r.w + w, r.y}, colour);
    Solid({r.x - w, r.y + r.h}, {r.x + r.w + w, r.y + r.h + w}, colour);
    Solid({r.x - w, r.y}, {r.x, r.y + r.h}, colour);
    Solid({r.x + r.w, r.y}, {r.x + r.w + w, r.y + r.h}, colour);
  }

  void Triangles(const std::vector<glm::vec2>& pts, const Rect& r, const glm::vec4& uvRect, glm::vec4 colour,
                 const TextureRef& texture) {
    if (colour.a <= 0.0f || pts.empty()) return;
    UseTexture(texture);
    const std::uint32_t c = Pack(colour);
    for (const glm::vec2& p : pts) {
      // The uv follows from where the point lies in the whole rectangle, so a partial fill
      // uncovers part of the image instead of squeezing it. The 1e-6 floor avoids dividing by zero
      // on a flat rectangle.
      glm::vec2 uv = texture ? glm::vec2(uvRect.x + (p.x - r.x) / std::max(r.w, 1e-6f) * uvRect.z,
                                         uvRect.y + (p.y - r.y) / std::max(r.h, 1e-6f) * uvRect.w)
                             : kSolidUv;
      // Taken before Vertex appends, so the current vertex count is the index of the point about
      // to be added.
      out_.indices.push_back(static_cast<std::uint32_t>(out_.vertices.size()));
      Vertex(p, uv, c);
    }
    out_.batches.back().indexCount += static_cast<int>(pts.size());
  }

  // Text in a box of the element's frame; outline and shadow first, beneath the glyphs.
  void Label(std::string_view text, float fontSize, const Rect& box, TextAnchor align, bool wrap, float spacing,
             glm::vec4 colour, glm::vec4 outline = {0, 0, 0, 0}, float outlineWidth = 0.0f,
             glm::vec4 shadow = {0, 0, 0, 0}, glm::vec2 shadowOffset = {0, 0}) {
    // A clear text colour suppresses the shadow and outline too.
    if (text.empty() || colour.a <= 0.0f) return;
    glyphs_.clear();
    LayoutText(text, fontSize, {box.w, box.h}, align, wrap, spacing, &glyphs_);
    if (glyphs_.empty()) return;
    // Glyphs use the same null texture as solid shapes, so a button's background and label can
    // share a batch.
    UseTexture(nullptr);
    const glm::vec2 origin(box.x, box.y);
    auto pass = [&](glm::vec2 offset, glm::vec4 c, glm::vec4 o) {
      for (const PlacedGlyph& g : glyphs_)
        // FreeType rows run top-down: the glyph's top edge has the smaller v.
        Quad(origin + g.min + offset, origin + g.max + offset, c, {g.uv0.x, g.uv1.y}, {g.uv1.x, g.uv0.y}, o);
    };
    // The shadow pass covers the whole text before any glyph is drawn, so no letter is darkened by
    // its neighbour's shadow. Multiplying by the text's alpha makes both fade together.
    if (shadow.a > 0.0f) pass(shadowOffset, {shadow.r, shadow.g, shadow.b, shadow.a * colour.a}, glm::vec4(0.0f));
    // The outline comes from the atlas's second channel, drawn with the glyph in one quad.
    const bool outlined = outline.a > 0.0f && outlineWidth > 0.0f;
    pass({0, 0}, colour, outlined ? glm::vec4(outline.r, outline.g, outline.b, outline.a * colour.a) : glm::vec4(0.0f));
  }

 private:
  void Vertex(glm::vec2 p, glm::vec2 uv, std::uint32_t c, std::uint32_t outline = 0) {
    // The third component of 1 lets the matrix's translation act on the point.
    const glm::vec3 q = m_ * glm::vec3(p, 1.0f);
    out_.vertices.push_back({{q.x, q.y}, uv, c, outline});
  }
  UiDrawList& out_;
  GlyphAtlas& atlas_;
  glm::mat3 m_{1.0f};
  std::vector<PlacedGlyph> glyphs_;
};

// A rectangle narrower than 2 * dx comes out with a negative width.
Rect Inset(const Rect& r, float dx, float dy) { return {r.x + dx, r.y + dy, r.w - 2 * dx, r.h - 2 * dy}; }

void DrawSelectableFrame(Builder& b, const Selectable& s, const Rect& r) {
  b.Solid(r, s.StateColor());
  if (s.focused()) b.Border(r, 3.0f, {1.0f, 0.85f, 0.25f, 0.95f});
}

glm::vec4 TextTint(const Selectable& s) {
  glm::vec4 c = s.textColor;
  if (!s.interactable) c.a *= 0.5f;
  return c;
}

// The casts below rely on kind() matching the element's real class. Coordinates are those of the
// element's pivot frame, since Begin has loaded its matrix.
void DrawElement(Builder& b, const Element& e, double time, std::vector<const Dropdown*>& openLists) {
  b.Begin(e);
  const Rect r = e.LocalRect();
  switch (e.kind()) {
    case Kind::Panel:
      b.Solid(r, e.color);
      break;
    case Kind::Image: {
      const auto& img = static_cast<const Image&>(e);
      const FillShape shape{img.fillMethod, img.fillAmount, img.fillReversed, img.circle, img.innerRadius};
      b.Triangles(FillTriangles(r, shape), r, img.uvRect, img.color, img.texture);
      break;
    }
    case Kind::Text: {
      const auto& t = static_cast<const Text&>(e);
      b.Label(t.text, t.fontSize, r, t.alignment, t.wrap, t.lineSpacing, t.color, t.outlineColor, t.outlineWidth,
              t.shadowColor, t.shadowOffset);
      break;
    }
    case Kind::Button: {
      const auto& s = static_cast<const Button&>(e);
      DrawSelectableFrame(b, s, r);
      b.Label(s.text, s.fontSize, Inset(r, 6, 0), TextAnchor::MiddleCenter, false, 1.0f, TextTint(s),
              {0, 0, 0, 0.6f}, 1.0f);
      break;
    }
    case Kind::Slider: {
      const auto& s = static_cast<const Slider&>(e);
      // The track is at most 10 units high and centred: in a slider 30 high it starts 10 units
      // above the bottom edge.
      const float h = std::min(r.h, 10.0f);
      const Rect track{r.x, r.y + (r.h - h) * 0.5f, r.w, h};
      if (s.focused()) b.Border(r, 2.0f, {1.0f, 0.85f, 0.25f, 0.95f});
      b.Solid(track, Darker(s.StateColor(), 0.8f));
      const float t = s.NormalizedValue();
      b.Solid({track.x, track.y, track.w * t, track.h}, s.interactable ? s.fillColor : s.disabledColor);
      // The knob is at least 16 units high, so it sticks out of a thinner slider. It is centred on
      // the value, and at either end overhangs by 0.3 of its height.
      const float knob = std::max(r.h, 16.0f);
      const float x = r.x + r.w * t;
      b.Solid({x - knob * 0.3f, r.y + (r.h - knob) * 0.5f, knob * 0.6f, knob},
              s.pressed() || s.focused() ? s.highlightColor + glm::vec4(0.3f, 0.3f, 0.3f, 0) : s.textColor);
      break;
    }
    case Kind::Toggle: {
      const auto& s = static_cast<const Toggle&>(e);
      const float box = std::min(r.h, r.w);
      const Rect square{r.x, r.y + (r.h - box) * 0.5f, box, box};
      DrawSelectableFrame(b, s, square);
      // An inset of 22% on each side leaves a mark 56% as wide as the box.
      if (s.isOn()) b.Solid(Inset(square, box * 0.22f, box * 0.22f), TextTint(s));
      b.Label(s.text, s.fontSize, {r.x + box + 10, r.y, r.w - box - 10, r.h}, TextAnchor::MiddleLeft, false, 1.0f,
              TextTint(s), {0, 0, 0, 0.6f}, 1.0f);
      break;
    }
    case Kind::Dropdown: {
      const auto& s = static_cast<const Dropdown&>(e);
      DrawSelectableFrame(b, s, r);
      b.Label(s.SnapshotText(), s.fontSize, Inset(r, 12, 0), TextAnchor::MiddleLeft, false, 1.0f, TextTint(s));
      b.Label(s.expanded() ? "▲" : "▼", s.fontSize * 0.7f, Inset(r, 12, 0), TextAnchor::MiddleRight, false, 1.0f,
              TextTint(s));
      // Only noted here; drawing the list now would let later elements cover it.
      if (s.expanded()) openLists.push_back(&s);
      break;
    }
    case Kind::Input: {
      const auto& s = static_cast<const InputField&>(e);
      DrawSelectableFrame(b, s, r);
      const Rect inner = Inset(r, 12, 0);
      // While editing, an empty field takes the other branch, so the caret replaces the
      // placeholder.
      if (s.text().empty() && !s.editing()) {
        b.Label(s.placeholder, s.fontSize, inner, TextAnchor::MiddleLeft, false, 1.0f,
                TextTint(s) * glm::vec4(1, 1, 1, 0.45f));
      } else {
        // The caret shows for the first 0.55 s of each second of the time passed in.
        const bool caretOn = s.editing() && std::fmod(time, 1.0) < 0.55;
        b.Label(s.text() + (caretOn ? "|" : ""), s.fontSize, inner, TextAnchor::MiddleLeft, false, 1.0f,
                TextTint(s));
      }
      break;
    }
  }
}

// An open drop-down's list, above everything else.
void DrawOpenList(Builder& b, const Dropdown& d) {
  b.BeginCanvas();  // the option rectangles are canvas rectangles, drawn unturned
  for (int i = 0; i < static_cast<int>(d.options.size()); ++i) {
    const Rect o = d.OptionRect(i);
    b.Solid(o, i == d.highlighted() ? d.highlightColor : Darker(d.normalColor, 0.85f) + glm::vec4(0, 0, 0, 0.08f));
    b.Label(d.options[i], d.fontSize, Inset(o, 12, 0), TextAnchor::MiddleLeft, false, 1.0f, d.textColor);
  }
}

}  // namespace

namespace {

constexpr float kTau = 6.28318530718f;

// Cuts a triangle list to the part inside the axis-aligned box lo..hi.
std::vector<glm::vec2> ClipToBox(const std::vector<glm::vec2>& tris, glm::vec2 lo, glm::vec2 hi) {
  std::vector<glm::vec2> out;
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    std::vector<glm::vec2> poly = {tris[t], tris[t + 1], tris[t + 2]};
    // Each pass cuts the polygon left by the one before, in the order lo.x, hi.x, lo.y, hi.y, and
    // stops early once nothing is left.
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
      const int axis = edge / 2;
      const bool keepAbove = edge % 2 == 0;
      const float bound = keepAbove ? lo[axis] : hi[axis];
      auto inside = [&](glm::vec2 p) { return keepAbove ? p[axis] >= bound : p[axis] <= bound; };
      std::vector<glm::vec2> next;
      for (size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        if (inside(a)) next.push_back(a);
        if (inside(a) != inside(b)) {
          // The two ends lie on opposite sides of the bound, so the divisor cannot be zero. With a
          // at 10, b at 50 and the bound at 30, k is 0.5.
          const float k = (bound - a[axis]) / (b[axis] - a[axis]);
          next.push_back(a + (b - a) * k);
        }
      }
      poly = std::move(next);
    }
    // Cutting a triangle by straight edges leaves a convex polygon, so a fan from its first point
    // covers it. Fewer than three points yield nothing.
    for (size_t i = 1; i + 1 < poly.size(); ++i) out.insert(out.end(), {poly[0], poly[i], poly[i + 1]});
  }
  return out;
}

// The sweep from 12 o'clock clockwise over `end` radians: a fan to the rectangle's border (with
// its corners) or a fan / band of the ellipse.
std::vector<glm::vec2> Sweep(const Rect& r, float end, bool circle, float inner) {
  const glm::vec2 c = r.Centre(), half(r.w * 0.5f, r.h * 0.5f);
  std::vector<float> angles;
  // A full turn gets 72 steps of 5 degrees, a quarter turn 18, and a tiny sweep still gets 2.
  const int steps = std::max(2, static_cast<int>(std::ceil(end / kTau * 72.0f)));
  for (int i = 0; i <= steps; ++i) angles.push_back(end * static_cast<float>(i) / static_cast<float>(steps));
  if (!circle) {
    // k is the angle from 12 o'clock to the top right corner, 45 degrees for a square; the others
    // follow by symmetry. Without these angles, a fan triangle spanning a corner would cut it off.
    const float k = std::atan2(half.x, half.y);
    for (float corner : {k, kTau * 0.5f - k, kTau * 0.5f + k, kTau - k})
      if (corner < end) angles.push_back(corner);
    std::sort(angles.begin(), angles.end());
  }
  auto edge = [&](float a, float scale) {
    // Angles start at 12 o'clock and run clockwise, hence sine for x and cosine for y.
    const glm::vec2 d(std::sin(a), std::cos(a));
    if (circle) return c + d * half * scale;
    // Distances along the ray to the side and to the top or bottom edge; the nearer is where it
    // leaves the rectangle. A ray parallel to an edge gets 1e30, so that edge is not chosen.
    const float tx = std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : 1e30f;
    const float ty = std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : 1e30f;
    return c + d * std::min(tx, ty);
  };
  const float in = circle ? std::clamp(inner, 0.0f, 1.0f) : 0.0f;
  std::vector<glm::vec2> tris;
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    // A corner angle can coincide with a regular step, as 45 degrees does in a full turn of a
    // square; the empty slice is skipped.
    if (angles[i + 1] - angles[i] < 1e-6f) continue;
    const glm::vec2 p = edge(angles[i], 1.0f), q = edge(angles[i + 1], 1.0f);
    if (in <= 0.0f) {
      tris.insert(tris.end(), {c, p, q});
    } else {
      const glm::vec2 pi = edge(angles[i], in), qi = edge(angles[i + 1], in);
      tris.insert(tris.end(), {pi, p, q, pi, q, qi});
    }
  }
  return tris;
}

}  // namespace

std::vector<glm::vec2> FillTriangles(const Rect& r, const FillShape& s) {
  // A NaN or infinite amount counts as 0, which draws nothing unless the method is None, where the
  // amount is ignored.
  const float a = Maths::Clamp01(std::isfinite(s.amount) ? s.amount : 0.0f);
  if (s.method != FillMethod::None && a <= 0.0f) return {};
  const glm::vec2 lo(r.x, r.y), hi(r.x + r.w, r.y + r.h);
  const bool whole = s.method == FillMethod::None || a >= 1.0f;
  std::vector<glm::vec2> shape;
  // A full radial fill goes on to the plain shape below, so a rectangle then needs just two
  // triangles.
  if (s.method == FillMethod::Radial && !whole) {
    shape = Sweep(r, a * kTau, s.circle, s.innerRadius);
    // With the centre at x = 120, a point at 130 moves to 110. Only positions are mirrored;
    // Triangles derives the uv from them later, so the picture itself is not flipped.
    if (s.reversed)  // mirrored about the vertical centre line: counter-clockwise
      for (glm::vec2& p : shape) p.x = 2.0f * r.Centre().x - p.x;
    return shape;
  }
  shape = s.circle ? Sweep(r, kTau, true, s.innerRadius)
                   : std::vector<glm::vec2>{lo, {hi.x, lo.y}, hi, lo, hi, {lo.x, hi.y}};
  if (whole) return shape;
  // For a width of 200 and an amount of 0.25 this keeps the left 50 units, or the right 50 when
  // reversed.
  if (s.method == FillMethod::Horizontal)
    return s.reversed ? ClipToBox(shape, {hi.x - r.w * a, lo.y}, hi) : ClipToBox(shape, lo, {lo.x + r.w * a, hi.y});
  return s.reversed ? ClipToBox(shape, {lo.x, hi.y - r.h * a}, hi) : ClipToBox(shape, lo, {hi.x, lo.y + r.h * a});
}

// The list is cleared before the check for a UI system, so without one the caller gets an empty
// list instead of the last frame's. Layout has to come before drawing, which reads the rectangles
// and matrices it leaves.
void BuildDrawList(UiDrawList& out, double unscaledTime) {
  out.Clear();
  UiSystem* sys = UiSystem::Current();
  if (!sys) return;
  sys->LayoutAll();
  Builder b(out);
  std::vector<const Dropdown*> open;
  for (const Element* e : sys->Elements()) DrawElement(b, *e, unscaledTime, open);
  // Runs after every element of every canvas, so open lists end up on top.
  for (const Dropdown* d : open) DrawOpenList(b, *d);
  // UseTexture can open a batch whose shapes are then all rejected by Quad. Removing it leaves the
  // others valid, as their starts are absolute positions in the index list.
  std::erase_if(out.batches, [](const UiBatch& batch) { return batch.indexCount == 0; });
}

}  // namespace platform::ui
