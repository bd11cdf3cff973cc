// Key-pose playback, triggers and cross-fades, the IK pass, two-bone IK and rigid skinning.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/ik.h"
#include "platform/maths.h"
#include "platform/scene.h"
#include "platform/skinned_mesh.h"

using namespace platform;

namespace {

// Tests the animation code from the bare solvers up to the Animator that uses them. The solver
// tests call the ik functions on loose objects and need no frames, while the Animator tests hang a
// Limb under a model, assign a controller, set triggers and run frames before reading the bones
// back. The Limb's objects carry the names of the humanoid bones that the poses address, so
// renaming them would leave the Animator with nothing to move. Results are read as world positions
// or as the angle of a local rotation, which starts at zero because the limb is built unrotated.
// Finiteness is tested separately, since a NaN can slip through code that only compares distances.
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// shoulder (0, 1, 0) -> elbow 0.3 m forward and a little down -> hand 0.3 m further.
struct Limb {
  GameObject* upper;
  GameObject* middle;
  GameObject* end;
};
// Without a parent the limb stands in world space; with one it becomes part of that model, where
// the Animator can find it.
Limb MakeLimb(GameObject* parent = nullptr) {
  Limb l;
  l.upper = CreateObject("LeftUpperArm", parent ? &parent->transform() : nullptr);
  l.upper->transform().SetLocalPosition({0, 1, 0});
  l.middle = CreateObject("LeftLowerArm", &l.upper->transform());
  // Each segment is sqrt(0.05² + 0.3²), about 0.304 m long, so the full reach is about 0.608 m.
  // The elbow lies a little below the line from shoulder to hand, so the arm does not start out
  // straight.
  l.middle->transform().SetLocalPosition({0, -0.05f, 0.3f});
  l.end = CreateObject("LeftHand", &l.middle->transform());
  l.end->transform().SetLocalPosition({0, 0.05f, 0.3f});
  return l;
}

struct AnimationTest : ::testing::Test {
  // Declared before the driver, which is initialised with a reference to it.
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
};

TEST_F(AnimationTest, TwoBoneIKReachesReachableTargetsAndStaysFiniteOtherwise) {
  struct Case {
    glm::vec3 target;
    bool reachable;
  };
  const Case cases[] = {
      {{0.2f, 0.8f, 0.4f}, true},   {{-0.3f, 1.2f, 0.1f}, true}, {{0.0f, 1.0f, 0.55f}, true},
      {{0.0f, 0.45f, 0.0f}, true},  {{0.0f, 1.0f, 5.0f}, false}, {{3.0f, -2.0f, 1.0f}, false},
      {{0.0f, 1.0f, 0.0f}, false},  // on the shoulder itself
  };
  // Every case starts from a new limb, so no solution depends on the pose left by the one before.
  for (const Case& c : cases) {
    Limb l = MakeLimb();
    // Measured before solving, as the reference for the check that the solver only rotates bones
    // and does not stretch them.
    const float len = glm::distance(l.upper->transform().Position(), l.middle->transform().Position()) +
                      glm::distance(l.middle->transform().Position(), l.end->transform().Position());
    ik::SolveTwoBone(l.upper->transform(), l.middle->transform(), l.end->transform(), c.target, {0, 1, 0});
    const glm::vec3 hand = l.end->transform().Position();
    ASSERT_TRUE(Finite(hand));
    // Lengths are kept.
    EXPECT_NEAR(glm::distance(l.upper->transform().Position(), l.middle->transform().Position()) +
                    glm::distance(l.middle->transform().Position(), hand),
                len, 1e-4f);
    // The reachable targets lie within 0.608 m of the shoulder, the furthest at 0.55 m. For one
    // beyond reach, the gap left must be the distance minus the arm: 5 - 0.608 = 4.392 m. The
    // target on the shoulder meets neither condition, so only finiteness and lengths are checked
    // for it.
    if (c.reachable) {
      EXPECT_LT(glm::distance(hand, c.target), 0.01f) << c.target.x << "," << c.target.y << "," << c.target.z;
    } else if (glm::distance(c.target, l.upper->transform().Position()) > len) {
      // Stretched straight at it.
      EXPECT_NEAR(glm::distance(hand, c.target), glm::distance(c.target, l.upper->transform().Position()) - len, 1e-3f);
    }
  }
  Limb l = MakeLimb();
  // A target that is not a number must not spread into the transforms, where it would stay for
  // later frames.
  ik::SolveTwoBone(l.upper->transform(), l.middle->transform(), l.end->transform(), glm::vec3(NAN), {0, 1, 0});
  EXPECT_TRUE(Finite(l.end->transform().Position()));
}

TEST_F(AnimationTest, LookAtTurnsTheFaceByWeightWithinItsLimit) {
  GameObject* head = CreateObject("Head");
  // The head faces +z at first, so +x is a 90 degree turn, within the limit of 120.
  ik::LookAt(head->transform(), {10, 0, 0}, 1.0f, 120.0f);
  EXPECT_GT(glm::dot(head->transform().Forward(), glm::vec3(1, 0, 0)), 0.999f);
  GameObject* half = CreateObject("Head");
  // Half the weight gives half the turn: 90 * 0.5 = 45 degrees.
  ik::LookAt(half->transform(), {10, 0, 0}, 0.5f, 120.0f);
  EXPECT_NEAR(glm::degrees(std::acos(glm::dot(half->transform().Forward(), glm::vec3(0, 0, 1)))), 45.0f, 0.1f);
  GameObject* limited = CreateObject("Head");
  // The full turn would be 180 degrees and is cut to 75. Directly behind, no turning axis is
  // preferred, which is why the result is also checked for being finite.
  ik::LookAt(limited->transform(), {0, 0, -10}, 1.0f, 75.0f);  // straight behind
  EXPECT_NEAR(glm::degrees(std::acos(glm::dot(limited->transform().Forward(), glm::vec3(0, 0, 1)))), 75.0f, 0.1f);
  EXPECT_TRUE(Finite(limited->transform().Forward()));
}

// Two states: "Rest" (bind pose) and "Bend" (the elbow turned 90 degrees, the hand's goal let
// through only half).
std::shared_ptr<AnimatorController> TwoStates(float fade) {
  auto c = std::make_shared<AnimatorController>();
  Pose bend;
  bend[HumanBodyBones::LeftLowerArm] = Maths::Euler(90, 0, 0);
  bend.GoalWeight(AvatarIKGoal::LeftHand) = 0.5f;
  // One key at time 0 makes each clip a constant pose, so any movement seen in the tests comes
  // from the fade and not from playback.
  AnimationClip rest{"Rest", {{0.0f, Pose()}}, true}, bent{"Bend", {{0.0f, bend}}, true};
  c->states = {{"Rest", rest, 1.0f}, {"Bend", bent, 1.0f}};
  // Each transition gives a trigger, the state it leads to and the fade in seconds. No source
  // state is named, so a trigger can also lead to the state already playing.
  c->transitions = {{"bendIt", "Bend", fade}, {"restIt", "Rest", fade}};
  c->entryState = "Rest";
  return c;
}

TEST_F(AnimationTest, TriggersSwitchStateOnceAndCrossFade) {
  GameObject* model = CreateObject("Model");
  Limb l = MakeLimb(model);
  auto* anim = model->AddComponent<Animator>();
  anim->controller = TwoStates(0.2f);
  driver.RunFrames(1);
  EXPECT_EQ(anim->CurrentStateName(), "Rest");
  anim->SetTrigger("bendIt");
  anim->SetTrigger("unknown");  // no transition: waits
  // The fade takes ten frames at 0.02 s, so five frames stop in the middle of it.
  driver.RunFrames(5);          // 0.1 s of a 0.2 s fade
  // The target counts as the current state from the start of the fade, not from its end.
  EXPECT_EQ(anim->CurrentStateName(), "Bend");
  EXPECT_TRUE(anim->IsInTransition());
  EXPECT_FALSE(anim->IsTriggerSet("bendIt"));
  EXPECT_TRUE(anim->IsTriggerSet("unknown"));
  // The elbow's rest rotation is the identity, so the angle of its local rotation is directly how
  // far it has bent.
  const float halfway = glm::degrees(glm::angle(l.middle->transform().LocalRotation()));
  EXPECT_NEAR(halfway, 45.0f, 10.0f);
  // 0.3 s in total, past the end of the 0.2 s fade, so the bend is complete.
  driver.RunFrames(10);
  EXPECT_FALSE(anim->IsInTransition());
  EXPECT_NEAR(glm::degrees(glm::angle(l.middle->transform().LocalRotation())), 90.0f, 0.5f);
  EXPECT_FLOAT_EQ(anim->CurrentPose().GoalWeight(AvatarIKGoal::LeftHand), 0.5f);
  // The trigger of the state already playing is used up without a restart.
  anim->SetTrigger("bendIt");
  driver.RunFrames(1);
  EXPECT_FALSE(anim->IsInTransition());
  EXPECT_FALSE(anim->IsTriggerSet("bendIt"));
}

TEST_F(AnimationTest, PlaybackSpeedZeroHoldsTheClip) {
  GameObject* model = CreateObject("Model");
  Limb l = MakeLimb(model);
  auto c = std::make_shared<AnimatorController>();
  Pose a, b;
  b[HumanBodyBones::LeftUpperArm] = Maths::Euler(0, 90, 0);
  // Two keys one second apart, not looping: the upper arm swings from 0 to 90 degrees and then
  // stays there.
  c->states = {{"Swing", AnimationClip{"Swing", {{0.0f, a}, {1.0f, b}}, false}, 1.0f}};
  auto* anim = model->AddComponent<Animator>();
  anim->controller = c;
  driver.RunFrames(25);  // 0.5 s: half way, eased
  const float mid = glm::degrees(glm::angle(l.upper->transform().LocalRotation()));
  EXPECT_NEAR(mid, 45.0f, 3.0f);
  anim->speed = 0.0f;
  driver.RunFrames(25);
  EXPECT_NEAR(glm::degrees(glm::angle(l.upper->transform().LocalRotation())), mid, 1e-3f);
  // 25 frames at double speed add 1.0 s to the 0.5 s already played, which gives 1.5 s on a clip
  // that is 1 s long.
  anim->speed = 2.0f;
  driver.RunFrames(25);  // past the end of a clip that does not loop: holds the last key
  EXPECT_NEAR(glm::degrees(glm::angle(l.upper->transform().LocalRotation())), 90.0f, 0.5f);
}

// Sets the hand's goal again on each IK pass and counts the passes, so a test can tell that the
// pass runs once per frame.
struct Reacher : AnimatorIKBehaviour {
  glm::vec3 target{0.2f, 0.8f, 0.4f};
  float weight = 1.0f;
  int calls = 0;
  void OnAnimatorIK(int) override {
    ++calls;
    // Looks for the Animator on its own object, so it must be added to the same model.
    auto* a = gameObject()->GetComponent<Animator>();
    a->SetIKPosition(AvatarIKGoal::LeftHand, target);
    a->SetIKPositionWeight(AvatarIKGoal::LeftHand, weight);
  }
};

TEST_F(AnimationTest, TheIKPassPullsTheHandByGoalWeightTimesThePosesShare) {
  GameObject* model = CreateObject("Model");
  Limb l = MakeLimb(model);
  auto* anim = model->AddComponent<Animator>();
  auto* reacher = model->AddComponent<Reacher>();
  // No controller is assigned yet, so nothing reduces the goal and the hand goes all the way to
  // the target.
  driver.RunFrames(1);
  EXPECT_EQ(reacher->calls, 1);
  EXPECT_LT(glm::distance(l.end->transform().Position(), reacher->target), 0.01f);
  // A pose that lets through half of the goal: the hand lands half way from the pose's hand.
  anim->controller = TwoStates(0.0f);
  // With a fade of 0 the switch is complete within the next frame, so the pose's half share
  // applies in full.
  anim->SetTrigger("bendIt");
  driver.RunFrames(1);
  // A second limb without an Animator, bent by hand, shows where the pose alone would put the
  // hand. Both parents are at the origin, so the world positions can be compared.
  GameObject* probe = CreateObject("Probe");
  Limb posed = MakeLimb(probe);
  posed.middle->transform().SetLocalRotation(Maths::Euler(90, 0, 0));
  // About (0, 0.65, 0.35). Half way to the target (0.2, 0.8, 0.4) is (0.1, 0.725, 0.375), which is
  // within the arm's reach, so the solver can get there.
  const glm::vec3 poseHand = posed.end->transform().Position();
  // The two-bone solve puts the hand on the blended point within a centimetre.
  EXPECT_LT(glm::distance(l.end->transform().Position(), (poseHand + reacher->target) * 0.5f), 0.01f);
  EXPECT_EQ(reacher->calls, 2);
}

TEST_F(AnimationTest, ASkinnedMeshFollowsItsBonesAndKeepsWhatIsGone) {
  GameObject* model = CreateObject("Model");
  GameObject* bone = CreateObject("Bone", &model->transform());
  bone->transform().SetLocalPosition({0, 1, 0});
  GameObject* other = CreateObject("Other", &model->transform());
  auto mesh = std::make_shared<Mesh>();
  mesh->vertices = {{0, 1, 1}, {0, 0, 0}};
  mesh->normals = {{0, 0, 1}, {0, 1, 0}};
  auto* skin = model->AddComponent<SkinnedMesh>();
  skin->sharedMesh = mesh;
  // One bone index per vertex, pointing into the bones list below: the skinning is rigid, with no
  // blending between bones.
  skin->vertexBones = {0, 1};
  skin->bones = {Handle<GameObject>(bone), Handle<GameObject>(other)};
  // Records the bones' rest poses, so it has to come before the bone is turned; otherwise the turn
  // would count as part of the rest pose.
  skin->Bind();
  bone->transform().SetLocalRotation(Maths::Euler(0, 90, 0));  // +z turns to +x
  model->transform().SetPosition({5, 0, 0});                   // moving the model moves nothing in its frame
  // Called by hand, as no frame has run since the bone moved. The first vertex is (0, 0, 1) from
  // its bone, turns to (1, 0, 0) and so ends at (1, 1, 0).
  skin->Skin();
  // The skinned result goes to the model's own mesh. The reference is kept and read again after
  // the second Skin(), so it also relies on that mesh being reused.
  const Mesh& out = *model->GetComponent<MeshFilter>()->mesh;
  EXPECT_NEAR(glm::distance(out.vertices[0], glm::vec3(1, 1, 0)), 0.0f, 1e-5f);
  // Normals take only the rotation; adding the bone's position would spoil them.
  EXPECT_NEAR(glm::distance(out.normals[0], glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(out.vertices[1], glm::vec3(0, 0, 0)), 0.0f, 1e-5f);
  EXPECT_EQ(mesh->vertices[0], glm::vec3(0, 1, 1));  // the bind mesh is left alone
  Destroy(bone);
  // The frame lets the destruction take effect, so the handle in the bones list no longer finds
  // the object.
  driver.RunFrames(1);
  skin->Skin();
  // A vertex whose bone is gone stays where it was last placed and does not jump to the origin or
  // back to its rest position.
  EXPECT_NEAR(glm::distance(out.vertices[0], glm::vec3(1, 1, 0)), 0.0f, 1e-5f);
}

}  // namespace
