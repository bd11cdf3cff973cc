#pragma once
// The one controller of a race scene: configuration, set-up from the saved race keys, spawning,
// the countdown, the race state, pause, race time text, respawn, and the end of the race
// (knockouts, elimination, rewards, level unlock).
//
// Reached through RaceManager::instance(), which reads as missing once the race scene is gone.
// Frame-order notes: spawning runs in Start (before the first frame of the race scene); the
// countdown and the respawn are sequences in scaled time, so a time scale of 0 (pause, help page)
// freezes them.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "control/ai_difficulty.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "track/race_view.h"

class Statistics;

// RaceType, RaceState and TimerType: track/race_view.h, where the racer records read them.
enum class PlayerSpawnPosition { Randomized = 0, Selected = 1 };
enum class AISpawnType { Randomized = 0, Order = 1 };

// Member names as they are saved ("RaceType", "AiDifficulty" keys) and shown in logs.
const char* RaceTypeName(RaceType t);
const char* RaceStateName(RaceState s);
const char* AiDifficultyName(AiDifficulty d);
// Exact, case-sensitive match of a saved name; false leaves `out` alone. "Medium" is accepted as
// an old spelling of "Meduim"; "Custom" is not a difficulty a save can select.
bool ParseRaceType(const std::string& text, RaceType& out);
bool ParseAiDifficulty(const std::string& text, AiDifficulty& out);

class RaceManager : public platform::Component, public platform::SceneSingleton<RaceManager> {
 public:
  // --- scene references and looks ---
  platform::Handle<platform::GameObject> WinEffect;  // switched on for a place in the first three
  platform::MaterialRef BikeMaterial;                // the player's bike body; texture set at spawn
  platform::MaterialRef PersonMaterial;              // the player's rider; likewise

  // --- configuration (scene values; the saved race keys replace some at creation) ---
  AiDifficulty aiDifficulty = AiDifficulty::Custom;
  RaceType _raceType = RaceType::Circuit;
  RaceState _raceState = RaceState::StartingGrid;
  PlayerSpawnPosition _playerSpawnPosition = PlayerSpawnPosition::Randomized;
  AISpawnType _aiSpawnType = AISpawnType::Randomized;
  TimerType timerType = TimerType::CountUp;
  int totalLaps = 3;
  int totalRacers = 4;       // the player included
  int playerStartRank = 4;   // 1-based grid slot of the player
  int countdownFrom = 3;
  int currentCountdownTime = 0;
  float raceDistance = 0.0f;           // closed route length, metres
  float countdownDelay = 3.0f;         // seconds before the first countdown step
  float countdownTimer = 1.0f;         // seconds left in the current step
  float initialCheckpointTime = 10.0f; // checkpoint races: starting count-down clock
  float driftTimeLimit = 60.0f;
  float eliminationTime = 30.0f;       // seconds between eliminations
  float eliminationCounter = 0.0f;     // seconds left to the next elimination
  float ghostAlpha = 0.3f;
  float goldDriftPoints = 10000.0f, silverDriftPoints = 5000.0f, bronzeDriftPoints = 1000.0f;
  // Medal lap times of a time-trial level, seconds (0: none). With them a time trial ends after
  // totalLaps laps, placed by its best lap; without them it is endless practice.
  float goldLapTime = 0.0f, silverLapTime = 0.0f, bronzeLapTime = 0.0f;

  platform::Transform* pathContainer = nullptr;        // waypoint nodes; carries the WaypointCircuit
  platform::Transform* spawnpointContainer = nullptr;  // grid slots
  platform::Transform* checkpointContainer = nullptr;  // checkpoints and speed traps
  platform::Transform* timeTrialStartPoint = nullptr;

  platform::TemplateRef playerCar;
  platform::TemplateRef playerPointer, opponentPointer;
  platform::TemplateRef racerName;
  platform::Handle<platform::GameObject> activeGhostCar;
  platform::MaterialRef ghostMaterial;  // the ghost's look with useGhostMaterial
  platform::ShaderRef ghostShader;      // else this shader ("Transparent/Diffuse" when null)
  std::vector<platform::TemplateRef> opponentCars;  // consumed while spawning
  std::vector<platform::Transform*> spawnpoints;    // grid slots, filled at spawn; slot i+1 at i
  std::vector<std::string> opponentNamesList;       // AI names still available
  std::vector<platform::Handle<Statistics>> eliminationList;
  std::string opponentNames;  // name of the text resource the names come from
  std::string playerName = "你";

