/*
 * Fills the race container with the race manager and its companions, and decides which vehicles
 * the race spawns. PopulateRaceContainer adds the components, connects the replay to the race
 * through callbacks, then asks a replaceable factory for the player's and opponents' templates.
 * ApplyLevelRecord works on a race manager that already exists and can replace the player's
 * template chosen there. Bike names and speeds come from the menu's lists, with fallbacks for an
 * index outside them.
 */
#include "race/race_container.h"

#include <memory>

#include "camera/race_cameras.h"
#include "control/input_manager.h"
#include "race/data_loader.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/speed_units.h"
#include "race/race_manager.h"
#include "race/sound_manager.h"
#include "replay/replay_manager.h"
#include "track/race_links.h"
#include "track/rank_manager.h"
#include "track/track_data.h"

void WireReplay(ReplayManager& replay, RaceManager& race) {
  // The callbacks keep a handle and look the race manager up on each call, so one that runs after
  // the race is gone does nothing.
  platform::Handle<RaceManager> rm(&race);
  // The state the race had when the replay began, so that leaving it returns there (a lost race
  // goes back to its failure panel, not to the results).
  auto before = std::make_shared<RaceState>(RaceState::Complete);
  replay.race.screenFadeOut = [](float speed) {
    if (auto* hud = race::Hud()) hud->ScreenFadeOut(speed);
  };
  replay.race.disableRacer = [rm](platform::GameObject& racer) {
    if (RaceManager* m = rm.Get()) m->DisableRacerInput(racer);
  };
  replay.race.playbackStarted = [rm, before] {
    RaceManager* m = rm.Get();
    if (!m) return;
    // A playback that starts during another must not store Replay as the state to return to.
    if (m->_raceState != RaceState::Replay) *before = m->_raceState;
    if (platform::GameObject* win = m->WinEffect.Get()) win->SetActive(false);
    if (auto* cams = race::Cameras()) cams->ActivateCinematicCamera();
    m->SwitchRaceState(RaceState::Replay);
  };
  replay.race.playbackEnded = [rm, before] {
    RaceManager* m = rm.Get();
    if (!m) return;
    if (auto* cams = race::Cameras()) cams->ActivatePlayerCamera();
    // Only KnockedOut is restored as it was; any other remembered state leads to Complete.
    m->SwitchRaceState(*before == RaceState::KnockedOut ? RaceState::KnockedOut : RaceState::Complete);
  };
}

void PopulateRaceContainer(platform::GameObject& container) {
  auto* rm = container.AddComponent<RaceManager>();
  rm->loadRacePreferences = true;
  container.AddComponent<DataLoader>();
  container.AddComponent<RankManager>();
  WireReplay(*container.AddComponent<ReplayManager>(), *rm);
  container.AddComponent<InputManager>();
  racecam::AddRaceCameras(container);
  auto* sound = container.AddComponent<SoundManager>();
  sound->musicStart = MusicStart::BeforeCountdown;
  AssignBuiltInSounds(*sound);
  const race::RacerTemplateSet set = race::RacerTemplates()(platform::Prefs().GetInt("MVehicleIndex"));
  rm->playerCar = racecam::WithCameraPositions(set.player);
  rm->opponentCars = set.opponents;
  // Runs last, so a companion finds the race's components and templates already in place.
  for (const race::ContainerCompanion& add : race::ContainerCompanions()) add(container);
}

namespace race {
std::vector<ContainerCompanion>& ContainerCompanions() {
  // Created on first use, so modules can register during static initialisation in any order.
  static std::vector<ContainerCompanion> companions;
  return companions;
}
}  // namespace race

