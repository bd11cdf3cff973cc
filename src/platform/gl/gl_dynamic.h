#pragma once
// Geometry the renderer builds fresh for each draw: camera-facing particle quads and trail ribbons
// (world space) and the glyph quads of 3D text (the text object's local space).
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gl/gl_font.h"
#include "platform/gl/gl_resources.h"
#include "platform/render.h"

namespace platform::gl {

struct DynamicGeometry {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
  // Two triangles a-b-c, a-c-d, clockwise seen from the front.
  void Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
};

// camRight / camUp: the viewing camera's world axes.
void BuildParticles(const ParticleSystem& ps, const glm::vec3& camRight, const glm::vec3& camUp, DynamicGeometry& out);
void BuildTrail(const TrailRenderer& trail, const glm::vec3& cameraPos, double now, DynamicGeometry& out);
// False when the font is missing or the text has no visible glyph.
bool BuildText(const TextMesh& text, FontAtlas& font, DynamicGeometry& out);

}  // namespace platform::gl
