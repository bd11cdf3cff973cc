/*
 * Breaks boxes, cylinders, cones and spheres into flat polygons and appends them to the mesh the
 * builder refers to. Shape methods compute corners in local space and pass them through Triangle
 * or Quad to Face, which transforms them, computes the normal and writes vertices and indices.
 * Transform, colour and uv rectangle are read as a face is added, so set them before the shape.
 * MakeFlatShaded stands apart and rebuilds an existing mesh.
 */
#include "platform/render_shapes.h"

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

namespace platform {

void MeshBuilder::SetTransform(const glm::mat4& m) { m_ = m; }

void MeshBuilder::SetTransform(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale) {
  m_ = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.0f), scale);
}

// n must be 3 or 4: w has room for four corners and the first triangle reads w[2]. The vertex,
// normal, uv and colour arrays must be equally long on entry, because base indexes them together.
void MeshBuilder::Face(const glm::vec3* c, int n) {
  glm::vec3 w[4];
  for (int i = 0; i < n; ++i) w[i] = P(c[i]);
  glm::vec3 normal = glm::cross(w[1] - w[0], w[2] - w[0]);
  // The second cross product weights a bent quad's normal by area and still gives a direction when
  // the first triangle has collapsed, as in CylinderY with topR 0.
  if (n == 4) normal += glm::cross(w[2] - w[0], w[3] - w[0]);
  float len = glm::length(normal);
  normal = len > 1e-12f ? normal / len : glm::vec3(0, 1, 0);
  // Read before the pushes: with 8 vertices present, a quad adds indices 8, 9, 10 and 8, 10, 11.
  const auto base = static_cast<std::uint32_t>(mesh_.vertices.size());
  const glm::vec2 uvs[4] = {{uvRect_.x, uvRect_.y}, {uvRect_.x, uvRect_.w}, {uvRect_.z, uvRect_.w}, {uvRect_.z, uvRect_.y}};
  for (int i = 0; i < n; ++i) {
    mesh_.vertices.push_back(w[i]);
    mesh_.normals.push_back(normal);
    // A triangle's third corner takes (u1, v0), so the default rectangle gives it uvs (0, 0), (0,
    // 1) and (1, 0).
    mesh_.uv.push_back(n == 3 && i == 2 ? glm::vec2(uvRect_.z, uvRect_.y) : uvs[i]);
    mesh_.colors.push_back(color_);
  }
  mesh_.triangles.insert(mesh_.triangles.end(), {base, base + 1, base + 2});
  if (n == 4) mesh_.triangles.insert(mesh_.triangles.end(), {base, base + 2, base + 3});
  mesh_.MarkChanged();
}

void MeshBuilder::Triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 v[3] = {a, b, c};
  Face(v, 3);
}

void MeshBuilder::Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
  const glm::vec3 v[4] = {a, b, c, d};
  Face(v, 4);
}

void MeshBuilder::Wedge(const glm::vec3& o, const glm::vec3& s, const glm::vec2& top) {
  glm::vec3 h = s * 0.5f;
  // Bottom corners b*, top corners t*: x -/+ , z -/+.
  glm::vec3 b00 = o + glm::vec3(-h.x, -h.y, -h.z), b10 = o + glm::vec3(h.x, -h.y, -h.z);
  glm::vec3 b01 = o + glm::vec3(-h.x, -h.y, h.z), b11 = o + glm::vec3(h.x, -h.y, h.z);
  // With s.x = 2 and top.x = 0.5 the bottom spans x from -1 to 1 and the top from -0.5 to 0.5.
  glm::vec3 t00 = o + glm::vec3(-h.x * top.x, h.y, -h.z * top.y), t10 = o + glm::vec3(h.x * top.x, h.y, -h.z * top.y);
  glm::vec3 t01 = o + glm::vec3(-h.x * top.x, h.y, h.z * top.y), t11 = o + glm::vec3(h.x * top.x, h.y, h.z * top.y);
  Quad(t00, t01, t11, t10);  // top (+y)
  Quad(b00, b10, b11, b01);  // bottom
  Quad(b00, t00, t10, b10);  // back (-z)
  Quad(b11, t11, t01, b01);  // front (+z)
  Quad(b01, t01, t00, b00);  // left (-x)
  Quad(b10, t10, t11, b11);  // right (+x)
}

void MeshBuilder::Box(const glm::vec3& centre, const glm::vec3& size) { Wedge(centre, size, glm::vec2(1.0f)); }

