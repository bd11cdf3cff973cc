/*
 * Registers one scene per level and builds a level's scene in code when that scene is loaded.
 * Registration stores only a level number with each scene; the builder checks it and creates the
 * lights, minimap, tracks, help pages and race container. The container is filled and given its
 * level settings while inactive, then handed with the rest to a Levelmanager. Level numbers start
 * at 1 and list indices at 0, a shift that runs through the whole build.
 */
#include "race/race_scenes.h"

#include <fmt/format.h>

#include "camera/camera_manager.h"
#include "camera/trackside_cameras.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "race/level_manager.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "track/track_data.h"

using platform::GameObject;

namespace {

const trackdata::LevelList& Levels() {
  // Loaded on the first call and kept for the rest of the run, so later changes to the level data
  // are not picked up.
  static const trackdata::LevelList list = trackdata::LoadLevels();
  return list;
}

bool Registered(const std::string& name) {
  for (int k = 0; k < platform::SceneManager::SceneCount(); ++k)
    if (platform::SceneManager::NameAt(k) == name) return true;
  return false;
}

}  // namespace

int RegisterRaceScenes() {
  namespace SM = platform::SceneManager;
  // With nothing registered, these two empty scenes take indices 0 and 1, and the level scenes
  // follow from 2. Scenes already present are left as they are.
  if (SM::SceneCount() == 0) SM::Register("Start", [](platform::Scene&) {});
  if (SM::SceneCount() == 1) SM::Register("Menu", [](platform::Scene&) {});
  const trackdata::LevelList& list = Levels();
  for (const std::string& e : list.errors) platform::Log::Errorf("Level refused: {}", e);
  int count = 0;
  for (size_t k = 0; k < list.levels.size(); ++k) {
    const std::string& scene = list.levels[k].sceneName;
    // A repeated call adds nothing and returns 0. If two levels share a scene name, the first one
    // keeps it.
    if (Registered(scene)) continue;
    // The number follows the list position, not the count of new scenes, so a skipped level does
    // not shift the ones after it.
    const int number = static_cast<int>(k) + 1;
    SM::Register(scene, [number](platform::Scene&) { BuildRaceScene(number); });
    ++count;
  }
  return count;
}

bool BuildRaceScene(int levelNumber) {
  const trackdata::LevelList& list = Levels();
  // Checked before any object is created, so a refused number leaves no half-built scene.
  if (levelNumber < 1 || levelNumber > static_cast<int>(list.levels.size())) {
    platform::Log::Errorf("No level {} to build a race scene for", levelNumber);
    return false;
  }

  GameObject* sun = platform::CreateObject("Sun");
  sun->transform().SetRotation(platform::Maths::Euler(50.0f, -30.0f, 0.0f));
  sun->AddComponent<platform::Light>();

  GameObject* minimap = platform::CreateObject("MiniMapCamera");
  minimap->transform().SetRotation(platform::Maths::Euler(90.0f, 0.0f, 0.0f));
  auto* miniCam = minimap->AddComponent<platform::Camera>();
  miniCam->orthographic = true;
  miniCam->depth = 2.0f;
  miniCam->rect = glm::vec4(0.76f, 0.64f, 0.22f, 0.33f);
  miniCam->clearFlags = platform::CameraClearFlags::Depth;
  miniCam->farClipPlane = 2000.0f;
  miniCam->renderShadows = false;
  // A mask with this single bit set limits the camera to that one layer.
  miniCam->liveLayers = 1u << platform::Layers::kMinimap;  // the racers' pointers
  minimap->AddComponent<MinimapFollowTarget>()->followPosition = true;

  // Every level has its entry (index = level - 1); only this scene's level is built now, the
  // others on demand should the menu's level number point elsewhere.
  GameObject* tracks = platform::CreateObject("Tracks");
  std::vector<platform::Handle<TrackManager>> all;
  for (size_t k = 0; k < list.levels.size(); ++k) {
    const trackdata::LevelRecord& l = list.levels[k];
    GameObject* t = platform::CreateObject(fmt::format("Track{:02}_{}", k + 1, l.track), &tracks->transform());
    t->SetActive(false);
    auto* tm = t->AddComponent<TrackManager>();
    tm->layout = l.track;
    tm->levelNumber = static_cast<int>(k) + 1;
    all.emplace_back(tm);
  }
  all[static_cast<size_t>(levelNumber - 1)]->EnsureBuilt();

  // Help pages for levels 1..5, under one panel that starts hidden.
  GameObject* helpPanel = platform::CreateObject("HelpPanel");
  helpPanel->SetActive(false);
  std::vector<platform::Handle<GameObject>> pages;
  // With fewer than five levels, there are only as many pages as levels.
  for (size_t k = 0; k < list.levels.size() && k < 5; ++k) {
    GameObject* page = platform::CreateObject(fmt::format("HelpPage{:02}", k + 1), &helpPanel->transform());
    page->SetActive(false);
    auto* view = page->AddComponent<HelpPageView>();
    // The help text is optional. A level without it still gets a page, so that page k goes on
    // belonging to level k + 1.
    if (const auto& h = list.levels[k].helpPage) {
      view->title = h->title;
      view->text = h->text;
    }
    pages.emplace_back(page);
  }

  GameObject* container = platform::CreateObject("MainContainer");
  container->SetActive(false);
  PopulateRaceContainer(*container);
  // The RaceManager is dereferenced unchecked, so PopulateRaceContainer must have added one first.
  // The camera manager below may be absent.
  ApplyLevelRecord(list.levels[static_cast<size_t>(levelNumber - 1)], *container->GetComponent<RaceManager>());
  if (auto* cams = container->GetComponent<CameraManager>()) cams->minimapCamera = miniCam;

  GameObject* levelObject = platform::CreateObject("LevelManager");
  auto* lm = levelObject->AddComponent<Levelmanager>();
  // This function leaves the container inactive; switching it on is left to whoever uses this
  // reference.
  lm->MainContainer = container;
  lm->RaceMObj = container->GetComponent<RaceManager>();
  lm->MiniCamera = miniCam;
  // Both lists are moved out here, so any use of them, such as the EnsureBuilt call above, has to
  // come earlier.
  lm->AllMyTracks = std::move(all);
  lm->HelpPages = std::move(pages);
  lm->sceneLevel = levelNumber;
  return true;
}
