/*
 * Poses a rider from the vehicle's steering and a set of target objects. Update reads steerInput
 * from the controller on the hierarchy's root and eases the look target sideways. OnAnimatorIK
 * hands that target and the grip and peg targets to the animator, and LateUpdate sets the fingers,
 * which the IK goals don't cover.
 */
#include "vehicle/ik_racer.h"

#include <algorithm>

#include "platform/maths.h"
#include "platform/time.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

using namespace platform;

namespace {

// The object and all its descendants, depth-first, the object itself first.
void Flatten(Transform& t, std::vector<Transform*>& out) {
  out.push_back(&t);
  for (int i = 0; i < t.ChildCount(); ++i) Flatten(*t.GetChild(i), out);
}

// Copies the local rotations of `ref`'s tree onto `hand`'s, entry by entry from the first below
// the hand, as far as the shorter of the two lists goes.
void CopyFingers(Transform* hand, GameObject* ref) {
  if (!hand || !ref) return;
  std::vector<Transform*> mine, theirs;
  Flatten(*hand, mine);
  Flatten(ref->transform(), theirs);
  // Entries pair up by position, so both trees need the same shape and child order. With 16 and 12
  // entries, 1 to 11 are copied and the rest keep their pose.
  const size_t n = std::min(mine.size(), theirs.size());
  for (size_t i = 1; i < n; ++i) mine[i]->SetLocalRotation(theirs[i]->LocalRotation());
}

}  // namespace

// The rider must already sit under its vehicle here, since the root is looked up just this once.
void IKRacer::OnCreate() {
  animator = gameObject()->GetComponent<Animator>();
  GameObject* root = transform().Root()->gameObject();
  car_controller = root->GetComponent<Car_Controller>();
  bike_controller = root->GetComponent<Motorbike_Controller>();
  if (GameObject* look = driverLookTarget.Get()) initialDriverLookX = look->transform().LocalPosition().x;
}

void IKRacer::Update() {
  transform().SetLocalPosition(seatPosition);
  if (car_controller) steer = car_controller->steerInput;
  if (bike_controller) steer = bike_controller->steerInput;
  if (GameObject* look = driverLookTarget.Get()) {
    Transform& t = look->transform();
    // A frame of 0.02 s covers 6% of the way: from x 0.2 with full right steer, aiming at 1.2, the
    // first step lands on 0.26. Height and depth stay as they are.
    const glm::vec3 p = t.LocalPosition();
    // Clamped: a long frame lands on the target instead of swinging past it.
    t.SetLocalPosition(Maths::Lerp(p, glm::vec3(initialDriverLookX + steer, p.y, p.z), 3.0f * Time::DeltaTime()));
  }
}

void IKRacer::OnAnimatorIK(int) {
  if (!animator) return;
  if (!enableIK) {
    animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 0.0f);
    animator->SetIKRotationWeight(AvatarIKGoal::RightHand, 0.0f);
    animator->SetLookAtWeight(0.0f);
    return;
  }
  if (GameObject* look = driverLookTarget.Get()) {
    animator->SetLookAtWeight(1.0f);
    animator->SetLookAtPosition(look->transform().Position());
  }
  auto pin = [this](AvatarIKGoal goal, GameObject& target) {
    animator->SetIKPositionWeight(goal, 1.0f);
    animator->SetIKRotationWeight(goal, 1.0f);
    animator->SetIKPosition(goal, target.transform().Position());
    animator->SetIKRotation(goal, target.transform().Rotation());
  };
  GameObject* rh = rightHandTarget.Get();
  GameObject* lh = leftHandTarget.Get();
  // Hands are pinned as a pair or not at all, and so are the feet, each pair regardless of the
  // other.
  if (rh && lh) {
    pin(AvatarIKGoal::RightHand, *rh);
    pin(AvatarIKGoal::LeftHand, *lh);
  }
  GameObject* lf = leftFootTarget.Get();
  GameObject* rf = rightFootTarget.Get();
  if (lf && rf) {
    pin(AvatarIKGoal::LeftFoot, *lf);
    pin(AvatarIKGoal::RightFoot, *rf);
  }
}

// Runs whatever enableIK says, and needs both reference hands even to pose one.
void IKRacer::LateUpdate() {
  if (!leftHandRef || !rightHandRef || !animator) return;
  CopyFingers(animator->GetBoneTransform(HumanBodyBones::LeftHand), leftHandRef.Get());
  CopyFingers(animator->GetBoneTransform(HumanBodyBones::RightHand), rightHandRef.Get());
}
