/*
 * Holds the parts of a wheel that need no simulation: the friction curve, joining and leaving the
 * physics world, and the readings. The world steps the wheel and writes its state; the getters
 * here only read it, placing the wheel from the current transform.
 */
#include "platform/wheel_collider.h"

#include <cmath>

#include "platform/bullet/physics_world.h"
#include "platform/maths.h"

namespace platform {

float WheelFrictionCurve::Evaluate(float slip) const {
  const float a = std::fabs(slip);
  float y;
  if (a <= extremumSlip && extremumSlip > 0.0f) {
    const float q = a / extremumSlip;
    // Rises from 0 and is level at the extremum, so it joins the fall without a kink. Half the
    // extremum slip gives 0.75 - 0.0625 = 0.6875 of extremumValue.
    y = extremumValue * (1.5f * q - 0.5f * q * q * q);
  } else if (a < asymptoteSlip && asymptoteSlip > extremumSlip) {
    const float w = (a - extremumSlip) / (asymptoteSlip - extremumSlip);
    y = extremumValue + (asymptoteValue - extremumValue) * (3.0f * w * w - 2.0f * w * w * w);
  } else {
    y = asymptoteValue;
  }
  return y * stiffness;
}

WheelCollider::WheelCollider() = default;
WheelCollider::~WheelCollider() {
  if (world_) world_->Remove(this);
}

void WheelCollider::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->Add(this);
}
void WheelCollider::OnDisable() {
  if (world_) world_->Remove(this);
  grounded_ = false;
}
void WheelCollider::OnDestroy() {
  if (world_) world_->Remove(this);
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!grounded_) return false;
  hit = hit_;
  return true;
}

// From the transform as it is now, so the drawn wheel never lags the body by a step.
void WheelCollider::GetWorldPose(glm::vec3& position, glm::quat& rotation) const {
  const Transform& t = transform();
  // Before a step has set the extension, the rest position stands in: target 0.5 of 0.3 m gives
  // 0.15 m.
  const float e = sim_.hasPose ? extension_ : (1.0f - suspensionSpring.targetPosition) * suspensionDistance;
  position = t.TransformPoint(center) - t.Up() * e;
  rotation = t.Rotation() * Maths::AngleAxis(steerAngle, {0, 1, 0}) * Maths::AngleAxis(sim_.spinAngle, {1, 0, 0});
}

float WheelCollider::rpm() const { return omega_ * 60.0f / (2.0f * Maths::kPi); }

Rigidbody* WheelCollider::attachedRigidbody() const {
  return const_cast<WheelCollider*>(this)->gameObject()->GetComponentInParent<Rigidbody>();
}

}  // namespace platform
