#pragma once
// Inverse kinematics on scene-object bones: a two-bone limb (shoulder-elbow-hand, hip-knee-foot)
// reaching for a point, and a head turning to look at one. Both rotate the bones' transforms in
// place and keep their lengths; positions are world space.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/object.h"

namespace platform::ik {

// Turns `upper` and `middle` so that `end` lands on `target` when it is within reach (then to
// well under a millimetre), or as close as the limb's lengths allow: stretched straight towards
// a target too far, folded towards one too near. The limb keeps its current bend plane; `bendHint`
// (world) picks the side the middle joint goes to when the limb is straight. Never produces NaN,
// whatever the target (a target on the upper joint leaves the limb as it is).
void SolveTwoBone(Transform& upper, Transform& middle, const Transform& end, const glm::vec3& target,
                  const glm::vec3& bendHint);

// Turns `head` (whose +z is its face) towards `target` by `weight` (0..1), at most `maxDegrees`
// from where the animation left it.
void LookAt(Transform& head, const glm::vec3& target, float weight, float maxDegrees = 75.0f);

}  // namespace platform::ik
