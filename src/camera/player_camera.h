#pragma once
// The race camera behind the player's bike: a chase view with damped yaw, height and a
// speed-dependent distance, and the fixed and first-person views at the camera positions the bike
// carries (ChildCameraPosition objects), cycled by the camera button.
//
// Every frame (Update) it finds its target, the object tagged "Player", if it has none, and reads
// the camera keys of the input manager's device (keyboard or pad; the default keyboard keys when
// the scene has no input manager). After all movement (LateUpdate) it places the camera. All
// damping runs on the scaled frame time, so a paused race (time scale 0) holds the camera still.
// Angles in degrees, distances in metres.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/physics.h"

class PlayerCamera : public platform::Component {
 public:
  enum class CameraMode { Chase = 0, Fixed = 1, FirstPerson = 2 };

  CameraMode cameraMode = CameraMode::Chase;
  platform::Handle<platform::Rigidbody> rigid;    // the target's body
  platform::Handle<platform::GameObject> target;  // the followed vehicle (its transform is followed)
  float distance = 5.0f;
  float height = 1.5f;
  float lookAtHeight = 0.5f;
  float heightDamping = 5.0f;       // per second
  float rotationDamping = 2.5f;     // per second
  float distanceZoomSpeed = 5.0f;   // per second
  float distanceMultiplier = 0.05f; // extra metres per m/s of the target's speed
  bool distanceBasedOnVelocity = true;
  float currentDistance = 0.0f;
  float wantedRotationAngle = 0.0f;
  float wantedHeight = 0.0f;
  float currentRotationAngle = 45.0f;
  float currentHeight = 0.0f;
  glm::quat currentRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 wantedPosition{0.0f};
  glm::vec3 velocityDir{0.0f};  // the target's velocity in its own frame (z forward)
  bool lookLeft = false, lookRight = false, lookBack = false;
  float xSpeed = 100.0f, ySpeed = 100.0f;  // degrees per second per unit of orbit input
  float yMinLimit = -20.0f, yMaxLimit = 30.0f;
  float xMinLimit = -60.0f, xMaxLimit = 60.0f;
  float x = 0.0f, y = 0.0f;  // first-person orbit yaw and pitch
  bool allowOrbit = true;
  bool autoSnapRotation = true;
  float orbitX = 0.0f, orbitY = 0.0f;
  float autoSnapTimer = 0.0f;
  std::vector<platform::Handle<platform::GameObject>> fixedCamPosition;
  int index = -1;  // into fixedCamPosition; -1 is the chase view

  // The on-screen camera button reaches this camera through vehicle::Hooks().cycleCamera, which
  // the first race camera alive fills in (and empties when it is destroyed).
  void OnCreate() override;
  void OnDestroy() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // index += 1, then CycleCameraPositions().
  void SwitchCameras();
  // Applies `index`: a camera position's view, or back to the chase view past the last one (and
  // to the cinematic camera while a replay plays).
  void CycleCameraPositions();
  // Wraps once into -360..360, then clamps to min..max.
  static float ClampAngle(float angle, float min, float max);

 private:
  void FindTarget();
  void ReadInput();
  void Chase(float t);
  void FirstPerson(float t);

  bool stale_ = false;  // frames went by undrawn: the chase is put where it settles
};
