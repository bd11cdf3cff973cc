/*
 * Bind() stores the inverse of each bone's pose and gives the MeshFilter its own copy of the mesh.
 * Skin() multiplies each bone's present pose by that inverse and writes the moved vertices into
 * the copy, always starting from sharedMesh so errors do not build up.
 */
#include "platform/skinned_mesh.h"

#include <cassert>

namespace platform {

namespace {
// A bone's pose in `frame`'s space.
glm::mat4 Relative(const Transform& frame, const Transform& bone) { return frame.WorldToLocal() * bone.LocalToWorld(); }
}  // namespace

void SkinnedMesh::Bind() {
  assert(sharedMesh && vertexBones.size() == sharedMesh->vertices.size() &&
         "SkinnedMesh: give every vertex of sharedMesh a bone before Bind()");
  inverseBind_.assign(bones.size(), glm::mat4(1.0f));
  for (size_t i = 0; i < bones.size(); ++i)
    if (GameObject* b = bones[i].Get()) inverseBind_[i] = glm::inverse(Relative(transform(), b->transform()));
  last_.clear();
  output_ = std::make_shared<Mesh>(*sharedMesh);
  output_->dynamic = true;
  output_->MarkChanged();
  auto* filter = gameObject()->GetComponent<MeshFilter>();
  if (!filter) filter = gameObject()->AddComponent<MeshFilter>();
  filter->mesh = output_;
}

void SkinnedMesh::Skin() {
  if (!output_ || !sharedMesh) return;
  std::vector<glm::mat4> now(bones.size(), glm::mat4(1.0f));
  for (size_t i = 0; i < bones.size(); ++i) {
    // A bone still in its bind pose gives the identity. A missing bone reuses its last matrix, or
    // the identity if there is none.
    if (GameObject* b = bones[i].Get()) now[i] = Relative(transform(), b->transform()) * inverseBind_[i];
    else if (i < last_.size()) now[i] = last_[i];
  }
  if (now == last_) return;
  last_ = now;
  const Mesh& src = *sharedMesh;
  const bool normals = src.normals.size() == src.vertices.size();
  for (size_t v = 0; v < src.vertices.size(); ++v) {
    const int bone = vertexBones[v];
    // Vertices without a valid bone keep the bind position copied by Bind().
    if (bone < 0 || static_cast<size_t>(bone) >= now.size()) continue;
    const glm::mat4& m = now[static_cast<size_t>(bone)];
    output_->vertices[v] = glm::vec3(m * glm::vec4(src.vertices[v], 1.0f));
    if (normals) output_->normals[v] = glm::normalize(glm::mat3(m) * src.normals[v]);
  }
  output_->MarkChanged();
}

}  // namespace platform
