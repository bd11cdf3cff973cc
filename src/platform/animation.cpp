/*
 * Turns a time in a clip into a pose. Sample wraps or clamps the time, picks the two keys around
 * it and passes them with an eased fraction to Blend, which mixes rotations, hips offset and goal
 * weights alike. A bone or state that cannot be found comes back as an empty name or -1.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"

namespace platform {

std::string_view HumanBoneName(HumanBodyBones bone) {
  static constexpr std::array<std::string_view, kHumanBoneCount> names = {
      "Hips", "Spine", "Chest", "Neck", "Head",
      "LeftUpperArm", "LeftLowerArm", "LeftHand",
      "RightUpperArm", "RightLowerArm", "RightHand",
      "LeftUpperLeg", "LeftLowerLeg", "LeftFoot",
      "RightUpperLeg", "RightLowerLeg", "RightFoot",
  };
  const auto i = static_cast<size_t>(bone);
  return i < names.size() ? names[i] : std::string_view();
}

Pose Pose::Blend(const Pose& a, const Pose& b, float t) {
  t = Maths::Clamp01(t);
  Pose out;
  for (size_t i = 0; i < out.rotation.size(); ++i) out.rotation[i] = Maths::Slerp(a.rotation[i], b.rotation[i], t);
  out.hipsOffset = a.hipsOffset + (b.hipsOffset - a.hipsOffset) * t;
  for (size_t i = 0; i < out.ikGoalWeight.size(); ++i)
    out.ikGoalWeight[i] = a.ikGoalWeight[i] + (b.ikGoalWeight[i] - a.ikGoalWeight[i]) * t;
  return out;
}

Pose AnimationClip::Sample(float seconds) const {
  if (keys.empty()) return Pose();
  if (keys.size() == 1) return keys[0].pose;
  const float length = Length();
  float t = seconds;
  if (loop && length > 0.0f) {
    // With a length of 2 s, 5 s wraps to 1 s. fmod keeps the sign, so -0.5 s needs the length
    // added to become 1.5 s.
    t = std::fmod(t, length);
    if (t < 0.0f) t += length;
  }
  t = std::clamp(t, 0.0f, length);
  size_t k = 1;
  while (k + 1 < keys.size() && keys[k].time < t) ++k;
  const Key& a = keys[k - 1];
  const Key& b = keys[k];
  const float span = b.time - a.time;
  // Keys at the same time leave no span to divide by, so the later one is taken.
  float f = span > 1e-6f ? (t - a.time) / span : 1.0f;
  f = f * f * (3.0f - 2.0f * f);  // ease in and out of every key
  return Pose::Blend(a.pose, b.pose, f);
}

int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace platform
