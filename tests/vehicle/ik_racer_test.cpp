// The rider: seat, head look with the steering, hands and feet pinned only in pairs, IK off,
// the finger copy, and the pose behind every rider trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "vehicle/ik_racer.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/rider_model.h"

using namespace platform;

namespace {

// A bike root with a Motorbike_Controller that never starts (its steerInput is all IKRacer
// reads), a chassis, bars, and the dressed rider.
struct IKRacerTest : ::testing::Test {
  // Seats a rider on a bare bike and checks how IKRacer poses it: seat position, look target,
  // hands and feet, copied finger rotations and animated states. DressRider gets the rider,
  // chassis and bars, and afterwards the rider carries an IKRacer with its targets and reference
  // hands. The tests then change an input, such as the steering, a target or an animator trigger,
  // run frames so that animation and IK can act, and measure bones or IK weights. The bike stays
  // disabled, so its steerInput keeps the value a test writes.
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  GameObject* root = nullptr;
  GameObject* chassis = nullptr;
  GameObject* bars = nullptr;
  GameObject* rider = nullptr;
  Motorbike_Controller* bike = nullptr;
  IKRacer* ik = nullptr;
  Animator* anim = nullptr;

  void SetUp() override {
    root = CreateObject("Bike");
    bike = root->AddComponent<Motorbike_Controller>();
    bike->SetEnabled(false);
    chassis = CreateObject("Chassis", &root->transform());
    bars = CreateObject("Handlebars", &chassis->transform());
    bars->transform().SetLocalPosition({0.0f, 0.55f, 0.55f});
    rider = CreateObject("Rider", &chassis->transform());
    rider->transform().SetLocalPosition({0.0f, 0.45f, -0.1f});
    anim = rider->AddComponent<Animator>();
    vehicle::DressRider(*rider, *chassis, bars, Material::Create("Suit"));
    ik = rider->GetComponent<IKRacer>();
  }
  // Dereferences without a check, so ask just for bones the dressed rider has.
  Transform& Bone(HumanBodyBones b) { return *anim->GetBoneTransform(b); }
};

TEST_F(IKRacerTest, FindsItsCompanionsAndKeepsTheRiderOnTheSeat) {
  ASSERT_NE(ik, nullptr);
  EXPECT_EQ(ik->animator, anim);
  EXPECT_EQ(ik->bike_controller, bike);
  EXPECT_EQ(ik->car_controller, nullptr);
  // Pushed off the seat on purpose: one frame has to bring the rider back to exactly the local
  // position it was dressed at.
  rider->transform().SetLocalPosition({1, 2, 3});
  driver.RunFrames(1);
  EXPECT_EQ(rider->transform().LocalPosition(), glm::vec3(0.0f, 0.45f, -0.1f));
}

TEST_F(IKRacerTest, TheLookTargetSettlesOneUnitToTheSideOfTheSteering) {
  GameObject* look = ik->driverLookTarget.Get();
  ASSERT_NE(look, nullptr);
  const float x0 = ik->initialDriverLookX;
  // From one side to the other the target travels 2 units. 200 frames of 0.02 s are 4 s, long
  // enough for the easing to come within 0.001.
  for (float steer : {1.0f, -1.0f}) {
    bike->steerInput = steer;
    driver.RunFrames(200);
    EXPECT_NEAR(look->transform().LocalPosition().x, x0 + steer, 1e-3f) << steer;
    EXPECT_FLOAT_EQ(ik->steer, steer);
  }
  // A frame longer than a third of a second lands on the target rather than past it.
  engine.time().maximumDeltaTime = 1.0f;
  bike->steerInput = 1.0f;
  // The cap on frame time was raised to 1, so the 0.5 s step is not cut short. The target starts
  // at x0 - 1, and a rate that covers the way in a third of a second would carry it 1.5 times the
  // distance, to x0 + 2, if the step were not limited to the whole way.
  HeadlessDriver slow{engine, 0.5};
  slow.RunFrames(1);
  EXPECT_NEAR(look->transform().LocalPosition().x, x0 + 1.0f, 1e-4f);
}

TEST_F(IKRacerTest, HandsAndFeetReachTheirTargetsAndTheHeadLooks) {
  anim->SetTrigger("OneLegControlAnim");  // at a standstill, sitting up with a foot down
  driver.RunFrames(30);
  // The feet are left out of this first check, because in this state the left one stands on the
  // ground and not on its target.
  for (auto [bone, target] : {std::pair{HumanBodyBones::LeftHand, ik->leftHandTarget.Get()},
                              std::pair{HumanBodyBones::RightHand, ik->rightHandTarget.Get()}})
    EXPECT_LT(glm::distance(Bone(bone).Position(), target->transform().Position()), 0.01f) << static_cast<int>(bone);
  anim->SetTrigger("driveloopanim");  // riding: every limb on its target
  bike->steerInput = 1.0f;
  bars->transform().SetLocalEulerAngles({0, 12, 0});  // steered: the grips move, the hands follow
  driver.RunFrames(50);
  for (auto [bone, target] : {std::pair{HumanBodyBones::LeftHand, ik->leftHandTarget.Get()},
                              std::pair{HumanBodyBones::RightHand, ik->rightHandTarget.Get()},
                              std::pair{HumanBodyBones::LeftFoot, ik->leftFootTarget.Get()},
                              std::pair{HumanBodyBones::RightFoot, ik->rightFootTarget.Get()}}) {
    ASSERT_NE(target, nullptr);
    EXPECT_LT(glm::distance(Bone(bone).Position(), target->transform().Position()), 0.01f) << static_cast<int>(bone);
  }
  EXPECT_FLOAT_EQ(anim->GetLookAtWeight(), 1.0f);
  // Measured from where the head ends up after the frames. 0.999 allows about 2.6 degrees between
  // the head's forward axis and the line to the target.
  const glm::vec3 toLook = glm::normalize(ik->driverLookTarget->transform().Position() - Bone(HumanBodyBones::Head).Position());
  EXPECT_GT(glm::dot(Bone(HumanBodyBones::Head).Forward(), toLook), 0.999f);
}

TEST_F(IKRacerTest, OneTargetOfAPairPinsNeither) {
  // One target is taken from each pair, a left and a right one. The limb whose target is still
  // there must get no weight either, in position or rotation.
  ik->leftHandTarget.Reset();
  ik->rightFootTarget.Reset();
  driver.RunFrames(2);
  for (AvatarIKGoal g : {AvatarIKGoal::LeftHand, AvatarIKGoal::RightHand, AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot}) {
    EXPECT_EQ(anim->GetIKPositionWeight(g), 0.0f) << static_cast<int>(g);
    EXPECT_EQ(anim->GetIKRotationWeight(g), 0.0f) << static_cast<int>(g);
  }
}

TEST_F(IKRacerTest, WithIKOffTheLookAndTheRightHandLetGo) {
  // The weights have to reach 1 first, or the zeros after switching off would prove nothing.
  driver.RunFrames(2);
  ASSERT_EQ(anim->GetLookAtWeight(), 1.0f);
  ik->enableIK = false;
  driver.RunFrames(1);
  EXPECT_EQ(anim->GetLookAtWeight(), 0.0f);
  EXPECT_EQ(anim->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);
  EXPECT_EQ(anim->GetIKRotationWeight(AvatarIKGoal::RightHand), 0.0f);
  // Switching IK off writes zeros for the look and the right hand but leaves the left hand's
  // weight alone, so the 1 carries over from the earlier frames.
  EXPECT_EQ(anim->GetIKPositionWeight(AvatarIKGoal::LeftHand), 1.0f);  // as last set
}

TEST_F(IKRacerTest, FingersCopyTheReferenceHandsAsFarAsTheShorterListGoes) {
  GameObject* leftRef = ik->leftHandRef.Get();
  ASSERT_NE(leftRef, nullptr);
  // A right reference with only one finger: the rider's thumb keeps its own rotation.
  GameObject* shortRef = CreateObject("ShortRef");
  // The one finger is turned by 30 degrees so that a copied rotation shows.
  CreateObject("Fingers", &shortRef->transform())->transform().SetLocalEulerAngles({30, 0, 0});
  ik->rightHandRef = shortRef;
  driver.RunFrames(1);
  Transform& leftHand = Bone(HumanBodyBones::LeftHand);
  for (int i = 0; i < leftHand.ChildCount(); ++i) {
    const glm::quat mine = leftHand.GetChild(i)->LocalRotation(), ref = leftRef->transform().GetChild(i)->LocalRotation();
    // The absolute value is needed because q and -q are the same rotation.
    EXPECT_GT(std::abs(glm::dot(mine, ref)), 0.9999f) << i;
  }
  Transform& rightHand = Bone(HumanBodyBones::RightHand);
  // Fingers pair up by child index: child 0 has a partner to copy, child 1 has none in the short
  // reference.
  EXPECT_GT(std::abs(glm::dot(rightHand.GetChild(0)->LocalRotation(), shortRef->transform().GetChild(0)->LocalRotation())), 0.9999f);
  // w is the cosine of half the angle, so above 0.9999 means less than about 1.6 degrees of turn.
  EXPECT_GT(std::abs(rightHand.GetChild(1)->LocalRotation().w), 0.9999f);  // untouched thumb
}

TEST_F(IKRacerTest, EveryRiderTriggerShowsItsPose) {
  // Rider frame: +x right, +y up, +z forward. Positions relative to the Rider object.
  auto local = [&](HumanBodyBones b) { return rider->transform().InverseTransformPoint(Bone(b).Position()); };
  // The first pose has to be in place before the pegs and the head are measured, since the cases
  // below are judged against these readings.
  driver.RunFrames(2);
  const glm::vec3 peg = rider->transform().InverseTransformPoint(ik->leftFootTarget->transform().Position());
  const glm::vec3 rightPeg = rider->transform().InverseTransformPoint(ik->rightFootTarget->transform().Position());
  // Before any trigger the bike stands on the grid: the left foot down on the road, the right on its peg.
  EXPECT_LT(local(HumanBodyBones::LeftFoot).y, peg.y - 0.35f) << "before any trigger: the left foot down";
  EXPECT_LT(glm::distance(local(HumanBodyBones::RightFoot), rightPeg), 0.01f) << "before any trigger: the right foot up";
  const glm::vec3 seatedHead = local(HumanBodyBones::Head);  // sitting up
  struct Case {
    const char* trigger;
    std::function<bool()> shows;
  };
  // The order matters: startfromzeroAnim comes right after OneLegControlAnim, so finding the foot
  // on its peg shows that it was lifted again. The checks are functions because they have to read
  // the bones after a trigger has played, not while the table is being built.
  const Case cases[] = {
      {"driveloopanim", [&] { return local(HumanBodyBones::Head).z > seatedHead.z + 0.02f; }},   // tucked forward
      {"leanleftAnim", [&] { return local(HumanBodyBones::Head).x < -0.08f; }},
      {"leanrightAnim", [&] { return local(HumanBodyBones::Head).x > 0.08f; }},
      {"OneLegControlAnim", [&] { return local(HumanBodyBones::LeftFoot).y < peg.y - 0.35f && local(HumanBodyBones::RightFoot).y > peg.y - 0.02f; }},
      {"startfromzeroAnim", [&] { return glm::distance(local(HumanBodyBones::LeftFoot), peg) < 0.02f; }},  // foot back up
      {"BackWardAnim", [&] { return local(HumanBodyBones::LeftFoot).y < peg.y - 0.3f && local(HumanBodyBones::RightFoot).y < peg.y - 0.3f; }},
      {"actA", [&] { return local(HumanBodyBones::RightHand).y > local(HumanBodyBones::Head).y; }},
      {"actB", [&] { return local(HumanBodyBones::RightHand).y > local(HumanBodyBones::Head).y && local(HumanBodyBones::LeftHand).y > local(HumanBodyBones::Head).y; }},
      {"actC", [&] { return local(HumanBodyBones::LeftHand).y > local(HumanBodyBones::Head).y - 0.1f && local(HumanBodyBones::LeftHand).x < -0.4f; }},
  };
  for (const Case& c : cases) {
    anim->SetTrigger(c.trigger);
    // 60 frames are 1.2 s, which gives the change into the new pose time to finish.
    driver.RunFrames(60);
    EXPECT_EQ(anim->CurrentStateName(), c.trigger);
    EXPECT_TRUE(c.shows()) << c.trigger;
    for (HumanBodyBones b : {HumanBodyBones::Head, HumanBodyBones::LeftHand, HumanBodyBones::RightFoot}) EXPECT_TRUE(std::isfinite(local(b).y));
  }
}

TEST_F(IKRacerTest, TheAiRiderFiresEachTriggerOncePerChange) {
  bike->IsAi = true;
  // The rider's Animator is handed to the bike directly, since this is the one whose triggers are
  // counted below.
  bike->MyANim = anim;
  // A request that repeats the last one is dropped. Of the five, the first, third and fifth get
  // through, which makes two for driveloopanim and one for leanleftAnim.
  for (const char* t : {"driveloopanim", "driveloopanim", "leanleftAnim", "leanleftAnim", "driveloopanim"}) {
    bike->ChangeAiAnim(t, 0.5f);
    // A frame after each request lets the animator use up the trigger before the next one arrives.
    driver.RunFrames(1);
  }
  EXPECT_EQ(anim->TriggerCount("driveloopanim"), 2);
  EXPECT_EQ(anim->TriggerCount("leanleftAnim"), 1);
  EXPECT_EQ(anim->CurrentStateName(), "driveloopanim");
  EXPECT_FLOAT_EQ(anim->speed, 0.5f);
  EXPECT_FALSE(anim->IsTriggerSet("leanleftAnim"));  // used by the state switch, not left hanging
}

}  // namespace
