#pragma once
// The motorbike driving model, shared by the player's bike and every AI rider.
//
// Drivers (player control, the AI, replay and ghost playback) write motorInput, brakeInput,
// steerInput and usingNitro; the bike reads them at its next fixed step and turns them into rear
// motor torque, rear brake torque, front steering and extra forces on the two wheel colliders.
// The physics body never rolls (its z rotation is frozen); only the `chassis` child leans.
//
// Units: every speed (topSpeed, speedLimit, currentSpeed, gearSpeeds, thresholds) is in the display
// unit _speedUnit, i.e. the body speed in m/s x 3.6 (KPH) or x 2.237 (MPH). Forces in newtons,
// torques in N·m, angles in degrees.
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

class Wheels;

class Motorbike_Controller : public platform::Component {
 public:
  enum class SpeedUnit { MPH = 0, KPH = 1 };

  SpeedUnit _speedUnit = SpeedUnit::MPH;
  platform::GameObject* frontWheelTransform = nullptr;
  platform::GameObject* rearWheelTransform = nullptr;
  std::vector<platform::GameObject*> wheeltransformList;
  platform::WheelCollider* frontWheelCollider = nullptr;
  platform::WheelCollider* rearWheelCollider = nullptr;
  std::vector<platform::WheelCollider*> wheelcolliderList;
  std::vector<Wheels*> wheelsComponent;
  float forwardSlipLimit = 0.4f;
  float sidewaySlipLimit = 0.35f;
  float engineTorque = 1000.0f;
  float brakeTorque = 1000.0f;
  float maxSteerAngle = 30.0f;
  float topSpeed = 150.0f;
  float boost = 2000.0f;
  float currentSpeed = 0.0f;
  float currentSteerAngle = 0.0f;
  float brakeForce = 8000.0f;
  // Rear brake torque with the throttle shut and no brake: the engine holding the bike back.
  float engineBraking = 0.0f;
  // The steepest lean the tyres hold, degrees: the front wheel never steers more than turns the
  // bike at g x tan(leanLimit) sideways at its present speed (with 0 the steering range alone).
  float leanLimit = 0.0f;
  float leanSlipAngle = 0.0f;  // degrees of steer added to that limit for the tyres' slip
  // Seconds the bike must stand with the brake held before it reverses (0: at once).
  float reverseDelay = 0.0f;
  platform::Animator* MyANim = nullptr;
  int numberOfGears = 6;
  int currentGear = 0;
  std::vector<float> gearSpeeds;
  platform::Rigidbody* rigid = nullptr;
  glm::vec3 centerOfMass{0.0f};
  float downforce = 100.0f;
  float leanAmount = 60.0f;
  float maxLeanAngle = 40.0f;
  float leanDamping = 2.5f;
  float steerHelper = 0.5f;
  float traction = 0.5f;
  float lean = 0.0f;
  platform::AudioSource* engineAudioSource = nullptr;
  platform::AudioSource* nitroAudioSource = nullptr;
  platform::AudioClipRef engineSound;
  platform::AudioClipRef nitroSound;
  std::vector<platform::AudioClipRef> crashSounds;
  bool IsAi = true;
  bool controllable = false;
  bool reversing = false;
  bool enableSlipstream = false;
  bool enableNitro = false;
  bool usingNitro = false;
  float MovingDirection = 0.0f;
  platform::GameObject* chassis = nullptr;
  platform::GameObject* handlebars = nullptr;
  platform::GameObject* brakelightGroup = nullptr;
  float speedLimit = 0.0f;
  glm::vec3 velocityDir{0.0f};
  float currentRotation = 0.0f;
  float topspeedCache = 0.0f;
  float slipstreamRayHeight = 0.0f;
  float slipstreamRayLength = 20.0f;
  float slipstreamStrength = 2.5f;
  float slipstreamAddedSpeed = 0.0f;  // how far the tow lifts the speed limit while it pushes
  // Seconds over which the limiter takes an excess of speed away (0: at once). With a second or
  // so, the end of a nitro burn or of a tow fades instead of cutting the speed in one step.
  float limiterEase = 0.0f;
  float nitroStrength = 5.0f;
  float nitroRegenerationRate = 0.1f;
  float nitroDepletionRate = 0.25f;
  float nitroCapacity = 1.0f;
  float nitroAddedSpeed = 20.0f;
  float nitroTopSpeed = 0.0f;
  platform::GameObject* nitroGroup = nullptr;
  float motorInput = 0.0f;
  float brakeInput = 0.0f;
  float steerInput = 0.0f;
  float handbrakeInput = 0.0f;  // rear brake alone, 0 to 1 (input)
  bool Ronce = true;
  std::string PlayingAnim;
  glm::quat targetAngle{0.0f, 0.0f, 0.0f, 0.0f};  // (w, x, y, z) all 0 until the first lean step

  // The largest front steer angle (degrees) that keeps the turn within leanLimit at `speedMs`.
  float LeanSteerLimit(float speedMs) const;

  // m/s -> display unit.
  float UnitFactor() const { return _speedUnit == SpeedUnit::KPH ? 3.6f : 2.237f; }

  // Set-up steps (Start runs them in this order).
  void SetupRigidbody();
  void SetupWheels();
  void SetupGears();
  void SetupAudio();
  void SetupMisc();

  // Fixed-step parts.
  void Ride();
  void SpeedLimiter();
  void ApplyDownforce();
  void LeanChassis();
  glm::vec3 CalculateVelocityDirection() const;
  void Brake();
  void SteerHelper();
  void Traction();
  void Slipstream();
  void Nitro();

  // Frame-step parts.
  void ShiftGears();
  void EngineSound();
  void WheelSpin();
  void WheelAllignment();
  float CalculateSpeed() const;
  void ChangeAiAnim(const std::string& AnimToPlay, float SpeedAnim);

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const platform::Collision& collision) override;

  // The volume a collision sound plays at, for the current speed (0 at speed 5 or less, 1 from 100).
  float CollisionVolume() const;

 private:
  void ChooseAiAnimation();
  void WheelAllignment(float dt);
  bool nitroBurning_ = false;
  float standingBrake_ = 0.0f;  // seconds standing (or rolling back) with the brake held
};
