#include "race/race_wiring.h"

#include "platform/scene.h"
#include "race/race_manager.h"
#include "race/sound_manager.h"
#include "track/drift_point_controller.h"
#include "track/statistics.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace race {

namespace {
Statistics* StatsOf(GameObject& racer) { return racer.transform().Root()->gameObject()->GetComponent<Statistics>(); }
}  // namespace

void InstallRaceHooks() {
  auto& h = vehicle::Hooks();
  if (!h.hasRaceManager) h.hasRaceManager = [] { return RaceManager::instance() != nullptr; };
  if (!h.startEngineSound)
    h.startEngineSound = [] {
      auto* rm = RaceManager::instance();
      return rm && rm->StartEnigneSound;
    };
  if (!h.raceState)
    h.raceState = [] {
      auto* rm = RaceManager::instance();
      return rm ? static_cast<vehicle::RaceStateCode>(rm->_raceState) : vehicle::RaceStateCode::None;
    };
  if (!h.raceType)
    h.raceType = [] {
      auto* rm = RaceManager::instance();
      return rm ? static_cast<vehicle::RaceTypeCode>(rm->_raceType) : vehicle::RaceTypeCode::None;
    };
  if (!h.raceStarted)
    h.raceStarted = [] {
      auto* rm = RaceManager::instance();
      return rm && rm->raceStarted;
    };
  if (!h.respawnRacer)
    h.respawnRacer = [](Transform& racer, Transform* node, float seconds) {
      if (auto* rm = RaceManager::instance()) rm->RespawnRacer(racer, node, seconds);
    };
  if (!h.pauseRace)
    h.pauseRace = [] {
      if (auto* rm = RaceManager::instance()) rm->PauseRace();
    };
  if (!h.playClip)
    h.playClip = [](const AudioClipRef& clip, const glm::vec3& p, float volume, float minDistance) {
      auto* sm = SoundManager::instance();
      if (!sm) return false;
      sm->PlayClip(clip, p, volume, minDistance);
      return true;
    };
  if (!h.isRacer) h.isRacer = [](GameObject& root) { return root.GetComponent<Statistics>() != nullptr; };
  if (!h.racerTarget)
    h.racerTarget = [](GameObject& racer) -> Transform* {
      auto* s = StatsOf(racer);
      return s ? s->target : nullptr;
    };
  if (!h.racerFinished)
    h.racerFinished = [](GameObject& racer) {
      auto* s = StatsOf(racer);
      return s && s->finishedRace;
    };
  if (!h.racerKnockedOut)
    h.racerKnockedOut = [](GameObject& racer) {
      auto* s = StatsOf(racer);
      return s && s->knockedOut;
    };
  if (!h.racerLastPassedNode)
    h.racerLastPassedNode = [](GameObject& racer) -> Transform* {
      auto* s = StatsOf(racer);
      return s ? s->lastPassedNode : nullptr;
    };
  if (!h.racerRoots)
    h.racerRoots = [](std::vector<GameObject*>& roots) {
      for (Statistics* s : FindObjectsOfType<Statistics>()) roots.push_back(s->transform().Root()->gameObject());
    };
  if (!h.setDrifting)
    h.setDrifting = [](GameObject& vehicle, bool drifting) {
      if (auto* scorer = vehicle.GetComponent<DriftPointController>()) scorer->drifting = drifting;
    };
  // The level's difficulty: what the race set-up gave the race manager for this level.
  if (!h.levelDifficulty)
    h.levelDifficulty = [] {
      auto* rm = RaceManager::instance();
      return rm ? static_cast<int>(rm->aiDifficulty) : -1;
    };
}

}  // namespace race
