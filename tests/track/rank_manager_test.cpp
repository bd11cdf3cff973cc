// Standings: the sort key by race type, ties, the half-second rank writes and knockouts.
#include <gtest/gtest.h>

#include <set>

#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/race_manager.h"
#include "track/progress_tracker.h"
#include "track/rank_manager.h"
#include "track/statistics.h"

using namespace platform;

namespace {

// Racers without a route: their completion stays what the test sets.
struct RankTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  RaceManager* rm = nullptr;
  RankManager* ranks = nullptr;

  void Begin(RaceType type) {
    GameObject* race = CreateObject("Race");
    rm = race->AddComponent<RaceManager>();
    rm->_raceType = type;
    ranks = race->AddComponent<RankManager>();
  }
  Statistics* Racer(const std::string& name, float completion, float speedRecord) {
    GameObject* g = CreateObject(name);
    auto* s = g->AddComponent<Statistics>();
    s->racerDetails.racerName = name;
    s->speedRecord = speedRecord;
    g->AddComponent<ProgressTracker>()->raceCompletion = completion;
    return s;
  }
  static void SetCompletion(Statistics* s, float c) { s->gameObject()->GetComponent<ProgressTracker>()->raceCompletion = c; }
};

}  // namespace

TEST_F(RankTest, SpeedTrapRaceRanksBySpeedWhateverTheTrackPosition) {
  Begin(RaceType::SpeedTrap);
  Statistics* a = Racer("A", 90.0f, 300.0f);
  Statistics* b = Racer("B", 10.0f, 500.0f);
  Statistics* c = Racer("C", 50.0f, 400.0f);
  ranks->RefreshRacerCount();
  driver.RunFrames(2);  // 0.04 s: the first rank write comes at 0.1 s
  EXPECT_EQ(a->rank, 0);
  EXPECT_EQ(b->rank, 0);
  driver.RunSeconds(0.1);
  EXPECT_EQ(b->rank, 1);
  EXPECT_EQ(c->rank, 2);
  EXPECT_EQ(a->rank, 3);

  // Tied speeds: no tie-break is promised, but the two share places 1 and 2 and C drops to 3.
  a->speedRecord = 500.0f;
  c->speedRecord = 100.0f;
  driver.RunSeconds(0.5);
  EXPECT_EQ(c->rank, 3);
  EXPECT_EQ((std::set<int>{a->rank, b->rank}), (std::set<int>{1, 2}));
}

TEST_F(RankTest, EqualCompletionKeepsThePreviousOrder) {
  Begin(RaceType::Circuit);
  Statistics* a = Racer("A", 40.0f, 900.0f);  // the speed record counts only in speed-trap races
  Statistics* b = Racer("B", 60.0f, 0.0f);
  ranks->RefreshRacerCount();
  driver.RunSeconds(0.2);
  ASSERT_EQ(b->rank, 1);
  ASSERT_EQ(a->rank, 2);
  SetCompletion(a, 60.0f);  // A draws level: B was ahead and stays ahead
  driver.RunSeconds(1.0);
  EXPECT_EQ(b->rank, 1);
  EXPECT_EQ(a->rank, 2);
  SetCompletion(a, 60.01f);  // one hundredth is enough to pass
  driver.RunSeconds(0.5);
  EXPECT_EQ(a->rank, 1);
  EXPECT_EQ(b->rank, 2);
  SetCompletion(b, 60.01f);  // level again: now A keeps the lead
  driver.RunSeconds(1.0);
  EXPECT_EQ(a->rank, 1);
  EXPECT_EQ(b->rank, 2);
}

TEST_F(RankTest, KnockedOutRacerLeavesTheCountButKeepsItsRecordAndRank) {
  Begin(RaceType::Elimination);
  Statistics* a = Racer("A", 30.0f, 0.0f);
  Statistics* b = Racer("B", 20.0f, 0.0f);
  Statistics* c = Racer("C", 10.0f, 0.0f);
  ranks->RefreshRacerCount();
  EXPECT_EQ(ranks->totalRacers, 3);
  EXPECT_EQ(ranks->currentRacers, 3);
  EXPECT_EQ(ranks->racerRanks.size(), 3u);  // cut from the initial hundred
  driver.RunSeconds(0.2);
  ASSERT_EQ(c->rank, 3);

  c->knockedOut = true;
  ranks->RefreshRacerCount();
  EXPECT_EQ(ranks->totalRacers, 3);
  EXPECT_EQ(ranks->currentRacers, 2);
  SetCompletion(a, 50.0f);
  SetCompletion(b, 60.0f);
  driver.RunSeconds(1.0);
  EXPECT_EQ(b->rank, 1);
  EXPECT_EQ(a->rank, 2);
  EXPECT_EQ(c->rank, 3);
  EXPECT_EQ(ranks->racerRanks.back().racer.Get(), c->gameObject());
}
