/*
 * Picks a near or far mesh for each scenery cell, and whether the near one casts shadows, from the
 * view camera's ground distance. It runs in LateUpdate and leaves the cells as they are when there
 * is no camera.
 */
#include "track/scenery_lod.h"

#include <algorithm>

using namespace platform;

namespace tracklook {

Camera* SceneryLod::ViewCamera() {
  if (Camera* c = Camera::main()) return c;
  for (Camera* c : Camera::allCameras())
    if (!c->orthographic && !c->targetTexture) return c;
  return nullptr;
}

void SceneryLod::Apply(glm::vec2 eye) {
  for (Cell& c : cells) {
    // An eye inside the rectangle clamps to itself, so its distance is 0.
    const glm::vec2 nearest = glm::clamp(eye, c.min, c.max);
    const float d = glm::length(eye - nearest);
    // With 110 and 8 metres, a near cell holds until 118 and a far one returns only below 102.
    const bool near = c.showingNear ? d < nearMetres + slackMetres : d < nearMetres - slackMetres;
    const bool casting = c.casting ? d < shadowMetres + slackMetres : d < shadowMetres - slackMetres;
    if (casting != c.casting) {
      c.casting = casting;
      if (Renderer* r = c.near.Get()) r->castShadows = casting ? ShadowCasting::On : ShadowCasting::Off;
    }
    // The renderers' real state is compared too, so one switched elsewhere is set right again.
    if (near == c.showingNear && c.near && c.far && c.near->enabled() == near && c.far->enabled() != near) continue;
    c.showingNear = near;
    if (Renderer* r = c.near.Get()) r->SetEnabled(near);
    if (Renderer* r = c.far.Get()) r->SetEnabled(!near);
  }
}

void SceneryLod::LateUpdate() {
  if (const Camera* cam = ViewCamera()) {
    const glm::vec3 p = cam->transform().Position();
    Apply({p.x, p.z});
  }
}

}  // namespace tracklook
