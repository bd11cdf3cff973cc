/*
 * Prepares one level's track and hands it to the race before the race is switched on. Start picks
 * the level number, has that level's TrackManager build its objects, passes the containers and
 * minimap values on, and activates the main container last. level_ stays 0 until a usable track is
 * found; currentTrack and ClosePop use it minus one as a list index. The time scale is shared
 * state: Start sets it to 0 for a help page and ClosePop returns it to 1.
 */
#include "race/level_manager.h"

#include "camera/trackside_cameras.h"
#include "menu/menu_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "track/track_builder.h"
#include "track/track_data.h"

using platform::GameObject;
namespace Log = platform::Log;

bool TrackManager::EnsureBuilt() {
  // The path container doubles as the built flag, so once it is set a further call adds no second
  // set of objects. A failed load leaves it unset, and a later call tries again.
  if (IsBuilt()) return true;
  trackdata::Loaded<trackdata::TrackData> data = trackdata::LoadTrack(layout);
  if (!data) {
    Log::Errorf("Level {}: {}", levelNumber, data.error);
    return false;
  }
  auto geometry = BuildTrackGeometry(*data.value);
  TrackObjects o = BuildTrackObjects(*gameObject(), *geometry);
  SpeedTrapObj = o.speedTraps;
  CheckPointObj = o.timeCheckpoints;
  mPathContainer = o.path;
  SpawnPointObj = o.spawnPoints;
  MainChecpointkParent = o.checkpointParent;
  CinematicCamParent = o.cinematicCameras;
  TimeTrialStartPoint = o.timeTrialStart;
  MiniMapCameraSize = data.value->minimapSize;
  MiniCamPos = data.value->minimapPosition;
  DressTrack(*gameObject(), *geometry);
  return true;
}

TrackManager* Levelmanager::currentTrack() const {
  if (level_ < 1 || level_ > static_cast<int>(AllMyTracks.size())) return nullptr;
  return AllMyTracks[static_cast<size_t>(level_ - 1)].Get();
}

void Levelmanager::Start() {
  mee_ = this;
  const bool hasRaceType = platform::Prefs().HasKey("RaceType");
  const std::string raceType = hasRaceType ? platform::Prefs().GetString("RaceType") : std::string();
  int n = MenuManager::CurrentLevel;
  Log::Infof("Levelmanager: level {}, race type {}", n, hasRaceType ? "\"" + raceType + "\"" : "(not stored)");

  // A level number with no track in this scene would leave the race without a route: race this
  // scene's own level instead.
  auto usable = [&](int k) {
    // The range is checked before the index is used. A track whose layout fails to load counts as
    // unusable too, so the fallback covers bad data as well as a wrong number.
    if (k < 1 || k > static_cast<int>(AllMyTracks.size())) return false;
    TrackManager* t = AllMyTracks[static_cast<size_t>(k - 1)].Get();
    return t && t->EnsureBuilt();
  };
  if (!usable(n)) {
    Log::Errorf("Levelmanager: level {} has no track in this scene; racing level {}", n, sceneLevel);
    n = sceneLevel;
    // Giving up here leaves level_ at 0 and skips Enablelevelengine, so no race manager is started
    // without a route.
    if (!usable(n)) {
      Log::Errorf("Levelmanager: level {} has no track either; the race cannot start", n);
      return;
    }
  }
  level_ = n;
  TrackManager& track = *AllMyTracks[static_cast<size_t>(n - 1)];

  track.gameObject()->SetActive(true);

  if (RaceManager* rm = RaceMObj.Get()) {
    rm->pathContainer = track.mPathContainer ? &track.mPathContainer->transform() : nullptr;
    rm->spawnpointContainer = track.SpawnPointObj ? &track.SpawnPointObj->transform() : nullptr;
    rm->checkpointContainer = track.MainChecpointkParent ? &track.MainChecpointkParent->transform() : nullptr;
    // Unlike the three containers above, which are overwritten even with null, this one keeps its
    // earlier value when the track has none.
    if (track.TimeTrialStartPoint) rm->timeTrialStartPoint = &track.TimeTrialStartPoint->transform();
  }

  if (platform::Camera* cam = MiniCamera.Get()) {
    cam->orthographicSize = static_cast<float>(track.MiniMapCameraSize);
    cam->transform().SetLocalPosition(track.MiniCamPos);
    if (auto* follow = cam->gameObject()->GetComponent<MinimapFollowTarget>()) follow->height = track.MiniCamPos.y;
  }
  // The replays watch this level's own trackside positions.
  for (CinematicCamera* c : platform::FindObjectsOfType<CinematicCamera>(true)) c->CameraPositionsParent = track.CinematicCamParent;

  // Any stored type other than SpeedTrap, or none at all, shows the checkpoints.
  const bool speedTrap = hasRaceType && raceType == "SpeedTrap";
  if (track.SpeedTrapObj) track.SpeedTrapObj->SetActive(speedTrap);
  if (track.CheckPointObj) track.CheckPointObj->SetActive(!speedTrap);

  if (n <= 5 && n - 1 < static_cast<int>(HelpPages.size())) {
    if (GameObject* page = HelpPages[static_cast<size_t>(n - 1)].Get()) {
      if (platform::Transform* parent = page->transform().Parent()) parent->gameObject()->SetActive(true);
      page->SetActive(true);
      platform::Time::SetTimeScale(0.0f);
    }
  }

  Enablelevelengine();
}

void Levelmanager::Enablelevelengine() {
  if (GameObject* c = MainContainer.Get()) c->SetActive(true);
}

void Levelmanager::ClosePop(GameObject* page) {
  (void)page;
  // Restored before the range check, so closing releases the race even on a level without a help
  // page.
  platform::Time::SetTimeScale(1.0f);
  if (level_ < 1 || level_ - 1 >= static_cast<int>(HelpPages.size())) return;
  if (GameObject* current = HelpPages[static_cast<size_t>(level_ - 1)].Get())
    if (platform::Transform* parent = current->transform().Parent()) parent->gameObject()->SetActive(false);
}
