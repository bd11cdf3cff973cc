#pragma once
// The one car every car-driven racer drives (the drift levels' car), as an object template.
//
// Tree (local positions in metres; the root sits 0.55 m above the road when the car rests):
//   <name>            Rigidbody (1100 kg), BoxCollider body, Car_Controller, engine AudioSource
//     Body            the shell the dresser hangs its meshes on
//     BrakeLights     off at set-up
//     FL/FR/RL/RR Wheel           wheel models (turned by the controller)
//     FL/FR/RL/RR WheelCollider   WheelCollider (+ Wheels), radius 0.34, track 1.5 m, base 2.5 m
//     NitroSound      AudioSource for the nitro loop
//
// As with the bikes, the driver is added by `addDriver` before the controller, and windowed runs
// dress the bare model through the dresser hook, called last.
#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/scene.h"

class Car_Controller;

namespace vehicle {

struct CarParams {
  int bikeIndex = 0;         // the chosen bike, whose colours the car wears
  std::string name = "Car";
  float topSpeed = 130.0f;   // KPH
  bool player = false;       // tag "Player"
};

// The tuning of the shared car, applied by the template (exposed for tests).
void ApplyCarTuning(Car_Controller& car);

platform::TemplateRef MakeCarTemplate(const CarParams& params, std::function<void(platform::GameObject&)> addDriver = {});

// Called at the end of every car build with the car's root and the bike index of its colours.
void SetCarDresser(std::function<void(platform::GameObject& carRoot, int bikeIndex)> dresser);

}  // namespace vehicle
