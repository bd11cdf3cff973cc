/*
 * Turns race, vehicle and racer values into the texts, angles and choices the HUD shows. The free
 * functions keep nothing between calls, so the caller passes the whole situation each time.
 * ScoreCount, RaceInfoLine and DriftStatusLine do carry state: Start or Show loads them, Step or
 * Tick then has to run once a frame, and the getters give what to draw. ScoreCount advances by
 * calls, so its pace follows the frame rate, while the two message lines advance by the time
 * passed in.
 */
#include "hud/hud_rules.h"

#include <algorithm>
#include <cmath>

#include "platform/format.h"

namespace hud {

namespace {
std::string Int(int v) { return std::to_string(v); }
}  // namespace

// ------------------------------------------------------------------ racing texts

std::string PrevLapText(const std::string& prevLapTime) {
  return prevLapTime.empty() ? "Last --:--:--" : "Last " + prevLapTime;
}

std::string BestLapText(const std::optional<std::string>& saved) {
  return saved ? "Best " + *saved : "Best --:--:--";
}

// The previous and best lap texts are filled before the switch, so Checkpoints has to clear the
// previous lap again. There is no default: a new race type needs its own case, or its rank, lap,
// current and total texts stay empty.
RacingTexts MakeRacingTexts(RaceType type, const RacingInput& in) {
  RacingTexts t;
  const std::string rank = "排名 " + Int(in.rank) + "/" + Int(in.currentRacers);
  const std::string lapOf = "圈 " + Int(in.lap) + "/" + Int(in.totalLaps);
  const std::string total = "总时间 " + in.totalRaceTime;
  t.previousLapTime = PrevLapText(in.prevLapTime);
  t.bestLapTime = BestLapText(in.bestTime);
  switch (type) {
    case RaceType::Circuit:
    case RaceType::LapKnockout:
    case RaceType::SpeedTrap:
      t.rank = rank;
      t.lap = lapOf;
      t.currentLapTime = "当前         " + in.currentLapTime;  // nine spaces
      t.totalTime = total;
      break;
    case RaceType::TimeTrial:
      t.rank = rank;
      t.lap = "圈 " + Int(in.lap);
      t.currentLapTime = "当前         " + in.currentLapTime;
      t.totalTime = total;
      break;
    case RaceType::Checkpoints:
      t.rank = rank;
      // Counts over the whole race: with 5 checkpoints a lap and 3 laps, 4 passed reads as 4/15.
      t.lap = "过点数 " + Int(in.checkpoint) + "/" + Int(in.checkpointsPerLap * in.totalLaps);
      t.currentLapTime = "时间 : " + in.currentLapTime;
      t.totalTime.clear();
      t.previousLapTime.clear();
      break;
    case RaceType::Elimination:
      t.rank = rank;
      t.lap = lapOf;
      t.currentLapTime = "时间 : " + RaceManager::FormatTime(in.eliminationCounter);
      t.totalTime = total;
      break;
    case RaceType::Drift:
      t.rank.clear();
      t.lap = lapOf;
      t.currentLapTime = "时间 " + in.currentLapTime;
      t.totalTime = total;
      break;
  }
  return t;
}

DriftTexts MakeDriftTexts(float totalPoints, float currentPoints, int multiplier) {
  DriftTexts t;
  t.total = platform::Format::N0(totalPoints) + " 分";
  if (currentPoints > 0.0f) t.current = "+ " + platform::Format::N0(currentPoints) + " 分";
  if (multiplier > 1) t.multiplier = "x " + Int(multiplier);
  return t;
}

// ------------------------------------------------------------------ vehicle texts

std::string SpeedText(float currentSpeed, bool kph) {
  // The unit only picks the label, so the speed must already be in it. Halves round away from
  // zero: 76.5 gives 77.
  return Int(static_cast<int>(std::lround(currentSpeed))) + (kph ? "KPH" : "MPH");
}

// The first match wins, so the order carries the rule: reversing beats leaning, and leaning beats
// the speed bands. Under stop the reverse test fails and the next one returns no request, with
// Backmoving left undecided. A lean at speed 0 falls through to the standing case.
RiderAnim ChooseRiderAnim(const RiderAnimInput& in) {
  RiderAnim a;
  const float v = in.speed, z = in.leanZ;
  if (in.movingDirection == -1.0f && v != 0.0f && !in.stop) {
    a = {true, "BackWardAnim", 1.0f, true};
    return a;
  }
  if (in.stop) return a;
  if (z <= -0.1f && v != 0.0f) return {true, "leanrightAnim", 0.3f, false};
  if (z >= 0.1f && v != 0.0f) return {true, "leanleftAnim", 0.3f, false};
  if (v <= 2.0f) {
    // Standing still: the foot goes down only in the race itself, but the flag clears anyway.
    if (in.racing) return {true, "OneLegControlAnim", 1.0f, false};
    a.backmoving = false;
    return a;
  }
  if (v >= 3.0f && v <= 10.0f) return {true, "startfromzeroAnim", 1.0f, false};
  // Speeds from 3 to 10 have already returned, so this takes over above 10: 8 plays the start
  // animation, 12 the driving loop.
  if (v >= 5.0f) return {true, "driveloopanim", 0.3f, false};
  return a;  // between 2 and 3: whatever plays goes on
}

float NeedleAngle(float speed, float minAngle, float maxAngle, float multiplier) {
  // With minAngle 20, maxAngle 220 and multiplier 1, a speed of 110 gives t = 0.5 and an angle of
  // 120.
  float t = maxAngle != 0.0f ? speed / maxAngle * multiplier : 0.0f;
  if (!(t > 0.0f)) t = 0.0f;  // also NaN
  if (t > 1.0f) t = 1.0f;
  return minAngle + (maxAngle - minAngle) * t;
}

// ------------------------------------------------------------------ racer lists

std::vector<size_t> ListedRacers(const std::vector<RacerEntry>& inRankOrder, size_t rows) {
  std::vector<size_t> out;
  const size_t n = std::min(rows, inRankOrder.size());
  for (size_t i = 0; i < n; ++i) out.push_back(i);
  // An empty list has no back() to replace, and a full one leaves nobody out.
  if (n == 0 || n == inRankOrder.size()) return out;
  // With 8 racers, 6 rows and the player at index 7, the list becomes 0, 1, 2, 3, 4, 7: index 5
  // gives up its row.
  for (size_t i = n; i < inRankOrder.size(); ++i)
    if (inRankOrder[i].isPlayer) {
      out.back() = i;
      break;
    }
  return out;
}

std::string SpeedTrapName(const RacerEntry& r, bool kph, bool results) {
  const char* unit = !kph ? " 英里/时]" : results ? " 千米/时]" : " 时/千米]";
  return r.name + " [" + platform::Format::General(r.speedRecord) + unit;
}

RowTexts GridRow(const RacerEntry& r) {
  RowTexts t;
  t.position = Int(r.rank);
  t.name = r.name;
  t.vehicleName = r.vehicleName;
  return t;
}

RowTexts ResultRow(const RacerEntry& r, bool speedTrap, bool kph) {
  RowTexts t;
  t.position = Int(r.rank);
  t.name = speedTrap ? SpeedTrapName(r, kph, true) : r.name;
  t.totalTime = r.knockedOut ? "淘汰" : r.finished ? r.totalRaceTime : "持续中...";
  t.bestLapTime = r.bestLapTime.empty() ? "--:--:--" : r.bestLapTime;
  t.vehicleName = r.vehicleName;
  return t;
}

std::string StandingsName(const RacerEntry& r, bool speedTrap, bool kph) {
  return speedTrap ? SpeedTrapName(r, kph, false) : r.name;
}

std::string PlaceSuffix(int place) {
  switch (place) {
    case 1: case 21: return "st";
    case 2: case 22: return "nd";
    case 3: case 23: return "rd";
    default: return "th";
  }
}

// ------------------------------------------------------------------ reward doubling

void ScoreCount::Start(int base) {
  shown_ = base;
  target_ = base * 2;
  running_ = true;
  first_ = true;
}

// Started with 120, successive calls show 120, 170, 220 and 240; the last adds just the 20 left
// and returns true. A base of 0 arrives on the first call. Afterwards it returns false until the
// next Start.
bool ScoreCount::Step() {
  if (!running_) return false;
  if (first_) {
    first_ = false;  // the first frame shows where the count starts
    if (shown_ < target_) return false;
  } else {
    shown_ += std::min(50, target_ - shown_);
  }
  if (shown_ < target_) return false;
  running_ = false;
  return true;
}

// ------------------------------------------------------------------ message lines

void RaceInfoLine::Show(const std::string& info, float seconds, const glm::vec4& color) {
  // A queued message keeps its text but loses its seconds and colour. The phase is tested as well,
  // because a message with empty text still holds the line.
  if (!text_.empty() || phase_ != Phase::Idle) {
    raceInfos_.push_back(info);
    return;
  }
  text_ = info;
  // Alpha starts at 1 whatever the caller sent, because Tick uses it as the fade's countdown: at 2
  // per second it lasts half a second.
  color_ = glm::vec4(glm::vec3(color), 1.0f);
  hold_ = seconds;
  phase_ = Phase::Holding;
}

void RaceInfoLine::Tick(float dt) {
  switch (phase_) {
    case Phase::Idle:
      return;
    case Phase::Holding:
      hold_ -= dt;
      if (hold_ <= 0.0f) phase_ = Phase::Fading;
      return;
    case Phase::Fading:
      color_.a -= 2.0f * dt;
      if (color_.a > 0.0f) return;
      // Text and phase must both be reset before Show is called below, or it would queue the
      // popped message again instead of showing it.
      text_.clear();
      phase_ = Phase::Idle;
      if (!raceInfos_.empty()) {
        const std::string next = raceInfos_.back();
        raceInfos_.pop_back();
        Show(next, 2.0f, glm::vec4(1.0f));
      }
      return;
  }
}

void DriftStatusLine::Show(const std::string& info, const glm::vec4& color) {
  text_ = info;
  color_ = color;
  clears_.push_back(2.0f);
}

void DriftStatusLine::Tick(float dt) {
  for (float& c : clears_) {
    c -= dt;
    if (c <= 0.0f) text_.clear();
  }
  // Spent timers must go: one left in the list would blank each later message on the next Tick.
  std::erase_if(clears_, [](float c) { return c <= 0.0f; });
}

// ------------------------------------------------------------------ markers

bool TagVisible(const TagInput& in) {
  if (!in.racing || in.playerDone) return false;
  if (in.distance > in.visibleDistance || in.targetBehindPlayer) return false;
  if (in.mode == DisplayMode::OnlyRankAhead && in.targetRank != in.playerRank - 1) return false;
  return true;
}

std::string DistanceText(float metres) { return Int(static_cast<int>(metres)) + "M"; }

}  // namespace hud
