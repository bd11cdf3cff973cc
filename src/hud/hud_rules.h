#pragma once
// The race HUD's rules, apart from drawing: which text each race type shows, the rider's animation
// from the bike's motion, the speedometer needle, the racer lists of the grid and the results, the
// reward by place and its doubling, the shared race-info message line and the drift status line.
//
// RaceUI (race_ui.h) reads the race and writes these results into its UI elements; everything here
// is plain values in, plain values out, so each rule is testable on its own.
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "race/race_manager.h"

namespace hud {

// ------------------------------------------------------------------ racing texts

// What the racing texts are made of: the player's record, the race and the standings.
struct RacingInput {
  int rank = 0;
  int currentRacers = 0;            // racers still in (the rank manager's count)
  int lap = 0;
  int totalLaps = 0;
  int checkpoint = 0;               // checkpoints passed in the whole race
  int checkpointsPerLap = 0;        // checkpoints the player's record knows
  std::string currentLapTime, totalRaceTime, prevLapTime;  // race time texts
  float eliminationCounter = 0.0f;  // seconds to the next elimination
  std::optional<std::string> bestTime;  // the saved best lap of this scene, when there is one
};

struct RacingTexts {
  std::string rank, lap, currentLapTime, totalTime, previousLapTime, bestLapTime;
};

RacingTexts MakeRacingTexts(RaceType type, const RacingInput& in);
// "Last " + the previous lap, or "Last --:--:--" before the first lap is done.
std::string PrevLapText(const std::string& prevLapTime);
// "Best " + the saved best lap, or "Best --:--:--" without one.
std::string BestLapText(const std::optional<std::string>& saved);

struct DriftTexts {
  std::string total, current, multiplier;
};
// Total " 分"; the running slide "+ N 分" while it scores; "x N" while the multiplier is above 1.
DriftTexts MakeDriftTexts(float totalPoints, float currentPoints, int multiplier);

// ------------------------------------------------------------------ vehicle texts

// "123KPH" / "77MPH": the whole-number speed followed by the unit's name.
std::string SpeedText(float currentSpeed, bool kph);

// The rider's animation for this frame. `request` false: nothing is asked of the animator.
struct RiderAnimInput {
  float movingDirection = 0.0f;  // -1 rolling backwards
  float speed = 0.0f;            // display unit
  float leanZ = 0.0f;            // z of the bike's target lean rotation
  bool stop = false;             // the race manager's StopAnims
  bool racing = false;           // race state Racing
};
struct RiderAnim {
  bool request = false;
  std::string name;
  float speed = 1.0f;
  std::optional<bool> backmoving;  // the new Backmoving flag, when this frame decides it
};
RiderAnim ChooseRiderAnim(const RiderAnimInput& in);

// The needle's angle in degrees (its z rotation is the negative of this): from minAngle to
// maxAngle as (speed / maxAngle) x multiplier runs from 0 to 1, clamped. A zero maxAngle reads as
// the needle at rest rather than a division by zero.
float NeedleAngle(float speed, float minAngle, float maxAngle, float multiplier);

// ------------------------------------------------------------------ racer lists

// One racer as the lists see it, in rank order.
struct RacerEntry {
  int rank = 0;
  std::string name, vehicleName, totalRaceTime, bestLapTime;
  bool finished = false, knockedOut = false;
  bool isPlayer = false;  // the racer tagged "Player"
  float speedRecord = 0.0f;
};

struct RowTexts {
  std::string position, name, vehicleName, bestLapTime, totalTime;
};

// Which racers fill a list of `rows` rows: the first ones in rank order; when the player ranks
// below the last row, the player's row takes the last place, so the player is always listed.
std::vector<size_t> ListedRacers(const std::vector<RacerEntry>& inRankOrder, size_t rows);

// The speed-trap suffix after a racer's name: " [" + record + unit + "]". The standings and the
// results write the km/h unit differently; mph is " 英里/时".
std::string SpeedTrapName(const RacerEntry& r, bool kph, bool results);
RowTexts GridRow(const RacerEntry& r);
RowTexts ResultRow(const RacerEntry& r, bool speedTrap, bool kph);
// The standings only rename (positions keep their row numbers).
std::string StandingsName(const RacerEntry& r, bool speedTrap, bool kph);

// "st", "nd", "rd" or "th" after a place (21st, 22nd, 23rd; 11th, 12th, 13th).
std::string PlaceSuffix(int place);

// ------------------------------------------------------------------ reward doubling

// Counts the shown reward up from `base` to twice `base`, 50 a frame, landing exactly on the
// target. Pays nothing itself: `Step` says when the count has arrived.
class ScoreCount {
 public:
  void Start(int base);
  // One frame of counting; true on the frame the count reaches the target.
  bool Step();
  bool running() const { return running_; }
  int shown() const { return shown_; }
  int target() const { return target_; }

 private:
  int shown_ = 0, target_ = 0;
  bool running_ = false, first_ = false;
};

// ------------------------------------------------------------------ message lines

// The race-info line shared by every sender. A message holds for its seconds of scaled time, then
// fades at 2 alpha per second; messages that arrive while one shows wait, and come back newest
// first, each for 2 seconds in white.
class RaceInfoLine {
 public:
  void Show(const std::string& info, float seconds, const glm::vec4& color);
  void Tick(float dt);  // scaled frame time
  const std::string& text() const { return text_; }
  const glm::vec4& color() const { return color_; }
  const std::vector<std::string>& waiting() const { return raceInfos_; }

 private:
  enum class Phase { Idle, Holding, Fading };
  Phase phase_ = Phase::Idle;
  std::string text_;
  glm::vec4 color_{1.0f};
  float hold_ = 0.0f;
  std::vector<std::string> raceInfos_;
};

// The drift status line: a message replaces the text at once and each one empties the line 2
// seconds after it was sent (an older message's end also empties a newer one).
class DriftStatusLine {
 public:
  void Show(const std::string& info, const glm::vec4& color);
  void Tick(float dt);
  const std::string& text() const { return text_; }
  const glm::vec4& color() const { return color_; }

 private:
  std::string text_;
  glm::vec4 color_{1.0f};
  std::vector<float> clears_;  // seconds left of each message sent
};

// ------------------------------------------------------------------ markers

enum class DisplayMode { OnlyRankAhead = 0, AlwaysDisplay = 1 };

struct TagInput {
  DisplayMode mode = DisplayMode::OnlyRankAhead;
  float distance = 0.0f;         // tag to player
  float visibleDistance = 30.0f;
  bool targetBehindPlayer = false;
  int targetRank = 0, playerRank = 0;
  bool racing = false;           // race state Racing
  bool playerDone = false;       // the player has finished or is out
};
// Whether an opponent's name tag shows this frame.
bool TagVisible(const TagInput& in);
// "23M" for 23.9 m.
std::string DistanceText(float metres);

}  // namespace hud
