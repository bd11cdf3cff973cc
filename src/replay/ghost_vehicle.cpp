/*
 * Records a vehicle's state once per fixed step and plays such a recording back on a copy. Record
 * appends to the current lap, and the cache methods copy that lap to and from a second pair of
 * lists. StartGhost strips the copy and places it, after which Play advances one frame per fixed
 * step until the lap runs out.
 */
#include "replay/ghost_vehicle.h"

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "track/progress_tracker.h"
#include "track/statistics.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/wheels.h"

using platform::GameObject;


void GhostVehicle::Start() {
  refs.Find(*gameObject());
  CurrentFrame = 0;
}

void GhostVehicle::FixedUpdate() {
  if (record) Record();
  if (play) Play();
}

void GhostVehicle::Record() {
  if (!refs.HasVehicle()) return;
  vehicleState.push_back(refs.Capture(transform()));
  if (refs.motorbikeController && refs.motorbikeChassis) motorbikeChassisState.push_back({refs.ChassisRotation()});
}

void GhostVehicle::CacheValues() {
  vehicleStateCache = vehicleState;
  motorbikeChassisStateCache = motorbikeChassisState;
}

// An empty cache leaves the current lap untouched, so a missing best lap cannot erase it.
void GhostVehicle::UseCachedValues() {
  if (vehicleStateCache.empty()) return;
  vehicleState = vehicleStateCache;
  motorbikeChassisState = motorbikeChassisStateCache;
}

void GhostVehicle::ClearValues() {
  vehicleState.clear();
  motorbikeChassisState.clear();
}

bool GhostVehicle::FirstFrame(replay::VehicleState& out) const {
  if (vehicleState.empty()) return false;
  out = vehicleState[0];
  return true;
}

void GhostVehicle::StartGhost() {
  record = false;
  play = true;
  CurrentFrame = 0;
  // The copy has not started yet when it is made a ghost: find its parts now.
  refs.Find(*gameObject());
  // The parts are collected first, because the loop below destroys components and deactivates
  // objects, which should not happen during the tree walk.
  std::vector<GameObject*> parts;
  gameObject()->VisitTree(true, [&](GameObject& g) {
    parts.push_back(&g);
    return true;
  });
  for (GameObject* g : parts) {
    if (auto* s = g->GetComponent<Statistics>()) platform::Destroy(s);
    if (auto* p = g->GetComponent<ProgressTracker>()) platform::Destroy(p);
    for (auto* a : g->GetComponents<platform::AudioSource>()) a->mute = true;
    if (g->GetComponent<platform::ParticleSystem>()) g->SetActive(false);
    if (auto* w = g->GetComponent<Wheels>()) w->SetEnabled(false);
    if (auto* bike = g->GetComponent<Motorbike_Controller>(); bike && bike->brakelightGroup) {
      platform::Destroy(bike->brakelightGroup);
      // Cleared so that the controller does not keep a pointer to the destroyed lights.
      bike->brakelightGroup = nullptr;
    }
    if (auto* car = g->GetComponent<Car_Controller>(); car && car->brakelightGroup) {
      platform::Destroy(car->brakelightGroup);
      car->brakelightGroup = nullptr;
    }
  }
  replay::VehicleState first;
  if (FirstFrame(first)) replay::SetVehicleStateFromReplayFrame(refs, transform(), first, false);
}

void GhostVehicle::Play() {
  CurrentFrame += 1;
  // Ends one frame early. With 100 frames, StartGhost places frame 0, steps 1 to 98 are shown, and
  // step 99 destroys the ghost. An empty lap ends at the first step.
  if (CurrentFrame >= vehicleState.count() - 1) {
    platform::Destroy(gameObject());
    play = false;
    return;
  }
  replay::SetVehicleStateFromReplayFrame(refs, transform(), vehicleState[static_cast<size_t>(CurrentFrame)], true);
  // The lean list has its own length, and stays empty for a vehicle without a bike chassis, so it
  // needs its own bounds check.
  if (CurrentFrame < motorbikeChassisState.count())
    replay::SetMotorbikeChassisRotation(refs, motorbikeChassisState[static_cast<size_t>(CurrentFrame)].chassisRot);
}
