/*
 * Drives a four-wheeled car on top of the shared core. Each frame shifts gears, poses the wheel
 * models, updates the drift and penalty flags and measures currentSpeed; each fixed step turns the
 * inputs into wheel torques, steer angles and body forces. The two steps share state: currentSpeed
 * gates torque and the limiter, while reversing, speedLimit and velocityDir carry over from one
 * fixed step to the next. SetupWheels has to fill the wheel lists before wheel posing or the
 * penalty check can do anything.
 */
#include "vehicle/car_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/layers.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"
#include "vehicle/drift_point_controller.h"
#include "vehicle/race_hooks.h"
#include "vehicle/wheels_link.h"

using namespace platform;
using vehicle::Grounded;

// ------------------------------------------------------------------ set-up

// The car keeps its nitro tank as authored (full by default): it starts as the core does.
Car_Controller::Car_Controller()
    : VehicleCore({.engineTorque = 800.0f, .brakeTorque = 2000.0f, .boost = 100.0f, .brakeForce = 15000.0f,
                   .downforce = 50.0f, .steerHelper = 0.8f,
                   .wheelMass = 50.0f, .wheelSpring = 25000.0f, .wheelDamper = 2000.0f}) {}

void Car_Controller::SetupRigidbody() { SetupBody(); }

void Car_Controller::SetupWheels() {
  wheeltransformList = {FL_Wheel, FR_Wheel, RL_Wheel, RR_Wheel};
  wheelcolliderList = {FL_WheelCollider, FR_WheelCollider, RL_WheelCollider, RR_WheelCollider};
  // Emptied first so that running set-up again does not leave stale or doubled entries.
  wheelsComponent.clear();
  for (WheelCollider* wc : wheelcolliderList) wheelsComponent.push_back(vehicle::wheel::On(wc));
  TuneWheels();

  auto& hooks = vehicle::Hooks();
  // In a drift race the grip aids go to zero: SteerHelper then turns the velocity by no angle, and
  // Traction sets a plain stiffness of 1. Front drive is swapped for rear drive.
  if (vehicle::Race::Present() && hooks.raceType && hooks.raceType() == vehicle::RaceTypeCode::Drift) {
    steerHelper = 0.0f;
    traction = 0.0f;
    if (_propulsion == Propulsion::FWD) {
      _propulsion = Propulsion::RWD;
      Log::Info("Setting propulsion to RWD for the drift race");
    }
  }
}

void Car_Controller::SetupAudio() {
  PrepareAudio();
  if (engineAudioSource) engineAudioSource->Play();  // no engine-start wait on the car
}

// ------------------------------------------------------------------ frame step

void Car_Controller::Update() {
  ShiftGears();
  WheelAllignment();
  WheelSpin();
  DriftController();
  onPenaltySurface = CheckForPenalty();
  currentSpeed = CalculateSpeed();
}

void Car_Controller::ShiftGears() {
  ShiftGearsOn(FL_WheelCollider);
  EngineSound();
}

