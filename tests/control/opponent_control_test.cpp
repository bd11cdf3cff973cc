// The AI rider: steering from the aim point, caution, avoidance, overtaking, stuck handling,
// difficulty rows and driving the player's bike after the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "control/opponent_control.h"
#include "control/racer_templates.h"
#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "track/progress_tracker.h"
#include "track/waypoint_circuit.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace {

struct AiTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  GameObject* target = nullptr;
  GameObject* root = nullptr;
  Motorbike_Controller* bike = nullptr;
  OpponentControl* ai = nullptr;
  std::set<GameObject*> racers;
  bool finished = false;
  bool knocked = false;
  int respawns = 0;
  int difficulty = -1;

  void SetUp() override {
    Random::Seed(7);
    InstallPhysics(engine);
    GameObject* ground = CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {400, 1, 400};
    target = CreateObject("Target");
    auto& h = vehicle::Hooks();
    h.hasRaceManager = [] { return true; };
    h.raceStarted = [] { return true; };
    h.isRacer = [this](GameObject& g) { return racers.count(&g) > 0; };
    h.racerTarget = [this](GameObject&) { return &target->transform(); };
    h.racerFinished = [this](GameObject&) { return finished; };
    h.racerKnockedOut = [this](GameObject&) { return knocked; };
    h.racerLastPassedNode = [](GameObject&) -> Transform* { return nullptr; };
    h.respawnRacer = [this](Transform&, Transform*, float seconds) {
      EXPECT_EQ(seconds, 3.0f);
      ++respawns;
    };
    h.levelDifficulty = [this] { return difficulty; };
    h.racerRoots = [this](std::vector<GameObject*>& roots) { roots.insert(roots.end(), racers.begin(), racers.end()); };
  }

  void Spawn(bool player = false) {
    vehicle::BikeParams p;
    root = Instantiate(player ? *control::MakePlayerBikeTemplate(p) : *control::MakeAiBikeTemplate(p), {0, 0.55f, 0},
                       glm::quat(1, 0, 0, 0));
    racers.insert(root);
    bike = root->GetComponent<Motorbike_Controller>();
    ai = root->GetComponent<OpponentControl>();
    if (!ai) ai = root->AddComponent<OpponentControl>();
    driver.RunFrames(1);
    // A quiet driver: no wander, no throttle noise.
    ai->maxWanderDistance = 0.0f;
    ai->accelerationWander = 0.0f;
  }
  void Aim(glm::vec3 position, float headingDegrees = 0.0f) {
    target->transform().SetPosition(position);
    target->transform().SetRotation(Maths::Euler(0, headingDegrees, 0));
  }
  GameObject* Obstacle(const char* name, glm::vec3 at, glm::vec3 size, bool racer) {
    GameObject* g = CreateObject(name);
    g->transform().SetPosition(at);
    g->AddComponent<BoxCollider>()->size = size;
    if (racer) racers.insert(g);
    return g;
  }
  // Another bike of the race, at rest or moving at `velocity` (m/s) for the sensors (no steps
  // are run while they look).
  GameObject* OtherBike(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
    vehicle::BikeParams p;
    GameObject* other = Instantiate(*vehicle::MakeBikeTemplate(p), at, glm::quat(1, 0, 0, 0));
    racers.insert(other);
    driver.RunFrames(1);
    other->transform().SetPosition(at);
    other->GetComponent<Rigidbody>()->SetVelocity(velocity);
    return other;
  }
  void Remove(GameObject* g) {
    racers.erase(g);
    Destroy(g);
    driver.RunFrames(1);
  }
  // Riding on down the route at `kmh`: the wanted speed before traffic is known to the sensors.
  void Cruise(float kmh) {
    root->transform().SetPositionAndRotation({0, 0.55f, 0}, glm::quat(1, 0, 0, 0));
    ai->topSpeed = 150.0f;
    bike->currentSpeed = ai->currentSpeed = kmh;
    bike->rigid->SetVelocity({0, 0, kmh / 3.6f});
    Aim({0, 0.55f, 100});
    ai->Navigate();
  }
};

}  // namespace

