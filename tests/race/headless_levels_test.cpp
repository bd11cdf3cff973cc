// Shipped levels raced headless through the runner behind `slipstream race`, on a fresh save,
// with scripted riders several times their speed and short races, each checked against the end
// rule of its race type: every level, a few seconds each in a sanitizer build. Also: level 1 as
// shipped counts every lap, the same seed gives the same result, and slow riders in a checkpoint
// race all time out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/physics.h"
#include "platform/prefs.h"
#include "race/headless_race.h"
#include "race/race_manager.h"
#include "track/track_data.h"

namespace {

constexpr float kSpeedScale = 5.0f;

const trackdata::LevelRecord& Level(int number) {
  static const trackdata::LevelList list = trackdata::LoadLevels();
  return list.levels.at(static_cast<size_t>(number - 1));
}

HeadlessRaceResult Race(HeadlessRaceOptions o) {
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  return RunHeadlessRace(o);
}

// The racers knocked out, first out first (the result lists them last out first).
std::vector<HeadlessRacerResult> OutInOrder(const HeadlessRaceResult& r) {
  std::vector<HeadlessRacerResult> out;
  for (auto it = r.racers.rbegin(); it != r.racers.rend(); ++it)
    if (it->knockedOut) out.push_back(*it);
  return out;
}

class ShippedLevel : public ::testing::TestWithParam<int> {};

// The command's JSON: every field, in order, of the right kind; the racers in standing order; the
// player's place as handed to EndRace, or null after a knockout.
void ExpectJsonShape(const HeadlessRaceResult& r) {
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(HeadlessRaceJson(r));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"level", "sceneName", "raceType", "laps", "seed", "simSeconds", "wallSeconds",
                                           "frames", "fixedSteps", "raceState", "replayFrames", "replayBytes", "racers", "player",
                                           "saved", "saveFailure"}));
  EXPECT_EQ(j["level"], r.level);
  EXPECT_EQ(j["raceState"], r.raceState);
  ASSERT_EQ(j["racers"].size(), r.racers.size());
  for (size_t k = 0; k < r.racers.size(); ++k) {
    const auto& x = j["racers"][k];
    std::vector<std::string> fields;
    for (const auto& [f, v] : x.items()) fields.push_back(f);
    EXPECT_EQ(fields, (std::vector<std::string>{"name", "isPlayer", "rank", "finished", "knockedOut", "lap", "totalTime",
                                               "totalSeconds", "bestLap", "bestLapSeconds", "checkpoints", "speedRecord",
                                               "respawns", "wrongWaySeconds", "driftPoints"}));
    EXPECT_EQ(x["name"], r.racers[k].name);
    EXPECT_TRUE(x["isPlayer"].is_boolean() && x["finished"].is_boolean() && x["knockedOut"].is_boolean());
    EXPECT_EQ(x["totalTime"], RaceManager::FormatTime(r.racers[k].totalSeconds));
  }
  const auto& p = j["player"];
  std::vector<std::string> fields;
  for (const auto& [f, v] : p.items()) fields.push_back(f);
  EXPECT_EQ(fields, (std::vector<std::string>{"place", "reward", "currencyBefore", "currencyAfter", "unlockedLevelsBefore",
                                             "unlockedLevelsAfter"}));
  if (r.place) {
    EXPECT_EQ(p["place"], *r.place);
  } else {
    EXPECT_TRUE(p["place"].is_null());
  }
  EXPECT_EQ(p["currencyAfter"].get<int>() - p["currencyBefore"].get<int>(), p["reward"].get<int>());
  EXPECT_EQ(j["saved"], r.saved);
  EXPECT_EQ(j["saveFailure"].is_null(), r.saved);
}

}  // namespace

TEST(ShippedLevels, ThereAreTwenty) { EXPECT_EQ(trackdata::LoadLevels().levels.size(), 20u); }