void MeshBuilder::CylinderX(const glm::vec3& c, float r, float len, int sides) {
  float hx = len * 0.5f;
  for (int i = 0; i < sides; ++i) {
    float a0 = 2.0f * 3.14159265f * i / sides, a1 = 2.0f * 3.14159265f * (i + 1) / sides;
    glm::vec3 p0(0, std::cos(a0) * r, std::sin(a0) * r), p1(0, std::cos(a1) * r, std::sin(a1) * r);
    glm::vec3 l0 = c + p0 - glm::vec3(hx, 0, 0), l1 = c + p1 - glm::vec3(hx, 0, 0);
    glm::vec3 r0 = c + p0 + glm::vec3(hx, 0, 0), r1 = c + p1 + glm::vec3(hx, 0, 0);
    Quad(l0, l1, r1, r0);
    Triangle(c + glm::vec3(hx, 0, 0), r0, r1);
    Triangle(c - glm::vec3(hx, 0, 0), l1, l0);
  }
}

void MeshBuilder::CylinderY(const glm::vec3& b, float r, float h, int sides, float topR) {
  // Zero is not replaced: it gives a cone, whose top cap would have no area and is skipped below.
  if (topR < 0) topR = r;
  for (int i = 0; i < sides; ++i) {
    float a0 = 2.0f * 3.14159265f * i / sides, a1 = 2.0f * 3.14159265f * (i + 1) / sides;
    glm::vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
    glm::vec3 top(0, h, 0);
    Quad(b + d1 * r, b + d1 * topR + top, b + d0 * topR + top, b + d0 * r);
    if (topR > 0) Triangle(b + top, b + d0 * topR + top, b + d1 * topR + top);
    Triangle(b, b + d1 * r, b + d0 * r);
  }
}

void MeshBuilder::ConeY(const glm::vec3& b, float r, float h, int sides) {
  for (int i = 0; i < sides; ++i) {
    float a0 = 2.0f * 3.14159265f * i / sides, a1 = 2.0f * 3.14159265f * (i + 1) / sides;
    glm::vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
    Triangle(b + d1 * r, b + glm::vec3(0, h, 0), b + d0 * r);
    Triangle(b, b + d1 * r, b + d0 * r);
  }
}

void MeshBuilder::Sphere(const glm::vec3& c, const glm::vec3& rad, int rings, int sides) {
  auto at = [&](int ring, int side) {
    // With rings = 4 the latitudes are -90, -45, 0, 45 and 90 degrees, from the bottom pole to the
    // top.
    float lat = 3.14159265f * ring / rings - 3.14159265f * 0.5f;
    float lon = 2.0f * 3.14159265f * side / sides;
    return c + rad * glm::vec3(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      glm::vec3 a = at(i, j), b = at(i + 1, j), d = at(i, j + 1), e = at(i + 1, j + 1);
      // Two corners of the cell meet at a pole, so one triangle replaces the quad. rings must be
      // at least 2 for the sphere to have volume.
      if (i == 0) Triangle(a, e, b);
      else if (i == rings - 1) Triangle(a, d, b);
      else Quad(a, d, e, b);
    }
}

void MakeFlatShaded(Mesh& m) {
  Mesh out;
  // Attributes are carried over only when there is one per vertex; otherwise that array ends up
  // empty.
  const bool uv = m.uv.size() == m.vertices.size(), col = m.colors.size() == m.vertices.size();
  for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
    std::uint32_t t[3] = {m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]};
    glm::vec3 n = glm::cross(m.vertices[t[1]] - m.vertices[t[0]], m.vertices[t[2]] - m.vertices[t[0]]);
    float len = glm::length(n);
    n = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
    for (std::uint32_t k : t) {
      // Two triangles sharing an edge go from 4 vertices to 6, indexed 0 to 5.
      out.triangles.push_back(static_cast<std::uint32_t>(out.vertices.size()));
      out.vertices.push_back(m.vertices[k]);
      out.normals.push_back(n);
      if (uv) out.uv.push_back(m.uv[k]);
      if (col) out.colors.push_back(m.colors[k]);
    }
  }
  m.vertices = std::move(out.vertices);
  m.normals = std::move(out.normals);
  m.uv = std::move(out.uv);
  m.colors = std::move(out.colors);
  m.triangles = std::move(out.triangles);
  m.MarkChanged();
}

}  // namespace platform