TEST_F(AiTest, SteersByTheAimPointsBearing) {
  Spawn();
  Aim({0, 0.55f, 100});
  ai->Navigate();
  EXPECT_NEAR(ai->targetAngle, 0.0f, 1e-3f);
  EXPECT_NEAR(bike->steerInput, 0.0f, 1e-5f);

  Aim({10, 0.55f, 100});
  ai->Navigate();
  EXPECT_NEAR(ai->targetAngle, 5.71f, 0.01f);
  EXPECT_NEAR(ai->newSteer, 0.0571f, 1e-4f);
  EXPECT_NEAR(bike->steerInput, 0.0571f, 1e-4f);

  Aim({-10, 0.55f, -100});  // behind on the left: full lock, not more
  ai->Navigate();
  EXPECT_EQ(ai->newSteer, -1.0f);
}

TEST_F(AiTest, ThrottleFromTheSpeedGapAndCautionInBendsAndSpins) {
  Spawn();
  ai->accelerationSensitivity = 0.3f;
  ai->topSpeed = 150.0f;
  bike->currentSpeed = 100.0f;
  Aim({0, 0.55f, 50});
  ai->FixedUpdate();  // speed cap from the bike, then navigate
  EXPECT_EQ(ai->requiredSpeed, 150.0f);
  EXPECT_EQ(ai->throttle, 1.0f);  // 50 below x 0.3, clamped
  EXPECT_EQ(bike->motorInput, 1.0f);
  EXPECT_EQ(bike->brakeInput, 0.0f);

  struct Case {
    float bendDegrees, spin, wanted;
  };
  const float caution = ai->cautionSpeed;
  for (Case c : {Case{45, 0, 150 * caution}, Case{90, 0, 150 * caution}, Case{22.5f, 0, 150 * (1 + caution) / 2},
                 Case{0, 1.5f, 150 * caution}}) {
    Aim({0, 0.55f, 50}, c.bendDegrees);
    bike->rigid->SetAngularVelocity({0, c.spin, 0});
    ai->Navigate();
    EXPECT_NEAR(ai->requiredSpeed, c.wanted, 0.05f) << c.bendDegrees << " " << c.spin;
  }

  // Above the wanted speed in a bend the brake follows the excess: nothing inside the dead band,
  // then brakeSensitivity / brakeRange per unit of speed, up to full brake.
  ai->brakeSensitivity = 0.5f;
  bike->rigid->SetAngularVelocity({0, 0, 0});
  Aim({0, 0.55f, 50}, 45.0f);
  const float wanted = 150.0f * caution;
  struct Over {
    float excess, brake;
  };
  for (Over o : {Over{1.0f, 0.0f}, Over{ai->brakeDeadband + 4.0f, 4.0f * 0.5f / ai->brakeRange}, Over{60.0f, 1.0f}}) {
    bike->currentSpeed = wanted + o.excess;
    ai->FixedUpdate();
    EXPECT_NEAR(ai->requiredSpeed, wanted, 0.05f);
    EXPECT_EQ(bike->motorInput, 0.0f) << o.excess;
    EXPECT_NEAR(bike->brakeInput, o.brake, 1e-4f) << o.excess;
  }
  // Just over the top speed on a straight (nitro spent, a tow left) the bike coasts: no brake.
  Aim({0, 0.55f, 50});
  bike->currentSpeed = 158.0f;
  ai->FixedUpdate();
  EXPECT_EQ(bike->motorInput, 0.0f);
  EXPECT_EQ(bike->brakeInput, 0.0f);
}

TEST_F(AiTest, BendsAheadAreTakenNoFasterThanTheLeanLimitAllows) {
  Spawn();
  ai->topSpeed = 200.0f;
  ai->cautionSpeed = 1.0f;  // no caution of the old kind: only the bend rule
  bike->currentSpeed = 100.0f;
  // 40 m ahead the route has turned 30 degrees: a bend of about 76 m radius.
  Aim({0, 0.55f, 40}, 30.0f);
  ai->Navigate();
  const float radius = 40.0f / glm::radians(30.0f);
  const float grip = 9.81f * std::tan(glm::radians(bike->leanLimit)) * ai->bendGripShare;
  EXPECT_NEAR(ai->requiredSpeed, std::sqrt(grip * radius) * 3.6f, 0.5f);
  Aim({0, 0.55f, 40}, 0.0f);  // straight: the full top speed
  ai->Navigate();
  EXPECT_EQ(ai->requiredSpeed, 200.0f);
}

