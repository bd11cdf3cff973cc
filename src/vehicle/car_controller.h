#pragma once
// The four-wheeled counterpart of Motorbike_Controller: the same core (vehicle/vehicle_core.h:
// inputs, gears, sounds, speed limit, slipstream, nitro and crash sounds) plus a handbrake, a
// chosen driven axle, anti-roll bars, a reverse limit and an animated steering wheel; no lean and
// no rider.
//
// Units as on the motorbike: speeds in the display unit (_speedUnit), forces in N, torques in N·m.
// Wheel lists are ordered front-left, front-right, rear-left, rear-right.
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"
#include "vehicle/vehicle_core.h"

class Wheels;

class Car_Controller : public vehicle::VehicleCore {
 public:
  Car_Controller();
  enum class Propulsion { RWD = 0, FWD = 1 };

  Propulsion _propulsion = Propulsion::RWD;
  platform::GameObject* FL_Wheel = nullptr;
  platform::GameObject* FR_Wheel = nullptr;
  platform::GameObject* RL_Wheel = nullptr;
  platform::GameObject* RR_Wheel = nullptr;
  platform::WheelCollider* FL_WheelCollider = nullptr;
  platform::WheelCollider* FR_WheelCollider = nullptr;
  platform::WheelCollider* RL_WheelCollider = nullptr;
  platform::WheelCollider* RR_WheelCollider = nullptr;
  float handbrakeTourque = 6000.0f;
  float maxReverseSpeed = 75.0f;
  float antiRollAmount = 8000.0f;
  bool onPenaltySurface = false;
  platform::GameObject* steeringWheel = nullptr;
  float handbrakeInput = 0.0f;

  // Set-up steps (Start runs them in this order; SetupGears and SetupMisc are the core's).
  void SetupRigidbody() override;
  void SetupWheels() override;
  void SetupAudio() override;

  void Drive();
  void SpeedLimiter();
  void StabilizerBars();
  void Brake();
  void SteerHelper();
  void Traction();
  void Nitro();

  void ShiftGears();
  void EngineSound();
  void WheelAllignment();
  void DriftController();
  bool CheckForPenalty() const;

  void Update() override;
  void FixedUpdate() override;

 private:
  // The driven pair, or nulls for an unknown propulsion value.
  void DrivenPair(platform::WheelCollider*& left, platform::WheelCollider*& right) const;
  void AntiRoll(platform::WheelCollider* left, platform::WheelCollider* right);
};
