/*
 * Joins the race manager to code that must not depend on it directly. ConnectRaceScene points one
 * view object at the manager, registers it for the racer records, then fills the vehicle hooks.
 * The view forwards to the manager it was given, while the hooks look up the current manager or
 * sound manager on each call and return a neutral answer when there is none.
 */
#include "race/race_wiring.h"

#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/handle.h"
#include "race/driver_switch.h"
#include "race/kinematic_racer.h"
#include "race/race_manager.h"
#include "race/sound_manager.h"
#include "track/race_view.h"
#include "vehicle/car_controller.h"
#include "vehicle/drift_point_controller.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace race {

namespace {

// The race manager as the racer records see it.
// Registered with its manager as owner: it is only asked while the manager lives.
class RaceManagerView final : public RaceView {
 public:
  // Null until ConnectRaceScene sets it. The forwarding methods use it unchecked, so the view must
  // not be registered or asked before then.
  RaceManager* rm = nullptr;

  RaceType raceType() const override { return rm->_raceType; }
  RaceState raceState() const override { return rm->_raceState; }
  TimerType timerType() const override { return rm->timerType; }
  int totalLaps() const override { return rm->totalLaps; }
  bool raceStarted() const override { return rm->raceStarted; }
  float initialCheckpointTime() const override { return rm->initialCheckpointTime; }
  float eliminationTime() const override { return rm->eliminationTime; }
  float driftTimeLimit() const override { return rm->driftTimeLimit; }
  bool timeLimit() const override { return rm->timeLimit; }
  float goldDriftPoints() const override { return rm->goldDriftPoints; }
  float silverDriftPoints() const override { return rm->silverDriftPoints; }
  float bronzeDriftPoints() const override { return rm->bronzeDriftPoints; }
  bool continueAfterFinish() const override { return rm->continueAfterFinish; }
  bool showRaceInfoMessages() const override { return rm->showRaceInfoMessages; }
  bool forceWrongwayRespawn() const override { return rm->forceWrongwayRespawn; }
  Transform* pathContainer() const override { return rm->pathContainer; }
  Transform* checkpointContainer() const override { return rm->checkpointContainer; }
  void KnockoutRacer(Statistics* racer) override { rm->KnockoutRacer(racer); }
  Statistics* GetLastPlace() override { return rm->GetLastPlace(); }
  void EndRace(int rank) override { rm->EndRace(rank); }
  void DisableRacerInput(GameObject& racer) override { rm->DisableRacerInput(racer); }
  void RespawnRacer(Transform& racer, Transform* node, float ignoreCollisionTime) override {
    rm->RespawnRacer(racer, node, ignoreCollisionTime);
  }
  void AIMode(GameObject& racer) override { race::AIMode(racer); }
  void PlayerMode(GameObject& racer) override { race::PlayerMode(racer); }
  // The first component found decides: bike, then car, then the km/h default for a racer with
  // neither. TrapSpeed searches in the same order, so the number and its unit describe the same
  // vehicle.
  const char* TrapSpeedUnit(GameObject& racer) const override {
    // Scripted riders stand in for the bikes, which read km/h.
    if (auto* bike = racer.GetComponent<Motorbike_Controller>())
      return bike->_speedUnit == Motorbike_Controller::SpeedUnit::KPH ? " km/h" : " mph";
    if (auto* car = racer.GetComponent<Car_Controller>())
      return car->_speedUnit == Car_Controller::SpeedUnit::KPH ? " km/h" : " mph";
    return " km/h";
  }
  bool HasMedalTimes() const override { return rm->HasMedalTimes(); }
  int PlaceAtFinish(Statistics& player) override { return rm->PlaceAtFinish(player); }
  // A racer without a drift scorer counts as having zero points, so callers need no check of their
  // own.
  float DriftPoints(GameObject& racer) const override {
    auto* scorer = racer.GetComponent<DriftPointController>();
    return scorer ? scorer->totalDriftPoints : 0.0f;
  }
  // The scripted rider is asked last, so a real vehicle controller on the same object takes
  // precedence. A racer with none of the three reads 0.
  float TrapSpeed(GameObject& racer) const override {
    if (auto* bike = racer.GetComponent<Motorbike_Controller>()) return bike->currentSpeed;
    if (auto* car = racer.GetComponent<Car_Controller>()) return car->currentSpeed;
    if (auto* kin = racer.GetComponent<KinematicRacer>()) return kin->DisplaySpeed();
    return 0.0f;
  }
};

// Fills only the empty hooks, so calling it for every new race manager is harmless. The lambdas
// capture nothing and look the instance up when called. That is why hooks installed in one scene
// keep working with the manager of the next.
void InstallRaceHooks() {
  auto& h = vehicle::Hooks();
  // The player's respawn request is a button-click advert moment.
  if (!h.buttonClickAd) h.buttonClickAd = [] { platform::Adverts::Report(platform::AdvertMoment::ButtonClick); };
  if (!h.hasRaceManager) h.hasRaceManager = [] { return RaceManager::instance() != nullptr; };
  if (!h.startEngineSound)
    h.startEngineSound = [] {
      auto* rm = RaceManager::instance();
      return rm && rm->StartEnigneSound;
    };
  // The cast carries the bare number across, so RaceState and RaceStateCode must give matching
  // states the same values. Reordering one enum alone would misreport states without a compile
  // error. The race type hook below depends on the same match.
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
  // The result says whether a sound manager took the request, not whether anything was heard:
  // PlayClip ignores a null clip, yet this still returns true.
  if (!h.playClip)
    h.playClip = [](const AudioClipRef& clip, const glm::vec3& p, float volume, float minDistance) {
      auto* sm = SoundManager::instance();
      if (!sm) return false;
      sm->PlayClip(clip, p, volume, minDistance);
      return true;
    };
  // The level's difficulty: what the race set-up gave the race manager for this level.
  if (!h.levelDifficulty)
    h.levelDifficulty = [] {
      // -1 means that there is no race manager, so callers must test for it before using the
      // number as a difficulty.
      auto* rm = RaceManager::instance();
      return rm ? static_cast<int>(rm->aiDifficulty) : -1;
    };
}

}  // namespace

// The order matters: the view gets its manager before RegisterRace makes it reachable. The view
// lives in the engine's state and not on this stack frame, because its address is handed out and
// used after this returns.
void ConnectRaceScene(RaceManager& manager) {
  auto& view = Engine::Current().State<RaceManagerView>();
  view.rm = &manager;
  RegisterRace(&manager, &view);
  InstallRaceHooks();
}

}  // namespace race
