#pragma once
// The motorbike driving model, shared by the player's bike and every AI rider.
//
// Drivers (player control, the AI, replay and ghost playback) write motorInput, brakeInput,
// steerInput and usingNitro; the bike reads them at its next fixed step and turns them into rear
// motor torque, rear brake torque, front steering and extra forces on the two wheel colliders.
// The physics body never rolls (its z rotation is frozen); only the `chassis` child leans.
//
// What it shares with the car (inputs, speed, gears, slipstream, nitro, crash sounds) is in
// vehicle/vehicle_core.h. Units: every speed is in the display unit _speedUnit
// (platform/speed_units.h). Forces in newtons, torques in N·m, angles in degrees.
//
// Order: set-up in Start; each frame ShiftGears/EngineSound, WheelSpin, WheelAllignment, then
// currentSpeed; each fixed step Ride, SpeedLimiter, WheelAllignment, ApplyDownforce, LeanChassis,
// then velocityDir (so everything in a step reads the previous step's velocityDir).
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"
#include "vehicle/vehicle_core.h"

class Wheels;

class Motorbike_Controller : public vehicle::VehicleCore {
 public:
  Motorbike_Controller();
  platform::GameObject* frontWheelTransform = nullptr;
  platform::GameObject* rearWheelTransform = nullptr;
  platform::WheelCollider* frontWheelCollider = nullptr;
  platform::WheelCollider* rearWheelCollider = nullptr;
  // Rear brake torque with the throttle shut and no brake: the engine holding the bike back.
  float engineBraking = 0.0f;
  // The steepest lean the tyres hold, degrees: the front wheel never steers more than turns the
  // bike at g x tan(leanLimit) sideways at its present speed (with 0 the steering range alone).
  float leanLimit = 0.0f;
  float leanSlipAngle = 0.0f;  // degrees of steer added to that limit for the tyres' slip
  // Seconds the bike must stand with the brake held before it reverses (0: at once).
  float reverseDelay = 0.0f;
  // Seconds over which the limiter takes an excess of speed away (0: at once). With a second or
  // so, the end of a nitro burn or of a tow fades instead of cutting the speed in one step.
  float limiterEase = 0.0f;
  float handbrakeInput = 0.0f;  // rear brake alone, 0 to 1 (input)
  platform::Animator* MyANim = nullptr;
  float leanAmount = 60.0f;
  float maxLeanAngle = 40.0f;
  float leanDamping = 2.5f;
  float lean = 0.0f;
  bool IsAi = true;
  float MovingDirection = 0.0f;
  platform::GameObject* chassis = nullptr;
  platform::GameObject* handlebars = nullptr;
  bool Ronce = true;
  std::string PlayingAnim;
  glm::quat targetAngle{0.0f, 0.0f, 0.0f, 0.0f};  // (w, x, y, z) all 0 until the first lean step

  // The largest front steer angle (degrees) that keeps the turn within leanLimit at `speedMs`.
  float LeanSteerLimit(float speedMs) const;

  // Set-up steps (Start runs them in this order; SetupGears and SetupMisc are the core's).
  void SetupRigidbody() override;
  void SetupWheels() override;
  void SetupAudio() override;

  // Fixed-step parts.
  void Ride();
  void SpeedLimiter();
  void LeanChassis();
  void Brake();
  void SteerHelper();
  void Traction();
  void Nitro();

  // Frame-step parts.
  void ShiftGears();
  void EngineSound();
  void WheelAllignment();
  void ChangeAiAnim(const std::string& AnimToPlay, float SpeedAnim);

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  void ChooseAiAnimation();
  void WheelAllignment(float dt);
  void OnWheelHit(const platform::WheelHit& hit) override;  // drift scoring
  bool nitroBurning_ = false;
  float standingBrake_ = 0.0f;  // seconds standing (or rolling back) with the brake held
  // The chassis' heading, kept with the local rotation it was read from (unchanged while
  // nothing is drawn, when the chassis keeps its pose).
  glm::quat chassisRead_{0.0f, 0.0f, 0.0f, 0.0f};
  float chassisYaw_ = 0.0f;
};
