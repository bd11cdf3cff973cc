// The tracker's chase of the racer along the route and its completion figure.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/race_manager.h"
#include "track/progress_tracker.h"
#include "track/statistics.h"
#include "track/waypoint_circuit.h"

using namespace platform;

namespace {

// A 1000 m square ring (250 m sides) starting at the origin heading +z, a race manager with three
// laps and one racer carrying statistics and a tracker.
struct TrackerTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  GameObject* racer = nullptr;
  ProgressTracker* tracker = nullptr;
  Statistics* stats = nullptr;
  WaypointCircuit* circuit = nullptr;

  void SetUp() override {
    GameObject* path = CreateObject("Path");
    path->SetActive(false);
    circuit = path->AddComponent<WaypointCircuit>();
    const glm::vec3 corners[4] = {{0, 0, 0}, {0, 0, 250}, {250, 0, 250}, {250, 0, 0}};
    int k = 0;
    for (int side = 0; side < 4; ++side)
      for (int s = 0; s < 25; ++s) {
        const glm::vec3 a = corners[side], b = corners[(side + 1) % 4];
        GameObject* n = CreateObject(std::to_string(k++), &path->transform());
        n->transform().SetPosition(a + (b - a) * (s / 25.0f));
        circuit->waypointList.items.push_back(&n->transform());
      }
    path->SetActive(true);

    GameObject* race = CreateObject("Race");
    race->AddComponent<RaceManager>()->totalLaps = 3;

    racer = CreateObject("Racer");
    stats = racer->AddComponent<Statistics>();
    stats->racerDetails.racerName = "Ann";
    tracker = racer->AddComponent<ProgressTracker>();
  }

  // Moves the racer in steps of `step` metres along -z/+z and runs a frame after each.
  void Drive(glm::vec3 from, glm::vec3 to, int frames) {
    for (int f = 1; f <= frames; ++f) {
      racer->transform().SetPosition(from + (to - from) * (static_cast<float>(f) / frames));
      driver.RunFrames(1);
    }
  }
};

}  // namespace

TEST_F(TrackerTest, TargetIsNamedAndHandedToTheStatistics) {
  driver.RunFrames(1);
  ASSERT_NE(tracker->target, nullptr);
  EXPECT_EQ(stats->target, tracker->target);
  EXPECT_EQ(tracker->target->gameObject()->name, "Ann Progress Tracker");
  Handle<GameObject> target(tracker->target->gameObject());
  Destroy(racer);
  driver.RunFrames(2);
  EXPECT_FALSE(target);  // goes with the tracker
}

TEST_F(TrackerTest, StartingBehindNodeZeroGivesNegativeProgressOnTheLastChord) {
  racer->transform().SetPosition({30, 0, 0});  // on the closing side, 30 m before the line
  tracker->lastPosition = racer->transform().Position();
  driver.RunFrames(60);
  EXPECT_LT(tracker->progressDistance, -20.0f);
  EXPECT_NEAR(tracker->progressDistance, -30.0f, 8.0f);
  EXPECT_LT(tracker->raceCompletion, 0.0f);
  // The progress point wraps onto the last side of the ring (z = 0, x > 0).
  EXPECT_NEAR(tracker->progressPoint().position.z, 0.0f, 1.0f);
  EXPECT_NEAR(tracker->progressPoint().position.x, 30.0f, 8.0f);
}

TEST_F(TrackerTest, ProgressFollowsTheRacerForwardsAndBackwards) {
  racer->transform().SetPosition({0, 0, 0});
  tracker->lastPosition = {0, 0, 0};
  Drive({0, 0, 0}, {0, 0, 200}, 100);
  driver.RunFrames(30);
  EXPECT_NEAR(tracker->progressDistance, 200.0f, 6.0f);
  const float ahead = tracker->raceCompletion;
  EXPECT_NEAR(ahead, 200.0f / 3000.0f * 100.0f, 0.3f);
  // The target runs 20 m + a tenth of the speed ahead of the progress point.
  EXPECT_GT(tracker->target->Position().z, 215.0f);

  Drive({0, 0, 200}, {0, 0, 120}, 60);
  driver.RunFrames(30);
  EXPECT_NEAR(tracker->progressDistance, 120.0f, 6.0f);
  EXPECT_LT(tracker->raceCompletion, ahead);
}

TEST_F(TrackerTest, FinishedIsExactlyHundredAndKnockedOutFreezes) {
  racer->transform().SetPosition({0, 0, 0});
  Drive({0, 0, 0}, {0, 0, 100}, 50);
  stats->knockedOut = true;
  const float frozen = tracker->raceCompletion;
  Drive({0, 0, 100}, {0, 0, 240}, 50);
  EXPECT_EQ(tracker->raceCompletion, frozen);
  stats->knockedOut = false;
  stats->finishedRace = true;
  driver.RunFrames(1);
  EXPECT_EQ(tracker->raceCompletion, 100.0f);
}

TEST_F(TrackerTest, PausedTrackerKeepsSpeedAndTarget) {
  racer->transform().SetPosition({0, 0, 0});
  Drive({0, 0, 0}, {0, 0, 100}, 50);
  driver.RunFrames(30);  // the progress point settles on the stopped racer
  const float speed = tracker->speed;
  const glm::vec3 target = tracker->target->Position();
  EXPECT_GT(speed, 10.0f);
  Time::SetTimeScale(0.0f);
  driver.RunFrames(20);
  Time::SetTimeScale(1.0f);
  EXPECT_EQ(tracker->speed, speed);
  EXPECT_NEAR(glm::length(tracker->target->Position() - target), 0.0f, 0.5f);
}

TEST(ProgressCompletion, RoundsToHundredthsWithHalvesToEven) {
  struct Case {
    float progress, length;
    int laps;
    float expected;
  };
  const Case cases[] = {
      {1500.0f, 1000.0f, 3, 50.0f},   // half the race
      {0.125f, 100.0f, 1, 0.12f},     // 0.125 % -> 0.12
      {0.375f, 100.0f, 1, 0.38f},     // 0.375 % -> 0.38
      {-30.0f, 1000.0f, 3, -1.0f},    // behind the line
      {10.0f, 0.0f, 3, 0.0f},         // degenerate route: no division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_FLOAT_EQ(ProgressTracker::Completion(c.progress, c.length, c.laps), c.expected);
  }
}
