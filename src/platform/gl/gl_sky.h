#pragma once
// The sky's cloud cover: one tiling texture, so that a sky pixel makes one lookup.
#include <glm/glm.hpp>

#include "platform/gl/gl_api.h"

namespace platform::gl {

// Cloud cover 0..1 in every channel (RGBA8, mipmapped, repeating), one period per unit of
// texture coordinate: two octaves of value noise (the second three times finer) through the
// sky's threshold, so the shader only fades it towards the horizon.
GLuint MakeCloudTexture();

// The lowest row (pixels above the viewport's bottom, `height` rows in all) from which the sky can
// show in a perspective view through `viewProj` from `eye` (camera up `up`, far plane `far`), with
// the ground nowhere below `floorY` under every ray to the far plane. A ray that points down
// steeply enough to sink below the floor before the far plane has met the ground on the way, so
// the sky shows only above the line where rays point down that steeply (a degree to spare).
// 0: all of it (rolled or steep views, or too high above the floor to say); `height`: none.
int SkyBottomRow(const glm::mat4& viewProj, const glm::vec3& eye, const glm::vec3& up, float far, float floorY, int height);

}  // namespace platform::gl