TEST_F(AiTest, ARacerAlongsideClosesItsSideAndPushesTheSteeringAwayTwice) {
  Spawn();
  Aim({0, 0.55f, 100});
  // A metre to the left, level with this bike: the lanes left of a lane's width from it are
  // closed, and the steering moves away in proportion to how close it is.
  GameObject* left = OtherBike({-1.0f, 0.55f, 0.5f});
  ai->SensorPass();
  EXPECT_TRUE(ai->somethingLeft);
  EXPECT_FALSE(ai->somethingRight);
  EXPECT_NEAR(ai->laneMin, -1.0f + ai->sideGap, 0.05f);
  EXPECT_EQ(ai->laneMax, ai->laneLimit);
  const float push = ai->avoidanceSteer;
  EXPECT_GT(push, 0.0f);
  EXPECT_LT(push, 0.5f * ai->avoidanceSensitivity);
  ai->Navigate();
  EXPECT_NEAR(bike->steerInput, ai->newSteer + 2.0f * push, 1e-5f);

  // Closer, a harder push; a lane's width away, none at all.
  left->transform().SetPosition({-0.6f, 0.55f, 0.5f});
  ai->SensorPass();
  EXPECT_GT(ai->avoidanceSteer, push);
  left->transform().SetPosition({-ai->sideGap - 0.1f, 0.55f, 0.5f});
  ai->SensorPass();
  EXPECT_EQ(ai->avoidanceSteer, 0.0f);
  EXPECT_EQ(ai->laneMin, -ai->laneLimit);

  // A wall on the right is seen, but only racers are avoided.
  Remove(left);
  Obstacle("Wall", {1.8f, 0.55f, 0}, {0.5f, 2, 6}, false);
  ai->SensorPass();
  EXPECT_TRUE(ai->somethingRight);
  EXPECT_EQ(ai->avoidanceSteer, 0.0f);
}

TEST_F(AiTest, ASlowerRacerAheadIsPassedOnTheFreeSideNearerTheOwnLane) {
  Spawn();
  Cruise(100.0f);
  // Stopped 10 m ahead, a little right of this bike's lane: pass on the left.
  GameObject* ahead = OtherBike({0.3f, 0.55f, 10});
  ai->SensorPass();
  EXPECT_EQ(ai->aheadRacer.Get(), ahead);
  EXPECT_EQ(ai->aiState, OpponentControl::AiState::Overtaking);
  EXPECT_EQ(ai->overtakeTarget.Get(), ahead);
  EXPECT_EQ(ai->passSide, -1);
  EXPECT_NEAR(ai->passLane, 0.3f - ai->passGap, 0.05f);
  ai->Navigate();
  EXPECT_LT(ai->aimLane, 0.0f);  // on its way over
  // Far away it is no longer being passed.
  ahead->transform().SetPosition({0.3f, 0.55f, 40});
  driver.RunFrames(2);
  EXPECT_EQ(ai->aiState, OpponentControl::AiState::FollowingPath);
  EXPECT_FALSE(ai->overtakeNow);

  // The left taken by another bike level with the slow one: the pass goes right.
  ahead->transform().SetPosition({0.3f, 0.55f, 10});
  GameObject* blocker = OtherBike({0.3f - ai->passGap, 0.55f, 11});
  Cruise(100.0f);
  ai->SensorPass();
  EXPECT_EQ(ai->passSide, 1);
  Remove(blocker);
  Remove(ahead);

  // A racer as fast as the wanted speed is followed, not passed. (A pass whose racer is gone
  // runs out of time.)
  driver.RunSeconds(ai->maxOvertakeTime + 0.1);
  ASSERT_EQ(ai->aiState, OpponentControl::AiState::FollowingPath);
  Cruise(100.0f);
  GameObject* quick = OtherBike({0.0f, 0.55f, 12}, {0, 0, 150 / 3.6f});
  ai->SensorPass();
  EXPECT_EQ(ai->aheadRacer.Get(), quick);
  EXPECT_EQ(ai->aiState, OpponentControl::AiState::FollowingPath);
}

