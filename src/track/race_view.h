#pragma once
// The race a track's racers are in, as the racer records (statistics, progress tracker, rank
// manager) and the modules above them read it. The race module registers its race manager here
// when the race scene is built (RaceManager::OnCreate); the view reads as absent once that
// component is gone, so every reader is "if (RaceView* race = CurrentRace()) ...": present or
// skip, as for a racer on its own in a test.
#include <string>

#include "platform/object.h"

class Statistics;

// Race types and states as the race manager numbers them (saved and shown by these numbers).
enum class RaceType { Circuit = 0, LapKnockout = 1, TimeTrial = 2, SpeedTrap = 3, Checkpoints = 4, Elimination = 5, Drift = 6 };
enum class RaceState { StartingGrid = 0, Racing = 1, Paused = 2, Complete = 3, KnockedOut = 4, Replay = 5 };
enum class TimerType { CountUp = 0, CountDown = 1 };

// What a racer record tells the race and asks of it.
class RaceView {
 public:
  virtual ~RaceView() = default;
  // The race manager's configuration and state, as it holds them now.
  virtual RaceType raceType() const = 0;
  virtual RaceState raceState() const = 0;
  virtual TimerType timerType() const = 0;
  virtual int totalLaps() const = 0;
  virtual bool raceStarted() const = 0;
  virtual float initialCheckpointTime() const = 0;  // checkpoint races: starting count-down clock
  virtual float eliminationTime() const = 0;
  virtual float driftTimeLimit() const = 0;
  virtual bool timeLimit() const = 0;  // drift races count down from driftTimeLimit
  virtual float goldDriftPoints() const = 0;
  virtual float silverDriftPoints() const = 0;
  virtual float bronzeDriftPoints() const = 0;
  virtual bool continueAfterFinish() const = 0;
  virtual bool showRaceInfoMessages() const = 0;
  virtual bool forceWrongwayRespawn() const = 0;
  virtual platform::Transform* pathContainer() const = 0;        // waypoint nodes
  virtual platform::Transform* checkpointContainer() const = 0;  // checkpoints and speed traps

  virtual void KnockoutRacer(Statistics* racer) = 0;
  virtual Statistics* GetLastPlace() = 0;
  virtual void EndRace(int rank) = 0;
  virtual void DisableRacerInput(platform::GameObject& racer) = 0;
  virtual void RespawnRacer(platform::Transform& racer, platform::Transform* node, float ignoreCollisionTime) = 0;
  // Who drives the racer: the AI takes over, or the player again.
  virtual void AIMode(platform::GameObject& racer) = 0;
  virtual void PlayerMode(platform::GameObject& racer) = 0;
  // The racer's vehicle speed as a speed trap reads it (its currentSpeed), 0 without a vehicle,
  // and that speed's unit as the message shows it (" km/h" or " mph").
  virtual float TrapSpeed(platform::GameObject& racer) const = 0;
  virtual const char* TrapSpeedUnit(platform::GameObject& racer) const { return " km/h"; }
  // A time trial with medal lap times ends after its laps (without them it is endless practice).
  virtual bool HasMedalTimes() const { return false; }
  // The place the player's race ends with, taken as it finishes: the standings brought up to date,
  // a drift slide still running banked, a time trial with medal times placed by its best lap.
  // By default the player's standing as it is.
  virtual int PlaceAtFinish(Statistics& player);
  // The drift points the racer has banked, 0 without a drift scorer.
  virtual float DriftPoints(platform::GameObject& racer) const { return 0.0f; }
};

// The race of the scene, or null.
RaceView* CurrentRace();
// `view` stands for the race while `owner` lives (it is usually part of the owner).
void RegisterRace(platform::Component* owner, RaceView* view);

// Race time text "mm:ss:cc" of `time` seconds; a negative (or NaN) time reads "00:00:00".
std::string FormatRaceTime(float time);
