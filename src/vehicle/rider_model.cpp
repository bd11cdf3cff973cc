#include "vehicle/rider_model.h"

#include <array>

#include <glm/gtx/quaternion.hpp>

#include "platform/animator.h"
#include "platform/maths.h"
#include "platform/render_shapes.h"
#include "platform/scene.h"
#include "platform/skinned_mesh.h"
#include "vehicle/ik_racer.h"

using namespace platform;
using B = HumanBodyBones;

namespace vehicle {

namespace {

// The bind pose, in the Rider object's frame (metres; the Rider sits 0.45 m above the bike's
// origin, 0.1 m behind it): seated behind the tank, hands on the grips, boots on the pegs.
struct Joint {
  const char* name;
  int parent;  // index into kJoints, -1 for the Rider itself
  glm::vec3 at;
};
// Humanoid bones first, in HumanBodyBones order, then the finger bones.
constexpr int kFingersLeft = 17, kThumbLeft = 18, kFingersRight = 19, kThumbRight = 20, kJointCount = 21;
constexpr std::array<Joint, kJointCount> kJoints = {{
    {"Hips", -1, {0.0f, 0.10f, -0.12f}},
    {"Spine", 0, {0.0f, 0.18f, -0.08f}},
    {"Chest", 1, {0.0f, 0.32f, 0.06f}},
    {"Neck", 2, {0.0f, 0.47f, 0.23f}},
    {"Head", 3, {0.0f, 0.55f, 0.30f}},
    {"LeftUpperArm", 2, {-0.19f, 0.45f, 0.21f}},
    {"LeftLowerArm", 5, {-0.38f, 0.26f, 0.47f}},
    {"LeftHand", 6, {-0.29f, 0.19f, 0.82f}},
    {"RightUpperArm", 2, {0.19f, 0.45f, 0.21f}},
    {"RightLowerArm", 8, {0.38f, 0.26f, 0.47f}},
    {"RightHand", 9, {0.29f, 0.19f, 0.82f}},
    {"LeftUpperLeg", 0, {-0.12f, 0.10f, -0.10f}},
    {"LeftLowerLeg", 11, {-0.24f, 0.06f, 0.36f}},
    {"LeftFoot", 12, {-0.25f, -0.34f, 0.06f}},
    {"RightUpperLeg", 0, {0.12f, 0.10f, -0.10f}},
    {"RightLowerLeg", 14, {0.24f, 0.06f, 0.36f}},
    {"RightFoot", 15, {0.25f, -0.34f, 0.06f}},
    {"Fingers", 7, {-0.29f, 0.19f, 0.87f}},
    {"Thumb", 7, {-0.26f, 0.21f, 0.84f}},
    {"Fingers", 10, {0.29f, 0.19f, 0.87f}},
    {"Thumb", 10, {0.26f, 0.21f, 0.84f}},
}};
static_assert(kFingersLeft == kHumanBoneCount, "finger bones follow the humanoid ones");

glm::vec3 At(B b) { return kJoints[static_cast<size_t>(b)].at; }

// Rotation that turns the bind direction of bone `from` -> `to` onto `dir`, both in the frame the
// bone's rotation is applied in (its parent's, posed by `parent`).
glm::quat Aim(B from, B to, const glm::vec3& dir, const glm::quat& parent = glm::quat(1, 0, 0, 0)) {
  return glm::rotation(glm::normalize(At(to) - At(from)), glm::normalize(glm::inverse(parent) * dir));
}

glm::quat E(float x, float y, float z) { return Maths::Euler(x, y, z); }

// A limb pose: the upper bone aimed along `upperDir`, the lower along `lowerDir` (Rider frame,
// with the limb's root frame posed by `root`).
void AimLimb(Pose& p, B upper, B lower, B end, const glm::vec3& upperDir, const glm::vec3& lowerDir,
             const glm::quat& root = glm::quat(1, 0, 0, 0)) {
  p[upper] = Aim(upper, lower, upperDir, root);
  p[lower] = Aim(lower, end, lowerDir, root * p[upper]);
}

Pose Seated(float spinePitch) {
  Pose p;
  p[B::Spine] = E(spinePitch * 0.5f, 0, 0);
  p[B::Chest] = E(spinePitch * 0.5f, 0, 0);
  p[B::Head] = E(-spinePitch, 0, 0);  // eyes stay on the road
  return p;
}

// Hanging off the inside of the bend: hips slid across the seat, the upper body down and in,
// the head kept level with the horizon.
Pose Lean(float side) {  // side +1 left, -1 right
  Pose p = Seated(10.0f);
  p.hipsOffset = {-0.16f * side, -0.03f, 0.0f};
  p[B::Hips] = E(0, 0, 10.0f * side);
  p[B::Spine] = E(8.0f, -6.0f * side, 16.0f * side);
  p[B::Chest] = E(6.0f, -4.0f * side, 12.0f * side);
  p[B::Head] = E(-12.0f, 0, -26.0f * side);
  return p;
}

// A foot down at a standstill: sitting up, the hips slid towards that side and down, the leg
// almost straight to the road beside the peg.
Pose FootDown(bool left, bool right, float forward) {
  Pose p = Seated(-8.0f);
  p.hipsOffset = {left && !right ? -0.05f : right && !left ? 0.05f : 0.0f, -0.07f, 0.0f};
  if (left) {
    AimLimb(p, B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot, {-0.28f, -1.0f, 0.18f + forward}, {-0.08f, -1.0f, -0.02f + forward});
    p.GoalWeight(AvatarIKGoal::LeftFoot) = 0.0f;
  }
  if (right) {
    AimLimb(p, B::RightUpperLeg, B::RightLowerLeg, B::RightFoot, {0.28f, -1.0f, 0.18f + forward}, {0.08f, -1.0f, -0.02f + forward});
    p.GoalWeight(AvatarIKGoal::RightFoot) = 0.0f;
  }
  return p;
}

Pose ArmUp(Pose p, bool left, const glm::vec3& upper, const glm::vec3& lower) {
  const glm::quat chest = p[B::Spine] * p[B::Chest];
  if (left) {
    AimLimb(p, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand, upper, lower, chest);
    p.GoalWeight(AvatarIKGoal::LeftHand) = 0.0f;
  } else {
    AimLimb(p, B::RightUpperArm, B::RightLowerArm, B::RightHand, upper, lower, chest);
    p.GoalWeight(AvatarIKGoal::RightHand) = 0.0f;
  }
  return p;
}

glm::vec3 MirrorX(glm::vec3 v) { return {-v.x, v.y, v.z}; }

AnimationClip Clip(const char* name, std::vector<AnimationClip::Key> keys, bool loop = true) {
  AnimationClip c;
  c.name = name;
  c.keys = std::move(keys);
  c.loop = loop;
  return c;
}

std::shared_ptr<AnimatorController> BuildController() {
  auto c = std::make_shared<AnimatorController>();
  Pose tuck = Seated(14.0f), tuckLow = Seated(17.0f);
  tuckLow[B::Head] = E(-19.0f, 0, 2.0f);
  Pose back = FootDown(true, true, 0.25f), backPush = FootDown(true, true, -0.15f);
  back[B::Chest] = E(-8.0f, -18.0f, 0);
  backPush[B::Chest] = E(-8.0f, -22.0f, 0);
  Pose footDown = FootDown(true, false, 0.0f);
  Pose pullAway = Seated(12.0f);
  Pose pullStart = FootDown(true, false, -0.1f);
  pullStart[B::Spine] = E(8.0f, 0, 0);

  // Celebrations: upright, then the gestures.
  Pose proud = Seated(-18.0f);
  Pose fistUp = ArmUp(proud, false, {0.25f, 1.0f, 0.1f}, {0.05f, 1.0f, 0.05f});
  Pose fistBent = ArmUp(proud, false, {0.45f, 0.7f, 0.2f}, {-0.1f, 1.0f, 0.2f});
  Pose stand = Seated(-20.0f);
  stand.hipsOffset = {0.0f, 0.14f, 0.04f};
  Pose armsUp = ArmUp(ArmUp(stand, true, {-0.55f, 1.0f, 0.05f}, {-0.35f, 1.0f, 0.0f}), false, {0.55f, 1.0f, 0.05f}, {0.35f, 1.0f, 0.0f});
  Pose armsWide = ArmUp(ArmUp(stand, true, {-0.9f, 0.8f, 0.1f}, {-0.6f, 1.0f, 0.1f}), false, {0.9f, 0.8f, 0.1f}, {0.6f, 1.0f, 0.1f});
  Pose waveIn = ArmUp(proud, true, {-0.8f, 0.6f, 0.1f}, {0.15f, 1.0f, 0.05f});
  Pose waveOut = ArmUp(proud, true, {-0.8f, 0.6f, 0.1f}, {-0.75f, 0.8f, 0.05f});

  c->states = {
      // Standing on the grid before anyone names an animation: the foot already down.
      {"Idle", Clip("Idle", {{0.0f, footDown}}), 1.0f},
      {"driveloopanim", Clip("driveloopanim", {{0.0f, tuck}, {0.6f, tuckLow}, {1.2f, tuck}}), 1.0f},
      {"leanleftAnim", Clip("leanleftAnim", {{0.0f, Lean(1.0f)}}), 1.0f},
      {"leanrightAnim", Clip("leanrightAnim", {{0.0f, Lean(-1.0f)}}), 1.0f},
      {"OneLegControlAnim", Clip("OneLegControlAnim", {{0.0f, footDown}}), 1.0f},
      {"startfromzeroAnim", Clip("startfromzeroAnim", {{0.0f, pullStart}, {0.7f, pullAway}}, false), 1.0f},
      {"BackWardAnim", Clip("BackWardAnim", {{0.0f, back}, {0.7f, backPush}, {1.4f, back}}), 1.0f},
      {"actA", Clip("actA", {{0.0f, fistBent}, {0.35f, fistUp}, {0.7f, fistBent}}), 1.0f},
      {"actB", Clip("actB", {{0.0f, armsUp}, {0.5f, armsWide}, {1.0f, armsUp}}), 1.0f},
      {"actC", Clip("actC", {{0.0f, waveIn}, {0.4f, waveOut}, {0.8f, waveIn}}), 1.0f},
  };
  c->entryState = "Idle";
  for (const auto& s : c->states)
    if (s.name != "Idle") c->transitions.push_back({s.name, s.name, s.name[0] == 'l' ? 0.35f : 0.3f});
  (void)MirrorX;
  return c;
}

constexpr glm::vec4 kSuit{0.0f, 0.0f, 0.25f, 1.0f}, kTrim{0.25f, 0.0f, 0.5f, 1.0f}, kHelmet{0.5f, 0.0f, 0.75f, 1.0f},
    kVisor{0.75f, 0.0f, 1.0f, 1.0f};

// The suit in the bind pose, each part tagged with its joint.
struct RiderMesh {
  MeshRef mesh;
  std::vector<int> vertexBones;
};

const RiderMesh& BindMesh() {
  static const RiderMesh rm = [] {
    RiderMesh out;
    out.mesh = std::make_shared<Mesh>();
    MeshBuilder b(*out.mesh);
    auto part = [&](int joint, auto&& build) {
      const size_t before = out.mesh->vertices.size();
      build();
      out.vertexBones.resize(out.mesh->vertices.size(), joint);
      (void)before;
    };
    auto J = [](B bone) { return static_cast<int>(bone); };
    part(J(B::Hips), [&] { b.SetUvRect(kTrim); b.Box(At(B::Hips) + glm::vec3(0, 0.0f, -0.01f), {0.32f, 0.16f, 0.26f}); });
    part(J(B::Spine), [&] { b.SetUvRect(kSuit); LimbBox(b, At(B::Spine), At(B::Chest), 0.33f, 0.21f); });
    part(J(B::Chest), [&] { b.SetUvRect(kSuit); LimbBox(b, At(B::Chest), At(B::Neck), 0.38f, 0.22f); });
    part(J(B::Neck), [&] { b.SetUvRect(kTrim); LimbBox(b, At(B::Neck), At(B::Head), 0.1f, 0.1f); });
    part(J(B::Head), [&] {
      const glm::vec3 head(0, 0.62f, 0.36f);
      b.SetUvRect(kHelmet);
      b.Sphere(head, {0.14f, 0.14f, 0.16f}, 4, 7);
      b.SetUvRect(kVisor);
      b.SetTransform(head + glm::vec3(0, 0.0f, 0.12f), glm::angleAxis(glm::radians(-15.0f), glm::vec3(1, 0, 0)));
      b.Box({0, 0, 0}, {0.2f, 0.075f, 0.06f});
      b.ResetTransform();
    });
    for (int s = 0; s < 2; ++s) {
      const B ua = s ? B::RightUpperArm : B::LeftUpperArm, la = s ? B::RightLowerArm : B::LeftLowerArm,
              hand = s ? B::RightHand : B::LeftHand, ul = s ? B::RightUpperLeg : B::LeftUpperLeg,
              ll = s ? B::RightLowerLeg : B::LeftLowerLeg, foot = s ? B::RightFoot : B::LeftFoot;
      const int fingers = s ? kFingersRight : kFingersLeft, thumb = s ? kThumbRight : kThumbLeft;
      const float side = s ? 1.0f : -1.0f;
      part(J(ua), [&] { b.SetUvRect(kSuit); LimbBox(b, At(ua), At(la), 0.11f, 0.11f); });
      part(J(la), [&] { b.SetUvRect(kTrim); LimbBox(b, At(la), At(hand), 0.09f, 0.09f); });
      part(J(hand), [&] { b.SetUvRect(kVisor); b.Box(At(hand) + glm::vec3(0, 0, 0.01f), {0.085f, 0.075f, 0.07f}); });
      part(fingers, [&] { b.SetUvRect(kVisor); b.Box(kJoints[static_cast<size_t>(fingers)].at + glm::vec3(0, -0.005f, 0.02f), {0.08f, 0.05f, 0.06f}); });
      part(thumb, [&] { b.SetUvRect(kVisor); b.Box(kJoints[static_cast<size_t>(thumb)].at + glm::vec3(-0.01f * side, 0.0f, 0.015f), {0.03f, 0.03f, 0.05f}); });
      part(J(ul), [&] { b.SetUvRect(kSuit); LimbBox(b, At(ul), At(ll), 0.14f, 0.14f); });
      part(J(ll), [&] { b.SetUvRect(kSuit); LimbBox(b, At(ll), At(foot), 0.11f, 0.11f); });
      part(J(foot), [&] { b.SetUvRect(kVisor); b.Box(At(foot) + glm::vec3(0, -0.02f, 0.05f), {0.1f, 0.09f, 0.2f}); });
    }
    out.mesh->MarkChanged();
    return out;
  }();
  return rm;
}

GameObject* Child(GameObject& parent, const char* name, glm::vec3 local) {
  GameObject* g = CreateObject(name, &parent.transform());
  g->layer = parent.layer;
  g->transform().SetLocalPosition(local);
  return g;
}

// A reference hand holding the grip: fingers curled round it, thumb under.
GameObject* ReferenceHand(GameObject& bars, const char* name, float side) {
  GameObject* hand = Child(bars, name, {0.29f * side, 0.09f, 0.18f});
  Child(*hand, "Fingers", {0, 0, 0.05f})->transform().SetLocalRotation(E(80.0f, 0, 0));
  Child(*hand, "Thumb", {-0.03f * side, 0.02f, 0.02f})->transform().SetLocalRotation(E(40.0f, -25.0f * side, 0));
  return hand;
}

}  // namespace

void LimbBox(MeshBuilder& b, const glm::vec3& from, const glm::vec3& to, float w, float h) {
  b.SetTransform((from + to) * 0.5f, glm::rotation(glm::vec3(0, 0, 1), glm::normalize(to - from)));
  b.Box(glm::vec3(0.0f), {w, h, glm::length(to - from) + h * 0.5f});
  b.ResetTransform();
}

std::shared_ptr<const AnimatorController> RiderAnimatorController() {
  static const std::shared_ptr<const AnimatorController> c = BuildController();
  return c;
}

void DressRider(GameObject& rider, GameObject& chassis, GameObject* handlebars, const MaterialRef& material) {
  // Skeleton.
  std::array<GameObject*, kJointCount> joints{};
  for (int i = 0; i < kJointCount; ++i) {
    const Joint& j = kJoints[static_cast<size_t>(i)];
    GameObject& parent = j.parent < 0 ? rider : *joints[static_cast<size_t>(j.parent)];
    const glm::vec3 parentAt = j.parent < 0 ? glm::vec3(0.0f) : kJoints[static_cast<size_t>(j.parent)].at;
    joints[static_cast<size_t>(i)] = Child(parent, j.name, j.at - parentAt);
  }
  // Model.
  GameObject* model = Child(rider, "RiderModel", {0, 0, 0});
  auto* skin = model->AddComponent<SkinnedMesh>();
  skin->sharedMesh = BindMesh().mesh;
  skin->vertexBones = BindMesh().vertexBones;
  for (GameObject* j : joints) skin->bones.emplace_back(j);
  skin->Bind();
  model->AddComponent<MeshRenderer>()->SetMaterial(material);

  auto* animator = rider.GetComponent<Animator>();
  if (!animator) animator = rider.AddComponent<Animator>();
  animator->controller = RiderAnimatorController();
  animator->Rebind();

  // IK rig: grips on the bars (they turn with the steering), pegs and the look target on the
  // chassis (they lean with it).
  const glm::vec3 riderAt = rider.transform().LocalPosition();
  auto* ik = rider.AddComponent<IKRacer>();
  ik->seatPosition = riderAt;
  if (handlebars) {
    const glm::vec3 barsAt = handlebars->transform().LocalPosition();
    ik->leftHandTarget = Child(*handlebars, kLeftGripTarget, riderAt + At(B::LeftHand) - barsAt);
    ik->rightHandTarget = Child(*handlebars, kRightGripTarget, riderAt + At(B::RightHand) - barsAt);
    ik->leftHandRef = ReferenceHand(*handlebars, "LeftHandRef", -1.0f);
    ik->rightHandRef = ReferenceHand(*handlebars, "RightHandRef", 1.0f);
  }
  ik->leftFootTarget = Child(chassis, kLeftPegTarget, riderAt + At(B::LeftFoot));
  ik->rightFootTarget = Child(chassis, kRightPegTarget, riderAt + At(B::RightFoot));
  // OnCreate ran when the component was added: take the look target's x now that it exists.
  GameObject* look = Child(chassis, kLookTarget, {0.0f, 1.0f, 4.0f});
  ik->driverLookTarget = look;
  ik->initialDriverLookX = look->transform().LocalPosition().x;
}

}  // namespace vehicle
