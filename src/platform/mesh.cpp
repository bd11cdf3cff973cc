/*
 * Derives smooth normals and a bounding box from a mesh's plain arrays. The box is kept until the
 * version or vertex count moves, so code that shifts vertices in place must call MarkChanged()
 * before asking for Bounds() again.
 */
#include "platform/mesh.h"

namespace platform {

void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), glm::vec3(0.0f));
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    std::uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    // Clockwise winding seen from the front in this left-handed frame: (b-a) x (c-a) points out.
    glm::vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    // The cross product is twice the triangle's area long, so summing it unnormalised gives large
    // triangles more say.
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (auto& n : normals) {
    float l = glm::length(n);
    // Unused vertices and cancelling normals have no direction to normalise; they point up.
    n = l > 1e-12f ? n / l : glm::vec3(0, 1, 0);
  }
  MarkChanged();
}

void Mesh::Bounds(glm::vec3& mn, glm::vec3& mx) const {
  if (boundsVersion_ != version || boundsCount_ != vertices.size()) {
    boundsVersion_ = version;
    boundsCount_ = vertices.size();
    boundsMin_ = boundsMax_ = vertices.empty() ? glm::vec3(0.0f) : vertices[0];
    for (const auto& v : vertices) {
      boundsMin_ = glm::min(boundsMin_, v);
      boundsMax_ = glm::max(boundsMax_, v);
    }
  }
  mn = boundsMin_;
  mx = boundsMax_;
}

}  // namespace platform
