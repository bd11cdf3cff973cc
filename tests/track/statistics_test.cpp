// The racer record on its own, under a stand-in race: wrong-way detection, the flipped-bike
// respawn, and a record that outlives its progress tracker.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "track/progress_tracker.h"
#include "track/race_view.h"
#include "track/statistics.h"

using namespace platform;

namespace {

// The race as the record sees it: a circuit that has started; respawns are written down.
struct StandInRace : Component, RaceView {
  struct Respawn {
    Transform* racer;
    Transform* node;
    float seconds;
  };
  std::vector<Respawn> respawns;
  bool wrongwayRespawn = false;

  void OnCreate() override { RegisterRace(this, this); }
  RaceType raceType() const override { return RaceType::Circuit; }
  RaceState raceState() const override { return RaceState::Racing; }
  TimerType timerType() const override { return TimerType::CountUp; }
  int totalLaps() const override { return 3; }
  bool raceStarted() const override { return true; }
  float initialCheckpointTime() const override { return 10.0f; }
  float eliminationTime() const override { return 30.0f; }
  float driftTimeLimit() const override { return 60.0f; }
  bool timeLimit() const override { return false; }
  float goldDriftPoints() const override { return 3.0f; }
  float silverDriftPoints() const override { return 2.0f; }
  float bronzeDriftPoints() const override { return 1.0f; }
  bool continueAfterFinish() const override { return true; }
  bool showRaceInfoMessages() const override { return false; }
  bool forceWrongwayRespawn() const override { return wrongwayRespawn; }
  Transform* pathContainer() const override { return nullptr; }
  Transform* checkpointContainer() const override { return nullptr; }
  void KnockoutRacer(Statistics*) override {}
  Statistics* GetLastPlace() override { return nullptr; }
  void EndRace(int) override {}
  void DisableRacerInput(GameObject&) override {}
  void RespawnRacer(Transform& racer, Transform* node, float seconds) override { respawns.push_back({&racer, node, seconds}); }
  void AIMode(GameObject&) override {}
  void PlayerMode(GameObject&) override {}
  float TrapSpeed(GameObject&) const override { return 0.0f; }
};

struct StatisticsTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  StandInRace* race = nullptr;
  GameObject* racer = nullptr;
  Statistics* stats = nullptr;
  Rigidbody* body = nullptr;
  GameObject* target = nullptr;  // where the route points, as the progress tracker's target would
  GameObject* node = nullptr;    // the last node passed

  void SetUp() override {
    race = CreateObject("Race")->AddComponent<StandInRace>();
    racer = CreateObject("Racer");
    body = racer->AddComponent<Rigidbody>();
    body->isKinematic = true;
    stats = racer->AddComponent<Statistics>();
    target = CreateObject("Target");
    node = CreateObject("Node");
    stats->target = &target->transform();
    driver.RunFrames(1);  // Start
    stats->lastPassedNode = &node->transform();
  }

  // The racer heads `racerYaw` degrees at `speed` m/s while the route points `routeYaw`.
  void Ride(float racerYaw, float routeYaw, float speed, double seconds) {
    racer->transform().SetEulerAngles({0, racerYaw, 0});
    target->transform().SetEulerAngles({0, routeYaw, 0});
    body->SetVelocity(racer->transform().Forward() * speed);
    driver.RunSeconds(seconds);
  }
};

}  // namespace

TEST_F(StatisticsTest, WrongWayNeedsAHeadingAgainstTheRouteAtSpeedForASecond) {
  struct Case {
    float racerYaw, routeYaw, speed;
    bool wrongWay;
  };
  const Case cases[] = {
      {180, 0, 10, true},    // straight back down the route
      {190, 10, 10, true},   // the same, at another heading
      {10, 200, 10, true},   // the difference taken either way round
      {125, 0, 10, true},    // just inside the band of 120..230 degrees
      {225, 0, 10, true},
      {115, 0, 10, false},   // just outside it
      {235, 0, 10, false},
      {0, 0, 10, false},     // with the route
      {90, 0, 10, false},    // across it
      {350, 10, 10, false},  // nearly with it, across north
      {180, 0, 4, false},    // backwards, too slowly to count
  };
  for (const Case& c : cases) {
    stats->wrongwayTimer = 0.0f;
    stats->goingWrongway = false;
    Ride(c.racerYaw, c.routeYaw, c.speed, 1.2);
    EXPECT_EQ(stats->goingWrongway, c.wrongWay) << c.racerYaw << " against " << c.routeYaw << " at " << c.speed;
  }
  // Turning round clears it at once; the seconds spent wrong way are kept for the report.
  stats->wrongwaySeconds = 0.0f;
  Ride(180, 0, 10, 2.0);
  EXPECT_NEAR(stats->wrongwaySeconds, 2.0f, 0.05f);
  Ride(0, 0, 10, 0.1);
  EXPECT_FALSE(stats->goingWrongway);
  EXPECT_FLOAT_EQ(stats->wrongwayTimer, 0.0f);
}

TEST_F(StatisticsTest, AFlippedRacerIsRespawnedAtTheLastNodeAfterFiveSeconds) {
  racer->transform().SetLocalEulerAngles({0, 0, 170});  // on its back
  driver.RunSeconds(4.5);
  EXPECT_TRUE(race->respawns.empty()) << "not before five seconds";
  driver.RunSeconds(0.6);
  ASSERT_EQ(race->respawns.size(), 1u);
  EXPECT_EQ(race->respawns[0].racer, &racer->transform());
  EXPECT_EQ(race->respawns[0].node, &node->transform());
  EXPECT_FLOAT_EQ(race->respawns[0].seconds, 3.0f);
  EXPECT_LT(stats->reviveTimer, 0.1f) << "the clock starts again";

  // Righted before the five seconds are up: the clock goes back to zero.
  race->respawns.clear();
  racer->transform().SetLocalEulerAngles({0, 0, 100});
  driver.RunSeconds(4.0);
  racer->transform().SetLocalEulerAngles({0, 0, 20});
  driver.RunSeconds(0.1);
  racer->transform().SetLocalEulerAngles({0, 0, 260});
  driver.RunSeconds(4.0);
  EXPECT_TRUE(race->respawns.empty());
  racer->transform().SetLocalEulerAngles({0, 0, 0});
  driver.RunSeconds(6.0);
  EXPECT_TRUE(race->respawns.empty()) << "an upright racer stays where it is";
}

TEST_F(StatisticsTest, GoingTheWrongWayRespawnsOnlyWhenTheRaceAsksForIt) {
  Ride(180, 0, 10, 6.5);
  EXPECT_TRUE(race->respawns.empty());
  race->wrongwayRespawn = true;
  Ride(180, 0, 10, 6.5);
  EXPECT_EQ(race->respawns.size(), 1u);
}

TEST(StatisticsTrackerTest, TheRecordOutlivesItsProgressTracker) {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  CreateObject("Race")->AddComponent<StandInRace>();
  GameObject* racer = CreateObject("Racer");
  racer->AddComponent<Rigidbody>()->isKinematic = true;
  auto* stats = racer->AddComponent<Statistics>();
  auto* tracker = racer->AddComponent<ProgressTracker>();
  driver.RunFrames(2);
  ASSERT_TRUE(stats->target);
  racer->GetComponent<Rigidbody>()->SetVelocity({0, 0, -10});
  Destroy(tracker);
  driver.RunFrames(60);  // wrong-way and node checks go on without the tracker's target
  EXPECT_FALSE(stats->target);
  EXPECT_FALSE(stats->goingWrongway);
}