TEST_F(AiTest, WhatIsInTheWayAheadAndHowCloseItIsFollowed) {
  Spawn();
  struct Case {
    glm::vec3 at, velocity;  // the other's position and velocity (m/s)
    bool inTheWay;
  };
  const Case cases[] = {
      {{0.6f, 0.55f, 9}, {0, 0, 60 / 3.6f}, true},           // half a bike across
      {{-0.9f, 0.55f, 9}, {0, 0, 60 / 3.6f}, true},          // nearly a bike across
      {{2.6f, 0.55f, 9}, {0, 0, 60 / 3.6f}, false},          // its own lane
      {{2.6f, 0.55f, 12}, {-2.0f, 0, 60 / 3.6f}, true},      // its lane, but moving across into this one
      {{0.0f, 0.55f, -6}, {0, 0, 60 / 3.6f}, false},         // behind
  };
  for (const Case& c : cases) {
    Cruise(100.0f);
    GameObject* other = OtherBike(c.at, c.velocity);
    ai->SensorPass();
    EXPECT_EQ(ai->aheadRacer.Get() == other, c.inTheWay) << c.at.x << " " << c.at.z;
    Remove(other);
  }
  // Following one at 60 km/h: with room to close, a little faster than it; inside the gap kept
  // at this speed, slower than it, braked for at full sensitivity whatever the rider's nerve.
  ai->brakeSensitivity = 0.3f;
  struct Follow {
    float z, speed;
  };
  for (Follow f : {Follow{25.0f, 100.0f}, Follow{6.0f, 61.0f}}) {
    Cruise(f.speed);
    GameObject* other = OtherBike({0.2f, 0.55f, f.z}, {0, 0, 60 / 3.6f});
    ai->SensorPass();
    Cruise(f.speed);
    if (f.z > 10.0f) {
      EXPECT_GT(ai->requiredSpeed, 62.0f);
      EXPECT_LT(ai->requiredSpeed, f.speed);
    } else {
      EXPECT_LT(ai->requiredSpeed, 58.0f);
      const float excess = f.speed - ai->requiredSpeed;
      EXPECT_GT(bike->brakeInput, 0.0f);
      EXPECT_NEAR(bike->brakeInput, (excess - ai->brakeDeadband) / ai->brakeRange, 1e-3f);
    }
    Remove(other);
  }
}

TEST_F(AiTest, InCompanyAHairpinAheadIsBrakedForInTimeAloneItIsLeftLate) {
  Spawn();
  // A stadium: 200 m straights joined by hairpins of 15 m radius. The bike is 70 m before the
  // first hairpin at 130 km/h, the route's look-ahead still straight ahead.
  GameObject* path = CreateObject("Path");
  path->SetActive(false);
  auto* circuit = path->AddComponent<WaypointCircuit>();
  auto node = [&](glm::vec3 p) {
    GameObject* n = CreateObject("Node", &path->transform());
    n->transform().SetPosition(p);
    circuit->waypointList.items.push_back(&n->transform());
  };
  for (float z = 0.0f; z < 200.0f; z += 10.0f) node({0, 0, z});
  for (int k = 0; k < 12; ++k) {
    const float a = glm::radians(15.0f * static_cast<float>(k));
    node({15.0f - 15.0f * std::cos(a), 0, 200.0f + 15.0f * std::sin(a)});
  }
  for (float z = 200.0f; z > 0.0f; z -= 10.0f) node({30, 0, z});
  for (int k = 0; k < 12; ++k) {
    const float a = glm::radians(15.0f * static_cast<float>(k));
    node({15.0f + 15.0f * std::cos(a), 0, -15.0f * std::sin(a)});
  }
  path->SetActive(true);
  auto* tracker = root->AddComponent<ProgressTracker>();
  tracker->circuit = circuit;
  auto at = [&](float progress) {
    tracker->progressDistance = progress;
    root->transform().SetPositionAndRotation({0, 0.55f, progress}, glm::quat(1, 0, 0, 0));
    ai->topSpeed = 150.0f;
    bike->currentSpeed = ai->currentSpeed = 130.0f;
    Aim({0, 0.55f, progress + 30.0f});
    ai->SensorPass();
    ai->Navigate();
    return ai->requiredSpeed;
  };
  EXPECT_EQ(at(130.0f), 150.0f);  // alone: no braking point
  EXPECT_GT(ai->sharpBendAhead, 0.9f);
  EXPECT_LT(ai->aproachingAngle, 1.0f);  // the look-ahead rule sees no bend yet either

  // With a racer near, it brakes in time: the further the hairpin, the faster it may still be.
  GameObject* other = OtherBike({4.0f, 0.55f, 125.0f});
  const float far = at(130.0f);
  other->transform().SetPosition({4.0f, 0.55f, 165.0f});
  const float near = at(170.0f);
  EXPECT_LT(far, 150.0f);
  EXPECT_LT(near, far);
  // No slower than the hairpin's own speed at the lean limit's grip.
  const float grip = 9.81f * std::tan(glm::radians(bike->leanLimit)) * ai->bendGripShare;
  EXPECT_GT(near, 0.8f * std::sqrt(grip * 15.0f) * 3.6f);
  Remove(other);
}

