#include "race/race_container.h"

#include "camera/race_cameras.h"
#include "control/input_manager.h"
#include "race/data_loader.h"
#include "race/race_manager.h"
#include "platform/prefs.h"
#include "race/sound_manager.h"
#include "track/rank_manager.h"
#include "track/track_data.h"

void PopulateRaceContainer(platform::GameObject& container) {
  auto* rm = container.AddComponent<RaceManager>();
  rm->loadRacePreferences = true;
  container.AddComponent<DataLoader>();
  container.AddComponent<RankManager>();
  container.AddComponent<InputManager>();
  racecam::AddRaceCameras(container);
  auto* sound = container.AddComponent<SoundManager>();
  sound->musicStart = MusicStart::BeforeCountdown;
  AssignBuiltInSounds(*sound);
  const race::RacerTemplateSet set = race::RacerTemplates()(platform::Prefs().GetInt("MVehicleIndex"));
  rm->playerCar = racecam::WithCameraPositions(set.player);
  rm->opponentCars = set.opponents;
}

void ApplyLevelRecord(const trackdata::LevelRecord& level, RaceManager& rm) {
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
  return index >= 0 && index < static_cast<int>(speeds.size()) ? speeds[static_cast<size_t>(index)] : 150;
}
int BikeCount() {
  const int n = static_cast<int>(MenuManager::mee().BikeMaxSpeed.size());
  return n > 0 ? n : MenuManager::kBikeCount;
}
}  // namespace

RacerTemplateFactory& RacerTemplates() {
  static RacerTemplateFactory factory = [](int bikeIndex) { return MakeBikeRacerTemplates(bikeIndex); };
  return factory;
}

DriftCarFactory& DriftCarTemplate() {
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
  set.player = control::MakePlayerBikeTemplate(p);
  for (int i = 0; i < BikeCount(); ++i) {
    if (i == bikeIndex) continue;
    vehicle::BikeParams ai;
    ai.bikeIndex = i;
    ai.name = "AI Bike " + std::to_string(i + 1);
    ai.topSpeed = static_cast<float>(TopSpeed(i));
    set.opponents.push_back(control::MakeAiBikeTemplate(ai));
  }
  return set;
}

RacerTemplateSet MakeKinematicRacerTemplates(int bikeIndex, float speedScale) {
  RacerTemplateSet set;
  set.player = MakeKinematicRacerTemplate("Player", true, TopSpeed(bikeIndex) / 3.6f * 0.9f * speedScale);
  for (int i = 0; i < BikeCount(); ++i) {
    if (i == bikeIndex) continue;
    set.opponents.push_back(MakeKinematicRacerTemplate("AI Bike " + std::to_string(i + 1), false,
                                                       TopSpeed(i) / 3.6f * speedScale, 0.15f));
  }
  return set;
}

}  // namespace race
