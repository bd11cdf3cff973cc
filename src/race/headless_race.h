#pragma once
// One race without a window: as if the player had opened the menu, chosen a level and a bike and
// pressed Play. The menu's start-up runs on the current save (platform::Prefs()), the race set-up
// keys are written, the level's race scene is loaded and frames are driven at a fixed 50 Hz until
// every racer has finished or is out, or until the time limit. The AI rides the player's bike.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/ai_difficulty.h"
#include "platform/object.h"

struct HeadlessRaceOptions {
  int level = 1;  // 1-based
  int bike = 0;   // 0..11
  // Overrides of the level record, as the menu's adjust controls make them.
  std::optional<int> laps, opponents;
  std::optional<std::string> raceType, difficulty;
  // The difficulty row of the AI riding the player's vehicle (Custom: the level's).
  AiDifficulty playerSkill = AiDifficulty::Custom;
  std::uint64_t seed = 1;
  // Simulated seconds before the race is stopped; 0: 900, or 150 a lap for more than six laps.
  double timeLimit = 0.0;
  bool kinematic = true;      // scripted riders instead of the physics bikes
  float speedScale = 1.0f;    // scripted riders only
  // A probe called after every fixed step of every physics bike of the race (benches, tests).
  std::function<void(platform::GameObject& bike)> afterBikeStep;
  // Called once the race has ended (or timed out), while its scene and physics still exist.
  std::function<void()> atEnd;
};

struct HeadlessRacerResult {
  std::string name;
  bool isPlayer = false;
  int rank = 0;
  bool finished = false, knockedOut = false;
  int lap = 0;
  std::string totalTime, bestLap;
  float totalSeconds = 0.0f, bestLapSeconds = 0.0f;
  int checkpoints = 0;
  float speedRecord = 0.0f;
  int respawns = 0;
  float wrongWaySeconds = 0.0f;
  float driftPoints = 0.0f;  // banked drift points (drift races)
};

struct HeadlessRaceResult {
  std::string error;  // set when the race could not be run (bad level, no data)
  bool timedOut = false;
  int level = 0;
  std::string sceneName, raceType, raceState;
  int laps = 0;
  std::uint64_t seed = 0;
  double simSeconds = 0.0, wallSeconds = 0.0;
  long long frames = 0, fixedSteps = 0;
  std::vector<HeadlessRacerResult> racers;  // final standing order
  std::optional<int> place;                 // the rank handed to EndRace; empty when knocked out
  int reward = 0;
  int currencyBefore = 0, currencyAfter = 0;
  int unlockedLevelsBefore = 0, unlockedLevelsAfter = 0;
  long long replayFrames = 0;    // recorded frames over all racers
  long long replayBytes = 0;     // memory the recording holds
  // Whether everything the race wrote reached the save; when not, why ("the disk is full").
  bool saved = true;
  std::string saveFailure;
};

HeadlessRaceResult RunHeadlessRace(const HeadlessRaceOptions& options);
// What the menu does when the player picks a level and a bike and presses Play: start-up key
// initialisation on the current save, the options' overrides of the level record, the set-up keys
// and the menu statics. Returns the level's scene name, or "" with `error` set. The window's race
// uses it too; only level, bike and the overrides of `options` are read. With `skins` false the
// bike tables get no textures (nothing will be drawn: see MenuData::skins).
std::string PlayFromMenu(const HeadlessRaceOptions& options, std::string& error, bool skins = true);
std::string HeadlessRaceJson(const HeadlessRaceResult& result);
std::string HeadlessRaceTable(const HeadlessRaceResult& result);
