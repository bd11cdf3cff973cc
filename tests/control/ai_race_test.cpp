// Whole races of physics bikes ridden by the AI, seeded: they end by the rules, stay finite, keep
// clear of each other, and nobody is stuck in a respawn loop.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "race/headless_race.h"
#include "track/statistics.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace {

// Hits above 2 m/s on another racer, heard by both bikes.
struct ContactWatch final : Component {
  int* hits = nullptr;
  void OnCollisionEnter(const Collision& c) override {
    if (!hits || !c.gameObject || glm::length(c.relativeVelocity) <= 2.0f) return;
    if (c.gameObject->transform().Root()->gameObject()->GetComponent<Statistics>()) ++*hits;
  }
};

struct Watch {
  int nonFinite = 0;
  int hits = 0;
  std::map<const GameObject*, std::vector<double>> respawnTimes;
  std::map<const GameObject*, int> seen;
};

HeadlessRaceResult RaceWithWatch(int level, const char* difficulty, std::uint64_t seed, Watch& watch) {
  SetPrefs(MakeMemoryPrefStore());
  HeadlessRaceOptions o;
  o.afterBikeStep = [&watch](GameObject& bike) {
    const auto* rb = bike.GetComponent<Rigidbody>();
    if (!Maths::IsFinite(bike.transform().Position()) || !Maths::IsFinite(bike.transform().Rotation()) ||
        (rb && !Maths::IsFinite(rb->velocity())))
      ++watch.nonFinite;
    if (auto* s = bike.GetComponent<Statistics>()) {
      if (!watch.seen.count(&bike)) bike.AddComponent<ContactWatch>()->hits = &watch.hits;
      for (int& n = watch.seen[&bike]; n < s->respawnCount; ++n) watch.respawnTimes[&bike].push_back(Time::GameTime());
    }
  };
  o.level = level;
  o.seed = seed;
  o.laps = 1;
  o.opponents = 1;
  o.raceType = "Circuit";
  o.difficulty = difficulty;
  o.kinematic = false;
  o.timeLimit = 300.0;
  return RunHeadlessRace(o);
}

}  // namespace

TEST(AiRace, SeededOneLapRacesOnTwoLevelsEndFiniteWithoutRespawnLoops) {
  for (int level : {1, 9}) {
    Watch watch;
    const HeadlessRaceResult r = RaceWithWatch(level, "TooHard3", 3, watch);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.timedOut) << "level " << level;
    ASSERT_EQ(r.racers.size(), 2u);
    for (const auto& x : r.racers) {
      EXPECT_TRUE(x.finished || x.knockedOut) << "level " << level << " " << x.name;
      if (x.finished) {
        EXPECT_GT(x.totalSeconds, 10.0f);
      }
    }
    EXPECT_EQ(watch.nonFinite, 0);
    // Two riders in traffic keep clear of each other (each hit is heard by both bikes).
    EXPECT_LE(watch.hits, 2) << "level " << level;
    for (const auto& [bike, times] : watch.respawnTimes)
      for (size_t i = 2; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 2], 30.0) << "respawn loop, level " << level;
  }
}
