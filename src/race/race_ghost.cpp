// The time-trial ghost on the race side: the recorder on the player's bike, the copy that rides the
// best lap, and its look.
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "race/driver_switch.h"
#include "race/race_manager.h"
#include "replay/ghost_vehicle.h"
#include "track/statistics.h"

using platform::GameObject;

void RaceManager::AddGhostRecorder(GameObject& player) {
  auto* recorder = player.GetComponent<GhostVehicle>();
  if (!recorder) recorder = player.AddComponent<GhostVehicle>();
  auto* stats = player.GetComponent<Statistics>();
  if (!stats) return;
  platform::Handle<GameObject> bike(&player);
  platform::Handle<RaceManager> self(this);
  stats->ghostStep = [bike, self](GhostStep step) {
    GameObject* b = bike.Get();
    RaceManager* rm = self.Get();
    if (!b || !rm || !rm->enableGhostVehicle) return;
    auto* g = b->GetComponent<GhostVehicle>();
    if (!g) return;
    if (step == GhostStep::NotBeaten) g->UseCachedValues();
    else g->CacheValues();
    rm->CreateGhostVehicle(*b);
    g->ClearValues();
  };
}

void RaceManager::CreateGhostVehicle(GameObject& racer) {
  if (GameObject* old = activeGhostCar.Get()) platform::Destroy(old);
  activeGhostCar.Reset();
  auto* source = racer.GetComponent<GhostVehicle>();
  if (!source || !playerCar || !*playerCar) return;
  // A copy of the bike, built from the player's template and placed on the first frame of its lap
  // (not at the world origin: a body dropped there for a step can start inside the ground).
  replay::VehicleState first;
  const bool hasFrames = source->FirstFrame(first);
  GameObject* copy = platform::Instantiate(*playerCar, hasFrames ? first.Position : racer.transform().Position(),
                                           hasFrames ? first.Rotation : racer.transform().Rotation());
  copy->name = "Ghost";
  copy->tag = "Untagged";
  activeGhostCar = copy;
  // The body sits on the root: the root takes the layer too, or the ghost would still collide.
  copy->layer = platform::Layers::kIgnoreCollision;
  ChangeLayer(copy->transform(), "IgnoreCollision");
  ChangeMaterial(*copy);
  DisableRacerInput(*copy);
  auto* ghost = copy->GetComponent<GhostVehicle>();
  if (!ghost) ghost = copy->AddComponent<GhostVehicle>();
  ghost->vehicleState = source->vehicleState;
  ghost->motorbikeChassisState = source->motorbikeChassisState;
  ghost->StartGhost();
}

void RaceManager::ChangeMaterial(GameObject& copy) {
  std::vector<platform::Renderer*> renderers;
  copy.VisitTree(true, [&](GameObject& g) {
    for (auto* r : g.GetComponents<platform::Renderer>()) renderers.push_back(r);
    return true;
  });
  // A shader that cannot be found falls back to the plain translucent one.
  platform::ShaderRef shader = ghostShader ? ghostShader : platform::Shader::Find("Transparent/Diffuse");
  for (platform::Renderer* r : renderers) {
    for (int slot = 0; slot < static_cast<int>(r->materials.size()); ++slot) {
      if (useGhostMaterial && ghostMaterial) {
        r->materials[static_cast<size_t>(slot)] = ghostMaterial;
        continue;
      }
      platform::Material* m = r->OwnMaterial(slot);
      if (!m) continue;
      if (shader) m->shader = shader;
      m->color.a = ghostAlpha;
    }
  }
}
