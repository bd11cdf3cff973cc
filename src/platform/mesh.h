#pragma once
// Triangle meshes shared by physics (static track colliders), procedural geometry (the track, the
// skid marks) and the renderer. A mesh is plain arrays; whoever changes them calls MarkChanged() so
// that the renderer re-uploads (dynamic meshes such as skid marks do this every few frames).
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"

namespace platform {

struct Mesh {
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec3> normals;   // empty, or one per vertex
  std::vector<glm::vec2> uv;        // empty, or one per vertex
  std::vector<glm::vec4> colors;    // empty, or one per vertex (rgba 0..1)
  std::vector<std::uint32_t> triangles;  // three indices per triangle
  bool dynamic = false;             // changes often: stream rather than cache

  void MarkChanged() { ++version; }
  std::uint64_t version = 0;

  void Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    triangles.clear();
    MarkChanged();
  }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
  // Smooth normals from the triangles (area weighted).
  void RecalculateNormals();
  // Axis-aligned bounds of the vertices (local space); zero box when empty. Kept between calls
  // until the version or the vertex count changes (the renderer asks for every object, every
  // camera, every frame).
  void Bounds(glm::vec3& min, glm::vec3& max) const;

 private:
  mutable glm::vec3 boundsMin_{0.0f}, boundsMax_{0.0f};
  mutable std::uint64_t boundsVersion_ = ~0ull;
  mutable std::size_t boundsCount_ = 0;
};

using MeshRef = std::shared_ptr<Mesh>;

// Holds the mesh of an object, for the renderer and for mesh colliders.
class MeshFilter : public Component {
 public:
  MeshRef mesh;
};

}  // namespace platform
