#include "platform/ik.h"

#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

namespace platform::ik {

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The rotation taking direction a onto direction b (both non-zero), the short way.
glm::quat FromTo(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 na = glm::normalize(a), nb = glm::normalize(b);
  const float d = glm::dot(na, nb);
  if (d > 0.999999f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(na, glm::vec3(1, 0, 0));
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(na, glm::vec3(0, 1, 0));
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  return glm::rotation(na, nb);
}

// Rotates `bone` in world space by `delta`, its children with it.
void RotateWorld(Transform& bone, const glm::quat& delta) { bone.SetRotation(glm::normalize(delta * bone.Rotation())); }

}  // namespace

void SolveTwoBone(Transform& upper, Transform& middle, const Transform& end, const glm::vec3& target,
                  const glm::vec3& bendHint) {
  if (!Finite(target)) return;
  const glm::vec3 a = upper.Position(), b = middle.Position(), c = end.Position();
  const float l1 = glm::length(b - a), l2 = glm::length(c - b);
  const glm::vec3 toTarget = target - a;
  const float reach = glm::length(toTarget);
  if (l1 < 1e-5f || l2 < 1e-5f || reach < 1e-5f) return;
  const glm::vec3 dir = toTarget / reach;
  // Distance from the upper joint to the end, as close to the target's as the limb can make it.
  const float d = std::clamp(reach, std::abs(l1 - l2) + 1e-5f, l1 + l2 - 1e-5f);

  // Where the middle joint goes: in the plane of the limb's current bend (or the hint's), on the
  // side it already bends to.
  glm::vec3 bend = (b - a) - dir * glm::dot(b - a, dir);
  if (glm::dot(bend, bend) < 1e-8f) bend = bendHint - dir * glm::dot(bendHint, dir);
  if (glm::dot(bend, bend) < 1e-8f) {
    bend = glm::cross(dir, glm::vec3(1, 0, 0));
    if (glm::dot(bend, bend) < 1e-8f) bend = glm::cross(dir, glm::vec3(0, 0, 1));
  }
  bend = glm::normalize(bend);
  const float cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d), -1.0f, 1.0f);
  const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
  const glm::vec3 knee = a + (dir * cosA + bend * sinA) * l1;

  RotateWorld(upper, FromTo(b - a, knee - a));
  const glm::vec3 b2 = middle.Position(), c2 = end.Position();
  const glm::vec3 goal = a + dir * d;
  RotateWorld(middle, FromTo(c2 - b2, goal - b2));
}

void LookAt(Transform& head, const glm::vec3& target, float weight, float maxDegrees) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  if (weight <= 0.0f || !Finite(target)) return;
  const glm::vec3 to = target - head.Position();
  if (glm::dot(to, to) < 1e-8f) return;
  const glm::vec3 face = head.Rotation() * glm::vec3(0, 0, 1);
  glm::quat turn = FromTo(face, to);
  const float angle = glm::degrees(glm::angle(turn));
  const float allowed = std::min(angle, maxDegrees) * weight;
  if (angle > 1e-4f) turn = glm::slerp(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), turn, allowed / angle);
  RotateWorld(head, turn);
}

}  // namespace platform::ik
