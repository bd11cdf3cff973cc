#pragma once
// The rider on a vehicle: keeps the rider on the seat, turns the head with the steering, pins
// hands to the grips and feet to the pegs through the animator's IK pass, and copies the finger
// pose of two reference hands onto the rider's hands. Sits on the rider model beside its
// Animator; the vehicle's controller is found on the root of the rider's hierarchy.
//
// IKBoneViewer marks a bone chain for whoever builds rider models; the game never reads it.
#include "platform/animator.h"
#include "platform/handle.h"
#include "platform/object.h"

class Car_Controller;
class Motorbike_Controller;

class IKRacer : public platform::AnimatorIKBehaviour {
 public:
  platform::Animator* animator = nullptr;  // found on this object when created
  bool enableIK = true;
  Car_Controller* car_controller = nullptr;         // on the hierarchy's root, when present
  Motorbike_Controller* bike_controller = nullptr;  // the same
  platform::Handle<platform::GameObject> rightHandTarget, leftHandTarget, leftFootTarget, rightFootTarget;
  // Slides sideways with the steering: local x from initialDriverLookX - 1 to + 1.
  platform::Handle<platform::GameObject> driverLookTarget;
  glm::vec3 seatPosition{0.0f};  // the rider's local position, enforced every frame
  // Reference hands holding the finger pose; the rider's hands copy their descendants' local
  // rotations entry by entry (depth-first order, the hand itself left out).
  platform::Handle<platform::GameObject> leftHandRef, rightHandRef;
  float initialDriverLookX = 0.0f;
  float steer = 0.0f;  // last steering input read from the vehicle, -1 left .. +1 right

  void OnCreate() override;
  void Update() override;
  void LateUpdate() override;
  void OnAnimatorIK(int layerIndex) override;
};

class IKBoneViewer : public platform::Component {
 public:
  platform::Handle<platform::GameObject> rootNode;
  glm::vec4 gizmoColor{1.0f, 0.0f, 0.0f, 1.0f};
  std::vector<platform::Handle<platform::GameObject>> childBones;
};
