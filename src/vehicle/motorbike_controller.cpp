#include "vehicle/motorbike_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine.h"
#include "platform/layers.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"
#include "vehicle/race_hooks.h"
#include "vehicle/wheels_link.h"

using namespace platform;
using vehicle::Grounded;

// ------------------------------------------------------------------ set-up

Motorbike_Controller::Motorbike_Controller()
    : VehicleCore({.engineTorque = 1000.0f, .brakeTorque = 1000.0f, .boost = 2000.0f, .brakeForce = 8000.0f,
                   .downforce = 100.0f, .steerHelper = 0.5f,
                   // the wheel set-up every bike shares
                   .wheelMass = 150.0f, .wheelSpring = 60000.0f, .wheelDamper = 4500.0f}) {}

void Motorbike_Controller::Start() {
  nitroCapacity = 0.0f;  // every race starts with an empty tank
  VehicleCore::Start();
}

void Motorbike_Controller::SetupRigidbody() {
  if (!SetupBody()) return;
  rigid->constraints = kFreezeRotationZ;
  rigid->maxAngularVelocity = 2.0f;
}

void Motorbike_Controller::SetupWheels() {
  wheeltransformList.clear();
  wheelcolliderList.clear();
  wheelsComponent.clear();
  wheeltransformList.push_back(frontWheelTransform);
  wheelcolliderList.push_back(frontWheelCollider);
  wheelsComponent.push_back(vehicle::wheel::On(frontWheelCollider));
  wheeltransformList.push_back(rearWheelTransform);
  wheelcolliderList.push_back(rearWheelCollider);
  wheelsComponent.push_back(vehicle::wheel::On(rearWheelCollider));
  TuneWheels();
}

void Motorbike_Controller::SetupAudio() { PrepareAudio(); }  // the engine starts with the countdown (Update)

// ------------------------------------------------------------------ frame step

void Motorbike_Controller::Update() {
  auto& hooks = vehicle::Hooks();
  if (Ronce && hooks.startEngineSound && hooks.startEngineSound()) {
    Ronce = false;
    if (engineAudioSource) engineAudioSource->Play();
  }
  ShiftGears();
  WheelSpin();
  if (Engine::Drawing()) WheelAllignment();  // wheel models and handlebars only show
  currentSpeed = CalculateSpeed();
}

void Motorbike_Controller::ShiftGears() {
  ShiftGearsOn(rearWheelCollider);
  EngineSound();
}

void Motorbike_Controller::EngineSound() { EngineSoundTowards(0.2f, 0.1f, 0.6f); }

void Motorbike_Controller::OnWheelHit(const WheelHit& hit) {
  auto& hooks = vehicle::Hooks();
  if (hooks.setDrifting) hooks.setDrifting(*gameObject(), std::fabs(hit.sidewaysSlip) >= 0.2f);
}

void Motorbike_Controller::WheelAllignment() { WheelAllignment(Time::DeltaTime()); }

void Motorbike_Controller::WheelAllignment(float dt) {
  const size_t n = std::min(wheeltransformList.size(), wheelcolliderList.size());
  for (size_t i = 0; i < n; ++i) {
    if (!wheeltransformList[i] || !wheelcolliderList[i]) continue;
    wheeltransformList[i]->transform().Rotate({wheelcolliderList[i]->rpm() / 60.0f * 360.0f * dt, 0.0f, 0.0f});
  }
  if (n >= 1 && wheeltransformList[0] && wheelcolliderList[0]) {
    Transform& t = wheeltransformList[0]->transform();
    const glm::vec3 e = t.LocalEulerAngles();
    t.SetLocalEulerAngles({e.x, wheelcolliderList[0]->steerAngle - e.z, e.z});
  }
  if (handlebars && frontWheelCollider)
    handlebars->transform().SetRotation(frontWheelCollider->transform().Rotation() *
                                        Maths::AngleAxis(frontWheelCollider->steerAngle, {0, 1, 0}));
}

// ------------------------------------------------------------------ fixed step

void Motorbike_Controller::FixedUpdate() {
  Ride();
  SpeedLimiter();
  if (Engine::Drawing()) WheelAllignment(Time::FixedDeltaTime());
  ApplyDownforce();
  LeanChassis();
  velocityDir = CalculateVelocityDirection();
  if (auto& probe = vehicle::Hooks().afterBikeStep) probe(*gameObject());
}