void ApplyLevelRecord(const trackdata::LevelRecord& level, RaceManager& rm) {
  // A record without medal times or drift marks leaves the race manager's values alone. Entries
  // run gold, silver, bronze.
  if (level.medalTimes) {
    rm.goldLapTime = (*level.medalTimes)[0];
    rm.silverLapTime = (*level.medalTimes)[1];
    rm.bronzeLapTime = (*level.medalTimes)[2];
  }
  if (level.driftMarks) {
    rm.goldDriftPoints = (*level.driftMarks)[0];
    rm.silverDriftPoints = (*level.driftMarks)[1];
    rm.bronzeDriftPoints = (*level.driftMarks)[2];
  }
  // The factory is tested too, because calling an empty std::function throws.
  if (level.vehicle == trackdata::LevelRecord::Vehicle::DriftCar && race::DriftCarTemplate())
    rm.playerCar = racecam::WithCameraPositions(race::DriftCarTemplate()(platform::Prefs().GetInt("MVehicleIndex")));
}

#include "control/racer_templates.h"
#include "menu/menu_manager.h"
#include "platform/prefs.h"
#include "race/kinematic_racer.h"

namespace race {
namespace {
int TopSpeed(int index) {
  const auto& speeds = MenuManager::mee().BikeMaxSpeed;
  // KPH; an index outside the list gives 150 instead of reading past its end.
  return index >= 0 && index < static_cast<int>(speeds.size()) ? speeds[static_cast<size_t>(index)] : 150;
}
std::string BikeName(int index) {
  const auto& names = MenuManager::mee().BikeName;
  return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)] : std::string();
}
int BikeCount() {
  const int n = static_cast<int>(MenuManager::mee().BikeMaxSpeed.size());
  return n > 0 ? n : MenuManager::kBikeCount;
}
}  // namespace

namespace {
struct TemplateFactory {
  RacerTemplateFactory factory = [](int bikeIndex) { return MakeBikeRacerTemplates(bikeIndex); };
};
}  // namespace

RacerTemplateFactory& RacerTemplates() { return platform::Engine::Current().State<TemplateFactory>().factory; }

DriftCarFactory& DriftCarTemplate() {
  // A plain static, unlike the factory above: a replacement stays in force when a new engine
  // starts.
  static DriftCarFactory factory = [](int bikeIndex) { return control::MakePlayerDriftCarTemplate(bikeIndex); };
  return factory;
}

RacerTemplateSet MakeBikeRacerTemplates(int bikeIndex) {
  RacerTemplateSet set;
  vehicle::BikeParams p;
  p.bikeIndex = bikeIndex;
  p.name = "Player";
  p.player = true;
  p.topSpeed = static_cast<float>(TopSpeed(bikeIndex));
  p.vehicleName = BikeName(bikeIndex);
  set.player = control::MakePlayerBikeTemplate(p);
  for (int i = 0; i < BikeCount(); ++i) {
    // Leaves out the player's own bike, and the others keep their numbers: with five bikes and
    // index 2, the opponents are AI Bike 1, 2, 4 and 5. An index outside the range leaves none
    // out.
    if (i == bikeIndex) continue;
    vehicle::BikeParams ai;
    ai.bikeIndex = i;
    ai.name = "AI Bike " + std::to_string(i + 1);
    ai.topSpeed = static_cast<float>(TopSpeed(i));
    ai.vehicleName = BikeName(i);
    set.opponents.push_back(control::MakeAiBikeTemplate(ai));
  }
  return set;
}

RacerTemplateSet MakeKinematicRacerTemplates(int bikeIndex, float speedScale) {
  RacerTemplateSet set;
  // The player rides at 90 % of top speed without jitter, the opponents at up to their full speed.
  // At scale 1 a 200 KPH bike gives the player 180 KPH (50 m/s), while as an opponent it draws
  // between 170 and 200 KPH.
  set.player = MakeKinematicRacerTemplate("Player", true, platform::FromSpeedUnit(TopSpeed(bikeIndex), platform::SpeedUnit::KPH) * 0.9f * speedScale,
                                          0.0f, BikeName(bikeIndex));
  for (int i = 0; i < BikeCount(); ++i) {
    if (i == bikeIndex) continue;
    set.opponents.push_back(MakeKinematicRacerTemplate("AI Bike " + std::to_string(i + 1), false,
                                                       platform::FromSpeedUnit(TopSpeed(i), platform::SpeedUnit::KPH) * speedScale, 0.15f,
                                                       BikeName(i)));
  }
  return set;
}

}  // namespace race
