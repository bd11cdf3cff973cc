#pragma once
// The few things the vehicle controllers ask of a wheel's `Wheels` component, in one place.
#include "platform/wheel_collider.h"
#include "vehicle/wheels.h"

namespace vehicle::wheel {

inline Wheels* On(platform::WheelCollider* wc) { return wc ? wc->gameObject()->GetComponent<Wheels>() : nullptr; }

// Tunes the wheel through its Wheels component, or directly as Wheels would when a wheel object
// has none.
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

}  // namespace vehicle::wheel