TEST_P(ShippedLevel, EndsByItsRaceTypesRule) {
  const int number = GetParam();
  const trackdata::LevelRecord& level = Level(number);
  const std::string type = level.raceType;
  HeadlessRaceOptions o;
  o.level = number;
  o.seed = 3;
  o.speedScale = kSpeedScale;
  o.timeLimit = 200.0;
  o.laps = 2;
  // Lap knockout has one lap per racer but the last: three racers race two laps. Elimination drops
  // the last racer every 30 s: three racers, three laps at a slower pace, so that the race outlasts
  // at least one elimination.
  if (type == "LapKnockout" || type == "Elimination") o.opponents = 2;
  if (type == "Elimination") {
    o.laps = 3;
    o.speedScale = 3.0f;
  }
  if (type == "TimeTrial") o.timeLimit = 90.0;
  const HeadlessRaceResult r = Race(o);
  ASSERT_TRUE(r.error.empty()) << r.error;
  SCOPED_TRACE(HeadlessRaceTable(r));
  EXPECT_EQ(r.raceType, type);
  ASSERT_FALSE(r.racers.empty());
  for (const auto& x : r.racers) {
    EXPECT_TRUE(std::isfinite(x.totalSeconds) && std::isfinite(x.bestLapSeconds)) << x.name;
    EXPECT_EQ(x.respawns, 0) << x.name;
    EXPECT_EQ(x.wrongWaySeconds, 0.0f) << x.name;
  }

  if (type == "TimeTrial") {
    // A shipped time trial has medal times: the rider the AI keeps rides its laps and is placed by
    // the best one (riders this fast beat gold).
    ASSERT_TRUE(Level(GetParam()).medalTimes.has_value());
    EXPECT_FALSE(r.timedOut);
    ASSERT_EQ(r.racers.size(), 1u);
    EXPECT_TRUE(r.racers[0].finished);
    EXPECT_EQ(r.racers[0].lap, r.laps + 1);
    EXPECT_EQ(r.place, 1);
    EXPECT_GT(r.reward, 0);
    return;
  }
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(r.raceState == "Complete" || r.raceState == "KnockedOut") << r.raceState;

  if (type == "LapKnockout") {
    // One racer out per lap: the k-th out was on lap k; the one left finishes.
    const auto out = OutInOrder(r);
    ASSERT_EQ(out.size(), r.racers.size() - 1);
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].lap, static_cast<int>(k) + 1) << out[k].name;
    EXPECT_TRUE(r.racers.front().finished);
    EXPECT_EQ(r.racers.front().lap, r.laps + 1);
    return;
  }
  if (type == "Elimination") {
    // The timer drops the last racer every 30 s until the others finish.
    const auto out = OutInOrder(r);
    ASSERT_GE(out.size(), 1u);
    for (size_t k = 0; k < out.size(); ++k)
      EXPECT_NEAR(out[k].totalSeconds, 30.0f * static_cast<float>(k + 1), 0.05f) << out[k].name;
    for (const auto& x : r.racers) {
      if (!x.knockedOut) {
        EXPECT_TRUE(x.finished && x.lap == r.laps + 1) << x.name;
      }
    }
    return;
  }

  // Circuit, speed trap, checkpoints, drift: everyone finishes after the laps.
  EXPECT_EQ(r.laps, 2);
  for (const auto& x : r.racers) {
    EXPECT_TRUE(x.finished) << x.name;
    EXPECT_FALSE(x.knockedOut) << x.name;
    EXPECT_EQ(x.lap, 3) << x.name;
    // Both laps counted: the race took two laps (the first one from the grid), not three.
    if (type != "Checkpoints") {
      EXPECT_LT(x.totalSeconds, 2.5f * x.bestLapSeconds) << x.name;
    }
  }
  EXPECT_TRUE(r.place.has_value());
  if (type == "SpeedTrap") {
    for (size_t k = 0; k < r.racers.size(); ++k) {
      EXPECT_GT(r.racers[k].speedRecord, 0.0f) << r.racers[k].name;
      if (k > 0) {
        EXPECT_GE(r.racers[k - 1].speedRecord, r.racers[k].speedRecord);
      }
    }
  }
  if (type == "Checkpoints") {
    EXPECT_GT(r.racers[0].checkpoints, 0);
    for (const auto& x : r.racers) EXPECT_EQ(x.checkpoints, r.racers[0].checkpoints) << x.name;
  }
}

TEST(HeadlessRace, TimeTrialWithoutMedalTimesIsEndlessPracticeAndTheFieldReachesTwelve) {
  HeadlessRaceOptions o;
  o.level = 1;
  o.raceType = "TimeTrial";
  o.speedScale = kSpeedScale;
  o.timeLimit = 20.0;
  const HeadlessRaceResult practice = Race(o);
  EXPECT_TRUE(practice.timedOut);
  ASSERT_EQ(practice.racers.size(), 1u);
  EXPECT_GE(practice.racers[0].lap, 2);  // the AI rode on past the start line
  EXPECT_FALSE(practice.place.has_value());

  HeadlessRaceOptions full;
  full.level = 1;
  full.opponents = 11;
  full.laps = 1;
  full.speedScale = kSpeedScale;
  const HeadlessRaceResult r = Race(full);
  EXPECT_EQ(r.racers.size(), 12u);
}

namespace {
std::string LevelName(const ::testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); }
}  // namespace
// Forest checkpoints, airfield speed trap, harbour time trial, hills lap knockout, canyon drift,
// coast elimination, desert circuit.
INSTANTIATE_TEST_SUITE_P(OneOfEachType, ShippedLevel, ::testing::Values(2, 3, 4, 5, 6, 7, 8), LevelName);
INSTANTIATE_TEST_SUITE_P(TheOthers, ShippedLevel, ::testing::Values(1, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20),
                         LevelName);