void Motorbike_Controller::Ride() {
  if (!controllable || !rigid || !rearWheelCollider || !frontWheelCollider) return;

  // 1. Drive, with the reversing flag of the previous step.
  if (currentSpeed <= speedLimit) rearWheelCollider->motorTorque = engineTorque * (reversing ? -brakeInput : motorInput);

  // 2. Steering range narrows with speed: maxSteerAngle at rest, half of it at 3 x topSpeed.
  const float t = topSpeed > 0.0f ? Maths::Clamp01(currentSpeed / (topSpeed * 3.0f)) : 0.0f;
  currentSteerAngle = Maths::Lerp(maxSteerAngle, maxSteerAngle * 0.5f, t);
  const float steerLimit = std::min(maxSteerAngle, LeanSteerLimit(std::fabs(velocityDir.z)));
  frontWheelCollider->steerAngle = Maths::Clamp(currentSteerAngle * steerInput, -steerLimit, steerLimit);

  // 3.
  Brake();
  SteerHelper();
  Traction();

  // 4. Braking while standing or rolling back engages reverse, limited to 10.
  const bool standingBraked = brakeInput > 0.0f && velocityDir.z <= 0.01f;
  standingBrake_ = standingBraked ? standingBrake_ + Time::FixedDeltaTime() : 0.0f;
  if (standingBraked && (reversing || standingBrake_ >= reverseDelay)) {
    reversing = true;
    speedLimit = 10.0f;
  } else {
    reversing = false;
    speedLimit = topSpeed;
  }

  // 5. Boost.
  if (currentSpeed < speedLimit && motorInput > 0.0f) rigid->AddForce(transform().Forward() * boost);

  // 6. Rider.
  if (IsAi) {
    ChooseAiAnimation();
  } else {
    maxLeanAngle = Maths::Clamp(currentSpeed * 0.25f, 1.0f, 28.0f);
    if (velocityDir.z >= 1.0f) MovingDirection = 1.0f;
    else if (velocityDir.z <= -1.0f) MovingDirection = -1.0f;
  }

  // 7.
  if (enableSlipstream) Slipstream();
  if (enableNitro) Nitro();
}

void Motorbike_Controller::ChooseAiAnimation() {
  const float v = currentSpeed;
  const float z = targetAngle.z;
  if (MovingDirection == -1.0f && v != 0.0f) ChangeAiAnim("BackWardAnim", 1.0f);
  else if (z <= -0.1f && v != 0.0f) ChangeAiAnim("leanrightAnim", 0.3f);
  else if (z >= 0.1f && v != 0.0f) ChangeAiAnim("leanleftAnim", 0.3f);
  else if (v <= 2.0f) {
    if (vehicle::Race::State() == vehicle::RaceStateCode::Racing) ChangeAiAnim("OneLegControlAnim", 1.0f);
  } else if (v <= 4.0f) ChangeAiAnim("startfromzeroAnim", 1.0f);
  else ChangeAiAnim("driveloopanim", 0.5f);
}

void Motorbike_Controller::ChangeAiAnim(const std::string& AnimToPlay, float SpeedAnim) {
  if (!MyANim) return;
  if (AnimToPlay != PlayingAnim) {
    PlayingAnim = AnimToPlay;
    MyANim->SetTrigger(AnimToPlay);
  }
  MyANim->speed = SpeedAnim;
}

float Motorbike_Controller::LeanSteerLimit(float speedMs) const {
  if (leanLimit <= 0.0f || !frontWheelCollider || !rearWheelCollider) return maxSteerAngle;
  const float wheelBase = glm::length(frontWheelCollider->transform().LocalPosition() - rearWheelCollider->transform().LocalPosition());
  const float v2 = std::max(speedMs * speedMs, 1e-3f);
  // A turn of radius R = wheelBase / tan(steer) at speed v pulls v^2 / R sideways.
  const float lateral = 9.81f * std::tan(leanLimit * Maths::kDeg2Rad);
  // The tyres need a little slip angle of their own to give that pull; at speed it is most of it.
  return std::atan(lateral * wheelBase / v2) * Maths::kRad2Deg + leanSlipAngle;
}

void Motorbike_Controller::Brake() {
  if (!reversing && brakeInput > 0.0f) {
    // The pull of the brakes follows the lever (a light touch slows gently) and fades out as the
    // bike stops: brakes hold a bike, they never push it backwards.
    const float rolling = Maths::Clamp01(velocityDir.z / 1.0f);
    rigid->AddForce(-transform().Forward() * brakeForce * Maths::Clamp01(brakeInput) * rolling);
    rearWheelCollider->brakeTorque = brakeInput * brakeTorque;
    rearWheelCollider->motorTorque = 0.0f;
  } else {
    rearWheelCollider->brakeTorque = 0.0f;
    frontWheelCollider->brakeTorque = 0.0f;
  }
  if (!reversing) {
    // The rear brake pedal, and the engine holding the bike back with the throttle shut.
    float rear = Maths::Clamp01(handbrakeInput) * brakeTorque;
    if (motorInput <= 0.0f && brakeInput <= 0.0f) rear = std::max(rear, engineBraking);
    rearWheelCollider->brakeTorque = std::max(rearWheelCollider->brakeTorque, rear);
  }
  // The lights would show only for a negative throttle, which no driver writes: they stay off.
  if (brakelightGroup) brakelightGroup->SetActive(motorInput < 0.0f);

  if (motorInput == 0.0f && brakeInput == 0.0f && glm::length(rigid->velocity()) > 1.0f)
    rigid->AddForce((velocityDir.z >= 0.01f ? -transform().Forward() : transform().Forward()) * 250.0f);
}