  bool startCountdown = false;
  bool continueAfterFinish = true;
  bool showRacerNames = true;
  bool showRacerPointers = true;
  bool showRaceInfoMessages = true;
  bool forceWrongwayRespawn = false;
  bool raceStarted = false;
  bool raceCompleted = false;
  bool loadRacePreferences = false;
  bool allowDuplicateRacers = false;
  bool assignAiRacerNames = true;
  bool assignPlayerName = true;
  bool enableGhostVehicle = true;
  bool useGhostMaterial = false;
  bool enableReplay = true;
  bool autoStartReplay = false;
  bool showStartingGrid = false;
  bool timeTrialAutoDrive = true;
  bool timeLimit = false;  // drift races count down from driftTimeLimit
  // The AI rides the player's vehicle for the whole race (headless runs, the window's autopilot):
  // nothing hands it back to the player, not even the time trial's start line.
  bool autopilot = false;
  // The AI difficulty row of the AI riding the player's vehicle; Custom: the level's difficulty.
  AiDifficulty playerSkill = AiDifficulty::Custom;
  platform::Handle<platform::GameObject> mainplayer;
  bool StartEnigneSound = false;
  static inline bool StopAnims = false;
  std::string title, reason;  // failure panel texts

  // --- lifecycle ---
  static RaceManager* instance() { return platform::SceneSingleton<RaceManager>::instance(); }
  void OnCreate() override;
  void Start() override;
  void Update() override;

  // --- set-up and spawning ---
  void ConfigureNodes();
  void SpawnRacers();
  static int SetValue(int val, int otherVal);  // otherVal when val > otherVal, else max(val, 1)
  void SetRacerPreferences();
  void LoadRacerNames();
  static std::string ReplaceString(std::string stringValue, const std::string& toRemove);

  // --- countdown, state, pause ---
  void Countdown(float delay);
  void StartRace();
  void SwitchRaceState(RaceState state);
  void AutoComplete() { SwitchRaceState(RaceState::Complete); }
  void PauseRace();
  // Race time text "mm:ss:cc" of `time` seconds; a negative (or NaN) time reads "00:00:00".
  static std::string FormatTime(float time);

  // --- respawn and layers ---
  // Puts a racer back at a route node, 5 m up, facing along the route there (a node that is no
  // route node: its own rotation), with its velocities zeroed.
  void RespawnRacer(platform::Transform& racer, platform::Transform* node, float ignoreCollisionTime);
  glm::quat RouteFacing(platform::Transform& node) const;
  // Puts `racer` and every object below it on the named layer.
  void ChangeLayer(platform::Transform& racer, const std::string& LayerName);

  // --- end of the race ---
  void EndRace(int rank);
  void CalculateRaceRewards(int pos);
  void KnockoutRacer(Statistics* racer);
  Statistics* GetLastPlace();
  void CalculateEliminationTime();
  void AllOpponentsEliminated();
  void AfterDelayFail();
  void ChangeVal(float newValue);
  void DisableRacerInput(platform::GameObject& racer);
  void MakeFaillForcily();
  void AutoStartReplay();

  bool HasMedalTimes() const { return goldLapTime > 0.0f; }
  // Place 1..3 by the medal marks, 4 below bronze. A lap of 0 (none ridden) earns nothing.
  int LapTimeMedal(float bestLap) const;
  int DriftMedal(float points) const;
  // The place the player's race ends with, as it finishes: a drift slide still running is banked,
  // the standings are brought up to date, and a time trial with medal times is placed by its best
  // lap (a drift race by its banked points).
  int PlaceAtFinish(Statistics& player);
  // --- time-trial ghost ---
  // Gives the player's bike its lap recorder and hooks it to the bike's lap lines.
  void AddGhostRecorder(platform::GameObject& player);
  // Replaces the ghost on show by a new copy of `racer`'s bike riding the lap in its recorder.
  void CreateGhostVehicle(platform::GameObject& racer);
  // The translucent look, on every renderer of `copy` (the copy included).
  void ChangeMaterial(platform::GameObject& copy);

  // Every racer record in the scene (the engine's search order).
  static std::vector<Statistics*> Racers();
  // The player's record, or null.
  Statistics* PlayerStatistics() const;

  // What the end of the player's race decided, for the results and the headless report.
  struct Outcome {
    bool ended = false;       // EndRace ran
    int place = 0;            // the rank handed to EndRace
    int reward = 0;           // currency paid by the race (place 1..3)
    bool unlocked = false;    // "UnlockedLevels" was raised
  };
  const Outcome& outcome() const { return outcome_; }

 private:
  platform::Sequence CountdownSequence(float delay);
  platform::Sequence RespawnSequence(platform::Handle<platform::GameObject> racer, float ignoreCollisionTime);
  platform::Sequence EndRaceRoutine(int rank);
  platform::Sequence MakeStatic(platform::Handle<platform::GameObject> racer);
  void ApplyRaceTypeRules();
  platform::GameObject* SpawnPlayer(platform::Transform& slot);

  Outcome outcome_;
};