void Car_Controller::EngineSound() {
  EngineSoundTowards(0.75f, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
}

void Car_Controller::WheelAllignment() {
  // The shorter length bounds the loop, so before set-up, with empty lists, nothing is posed.
  const size_t n = std::min(wheeltransformList.size(), wheelcolliderList.size());
  for (size_t i = 0; i < n; ++i) {
    if (!wheeltransformList[i] || !wheelcolliderList[i]) continue;
    glm::vec3 p;
    glm::quat q;
    wheelcolliderList[i]->GetWorldPose(p, q);
    wheeltransformList[i]->transform().SetPositionAndRotation(p, q);
  }
}

void Car_Controller::DriftController() {
  auto* scorer = gameObject()->GetComponent<DriftPointController>();
  if (!scorer || !RL_WheelCollider) return;
  WheelHit hit;
  RL_WheelCollider->GetGroundHit(hit);
  // Only the rear-left wheel is sampled; the absolute value makes a slide to either side count.
  scorer->drifting = std::fabs(hit.sidewaysSlip) > sidewaySlipLimit;
}

bool Car_Controller::CheckForPenalty() const {
  // Index 3 is the rear-right wheel; with fewer than four entries the answer is false.
  return wheelsComponent.size() >= 4 && vehicle::wheel::OnPenaltySurface(wheelsComponent[3]);
}

// ------------------------------------------------------------------ fixed step

void Car_Controller::FixedUpdate() {
  Drive();
  // Follows Drive so that it can clear the motor torque Drive has just set.
  SpeedLimiter();
  ApplyDownforce();
  StabilizerBars();
  // Refreshed last, so Drive and Brake work with the direction from the previous fixed step.
  velocityDir = CalculateVelocityDirection();
}

void Car_Controller::DrivenPair(WheelCollider*& left, WheelCollider*& right) const {
  left = right = nullptr;
  if (_propulsion == Propulsion::RWD) {
    left = RL_WheelCollider;
    right = RR_WheelCollider;
  } else if (_propulsion == Propulsion::FWD) {
    left = FL_WheelCollider;
    right = FR_WheelCollider;
  }
}

void Car_Controller::Drive() {
  if (!controllable || !rigid || !FL_WheelCollider || !FR_WheelCollider || !RL_WheelCollider || !RR_WheelCollider) return;

  WheelCollider *l, *r;
  DrivenPair(l, r);
  // Above the limit the torque is not rewritten here; SpeedLimiter zeroes it. In reverse the brake
  // pedal acts as the throttle: engineTorque 900 with brakeInput 0.5 gives -450 on each driven
  // wheel.
  if (currentSpeed <= speedLimit && l && r) {
    const float torque = engineTorque * (reversing ? -brakeInput : motorInput);
    l->motorTorque = torque;
    r->motorTorque = torque;
  }

  // Must come after the torque is set, because braking zeroes the motor torque of the braked pair.
  Brake();
  SteerHelper();
  Traction();

  // Steering narrows with speed: with maxSteerAngle 32 it is 32 degrees at rest and, at topSpeed,
  // t is 0.5 and the angle 24. A topSpeed of zero keeps the full angle instead of dividing by it.
  const float t = topSpeed > 0.0f ? currentSpeed / (2.0f * topSpeed) : 0.0f;
  currentSteerAngle = Maths::Lerp(maxSteerAngle, maxSteerAngle * 0.5f, t);
  const float steer = Maths::Clamp(currentSteerAngle * steerInput, -maxSteerAngle, maxSteerAngle);
  FL_WheelCollider->steerAngle = steer;
  FR_WheelCollider->steerAngle = steer;

  // Reverse engages once the brake is held and velocityDir.z has dropped to 0.01 or less. It takes
  // effect in the next step's torque, and letting go of the brake restores topSpeed as the limit.
  if (brakeInput > 0.0f && velocityDir.z <= 0.01f) {
    reversing = true;
    speedLimit = maxReverseSpeed;
  } else {
    reversing = false;
    speedLimit = topSpeed;
  }

  if (steeringWheel) {
    const glm::quat want = transform().Rotation() * Maths::Euler(10.0f, 0.0f, -2.0f * FL_WheelCollider->steerAngle);
    // Closes a share of the remaining angle: a delta of 0.02 s moves it 10%. The clamp stops a
    // long step from overshooting.
    const float f = Maths::Clamp01(5.0f * Time::DeltaTime());
    const glm::quat cur = steeringWheel->transform().Rotation();
    // Normalised linear interpolation, the short way round.
    const glm::quat target = glm::dot(cur, want) < 0.0f ? -want : want;
    steeringWheel->transform().SetRotation(glm::normalize(cur * (1.0f - f) + target * f));
  }

  if (currentSpeed < speedLimit && motorInput > 0.0f) rigid->AddForce(transform().Forward() * boost);

  if (enableSlipstream) Slipstream();
  if (enableNitro) Nitro();
}

void Car_Controller::Brake() {
  // The foot brake works on one axle, the rear with RWD and otherwise the front, plus a body force
  // that does not scale with the pedal. While reversing, or with the handbrake at 0.1 or more, all
  // four brake torques are cleared instead.
  if (!reversing && brakeInput > 0.0f && handbrakeInput < 0.1f) {
    rigid->AddForce(-transform().Forward() * brakeForce);
    WheelCollider* a = _propulsion == Propulsion::RWD ? RL_WheelCollider : FL_WheelCollider;
    WheelCollider* b = _propulsion == Propulsion::RWD ? RR_WheelCollider : FR_WheelCollider;
    a->brakeTorque = b->brakeTorque = brakeInput * brakeTorque;
    a->motorTorque = b->motorTorque = 0.0f;
  } else {
    for (WheelCollider* w : {FL_WheelCollider, FR_WheelCollider, RL_WheelCollider, RR_WheelCollider}) w->brakeTorque = 0.0f;
  }
  // Set after the branch above, which would otherwise wipe the rear brake torque.
  if (handbrakeInput > 0.0f) RL_WheelCollider->brakeTorque = RR_WheelCollider->brakeTorque = handbrakeInput * handbrakeTourque;

  // Coasting drag of 250 N against the travel direction; it stops at a speed of 1 so that it does
  // not push a nearly still car to and fro.
  if (motorInput == 0.0f && brakeInput == 0.0f && glm::length(rigid->velocity()) > 1.0f)
    rigid->AddForce((velocityDir.z >= 0.01f ? -transform().Forward() : transform().Forward()) * 250.0f);

  if (brakelightGroup) brakelightGroup->SetActive(brakeInput > 0.3f);
}

void Car_Controller::SteerHelper() {
  for (WheelCollider* w : {FL_WheelCollider, FR_WheelCollider, RL_WheelCollider, RR_WheelCollider})
    if (!Grounded(w)) return;
  const float y = transform().EulerAngles().y;
  // Turns the velocity part of the way after the body: yaw going from 90 to 92 with steerHelper
  // 0.8 rotates it by 0.8 degrees. The 10-degree bound rejects the wrap from 359 to 1 and large
  // changes built up in the air, when currentRotation is not updated.
  if (std::fabs(currentRotation - y) < 10.0f) {
    const glm::quat turn = Maths::AngleAxis((y - currentRotation) * steerHelper * 0.5f, {0, 1, 0});
    rigid->SetVelocity(turn * rigid->velocity());
  }
  currentRotation = y;
}

void Car_Controller::Traction() {
  WheelCollider *l, *r;
  DrivenPair(l, r);
  if (!l || !r) return;
  WheelFrictionCurve curve = l->sidewaysFriction;
  curve.stiffness = traction + 1.0f;
  l->sidewaysFriction = curve;
  r->sidewaysFriction = curve;
}

void Car_Controller::SpeedLimiter() {
  WheelCollider *l, *r;
  DrivenPair(l, r);
  if (!rigid || !l || !r || currentSpeed <= speedLimit) return;
  // The limit is in the display unit, so UnitFactor converts it back to the body's velocity unit.
  // Direction is kept, and the vertical part shrinks too.
  rigid->SetVelocity(Maths::SafeNormalize(rigid->velocity()) * (speedLimit / UnitFactor()));
  l->motorTorque = r->motorTorque = 0.0f;
}

void Car_Controller::AntiRoll(WheelCollider* left, WheelCollider* right) {
  auto travel = [](WheelCollider* w, bool& grounded) {
    WheelHit hit;
    grounded = w->GetGroundHit(hit);
    // Travel runs from 0 (fully compressed) to 1 (fully extended). An airborne wheel counts as 1,
    // and so does zero suspension distance, which would divide by zero.
    if (!grounded || w->suspensionDistance <= 0.0f) return 1.0f;
    return (-w->transform().InverseTransformPoint(hit.point).y - w->radius) / w->suspensionDistance;
  };
  bool gl = false, gr = false;
  const float tl = travel(left, gl), tr = travel(right, gr);
  // Left at 0.5 and right at 1 with antiRollAmount 8000 give f = -4000: the compressed left side
  // is pushed up by 4000. A wheel off the ground receives no force.
  const float f = (tl - tr) * antiRollAmount;
  if (gl) rigid->AddForceAtPosition(left->transform().Up() * -f, left->transform().Position());
  if (gr) rigid->AddForceAtPosition(right->transform().Up() * f, right->transform().Position());
}

void Car_Controller::StabilizerBars() {
  if (!rigid || !FL_WheelCollider || !FR_WheelCollider || !RL_WheelCollider || !RR_WheelCollider) return;
  AntiRoll(FL_WheelCollider, FR_WheelCollider);
  AntiRoll(RL_WheelCollider, RR_WheelCollider);
  // Extra yaw needs steering and throttle together, both rear wheels down and a speed above 5.
  if (Grounded(RL_WheelCollider) && Grounded(RR_WheelCollider) && currentSpeed > 5.0f)
    rigid->AddTorque(transform().Up() * (steerInput * motorInput * 5000.0f));
}

void Car_Controller::Nitro() { BurnNitro(); }