TEST_F(AiTest, StuckAgainstAWallReversesAfterThreeSecondsAndRespawnsAfterTen) {
  Spawn();
  bike->controllable = false;  // it stays where it is
  Aim({0, 0.55f, 100});
  Obstacle("Wall", {0, 0.55f, 3}, {6, 3, 0.5f}, false);
  driver.RunSeconds(2.9);
  EXPECT_TRUE(ai->somethingFront);
  EXPECT_FALSE(ai->reverse);
  driver.RunSeconds(0.2);
  EXPECT_TRUE(ai->reverse);
  driver.RunFrames(1);
  EXPECT_EQ(bike->motorInput, 0.0f);
  EXPECT_EQ(bike->brakeInput, 1.0f);
  EXPECT_EQ(ai->reverseManoeuvres, 1);
  driver.RunSeconds(3.1);
  // Three seconds of backing up; still stuck with the wall ahead, so the next one starts at once.
  EXPECT_EQ(ai->reverseManoeuvres, 2);
  EXPECT_LT(ai->reverseTimer, 1.0f);
  EXPECT_EQ(respawns, 0);
  driver.RunSeconds(3.8);  // 10 s nearly stopped in all
  EXPECT_EQ(respawns, 1);
  EXPECT_LT(ai->stuckTimer, 0.1f);
}

TEST_F(AiTest, DifficultyRowsSetSpeedsSensitivitiesAndDrawnRanges) {
  Spawn();
  struct Row {
    AiDifficulty d;
    float top, accel, wanderLo, wanderHi, caution, brake, nitroLo, nitroHi, grip;
  };
  const Row rows[] = {
      {AiDifficulty::Easy, 116, 0.3f, 0.5f, 0.65f, 0.5f, 0.3f, 0, 0.7f, 0.62f},
      {AiDifficulty::EasyMedium, 126, 0.5f, 0.2f, 0.35f, 0.54f, 0.3f, 0, 0.25f, 0.72f},
      {AiDifficulty::Meduim, 134, 0.7f, 0, 0, 0.62f, 0.7f, 0.25f, 0.75f, 0.85f},
      {AiDifficulty::Hard, 140, 0.8f, 0, 0, 0.64f, 0.8f, 0.3f, 8.0f, 0.87f},
      {AiDifficulty::veryHard1, 146, 0.9f, 0, 0, 0.66f, 0.9f, 0.4f, 0.85f, 0.89f},
      {AiDifficulty::extremHard2, 154, 0.9f, 0, 0, 0.66f, 0.9f, 0.5f, 0.8f, 0.91f},
      {AiDifficulty::TooHard3, 158, 1.0f, 0, 0, 0.68f, 1.0f, 0.6f, 1.0f, 0.93f},
  };
  for (const Row& r : rows) {
    ai->SetDifficulty(r.d);
    EXPECT_EQ(ai->difficulty, r.d);
    EXPECT_NEAR(ai->topSpeed, r.top, r.top * ai->topSpeedSpread + 1e-3f);  // each rider a little apart
    EXPECT_EQ(bike->topSpeed, ai->topSpeed);
    EXPECT_EQ(ai->accelerationSensitivity, r.accel);
    EXPECT_GE(ai->accelerationWander, r.wanderLo);
    EXPECT_LE(ai->accelerationWander, r.wanderHi);
    EXPECT_EQ(ai->cautionSpeed, r.caution);
    EXPECT_EQ(ai->brakeSensitivity, r.brake);
    EXPECT_GE(ai->nitroProbability, r.nitroLo);
    EXPECT_LE(ai->nitroProbability, r.nitroHi);
    EXPECT_EQ(ai->bendGripShare, r.grip);
  }
  // Hard's range reaches 8: most draws make every nitro trigger fire.
  int always = 0;
  for (int i = 0; i < 200; ++i) {
    ai->SetDifficulty(AiDifficulty::Hard);
    always += ai->nitroProbability >= 1.0f;
  }
  EXPECT_GT(always, 150);
  // The spread is drawn per rider: a field of one difficulty covers a range of speeds, but a
  // slower row never overtakes a faster one.
  float lo = 1e9f, hi = 0.0f;
  for (int i = 0; i < 50; ++i) {
    ai->SetDifficulty(AiDifficulty::Meduim);
    lo = std::min(lo, ai->topSpeed);
    hi = std::max(hi, ai->topSpeed);
  }
  EXPECT_GT(hi - lo, 134.0f * ai->topSpeedSpread);
  EXPECT_LT(hi, 146.0f * (1.0f - ai->topSpeedSpread));  // veryHard1's slowest
  // Custom keeps everything.
  ai->SetDifficulty(AiDifficulty::TooHard3);
  const float drawn = bike->topSpeed;
  ai->SetDifficulty(AiDifficulty::Custom);
  EXPECT_EQ(ai->difficulty, AiDifficulty::TooHard3);
  EXPECT_EQ(bike->topSpeed, drawn);
}

