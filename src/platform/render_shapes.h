#pragma once
// Building procedural low-poly meshes: flat-shaded boxes, prisms, cylinders, cones and spheres
// with a colour (and uv) per part, appended into one Mesh so that a whole model draws in one call.
// Triangles are wound clockwise seen from outside, as the renderer and Mesh::RecalculateNormals
// expect; every face gets its own vertices so that the facets read as such.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/mesh.h"

namespace platform {

class MeshBuilder {
 public:
  explicit MeshBuilder(Mesh& mesh) : mesh_(mesh) {}

  // Placement of the shapes added next (local to the mesh): p' = translate * rotate * scale * p.
  void SetTransform(const glm::mat4& m);
  void SetTransform(const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0),
                    const glm::vec3& scale = glm::vec3(1.0f));
  void ResetTransform() { SetTransform(glm::mat4(1.0f)); }
  // Colour and uv rectangle (u0, v0, u1, v1) of the shapes added next; faces map onto the rect.
  void SetColor(const glm::vec4& c) { color_ = c; }
  void SetUvRect(const glm::vec4& r) { uvRect_ = r; }

  // A flat polygon (3 or 4 corners, clockwise seen from the front); the normal is computed.
  void Triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
  void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d);
  // A box centred at `centre` with full extents `size`.
  void Box(const glm::vec3& centre, const glm::vec3& size);
  // A box whose top face is narrower: `topScale` scales the top's x and z about the centre.
  void Wedge(const glm::vec3& centre, const glm::vec3& size, const glm::vec2& topScale);
  // A cylinder along the local x axis (wheels, axles) or y axis (trunks, posts).
  void CylinderX(const glm::vec3& centre, float radius, float length, int sides);
  void CylinderY(const glm::vec3& base, float radius, float height, int sides, float topRadius = -1.0f);
  void ConeY(const glm::vec3& base, float radius, float height, int sides);
  // A low-poly sphere (latitude rings x sides).
  void Sphere(const glm::vec3& centre, const glm::vec3& radii, int rings, int sides);

  Mesh& mesh() { return mesh_; }

 private:
  glm::vec3 P(const glm::vec3& p) const { return glm::vec3(m_ * glm::vec4(p, 1.0f)); }
  void Face(const glm::vec3* corners, int n);

  Mesh& mesh_;
  glm::mat4 m_{1.0f};
  glm::vec4 color_{1.0f};
  glm::vec4 uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

// A flat-shaded mesh needs every triangle to own its three vertices: splits shared vertices and
// sets face normals (terrain and other grids built with shared vertices).
void MakeFlatShaded(Mesh& mesh);

}  // namespace platform
