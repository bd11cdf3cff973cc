/*
 * Turns particle systems, trails and text into indexed triangles, appended to geometry that the
 * caller clears beforehand and draws afterwards. Indices are offset by the vertices already
 * present, so a builder can add to geometry that is not empty. Particles and trails are computed
 * purely on the CPU. Text also pulls glyphs from the font atlas, which may create, fill and rebind
 * its GL texture, so it needs a current context and its caller must bind textures again.
 */
#include "platform/gl/gl_dynamic.h"

#include <algorithm>
#include <cmath>

namespace platform::gl {

void DynamicGeometry::Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  // Taken before the insert: with 8 vertices present, the new indices are 8, 9, 10 and 8, 10, 11.
  auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.insert(vertices.end(), {a, b, c, d});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void BuildParticles(const ParticleSystem& ps, const glm::vec3& camRight, const glm::vec3& camUp, DynamicGeometry& out) {
  const bool local = ps.simulationSpace == SimulationSpace::Local;
  const glm::mat4& m = ps.transform().LocalToWorld();
  // Up cross right points back at the viewer: with right +x and up +y it is -z, for a camera
  // looking along +z.
  const glm::vec3 normal = glm::cross(camUp, camRight);
  for (const auto& p : ps.particles()) {
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // The factor runs from 1 at birth to sizeOverLife at death, and 0.5 makes it a half extent.
    // Size 2 with sizeOverLife 0 at half its life gives 2 * 0.5 * 0.5 = 0.5.
    float size = p.size * (1.0f + (ps.sizeOverLife - 1.0f) * t) * 0.5f;
    glm::vec4 c = p.color;
    c.a *= 1.0f - t;
    // Only the centre goes through the transform; the object's scale does not change the size of
    // the quad.
    glm::vec3 centre = local ? glm::vec3(m * glm::vec4(p.position, 1.0f)) : p.position;
    float r = glm::radians(p.rotation);
    glm::vec3 ax = (camRight * std::cos(r) + camUp * std::sin(r)) * size;
    glm::vec3 ay = (camUp * std::cos(r) - camRight * std::sin(r)) * size;
    std::uint32_t rgba = PackColor(c);
    out.Quad({centre - ax - ay, normal, {0, 0}, rgba}, {centre - ax + ay, normal, {0, 1}, rgba},
             {centre + ax + ay, normal, {1, 1}, rgba}, {centre + ax - ay, normal, {1, 0}, rgba});
  }
}

// Builds a ribbon with two vertices per point, points running from oldest to newest, so n points
// give 2(n - 1) triangles. The time in now must come from the same clock as the points' own times.
void BuildTrail(const TrailRenderer& trail, const glm::vec3& cameraPos, double now, DynamicGeometry& out) {
  const auto& pts = trail.points();
  if (pts.empty()) return;
  std::vector<glm::vec3> pos;
  std::vector<float> age;
  for (const auto& p : pts) {
    pos.push_back(p.position);
    age.push_back(static_cast<float>(now - p.time));
  }
  glm::vec3 head = trail.transform().Position();
  // The object's present position closes the gap since the last recorded point; a coinciding one
  // is left out because it would give a segment without direction.
  if (glm::distance(head, pos.back()) > 1e-4f) {
    pos.push_back(head);
    age.push_back(0.0f);
  }
  // A single point has no direction, and the code below would read pos[i - 1] at index 0.
  if (pos.size() < 2) return;
  const float life = std::max(trail.time, 1e-3f);
  auto base = static_cast<std::uint32_t>(out.vertices.size());
  for (size_t i = 0; i < pos.size(); ++i) {
    glm::vec3 dir = i + 1 < pos.size() ? pos[i + 1] - pos[i] : pos[i] - pos[i - 1];
    // Perpendicular to both the trail and the line of sight, so the ribbon turns its flat side to
    // the camera. Where the trail points straight at the camera the product vanishes and the x
    // axis stands in.
    glm::vec3 side = glm::cross(dir, cameraPos - pos[i]);
    float len = glm::length(side);
    side = len > 1e-6f ? side / len : glm::vec3(1, 0, 0);
    float t = std::clamp(age[i] / life, 0.0f, 1.0f);  // 0 newest .. 1 oldest
    float w = (trail.startWidth + (trail.endWidth - trail.startWidth) * t) * 0.5f;
    std::uint32_t rgba = PackColor(trail.startColor + (trail.endColor - trail.startColor) * t);
    // The small offset avoids normalising a zero vector when the camera sits exactly on the point.
    glm::vec3 n = glm::normalize(cameraPos - pos[i] + glm::vec3(0, 1e-4f, 0));
    out.vertices.push_back({pos[i] - side * w, n, {t, 0}, rgba});
    out.vertices.push_back({pos[i] + side * w, n, {t, 1}, rgba});
  }
  for (std::uint32_t i = 0; i + 1 < pos.size(); ++i) {
    std::uint32_t a = base + i * 2;
    out.indices.insert(out.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
}

bool BuildText(const TextMesh& text, FontAtlas& font, DynamicGeometry& out) {
  if (text.text.empty() || !font.Init()) return false;
  const std::u32string cps = DecodeUtf8(text.text);
  // Lines of glyphs in font pixels; the pen starts at each line's baseline.
  struct Line {
    std::vector<std::pair<const Glyph*, float>> glyphs;  // glyph, pen x
    float width = 0;
  };
  std::vector<Line> lines;
  // Get() clears a full atlas, which makes the rectangles of glyphs fetched before stale: gather
  // again in that case (a single text never fills the atlas on its own).
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Clearing the atlas also empties its glyph map, so the pointers gathered in lines would
    // dangle, not just hold old rectangles.
    const std::uint64_t generation = font.generation();
    lines.assign(1, Line{});
    for (char32_t cp : cps) {
      if (cp == U'\n') {
        lines.emplace_back();
        continue;
      }
      if (cp == U'\r') continue;
      const Glyph* g = font.Get(cp);
      if (!g) g = font.Get(U'?');
      if (!g) continue;
      Line& l = lines.back();
      l.glyphs.push_back({g, l.width});
      l.width += g->advance;
    }
    if (font.generation() == generation) break;
  }

  const float lineH = font.lineHeight() * std::max(text.lineSpacing, 0.0f);
  float widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  // Line spacing counts only between lines: three lines of height 50 at spacing 2 take 50 + 2 *
  // 100 = 250.
  const float blockH = font.lineHeight() + lineH * static_cast<float>(lines.size() - 1);
  // Metres per font pixel: one line is characterSize * fontSize / 10 metres.
  const float scale = text.characterSize * static_cast<float>(text.fontSize) * 0.1f / font.lineHeight();

  // Anchors are numbered row by row, three to a row: 5 gives col 1 and row 0.5, the middle right.
  int a = static_cast<int>(text.anchor);
  float col = static_cast<float>(a % 3) * 0.5f;  // 0 left, 0.5 centre, 1 right
  float row = static_cast<float>(a / 3) * 0.5f;  // 0 upper, 0.5 middle, 1 lower
  const float left = -widest * col;
  const float top = blockH * row;  // y of the block's top edge (y up)
  const std::uint32_t rgba = PackColor(text.color);
  const glm::vec3 n(0, 0, -1);  // facing a camera that looks along +z
  bool any = false;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float align = text.alignment == TextAlignment::Center ? (widest - l.width) * 0.5f
                  : text.alignment == TextAlignment::Right ? widest - l.width : 0.0f;
    float baseline = top - font.ascender() - lineH * static_cast<float>(li);
    for (const auto& [g, penX] : l.glyphs) {
      // A space has no bitmap, but its advance is already in the pen positions of the glyphs after
      // it.
      if (g->width <= 0 || g->height <= 0) continue;
      float x0 = (left + align + penX + g->bearingX) * scale, x1 = x0 + g->width * scale;
      float y1 = (baseline + g->bearingY) * scale, y0 = y1 - g->height * scale;
      out.Quad({{x0, y0, 0}, n, {g->u0, g->v1}, rgba}, {{x0, y1, 0}, n, {g->u0, g->v0}, rgba},
               {{x1, y1, 0}, n, {g->u1, g->v0}, rgba}, {{x1, y0, 0}, n, {g->u1, g->v1}, rgba});
      any = true;
    }
  }
  return any;
}

}  // namespace platform::gl
