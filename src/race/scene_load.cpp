#include "race/scene_load.h"

#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "menu/menu_manager.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/level_manager.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"
#include "track/track_builder.h"

SceneLoadTime MeasureSceneLoad(int level, bool physicsBikes, bool coldTrack, const std::function<void()>& prepare) {
  using Clock = std::chrono::steady_clock;
  SceneLoadTime t;
  t.level = level;
  platform::Engine engine;
  if (physicsBikes) platform::InstallPhysics(engine);
  if (prepare) prepare();
  if (coldTrack) ClearTrackGeometryCache();

  MenuData menu;
  menu.Load();
  if (level < 1 || level > static_cast<int>(menu.menuTracks.size())) {
    t.error = menu.errors.empty() ? fmt::format("there is no level {}", level) : menu.errors.front();
    return t;
  }
  menu.StartUp();
  menu.vehicleIndex = 0;
  if (!menu.ShowTrack(level - 1)) {
    MenuManager::CurrentLevel = level;
    MenuManager::CurrentLevelReward = menu.menuTracks[static_cast<size_t>(level - 1)].price;
  }
  if (physicsBikes)
    race::RacerTemplates() = [](int bike) { return race::MakeBikeRacerTemplates(bike); };
  else
    race::RacerTemplates() = [](int bike) { return race::MakeKinematicRacerTemplates(bike); };
  RegisterRaceScenes();

  const Clock::time_point start = Clock::now();
  Clock::time_point built{};
  engine.onSceneLoaded.push_back([&](platform::Scene&) { built = Clock::now(); });
  t.sceneName = menu.Play();
  platform::SceneManager::LoadScene(t.sceneName);

  // The scene is built at the end of the first frame; the level set-up and spawning run as the
  // start steps of the next, and its first physics step follows. Ready means all of that: the
  // first step is where the physics world settles its new bodies, and on the first levels it
  // would otherwise come as a hitch when the help page is closed (closed here at once).
  platform::HeadlessDriver driver(engine, platform::Time::FixedDeltaTime());
  std::int64_t ticksAtSpawn = -1;
  for (int frame = 0; frame < 10 && t.racers == 0; ++frame) {
    driver.RunFrames(1);
    if (!RaceManager::instance() || RaceManager::Racers().empty()) continue;
    if (ticksAtSpawn < 0) {
      ticksAtSpawn = platform::Time::FixedTicks();
      if (platform::Time::TimeScale() == 0.0f)
        if (Levelmanager* lm = Levelmanager::mee()) lm->ClosePop();
    }
    if (platform::Time::FixedTicks() > ticksAtSpawn) {
      t.readySeconds = std::chrono::duration<double>(Clock::now() - start).count();
      t.racers = static_cast<int>(RaceManager::Racers().size());
    }
  }
  if (built != Clock::time_point{}) t.buildSeconds = std::chrono::duration<double>(built - start).count();
  if (t.racers == 0) t.error = fmt::format("level {}: the race scene had no racers after 10 frames", level);
  return t;
}