void Motorbike_Controller::SteerHelper() {
  if (wheelcolliderList.size() < 2 || !Grounded(wheelcolliderList[0]) || !Grounded(wheelcolliderList[1])) return;
  const float y = Maths::EulerY(transform().Rotation());
  if (std::fabs(currentRotation - y) < 10.0f) {
    const glm::quat turn = Maths::AngleAxis((y - currentRotation) * steerHelper, {0, 1, 0});
    rigid->SetVelocity(turn * rigid->velocity());
  }
  currentRotation = y;
}

void Motorbike_Controller::Traction() {
  WheelFrictionCurve curve = rearWheelCollider->sidewaysFriction;
  curve.stiffness = traction + 1.0f;
  rearWheelCollider->sidewaysFriction = curve;
}

void Motorbike_Controller::SpeedLimiter() {
  if (!rigid || currentSpeed <= speedLimit) return;
  const float limit = speedLimit / UnitFactor();
  const float speed = glm::length(rigid->velocity());
  // The excess decays with the ease time; whatever is left of it under 0.1 m/s goes at once.
  // Reversing is held at its limit outright.
  const float eased = limiterEase > 0.0f && !reversing ? limit + (speed - limit) * std::exp(-Time::FixedDeltaTime() / limiterEase) : limit;
  rigid->SetVelocity(Maths::SafeNormalize(rigid->velocity()) * (eased - limit < 0.1f ? limit : std::min(speed, eased)));
  if (rearWheelCollider) rearWheelCollider->motorTorque = 0.0f;
}

void Motorbike_Controller::LeanChassis() {
  auto& hooks = vehicle::Hooks();
  if (!chassis || !rigid) return;
  if (hooks.replayPlaying && hooks.replayPlaying()) return;
  if (hooks.ghostPlaying && hooks.ghostPlaying(*gameObject())) return;

  const Transform& body = transform();
  const float s = body.InverseTransformDirection(rigid->velocity()).z > 0.0f ? -1.0f : 1.0f;
  const float yawRate = body.InverseTransformDirection(rigid->angularVelocity()).y;
  lean = Maths::Lerp(lean, leanAmount * s * yawRate, Time::FixedDeltaTime() * leanDamping);
  lean = Maths::Clamp(lean, -maxLeanAngle, maxLeanAngle);

  const glm::quat chassisRotation = chassis->transform().LocalRotation();
  if (std::memcmp(&chassisRotation, &chassisRead_, sizeof chassisRotation) != 0) {
    chassisRead_ = chassisRotation;
    chassisYaw_ = Maths::EulerY(chassisRotation);
  }
  targetAngle = Maths::Euler(0.0f, chassisYaw_, lean);
  // The chassis carries only what is drawn (the body, the rider): with nothing drawn it keeps
  // its pose, and takes the lean of the moment at the first step drawn again.
  if (Engine::Drawing()) chassis->transform().SetLocalRotation(targetAngle);

  // The body stays upright: drop any roll that crept in (only when there is some, since a
  // rotation written between steps is a teleport for the physics world).
  if (std::fabs(Maths::DeltaAngle(0.0f, Maths::EulerZ(body.Rotation()))) > 1e-3f) {
    const glm::vec3 e = body.EulerAngles();
    transform().SetRotation(Maths::Euler(e.x, e.y, 0.0f));
  }

  const glm::vec3 com = centerOfMass * body.LocalScale();
  if (com != rigid->centerOfMass()) rigid->SetCenterOfMass(com);
}

void Motorbike_Controller::Nitro() {
  auto& hooks = vehicle::Hooks();
  const bool playbackRunning = (hooks.replayPlaying && hooks.replayPlaying()) ||
                               (hooks.ghostPlaying && hooks.ghostPlaying(*gameObject()));
  nitroBurning_ = BurnNitro();
  // The player's motion blur: strong on nitro, some at speed.
  if (IsAi || !hooks.hudMotion) return;
  if (nitroBurning_) hooks.hudMotion(0.5f, playbackRunning ? -1 : 1);
  else if (currentSpeed >= 100.0f) hooks.hudMotion(0.2f, playbackRunning ? -1 : 1);
  else if (currentSpeed >= 70.0f) hooks.hudMotion(0.1f, 0);
  else hooks.hudMotion(0.0f, 0);
}

