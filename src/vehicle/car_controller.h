#pragma once
// The four-wheeled counterpart of Motorbike_Controller: the same inputs (plus a handbrake), gears,
// sounds, speed limit, downforce, slipstream, nitro and crash sounds, with a chosen driven axle,
// anti-roll bars, a reverse limit and an animated steering wheel; no lean and no rider.
//
// Units as on the motorbike: speeds in the display unit (_speedUnit), forces in N, torques in N·m.
// Wheel lists are ordered front-left, front-right, rear-left, rear-right.
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"

class Wheels;

class Car_Controller : public platform::Component {
 public:
  enum class Propulsion { RWD = 0, FWD = 1 };
  enum class SpeedUnit { MPH = 0, KPH = 1 };

  Propulsion _propulsion = Propulsion::RWD;
  SpeedUnit _speedUnit = SpeedUnit::MPH;
  platform::GameObject* FL_Wheel = nullptr;
  platform::GameObject* FR_Wheel = nullptr;
  platform::GameObject* RL_Wheel = nullptr;
  platform::GameObject* RR_Wheel = nullptr;
  std::vector<platform::GameObject*> wheeltransformList;
  platform::WheelCollider* FL_WheelCollider = nullptr;
  platform::WheelCollider* FR_WheelCollider = nullptr;
  platform::WheelCollider* RL_WheelCollider = nullptr;
  platform::WheelCollider* RR_WheelCollider = nullptr;
  std::vector<platform::WheelCollider*> wheelcolliderList;
  std::vector<Wheels*> wheelsComponent;
  float engineTorque = 800.0f;
  float brakeTorque = 2000.0f;
  float handbrakeTourque = 6000.0f;
  float maxSteerAngle = 30.0f;
  float topSpeed = 150.0f;
  float boost = 100.0f;
  float currentSpeed = 0.0f;
  float maxReverseSpeed = 75.0f;
  float currentSteerAngle = 0.0f;
  float brakeForce = 15000.0f;
  int numberOfGears = 6;
  int currentGear = 0;
  std::vector<float> gearSpeeds;
  platform::Rigidbody* rigid = nullptr;
  glm::vec3 centerOfMass{0.0f};
  float antiRollAmount = 8000.0f;
  float downforce = 50.0f;
  float steerHelper = 0.8f;
  float traction = 0.5f;
  float forwardSlipLimit = 0.4f;
  float sidewaySlipLimit = 0.35f;
  platform::AudioSource* engineAudioSource = nullptr;
  platform::AudioSource* nitroAudioSource = nullptr;
  platform::AudioClipRef engineSound;
  platform::AudioClipRef nitroSound;
  std::vector<platform::AudioClipRef> crashSounds;
  bool controllable = false;
  bool reversing = false;
  bool enableSlipstream = false;
  bool enableNitro = false;
  bool usingNitro = false;
  bool onPenaltySurface = false;
  platform::GameObject* brakelightGroup = nullptr;
  platform::GameObject* steeringWheel = nullptr;
  float speedLimit = 0.0f;
  glm::vec3 velocityDir{0.0f};
  float currentRotation = 0.0f;
  float topspeedCache = 0.0f;
  float slipstreamRayHeight = 0.0f;
  float slipstreamRayLength = 20.0f;
  float slipstreamStrength = 2.5f;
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
  float handbrakeInput = 0.0f;

  float UnitFactor() const { return _speedUnit == SpeedUnit::KPH ? 3.6f : 2.237f; }

  void SetupRigidbody();
  void SetupWheels();
  void SetupGears();
  void SetupAudio();
  void SetupMisc();

  void Drive();
  void SpeedLimiter();
  void ApplyDownforce();
  void StabilizerBars();
  glm::vec3 CalculateVelocityDirection() const;
  void Brake();
  void SteerHelper();
  void Traction();
  void Slipstream();
  void Nitro();

  void ShiftGears();
  void EngineSound();
  void WheelAllignment();
  void WheelSpin();
  void DriftController();
  bool CheckForPenalty() const;
  float CalculateSpeed() const;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const platform::Collision& collision) override;

 private:
  // The driven pair, or nulls for an unknown propulsion value.
  void DrivenPair(platform::WheelCollider*& left, platform::WheelCollider*& right) const;
  void AntiRoll(platform::WheelCollider* left, platform::WheelCollider* right);
};
