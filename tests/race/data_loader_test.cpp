// The race set-up keys as the race manager takes them over when it is created.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "race/data_loader.h"
#include "race/race_manager.h"

using platform::Prefs;

namespace {

// Checks how stored preferences replace a scene's race settings when the race manager comes to
// life. Every table row gets its own engine and an empty in-memory store, writes its keys, starts
// a log capture and only then creates the race container. That order matters: loading happens
// while the container is switched on, so keys or a capture set up later would miss it. The
// manager's fields are then compared one by one with a Loaded value, and the log with texts that
// must or must not appear.
struct Loaded {
  int laps, racers;
  AiDifficulty difficulty;
  RaceType type;
  std::string name;
};

// A race container as a scene has it (laps 5, 6 racers, Hard, speed trap), switched on so that the
// race manager is created and loads the stored set-up. No frame runs: nothing is spawned.
RaceManager* CreateRaceManager(bool withLoader) {
  platform::GameObject* container = platform::CreateObject("RaceContainer");
  // Switched off first so that adding the components does not yet start the race manager; the
  // fields below and the optional loader must be in place before the load reads them.
  container->SetActive(false);
  auto* rm = container->AddComponent<RaceManager>();
  rm->loadRacePreferences = true;
  rm->totalLaps = 5;
  rm->totalRacers = 6;
  rm->aiDifficulty = AiDifficulty::Hard;
  rm->_raceType = RaceType::SpeedTrap;
  if (withLoader) container->AddComponent<DataLoader>();
  container->SetActive(true);
  return rm;
}

}  // namespace

TEST(DataLoaderTest, StoredKeysToRaceManagerFields) {
  // Must stay in step with the values CreateRaceManager writes. The name is the exception: nothing
  // here sets it, so it is what the manager holds when no name is stored.
  const Loaded scene{5, 6, AiDifficulty::Hard, RaceType::SpeedTrap, "你"};
  struct Case {
    const char* what;
    std::function<void()> store;
    Loaded expected;
    std::vector<std::string> logged;  // lines that must appear
    std::vector<std::string> silent;  // texts that must not
  };
  const Case cases[] = {
      {"nothing stored: the scene's values", [] {}, scene, {}, {"Loading", "Race type"}},
      {"every key",
       [] {
         Prefs().SetString("PlayerVehicle", "comet");
         Prefs().SetString("PlayerName", "Mei");
         Prefs().SetInt("Laps", 7);
         // Opponents leaves out the player, so 3 stored becomes 3 + 1 = 4 racers.
         Prefs().SetInt("Opponents", 3);
         Prefs().SetString("AiDifficulty", "Meduim");
         Prefs().SetString("RaceType", "Drift");
       },
       {7, 4, AiDifficulty::Meduim, RaceType::Drift, "Mei"},
       {"Loading Player Vehicle : comet", "Loading Player Name : Mei", "Loading Laps : 7", "Loading Racers : 4",
        "Loading AI Difficulty : Meduim", "Loading Race Type : Drift"},
       {}},
      {"the other spelling of Meduim", [] { Prefs().SetString("AiDifficulty", "Medium"); },
       {5, 6, AiDifficulty::Meduim, RaceType::SpeedTrap, "你"}, {"Loading AI Difficulty : Medium"}, {}},
      {"Custom leaves the difficulty", [] { Prefs().SetString("AiDifficulty", "Custom"); }, scene, {}, {"AI Difficulty"}},
      {"names match case exactly",
       [] {
         // Both spellings of "Race Type" are listed as silent because the success line and the
         // "Race type was not loaded" line differ in case: an unknown name that is not empty
         // produces neither.
         Prefs().SetString("AiDifficulty", "easy");
         Prefs().SetString("RaceType", "circuit");
       },
       scene, {}, {"AI Difficulty", "Race type", "Race Type"}},
      {"an empty name is ignored", [] { Prefs().SetString("PlayerName", ""); }, scene, {}, {"Player Name"}},
      {"an empty race type is reported", [] { Prefs().SetString("RaceType", ""); }, scene, {"Race type was not loaded"}, {}},
      {"no opponents: a race of one", [] { Prefs().SetInt("Opponents", 0); },
       {5, 1, AiDifficulty::Hard, RaceType::SpeedTrap, "你"}, {"Loading Racers : 1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Engine engine;
    platform::SetPrefs(platform::MakeMemoryPrefStore());
    c.store();
    platform::LogCapture log;
    RaceManager* rm = CreateRaceManager(true);
    // Stops the row here if switching on the container did not make this manager the current one.
    ASSERT_EQ(RaceManager::instance(), rm);
    EXPECT_EQ(rm->totalLaps, c.expected.laps);
    EXPECT_EQ(rm->totalRacers, c.expected.racers);
    EXPECT_EQ(rm->aiDifficulty, c.expected.difficulty);
    EXPECT_EQ(rm->_raceType, c.expected.type);
    EXPECT_EQ(rm->playerName, c.expected.name);
    for (const auto& line : c.logged) EXPECT_TRUE(log.Contains(platform::LogLevel::Info, line)) << line;
    for (const auto& text : c.silent) EXPECT_FALSE(log.Contains(text)) << text;
  }
}

TEST(DataLoaderTest, WithoutALoaderTheSceneValuesStandWithAWarning) {
  platform::Engine engine;
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  // Differs from the scene's 5 laps, so reading 5 below proves the stored key was not applied.
  Prefs().SetInt("Laps", 9);
  platform::LogCapture log;
  RaceManager* rm = CreateRaceManager(false);
  EXPECT_EQ(rm->totalLaps, 5);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning,
                           "Add a DataLoader component to your scene to load race preferences!"));
}
