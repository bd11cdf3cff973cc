#pragma once
// The few things the vehicle controllers ask of a wheel's `Wheels` component, in one place.
#include "platform/wheel_collider.h"

#if __has_include("vehicle/wheels.h")
#include "vehicle/wheels.h"
#define SLIP_HAVE_WHEELS 1
#else
class Wheels;
#define SLIP_HAVE_WHEELS 0
#endif

namespace vehicle::wheel {

#if SLIP_HAVE_WHEELS
inline Wheels* On(platform::WheelCollider* wc) { return wc ? wc->gameObject()->GetComponent<Wheels>() : nullptr; }
// Tunes the wheel through its Wheels component (or directly, as Wheels would, without one).
inline void Tune(platform::WheelCollider* wc, float mass, float spring, float damper) {
  if (!wc) return;
  if (Wheels* w = On(wc)) {
    w->SetupWheelCollider(mass, spring, damper);
    return;
  }
  wc->suspensionSpring.spring = spring;
  wc->suspensionSpring.damper = damper;
  wc->mass = mass;
  wc->wheelDampingRate = 1.0f;
}
inline void SetEmit(Wheels* w, bool emit) {
  if (w) w->shouldEmit = emit;
}
inline bool OnPenaltySurface(const Wheels* w) { return w && w->wheelOnPenaltySurface; }
#else
// Without the wheel component the collider is tuned directly, as Wheels would.
inline Wheels* On(platform::WheelCollider*) { return nullptr; }
inline void Tune(platform::WheelCollider* wc, float mass, float spring, float damper) {
  if (!wc) return;
  wc->suspensionSpring.spring = spring;
  wc->suspensionSpring.damper = damper;
  wc->mass = mass;
  wc->wheelDampingRate = 1.0f;
}
inline void SetEmit(Wheels*, bool) {}
inline bool OnPenaltySurface(const Wheels*) { return false; }
#endif

}  // namespace vehicle::wheel
