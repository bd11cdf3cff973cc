/*
 * Plays a controller's clips on a model's bones and then bends the limbs towards scripted goals.
 * Each Evaluate uses up triggers, advances the clip times, blends a running fade, writes the pose
 * and runs the IK pass, which must come last because it corrects the pose just written. Bones are
 * looked up lazily and held by handle, so a missing one is skipped. Enabled animators sit in a
 * shared list that EvaluateAll walks.
 */
#include "platform/animator.h"

#include <algorithm>

#include "platform/ik.h"
#include "platform/maths.h"

namespace platform {

void Animator::SetTrigger(std::string_view name) {
  if (!enabled()) return;
  set_[std::string(name)] = true;
  history_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) { set_[std::string(name)] = false; }

bool Animator::IsTriggerSet(std::string_view name) const {
  auto it = set_.find(std::string(name));
  return it != set_.end() && it->second;
}

// Lets code outside the controller use up a trigger: the second call returns false until
// SetTrigger fires again. The history keeps its entry.
bool Animator::ConsumeTrigger(std::string_view name) {
  auto it = set_.find(std::string(name));
  if (it == set_.end() || !it->second) return false;
  it->second = false;
  return true;
}

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(std::string(name));
  return it != bools_.end() && it->second;
}

float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(std::string(name));
  return it == floats_.end() ? 0.0f : it->second;
}

int Animator::TriggerCount(std::string_view name) const {
  return static_cast<int>(std::count(history_.begin(), history_.end(), name));
}

// ---------------------------------------------------------------- playback

std::string Animator::CurrentStateName() const {
  if (!controller || state_ < 0 || state_ >= static_cast<int>(controller->states.size())) return {};
  return controller->states[static_cast<size_t>(state_)].name;
}

// The first object of a matching name in visiting order wins, and the animator's own object never
// counts as a bone. The bind pose is whatever the bones show now, so a call in the middle of
// playback makes the animated pose the new base for every later one.
void Animator::Rebind() {
  for (int i = 0; i < kHumanBoneCount; ++i) {
    const std::string_view name = HumanBoneName(static_cast<HumanBodyBones>(i));
    GameObject* found = nullptr;
    gameObject()->VisitTree(true, [&](GameObject& g) {
      if (!found && &g != gameObject() && g.name == name) found = &g;
      return found == nullptr;
    });
    bones_[static_cast<size_t>(i)] = Handle<GameObject>(found);
    if (found) {
      bindPosition_[static_cast<size_t>(i)] = found->transform().LocalPosition();
      bindRotation_[static_cast<size_t>(i)] = found->transform().LocalRotation();
    }
  }
  bound_ = true;
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
  const auto i = static_cast<size_t>(bone);
  if (i >= bones_.size()) return nullptr;
  GameObject* g = bones_[i].Get();
  return g ? &g->transform() : nullptr;
}

void Animator::Evaluate(float dt) {
  if (controller && !controller->states.empty()) {
    const auto& states = controller->states;
    // Covers the first evaluation and a controller swapped for one with fewer states. An entry
    // state that is not found gives -1, which max turns into the first state.
    if (state_ < 0 || state_ >= static_cast<int>(states.size())) {
      state_ = std::max(0, controller->FindState(controller->entryState));
      stateTime_ = 0.0f;
      fadeFrom_ = -1;
    }
    // Triggers the controller knows switch state, in the order of its transitions. A trigger for
    // the state already playing is used up without restarting it.
    for (const auto& tr : controller->transitions) {
      if (!IsTriggerSet(tr.trigger)) continue;
      ConsumeTrigger(tr.trigger);
      const int to = controller->FindState(tr.toState);
      // The trigger is already used up here, even when its target state does not exist.
      if (to < 0 || to == state_) continue;
      // The state being left keeps its own clock, so its clip plays on during the fade. A switch
      // in the middle of a fade starts from the state that was fading in and drops the older one.
      fadeFrom_ = state_;
      fromTime_ = stateTime_;
      state_ = to;
      stateTime_ = 0.0f;
      fade_ = 0.0f;
      fadeDuration_ = tr.duration;
    }
    const float rate = std::max(0.0f, speed);
    stateTime_ += dt * rate * states[static_cast<size_t>(state_)].speed;
    Pose pose = states[static_cast<size_t>(state_)].clip.Sample(stateTime_);
    if (fadeFrom_ >= 0) {
      fromTime_ += dt * rate * states[static_cast<size_t>(fadeFrom_)].speed;
      fade_ += dt;
      // With a duration of 0.25 s and steps of 0.1 s, the new state's share is 0.4, then 0.8, and
      // the third step (0.3 s) ends the fade. A duration of 0 switches at once and never reaches
      // the division.
      if (fadeDuration_ <= 0.0f || fade_ >= fadeDuration_) {
        fadeFrom_ = -1;
      } else {
        const Pose from = states[static_cast<size_t>(fadeFrom_)].clip.Sample(fromTime_);
        pose = Pose::Blend(from, pose, fade_ / fadeDuration_);
      }
    }
    shown_ = pose;
    ApplyPose();
  }
  // Runs without a controller too, so goals also work on a model that nothing else animates.
  RunIK();
}