TEST(ShippedLevels, LevelOneAsShippedCountsEveryLapOfEveryRacer) {
  // The level's own laps and opponents, as `slipstream race --level 1`, at three times the pace.
  HeadlessRaceOptions o;
  o.level = 1;
  o.speedScale = 3.0f;
  const HeadlessRaceResult r = Race(o);
  ASSERT_TRUE(r.error.empty()) << r.error;
  SCOPED_TRACE(HeadlessRaceTable(r));
  ASSERT_EQ(r.racers.size(), 5u);
  for (size_t k = 0; k < r.racers.size(); ++k) {
    const auto& x = r.racers[k];
    EXPECT_TRUE(x.finished) << x.name;
    EXPECT_EQ(x.lap, r.laps + 1) << x.name;
    EXPECT_LT(x.totalSeconds, 2.5f * x.bestLapSeconds) << x.name;
    // Finished racers stand in the order they finished.
    if (k > 0) {
      EXPECT_LE(r.racers[k - 1].totalSeconds, x.totalSeconds) << x.name;
    }
  }
  ASSERT_TRUE(r.place.has_value());
  ExpectJsonShape(r);
}

TEST(ShippedLevels, SlowRidersInACheckpointRaceAllTimeOut) {
  // At a quarter speed nobody reaches the first checkpoint before the starting time runs out.
  HeadlessRaceOptions o;
  o.level = 2;
  o.speedScale = 0.25f;
  o.timeLimit = 120.0;
  const HeadlessRaceResult r = Race(o);
  ASSERT_TRUE(r.error.empty()) << r.error;
  SCOPED_TRACE(HeadlessRaceTable(r));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.raceState, "KnockedOut");
  EXPECT_FALSE(r.place.has_value());
  EXPECT_EQ(r.reward, 0);
  for (const auto& x : r.racers) {
    EXPECT_TRUE(x.knockedOut) << x.name;
    EXPECT_EQ(x.checkpoints, 0) << x.name;
    EXPECT_NEAR(x.totalSeconds, 10.0f, 0.05f) << x.name;  // the starting allowance
  }
  ExpectJsonShape(r);
}

TEST(ShippedLevels, SameSeedSameResultApartFromWallTime) {
  HeadlessRaceOptions o;
  o.level = 5;
  o.opponents = 2;
  o.speedScale = kSpeedScale;
  o.seed = 11;
  auto json = [&] {
    nlohmann::json j = nlohmann::json::parse(HeadlessRaceJson(Race(o)));
    j.erase("wallSeconds");
    return j;
  };
  const nlohmann::json a = json();
  EXPECT_EQ(a, json());
  o.seed = 12;
  EXPECT_NE(a, json());  // the seed reaches the riders' speeds and names
}

// The same for bikes ridden through the physics world by the AI: every bike's pose and speed,
// bit for bit, at every fixed step of the first seconds of the race.
TEST(ShippedLevels, PhysicsRidersSameSeedSameRide) {
  HeadlessRaceOptions o;
  o.level = 1;
  o.opponents = 2;
  o.laps = 1;
  o.kinematic = false;
  o.timeLimit = 12.0;
  auto ride = [&](std::uint64_t seed) {
    o.seed = seed;
    std::vector<float> trace;
    o.afterBikeStep = [&trace](platform::GameObject& bike) {
      const glm::vec3 p = bike.transform().Position();
      const glm::quat q = bike.transform().Rotation();
      const auto* rb = bike.GetComponent<platform::Rigidbody>();
      const glm::vec3 v = rb ? rb->velocity() : glm::vec3(0.0f);
      trace.insert(trace.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z, v.x, v.y, v.z});
    };
    const HeadlessRaceResult r = Race(o);
    EXPECT_TRUE(r.error.empty()) << r.error;
    nlohmann::json j = nlohmann::json::parse(HeadlessRaceJson(r));
    j.erase("wallSeconds");
    return std::make_pair(trace, j);
  };
  const auto a = ride(5);
  ASSERT_GT(a.first.size(), 3u * 10u * 300u) << "three bikes, every step of the race so far";
  const auto b = ride(5);
  EXPECT_EQ(a.second, b.second);
  ASSERT_EQ(a.first.size(), b.first.size());
  EXPECT_EQ(std::memcmp(a.first.data(), b.first.data(), a.first.size() * sizeof(float)), 0) << "the rides part";
  const auto c = ride(6);
  EXPECT_NE(a.first, c.first) << "the seed reaches the AI riders";
}
