#pragma once
// Distance detail for merged scenery: each ground cell has a near mesh and a far one of the same
// things in a few triangles; whichever suits the view camera's distance to the cell is drawn, the
// other switched off. The switch has a few metres of slack either way, so that a cell at the edge
// does not flicker while the camera sways. Near cells cast shadows only within shadowMetres: the
// sun's shadow box reaches little further, and a whole cell of trees would be drawn into it for
// the few shadows at its edge.
#include <vector>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/render.h"

namespace tracklook {

class SceneryLod : public platform::Component {
 public:
  struct Cell {
    glm::vec2 min{0.0f}, max{0.0f};  // the cell's ground rectangle (x/z)
    platform::Handle<platform::Renderer> near, far;
    bool showingNear = true;
    bool casting = true;
  };
  std::vector<Cell> cells;
  float nearMetres = 110.0f;  // from the camera to the nearest point of the cell, in x/z
  float slackMetres = 8.0f;
  float shadowMetres = 40.0f;

  // The camera whose distance counts: the main camera, else the first enabled perspective camera
  // that draws to the screen; null when there is none.
  static platform::Camera* ViewCamera();
  // Shows each cell's near or far mesh for a camera at `eye` (x/z).
  void Apply(glm::vec2 eye);
  void LateUpdate() override;
};

}  // namespace tracklook
