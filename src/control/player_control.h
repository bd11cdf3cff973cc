#pragma once
// The player's hands on the vehicle: reads the active device every frame and writes throttle,
// brake, steering, handbrake and nitro into the vehicle (SendInputs); asks for respawns and pause.
#include "platform/object.h"

class Car_Controller;
class Motorbike_Controller;

class PlayerControl : public platform::Component {
 public:
  enum class InputTypes { Desktop = 0, Mobile = 1, Automatic = 2 };
  enum class MobileSteerType { TiltToSteer = 0, TouchSteer = 1 };

  InputTypes inputType = InputTypes::Automatic;
  Car_Controller* car_controller = nullptr;
  Motorbike_Controller* bike_controller = nullptr;
  MobileSteerType mobileSteerType = MobileSteerType::TiltToSteer;
  bool autoAcceleration = false;

  // Car: motorInput 0 while braking. Motorbike: throttle and brake pass as they are, the handbrake
  // (Space) works the rear brake alone.
  void SendInputs(float accel, float brake, float steer, float handbrake, bool nitro);
  // Puts this vehicle back at its last passed node, collisions off for 3 s.
  void Respawn();

  void OnCreate() override;
  void Start() override;
  void Update() override;

 private:
  void DesktopControl();
  void MobileControl();
};
