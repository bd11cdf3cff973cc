#pragma once
// The per-racer race record: laps, lap and race clocks, checkpoints, the path nodes passed, wrong
// way, flipped-bike respawn, the player's best lap on the track, and finishing.
//
// Per frame, in this order: node registration, clocks, wrong-way check, respawn check. The lap line
// and checkpoints arrive as trigger entries (OnTriggerEnter). Nodes register strictly in order, and
// a lap counts only once the last node of the lap is registered.
#include <functional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "track/checkpoint.h"

class ProgressTracker;

// What a lap line tells the time-trial ghost: the lap just ridden is the first, a new best, or
// slower than the best.
enum class GhostStep { FirstLap, Beaten, NotBeaten };

struct RacerDetails {
  std::string racerName;
  std::string vehicleName;
};

class Statistics : public platform::Component {
 public:
  RacerDetails racerDetails;
  int rank = 0;        // 1 leads; the medal class 1..4 in drift races
  int lap = 0;         // set to 1 at start
  int checkpoint = 0;  // time checkpoints passed in the whole race
  std::string prevLapTime, bestLapTime;
  // The two race clocks as texts ("MM:SS:cc", RaceView's FormatRaceTime) as they stood at the
  // latest clock tick of Update: made when read, not every step. Empty before the first tick.
  const std::string& CurrentLapTime() const { return lapClock_.Text(); }
  const std::string& TotalRaceTime() const { return totalClock_.Text(); }
  float lapTimeCounter = 0.0f;   // seconds; counts down in count-down races
  float totalTimeCounter = 0.0f; // seconds raced
  float prevLapCounter = 0.0f;
  float bestLapCounter = 0.0f;   // 0 = no lap completed yet; the lap's own time in every race type
  float registerDistance = 10.0f;
  float reviveTimer = 0.0f;
  float wrongwayTimer = 0.0f;
  platform::Handle<platform::Transform> lastPassedNode;  // respawn place
  platform::Handle<platform::Transform> target;          // the progress tracker's look-ahead target
  int currentNodeNumber = 0;
  std::vector<platform::Transform*> path;
  std::vector<bool> passednodes;
  std::vector<platform::Handle<Checkpoint>> checkpoints;
  std::vector<bool> passedcheckpoints;
  bool finishedRace = false;
  bool knockedOut = false;
  bool goingWrongway = false;
  bool passedAllNodes = false;
  bool infiniteLaps = false;
  float speedRecord = 0.0f;  // sum of speeds measured at speed traps

  // Bookkeeping for reports (not shown in the race): respawns done and seconds spent going the
  // wrong way over the whole race.
  int respawnCount = 0;
  float wrongwaySeconds = 0.0f;

  // Set by whoever gives this racer a ghost recorder; called at each lap line after the first
  // lap, a new best or a slower lap (an equal lap calls nothing).
  std::function<void(GhostStep)> ghostStep;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(platform::Collider& other) override;

  void NewLap();
  // Ends this racer's race. The player's place is taken at this moment: the standings are brought
  // up to date first (takeStandings), a drift slide still running is banked, and a time trial with
  // medal times is placed by its best lap.
  void FinishRace(bool takeStandings = true);
  void CallForcerfail();
  void AIMode();
  void PlayerMode();
  void StopBike();
  void RegisterCheckpoint(CheckpointType type, float timeAdd);

  bool IsPlayer() const;
  // The lap line: a trigger tagged "FinishLine" or "Finish".
  void OnLapLine();
  void OnCheckpoint(Checkpoint& cp);

 private:
  void RegisterNodes();
  void RunClocks(float dt);
  void CheckWrongWay(float dt);
  void CheckRespawn(float dt);
  void CheckBestTime();
  void CountLap();
  bool started_ = false;
  float lapStartTotal_ = 0.0f;  // totalTimeCounter when the current lap began
  // A clock's value at its latest tick and its text, made on the first read after a change.
  class ClockText {
   public:
    void Tick(float seconds) {
      if (ticked_ && seconds == seconds_) return;
      seconds_ = seconds;
      ticked_ = true;
      stale_ = true;
    }
    const std::string& Text() const;

   private:
    float seconds_ = 0.0f;
    bool ticked_ = false;
    mutable bool stale_ = false;
    mutable std::string text_;
  };
  ClockText lapClock_, totalClock_;
};