void Animator::ApplyPose() {
  if (!bound_) Rebind();
  for (int i = 0; i < kHumanBoneCount; ++i) {
    GameObject* g = bones_[static_cast<size_t>(i)].Get();
    if (!g) continue;
    const auto k = static_cast<size_t>(i);
    // Each pose starts from the stored bind values, not from the bone's current ones; otherwise
    // the hips offset and the rotations would add up frame after frame.
    glm::vec3 p = bindPosition_[k];
    if (i == static_cast<int>(HumanBodyBones::Hips)) p += shown_.hipsOffset;
    g->transform().SetLocalPositionAndRotation(p, bindRotation_[k] * shown_.rotation[k]);
  }
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
  goals_[Index(goal)].positionWeight = Maths::Clamp01(weight);
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
  goals_[Index(goal)].rotationWeight = Maths::Clamp01(weight);
}
void Animator::SetLookAtWeight(float weight) { lookAtWeight_ = Maths::Clamp01(weight); }

void Animator::RunIK() {
  // Most animators have no IK handler: the remembered lookup says so without building a list.
  if (!gameObject()->GetComponent<AnimatorIKBehaviour>()) return;
  // Handlers run before the goals are read, so what they set takes effect in the same evaluation.
  // Without an active handler the pass ends here and goals set earlier have no effect.
  std::vector<AnimatorIKBehaviour*> handlers = gameObject()->GetComponents<AnimatorIKBehaviour>();
  bool any = false;
  for (AnimatorIKBehaviour* h : handlers)
    if (h->IsActiveAndEnabled()) {
      h->OnAnimatorIK(0);
      any = true;
    }
  if (!any) return;
  if (!bound_) Rebind();
  using B = HumanBodyBones;
  struct Limb {
    AvatarIKGoal goal;
    B upper, middle, end;
    glm::vec3 bendHint;  // in the model's frame: elbows out and back, knees forward
  };
  static constexpr Limb limbs[] = {
      {AvatarIKGoal::LeftFoot, B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot, {0.0f, 0.0f, 1.0f}},
      {AvatarIKGoal::RightFoot, B::RightUpperLeg, B::RightLowerLeg, B::RightFoot, {0.0f, 0.0f, 1.0f}},
      {AvatarIKGoal::LeftHand, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand, {-1.0f, 0.0f, -0.5f}},
      {AvatarIKGoal::RightHand, B::RightUpperArm, B::RightLowerArm, B::RightHand, {1.0f, 0.0f, -0.5f}},
  };
  const Transform& model = transform();
  for (const Limb& l : limbs) {
    const Goal& g = goals_[Index(l.goal)];
    // The pose decides how much of the scripted goal it lets through (a foot put down, a wave).
    const float share = controller ? shown_.GoalWeight(l.goal) : 1.0f;
    // A scripted weight of 0.8 with a pose share of 0.5 gives 0.4, which puts the target 40% of
    // the way from the posed hand or foot to the goal.
    const float wp = g.positionWeight * share, wr = g.rotationWeight * share;
    Transform* upper = GetBoneTransform(l.upper);
    Transform* middle = GetBoneTransform(l.middle);
    Transform* end = GetBoneTransform(l.end);
    if (!upper || !middle || !end) continue;
    if (wp > 0.0f) {
      const glm::vec3 target = end->Position() + (g.position - end->Position()) * wp;
      ik::SolveTwoBone(*upper, *middle, *end, target, model.TransformDirection(l.bendHint));
    }
    // Comes after the limb is solved, since turning the upper bones also turns the end bone.
    if (wr > 0.0f) end->SetRotation(Maths::Slerp(end->Rotation(), g.rotation, wr));
  }
  if (lookAtWeight_ > 0.0f)
    if (Transform* head = GetBoneTransform(B::Head)) ik::LookAt(*head, lookAt_, lookAtWeight_);
}

// ---------------------------------------------------------------- registry

namespace {
std::vector<Animator*>& AnimatorList() {
  static std::vector<Animator*> list;
  return list;
}
}  // namespace

void Animator::OnEnable() {
  if (registryIndex_ >= 0) return;
  registryIndex_ = static_cast<int>(AnimatorList().size());
  AnimatorList().push_back(this);
}

// Removes in constant time by moving the last entry into the freed slot, so the list's order is
// not kept. The own index is cleared last: when this animator is itself the last entry, the line
// above has just written it again.
void Animator::OnDisable() {
  if (registryIndex_ < 0) return;
  auto& list = AnimatorList();
  Animator* last = list.back();
  list[static_cast<size_t>(registryIndex_)] = last;
  last->registryIndex_ = registryIndex_;
  list.pop_back();
  registryIndex_ = -1;
}

// Does nothing when OnDisable has already run, as the index is then -1.
void Animator::OnDestroy() { Animator::OnDisable(); }

void Animator::EvaluateAll(float dt) {
  if (AnimatorList().empty()) return;
  // A copy: IK handlers may switch animators on or off.
  const std::vector<Animator*> list = AnimatorList();
  // An animator that a handler switched off earlier in this pass has index -1 and is skipped; one
  // switched on waits for the next pass.
  for (Animator* a : list)
    if (a->registryIndex_ >= 0 && !a->IsDestroying()) a->Evaluate(dt);
}

}  // namespace platform
