#pragma once
// Humanoid key-pose animation: the bones an animator drives, poses, clips of key poses, and the
// controller (states and the triggers that switch between them) an Animator plays.
//
// A pose holds the local rotation of every humanoid bone relative to its bind rotation (identity
// is the bind pose), an offset of the hips from their bind position, and for each IK goal the
// share of the scripted goal the pose lets through (1: hands and feet go where the script puts
// them; 0: the pose's own limb shows, e.g. a foot put down or a hand waved).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

enum class HumanBodyBones {
  Hips = 0, Spine = 1, Chest = 2, Neck = 3, Head = 4,
  LeftUpperArm = 5, LeftLowerArm = 6, LeftHand = 7,
  RightUpperArm = 8, RightLowerArm = 9, RightHand = 10,
  LeftUpperLeg = 11, LeftLowerLeg = 12, LeftFoot = 13,
  RightUpperLeg = 14, RightLowerLeg = 15, RightFoot = 16,
};
inline constexpr int kHumanBoneCount = 17;

// The object name an animator looks for under its own object for each bone ("Hips", "Spine",
// "Chest", "Neck", "Head", "LeftUpperArm", ...).
std::string_view HumanBoneName(HumanBodyBones bone);

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };
inline constexpr int kIKGoalCount = 4;

struct Pose {
  std::array<glm::quat, kHumanBoneCount> rotation;
  glm::vec3 hipsOffset{0.0f};  // metres, in the hips' parent frame
  std::array<float, kIKGoalCount> ikGoalWeight{1.0f, 1.0f, 1.0f, 1.0f};

  Pose() { rotation.fill(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)); }
  glm::quat& operator[](HumanBodyBones b) { return rotation[static_cast<size_t>(b)]; }
  const glm::quat& operator[](HumanBodyBones b) const { return rotation[static_cast<size_t>(b)]; }
  float& GoalWeight(AvatarIKGoal g) { return ikGoalWeight[static_cast<size_t>(g)]; }
  float GoalWeight(AvatarIKGoal g) const { return ikGoalWeight[static_cast<size_t>(g)]; }

  // a at t = 0, b at t = 1 (t clamped): rotations slerped the short way, the rest lerped.
  static Pose Blend(const Pose& a, const Pose& b, float t);
};

// Key poses over time, smoothly eased between keys. A clip with one key holds that pose.
struct AnimationClip {
  struct Key {
    float time = 0.0f;  // seconds from the clip's start, ascending
    Pose pose;
  };
  std::string name;
  std::vector<Key> keys;
  bool loop = true;  // false: holds the last key once played through

  float Length() const { return keys.empty() ? 0.0f : keys.back().time; }
  // The pose at `seconds` of play (wrapped for loops, clamped otherwise).
  Pose Sample(float seconds) const;
};

// States by name, each playing one clip, and triggers that cross-fade into a state from any
// other. A trigger with no transition is left set (it waits for a controller that knows it).
struct AnimatorController {
  struct State {
    std::string name;
    AnimationClip clip;
    float speed = 1.0f;  // multiplies the animator's playback speed
  };
  struct Transition {
    std::string trigger;
    std::string toState;
    float duration = 0.25f;  // cross-fade, seconds of game time (not scaled by playback speed)
  };
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::string entryState;  // played first; the first state when empty

  // -1 when there is no such state.
  int FindState(std::string_view name) const;
};

}  // namespace platform
