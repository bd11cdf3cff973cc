#pragma once
// The skeletal-animation controller of a humanoid model. The game fires named triggers and sets a
// playback speed; with a controller (animation.h) the animator plays its states' key poses on the
// model's bones, cross-fading when a trigger switches state, and then runs the IK pass: every
// AnimatorIKBehaviour on the same object sets goals (OnAnimatorIK), and the animator turns the
// limbs to reach them and the head to look.
//
// A trigger stays set until the controller consumes it (a transition on it, or ConsumeTrigger)
// or ResetTrigger clears it; every SetTrigger call is also appended to the history, in order.
// Triggers fired while the component is disabled are ignored, as on a switched-off animator.
//
// Bones are the objects under this one named by HumanBoneName(); they are looked up on the
// first evaluation (or by Rebind()), and their local positions then are the bind pose. IK goal
// weights and positions stay as last set: a goal keeps pulling until its weight is set to 0.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/animation.h"
#include "platform/handle.h"
#include "platform/object.h"

namespace platform {

class Animator;

// A component beside an animator that sets its IK goals, once per evaluation.
class AnimatorIKBehaviour : public Component {
 public:
  virtual void OnAnimatorIK(int layerIndex) = 0;
};

class Animator final : public Component {
 public:
  float speed = 1.0f;  // playback rate; 0 holds the pose
  std::shared_ptr<const AnimatorController> controller;  // null: triggers are only recorded

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  // True once for a set trigger, clearing it.
  bool ConsumeTrigger(std::string_view name);

  void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  float GetFloat(std::string_view name) const;

  // Every accepted SetTrigger, oldest first.
  const std::vector<std::string>& History() const { return history_; }
  int TriggerCount(std::string_view name) const;
  // "" when none was fired.
  std::string LastTrigger() const { return history_.empty() ? std::string() : history_.back(); }
  void ClearHistory() { history_.clear(); }

  // --- playback (with a controller)
  // The state playing (the one faded into), "" before the first evaluation or without a controller.
  std::string CurrentStateName() const;
  bool IsInTransition() const { return fadeFrom_ >= 0; }
  // The pose shown after the last evaluation (blend included).
  const Pose& CurrentPose() const { return shown_; }
  // Advances `dt` seconds: consumes the triggers the controller knows, cross-fades, writes the
  // pose to the bones, then runs the IK pass. The engine calls it for every enabled animator
  // after the frame's updates; tests may call it directly.
  void Evaluate(float dt);
  // Looks the bones up again and takes their current local poses as the bind pose.
  void Rebind();
  // The bone's transform, or null when the model has no such bone.
  Transform* GetBoneTransform(HumanBodyBones bone) const;

  // --- IK goals (world space); weights clamped to 0..1
  void SetIKPosition(AvatarIKGoal goal, const glm::vec3& position) { goals_[Index(goal)].position = position; }
  void SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation) { goals_[Index(goal)].rotation = rotation; }
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  float GetIKPositionWeight(AvatarIKGoal goal) const { return goals_[Index(goal)].positionWeight; }
  float GetIKRotationWeight(AvatarIKGoal goal) const { return goals_[Index(goal)].rotationWeight; }
  glm::vec3 GetIKPosition(AvatarIKGoal goal) const { return goals_[Index(goal)].position; }
  void SetLookAtWeight(float weight);
  void SetLookAtPosition(const glm::vec3& position) { lookAt_ = position; }
  float GetLookAtWeight() const { return lookAtWeight_; }
  glm::vec3 GetLookAtPosition() const { return lookAt_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // The engine's animation step: Evaluate(dt) on every enabled animator on an active object.
  static void EvaluateAll(float dt);

 private:
  struct Goal {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float positionWeight = 0.0f;
    float rotationWeight = 0.0f;
  };
  static size_t Index(AvatarIKGoal g) { return static_cast<size_t>(g); }
  void ApplyPose();
  void RunIK();

  std::unordered_map<std::string, bool> set_;
  std::unordered_map<std::string, bool> bools_;
  std::unordered_map<std::string, float> floats_;
  std::vector<std::string> history_;

  // Playback.
  int state_ = -1, fadeFrom_ = -1;
  float stateTime_ = 0.0f, fromTime_ = 0.0f, fade_ = 0.0f, fadeDuration_ = 0.0f;
  Pose shown_;
  std::array<Handle<GameObject>, kHumanBoneCount> bones_;
  std::array<glm::vec3, kHumanBoneCount> bindPosition_{};
  std::array<glm::quat, kHumanBoneCount> bindRotation_{};
  bool bound_ = false;

  std::array<Goal, kIKGoalCount> goals_{};
  glm::vec3 lookAt_{0.0f};
  float lookAtWeight_ = 0.0f;
  int registryIndex_ = -1;
};

}  // namespace platform