TEST_F(AiTest, AFinishedAiStopsDrivingButThePlayersBikeIsRiddenOnAtEighty) {
  Spawn();
  finished = true;
  bike->motorInput = 0.42f;
  ai->FixedUpdate();
  EXPECT_EQ(ai->topSpeed, 0.0f);
  EXPECT_EQ(bike->motorInput, 0.42f);  // no longer written

  // The AI taking over the player's bike rides it with the level's difficulty row, but the bike
  // keeps its own top speed: the row's speed is the AI bikes'.
  Destroy(root);
  driver.RunFrames(1);
  difficulty = static_cast<int>(AiDifficulty::TooHard3);
  finished = false;
  vehicle::BikeParams p;
  root = Instantiate(*control::MakePlayerBikeTemplate(p), {0, 0.55f, 0}, glm::quat(1, 0, 0, 0));
  racers.insert(root);
  bike = root->GetComponent<Motorbike_Controller>();
  driver.RunFrames(1);
  finished = true;
  ai = root->AddComponent<OpponentControl>();
  driver.RunFrames(1);
  EXPECT_EQ(bike->topSpeed, 150.0f);
  EXPECT_EQ(ai->difficulty, AiDifficulty::TooHard3);
  Aim({0, 0.55f, 100});
  ai->FixedUpdate();
  EXPECT_EQ(ai->topSpeed, 80.0f);
  EXPECT_EQ(ai->requiredSpeed, 80.0f);
}

TEST_F(AiTest, AKnockedOutAiBrakesToAStopAtTheSideOfTheRoad) {
  Spawn();
  ai->topSpeed = bike->topSpeed;
  bike->controllable = true;
  auto* body = root->GetComponent<Rigidbody>();
  // Riding straight down the route at speed; the aim point runs ahead of it.
  auto ride = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
      Aim(root->transform().Position() + glm::vec3(0, 0, 20));
      driver.RunFrames(1);
    }
  };
  ride(3.0);  // well inside the ground
  ASSERT_GT(bike->currentSpeed, 60.0f);
  knocked = true;
  bike->motorInput = 1.0f;  // what it was asking for when it went out
  ride(8.0);
  EXPECT_LT(glm::length(body->velocity()), 1.0f);
  EXPECT_GT(root->transform().Position().x, 2.0f);  // pulled over to the right
  EXPECT_EQ(bike->motorInput, 0.0f);
}
