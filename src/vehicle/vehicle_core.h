#pragma once
// What the motorbike and the car share: the inputs, the speed and its unit, gears and engine
// pitch, the speed limit, the slipstream ray, nitro, the wheel lists and their slip effects, and
// the crash sounds. Motorbike_Controller and Car_Controller derive from it and keep only what
// differs (their wheels, driving, braking, steering help, lean or anti-roll bars); every field
// keeps its name on both.
//
// Units: every speed (topSpeed, speedLimit, currentSpeed, gearSpeeds, thresholds) is in the
// display unit _speedUnit (platform/speed_units.h); forces in newtons, angles in degrees.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/speed_units.h"
#include "platform/wheel_collider.h"

class Wheels;

namespace vehicle {

// Whether the wheel stands on something.
bool Grounded(const platform::WheelCollider* wheel);

class VehicleCore : public platform::Component {
 public:
  using SpeedUnit = platform::SpeedUnit;

  // The values that differ between a bike and a car, given by each controller.
  struct Tuning {
    float engineTorque, brakeTorque, boost, brakeForce, downforce, steerHelper;
    float wheelMass, wheelSpring, wheelDamper;  // every wheel of the vehicle
  };
  explicit VehicleCore(const Tuning& t)
      : engineTorque(t.engineTorque), brakeTorque(t.brakeTorque), boost(t.boost), brakeForce(t.brakeForce),
        downforce(t.downforce), steerHelper(t.steerHelper), tuning_(t) {}

  SpeedUnit _speedUnit = SpeedUnit::MPH;
  std::vector<platform::GameObject*> wheeltransformList;
  std::vector<platform::WheelCollider*> wheelcolliderList;
  std::vector<Wheels*> wheelsComponent;
  float forwardSlipLimit = 0.4f;
  float sidewaySlipLimit = 0.35f;
  float engineTorque;
  float brakeTorque;
  float boost;
  float brakeForce;
  float downforce;
  float steerHelper;
  float maxSteerAngle = 30.0f;
  float topSpeed = 150.0f;
  float currentSpeed = 0.0f;
  std::string vehicleName;  // what the racer lists call this vehicle (the bike's name)
  float currentSteerAngle = 0.0f;
  int numberOfGears = 6;
  int currentGear = 0;
  std::vector<float> gearSpeeds;
  platform::Rigidbody* rigid = nullptr;
  glm::vec3 centerOfMass{0.0f};
  float traction = 0.5f;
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
  platform::GameObject* brakelightGroup = nullptr;
  float speedLimit = 0.0f;
  glm::vec3 velocityDir{0.0f};
  float currentRotation = 0.0f;
  float topspeedCache = 0.0f;
  float slipstreamRayHeight = 0.0f;
  float slipstreamRayLength = 20.0f;
  float slipstreamStrength = 2.5f;
  float slipstreamAddedSpeed = 0.0f;  // how far the tow lifts the speed limit while it pushes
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

  // m/s -> display unit.
  float UnitFactor() const { return platform::UnitFactor(_speedUnit); }

  // Set-up, in this order: body, wheels, gears, audio, the rest.
  void Start() override;
  virtual void SetupRigidbody() = 0;
  virtual void SetupWheels() = 0;
  virtual void SetupAudio() = 0;

  // Gear tops: topSpeed·i/n for gear i of n (at least two), the top gear topSpeed + 60; gear 1.
  void SetupGears();
  // Speed limit and nitro top from topSpeed, brake lights off, nitro flames idle; a race manager
  // in the scene holds the vehicle until the start.
  void SetupMisc();
  // The body's speed in the display unit, rounded half to even (0 without a body).
  float CalculateSpeed() const;
  glm::vec3 CalculateVelocityDirection() const;
  // Pressed to the ground in proportion to the speed.
  void ApplyDownforce();
  // A racer straight ahead within slipstreamRayLength pulls the vehicle along, above 40 and under
  // throttle. The ray skips the vehicle's own colliders.
  void Slipstream();
  // Wheel slip beyond the limits starts the wheel's skid effects.
  void WheelSpin();

  void OnCollisionEnter(const platform::Collision& collision) override;
  // The volume a collision sound plays at, for the current speed (0 at speed 5 or less, 1 from 100).
  float CollisionVolume() const;

 protected:
  // The body's centre of mass, light linear drag and no angular drag; false without a body.
  bool SetupBody();
  // Every wheel collider of wheelcolliderList gets the vehicle's wheel mass, spring and damper.
  void TuneWheels();
  // Both engine and nitro loops: clips in, looping, 3D, audible from 3 m.
  void PrepareAudio();
  // Up a gear once past the current gear's top while `driven` turns forwards, down below the
  // previous gear's top.
  void ShiftGearsOn(const platform::WheelCollider* driven);
  // Engine pitch from the speed within the gear, volume towards |throttle| + idleVolume.
  void EngineSoundTowards(float idleVolume, float minVolume, float maxVolume);
  // Nitro while held with throttle and fuel: the nitro top speed, a push, the loop and the
  // flames; otherwise the loop fades, the top speed returns and the tank refills while not held.
  // True while it burns.
  bool BurnNitro();
  // Called by WheelSpin for every wheel with its ground hit (an airborne wheel reads as no slip).
  virtual void OnWheelHit(const platform::WheelHit& hit) {}

 private:
  Tuning tuning_;
};

}  // namespace vehicle
