#pragma once
// The one motorbike model every racer rides, as an object template.
//
// Tree (local positions in metres; the root sits 0.5 m above the road when the bike rests):
//   <name>            Rigidbody (250 kg), BoxCollider body, Motorbike_Controller, engine AudioSource
//     Chassis         leans in turns (Motorbike_Controller::chassis)
//       Handlebars    turned with the front wheel
//       Rider         Animator (the rider's triggers); the dresser adds the skeleton, the
//                     model and the IK rig (rider_model.h)
//       BrakeLights   off at set-up
//     FrontWheel, RearWheel                 wheel models (turned by the controller)
//     FrontWheelCollider, RearWheelCollider WheelCollider (+ Wheels), radius 0.35, +-0.72 m
//     NitroGroup      two flame emitters (ParticleSystem), emission off at set-up
//     NitroSound      AudioSource for the nitro loop
//
// The driver (player control or the AI rider) is added by the `addDriver` callback of the
// caller, before the controller, so that a driver's start step runs before the bike's set-up and
// the top speed it writes is the one the bike caches. Windowed runs dress the bare model (meshes,
// materials, skins) through the dresser hook, called last in every build.
#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/scene.h"

class Motorbike_Controller;

namespace vehicle {

// What differs between the twelve bikes; everything else is the shared model.
struct BikeParams {
  int bikeIndex = 0;          // 0..11, the entry of the bike list (skins, stats)
  std::string name = "Bike";  // template name; the clone is "<name>(Clone)"
  std::string vehicleName;    // the bike's own name, as the racer lists show it
  float topSpeed = 150.0f;    // in the bike's speed unit (KPH)
  bool player = false;        // the player's bike: tag "Player", IsAi false
  bool enableNitro = true;
  bool enableSlipstream = true;
};

// The tuning of the shared model, applied by the template (exposed for tests and benches).
void ApplyBikeTuning(Motorbike_Controller& bike);

using DriverHook = std::function<void(platform::GameObject& bikeRoot)>;
platform::TemplateRef MakeBikeTemplate(const BikeParams& params, DriverHook addDriver = {});

// Called at the end of every bike build, with the bike's root and its bike index. Windowed runs
// use it to attach meshes and materials; headless runs leave it empty. Pass {} to clear. It
// belongs to the current engine.
void SetBikeDresser(std::function<void(platform::GameObject& bikeRoot, int bikeIndex)> dresser);

}  // namespace vehicle
