#pragma once
// A mesh that follows bones: every vertex belongs to one bone (rigid skinning, which suits
// low-poly models built of parts), and each late update the MeshFilter's mesh on this object is
// rewritten from the bind-pose mesh and where the bones are now. The output is in this object's
// own frame, so the MeshRenderer beside it draws it like any mesh.
//
// Bind() records the bones' poses relative to this object; call it once the bones stand in the
// pose the bind mesh was built in. Vertices of a bone that is gone keep their last place.
#include <vector>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/mesh.h"
#include "platform/object.h"

namespace platform {

class SkinnedMesh : public Component {
 public:
  MeshRef sharedMesh;               // the bind pose, in this object's frame; never edited here
  std::vector<int> vertexBones;     // one bone index per vertex of sharedMesh
  std::vector<Handle<GameObject>> bones;

  void Bind();
  // Rewrites the output now (LateUpdate does it every frame). Skipped while no bone has moved.
  void Skin();
  void LateUpdate() override { Skin(); }
  const MeshRef& output() const { return output_; }

 private:
  std::vector<glm::mat4> inverseBind_;
  std::vector<glm::mat4> last_;
  MeshRef output_;
};

}  // namespace platform
