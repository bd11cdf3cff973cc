#pragma once
// A wheel: a suspension ray, a spinning wheel and tyre friction curves, on top of the body that is
// its object's nearest Rigidbody ancestor (physics.h). Simulated by the physics world inside each
// step, in a fixed order with integration; results read between steps describe the last step.
//
// Frame: the wheel object's axes. Up (+y) is the suspension axis, forward (+z) the rolling
// direction, right (+x) the axle. Positive steer turns the wheel (and the vehicle) to the right.
// Positive motor torque drives forward; brake torque (>= 0) opposes the spin and never reverses it.
// Slips as GetGroundHit reports them:
//   forwardSlip  (v_x - ω·r) / den, negative while the wheel spins under throttle, about +1 for a
//                locked wheel sliding forward under braking;
//   sidewaysSlip atan(v_y / (|v_x| + 1)) in radians, positive when the contact slides to the
//                wheel's right.
// Units: metres, kilograms, newtons, N·m; steerAngle in degrees; rpm in revolutions per minute.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/object.h"
#include "platform/physics.h"

namespace platform {

// A spring-damper; targetPosition 0 rests at full extension, 1 at full compression.
struct JointSpring {
  float spring = 35000.0f;        // N/m
  float damper = 4500.0f;         // N·s/m
  float targetPosition = 0.5f;    // 0..1
};

// Tyre force (times the normal load) against |slip|: a smooth rise to the extremum, a smooth fall
// to the asymptote, flat beyond. The result is multiplied by stiffness.
struct WheelFrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  float stiffness = 1.0f;

  float Evaluate(float slip) const;  // uses |slip|
};

struct WheelHit {
  Collider* collider = nullptr;   // null when not grounded
  glm::vec3 point{0.0f};          // where the suspension ray met the ground, world
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec3 forwardDir{0.0f, 0.0f, 1.0f};   // rolling direction in the contact plane
  glm::vec3 sidewaysDir{1.0f, 0.0f, 0.0f};  // wheel right in the contact plane
  float force = 0.0f;             // normal load, N
  float forwardSlip = 0.0f;
  float sidewaysSlip = 0.0f;
};

class WheelCollider final : public Component {
 public:
  float radius = 0.5f;                 // m
  float mass = 20.0f;                  // kg, of the wheel (its spin inertia is ½·m·r²)
  float wheelDampingRate = 0.25f;      // N·m·s: spin damping
  float suspensionDistance = 0.3f;     // m, full travel
  float forceAppPointDistance = 0.0f;  // m above the rest contact point where forces act
  glm::vec3 center{0.0f};              // local: the wheel centre at full compression
  JointSpring suspensionSpring;
  WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

  float motorTorque = 0.0f;  // N·m, signed
  float brakeTorque = 0.0f;  // N·m, >= 0
  float steerAngle = 0.0f;   // degrees about the wheel's up, positive right

  WheelCollider();
  ~WheelCollider() override;

  bool isGrounded() const { return grounded_; }
  // False (hit untouched) when not grounded.
  bool GetGroundHit(WheelHit& hit) const;
  // Centre and rotation of the wheel as drawn: the centre at the current suspension extension,
  // the rotation of the wheel object, steered and spun about the axle. Before the first step: the
  // pose at rest extension.
  void GetWorldPose(glm::vec3& position, glm::quat& rotation) const;
  float rpm() const;                     // revolutions per minute, positive rolling forward
  float angularVelocity() const { return omega_; }  // rad/s
  float sprungMass() const { return sprungMass_; }  // kg, the share of the body's mass it carries
  float suspensionExtension() const { return extension_; }  // m, 0 (compressed) .. suspensionDistance
  Rigidbody* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // --- the physics world's per-step state ---
  struct SimState {
    float previousCompression = 0.0f;
    bool wasGrounded = false;
    float slowSeconds = 0.0f;
    bool holding = false;      // at a standstill with no throttle
    float spinAngle = 0.0f;    // degrees
    bool hasPose = false;      // a step has set the extension
    bool steerKnown = false;   // `steer` is the rotation of `steerDegrees` about the wheel's up
    float steerDegrees = 0.0f;
    glm::quat steer{1.0f, 0.0f, 0.0f, 0.0f};
  };
  SimState& sim() { return sim_; }
  void WorldSetSprungMass(float m) { sprungMass_ = m; }
  void WorldSetOmega(float omega) { omega_ = omega; }

 private:
  bool grounded_ = false;
  WheelHit hit_;
  float omega_ = 0.0f;
  float extension_ = 0.0f;
  float sprungMass_ = 0.0f;
  SimState sim_;
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace platform
