// The motorbike driving model on the wheel colliders: reverse, limiter, nitro, gears, speed,
// crash sounds, lean limit, AI rider triggers and the slipstream.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/layers.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "vehicle/bike_factory.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

#include "../support/pretend_render.h"

using namespace platform;

namespace {

struct BikeTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  GameObject* root = nullptr;
  Motorbike_Controller* bike = nullptr;

  void SetUp() override {
    InstallPhysics(engine);
    GameObject* ground = CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {400, 1, 400};
  }

  void Spawn(bool player = false, float topSpeed = 150.0f) {
    vehicle::BikeParams p;
    p.player = player;
    p.topSpeed = topSpeed;
    p.enableNitro = true;
    root = Instantiate(*vehicle::MakeBikeTemplate(p), {0, 0.55f, 0}, glm::quat(1, 0, 0, 0));
    bike = root->GetComponent<Motorbike_Controller>();
    bike->controllable = true;  // no race manager: nobody else will
    driver.RunFrames(1);
  }
};

}  // namespace

TEST_F(BikeTest, BrakingAtStandstillReversesUnderTheLimitOfTen) {
  Spawn();
  driver.RunFrames(25);  // settle on the suspension
  bike->brakeInput = 1.0f;
  driver.RunFrames(2);
  EXPECT_FALSE(bike->reversing);  // a stop is held a moment before the brake becomes reverse
  driver.RunFrames(static_cast<int>(bike->reverseDelay / 0.02f) + 1);
  EXPECT_TRUE(bike->reversing);
  EXPECT_EQ(bike->speedLimit, 10.0f);
  EXPECT_FLOAT_EQ(bike->rearWheelCollider->motorTorque, -bike->engineTorque);
  EXPECT_EQ(bike->rearWheelCollider->brakeTorque, 0.0f);  // no service brake while reversing
  driver.RunFrames(200);
  EXPECT_LT(bike->velocityDir.z, -0.5f);
  EXPECT_LE(bike->currentSpeed, 11.0f);
  EXPECT_GE(bike->currentSpeed, 5.0f);
}

TEST_F(BikeTest, LimiterHoldsTheBodyAtTheLimitInTheSameDirection) {
  Spawn();
  const float ease = bike->limiterEase;
  bike->limiterEase = 0.0f;  // the plain limiter: at the limit in one step
  const glm::vec3 dir = glm::normalize(glm::vec3(0.3f, 0.0f, 1.0f));
  bike->rigid->SetVelocity(dir * (160.0f / 3.6f));
  bike->currentSpeed = 160.0f;
  bike->speedLimit = 150.0f;
  bike->rearWheelCollider->motorTorque = 700.0f;
  bike->SpeedLimiter();
  EXPECT_NEAR(glm::length(bike->rigid->velocity()), 150.0f / 3.6f, 1e-4f);
  EXPECT_NEAR(glm::dot(glm::normalize(bike->rigid->velocity()), dir), 1.0f, 1e-6f);
  EXPECT_EQ(bike->rearWheelCollider->motorTorque, 0.0f);

  // At the limit exactly nothing changes.
  bike->currentSpeed = 150.0f;
  bike->rigid->SetVelocity(dir * 50.0f);
  bike->SpeedLimiter();
  EXPECT_NEAR(glm::length(bike->rigid->velocity()), 50.0f, 1e-4f);

  // The riding model's limiter eases an excess of 20 away over about a second, never below the limit.
  bike->limiterEase = ease;
  ASSERT_GT(ease, 0.0f);
  bike->rigid->SetVelocity(dir * (170.0f / 3.6f));
  std::vector<float> speeds;
  for (int i = 0; i < 60; ++i) {
    bike->currentSpeed = glm::length(bike->rigid->velocity()) * 3.6f;
    bike->SpeedLimiter();
    speeds.push_back(glm::length(bike->rigid->velocity()) * 3.6f);
  }
  EXPECT_GT(speeds[0], 168.0f);  // no step of more than a couple of km/h
  for (size_t i = 1; i < speeds.size(); ++i) EXPECT_LE(speeds[i], speeds[i - 1] + 1e-3f);
  EXPECT_GT(speeds[10], 155.0f);   // after 0.2 s still well above
  EXPECT_GE(speeds[59], 150.0f - 1e-3f);  // after 1.2 s within a km/h of the limit
  EXPECT_LT(speeds[59], 151.0f);
}

TEST_F(BikeTest, NitroNeedsFuelAndThrottleAndHoldingItBlocksTheRefill) {
  Spawn();
  EXPECT_NEAR(bike->nitroCapacity, 0.1f * 0.02f, 1e-6f);  // started empty; one step of refill
  EXPECT_EQ(bike->nitroTopSpeed, 170.0f);
  const float dt = 0.02f;
  struct Case {
    float tank;
    bool nitro;
    float motor;
    float tankAfter;
    float topSpeedAfter;
  };
  const Case cases[] = {
      {0.0f, true, 1.0f, 0.0f, 150.0f},                     // empty: no burn, no refill
      {0.5f, true, 0.0f, 0.5f, 150.0f},                     // no throttle: neither drains nor fills
      {0.5f, true, 1.0f, 0.5f - 0.25f * dt, 170.0f},        // burning
      {0.5f, false, 1.0f, 0.5f + 0.1f * dt, 150.0f},        // released: refills
      {1.0f, false, 0.0f, 1.0f, 150.0f},                    // full stays full
  };
  for (const Case& c : cases) {
    bike->nitroCapacity = c.tank;
    bike->usingNitro = c.nitro;
    bike->motorInput = c.motor;
    bike->Nitro();
    EXPECT_NEAR(bike->nitroCapacity, c.tankAfter, 1e-6f) << c.tank << " " << c.nitro << " " << c.motor;
    EXPECT_EQ(bike->topSpeed, c.topSpeedAfter);
  }
}

TEST_F(BikeTest, GearTableAndOneShiftPerFrameOnlyWhileTheRearWheelTurnsForward) {
  Spawn();
  EXPECT_EQ(bike->gearSpeeds, (std::vector<float>{0, 25, 50, 75, 100, 210}));
  EXPECT_EQ(bike->currentGear, 1);

  bike->currentSpeed = 120.0f;
  bike->rearWheelCollider->WorldSetOmega(0.0f);
  bike->ShiftGears();
  EXPECT_EQ(bike->currentGear, 1);  // wheel not turning: no up-shift
  bike->rearWheelCollider->WorldSetOmega(50.0f);
  for (int expected : {2, 3, 4, 5, 5}) {
    bike->ShiftGears();
    EXPECT_EQ(bike->currentGear, expected);
  }
  bike->currentSpeed = 300.0f;  // past the top gear's entry: there is no gear above it
  bike->ShiftGears();
  EXPECT_EQ(bike->currentGear, 5);

  bike->currentSpeed = 10.0f;
  bike->ShiftGears();
  EXPECT_EQ(bike->currentGear, 4);  // down one per frame
  bike->currentSpeed = 0.0f;
  for (int i = 0; i < 10; ++i) bike->ShiftGears();
  EXPECT_EQ(bike->currentGear, 1);  // never below 1
}

TEST_F(BikeTest, SpeedIsTheBodySpeedInTheUnitRoundedHalfToEven) {
  Spawn();
  // The body speed whose product with 3.6 is exactly `raw` in float arithmetic.
  auto speedFor = [](float raw) {
    float v = raw / 3.6f;
    for (int i = 0; i < 16 && v * 3.6f != raw; ++i) v = std::nextafter(v, v * 3.6f < raw ? INFINITY : 0.0f);
    return v;
  };
  struct Case {
    float raw;
    float shown;
  };
  for (Case c : {Case{45.0f, 45}, Case{44.5f, 44}, Case{45.5f, 46}, Case{0.4f, 0}}) {
    const float v = c.raw == 45.0f ? 12.5f : speedFor(c.raw);
    bike->rigid->SetVelocity({0, 0, v});
    EXPECT_EQ(bike->CalculateSpeed(), c.shown) << c.raw;
  }
  bike->_speedUnit = Motorbike_Controller::SpeedUnit::MPH;
  bike->rigid->SetVelocity({0, 0, -10.0f});
  EXPECT_EQ(bike->CalculateSpeed(), 22.0f);  // 22.37, never negative going backwards
}

TEST_F(BikeTest, CrashSoundsNeedFiveMetresPerSecondAndPlayOncePerContactAtSpeedVolume) {
  Spawn();
  std::vector<float> volumes;
  vehicle::Hooks().playClip = [&](const AudioClipRef& clip, const glm::vec3&, float volume, float minDistance) {
    EXPECT_TRUE(clip);
    EXPECT_EQ(minDistance, 1.0f);
    volumes.push_back(volume);
    return true;
  };
  Collision c;
  c.contacts.resize(3);
  c.relativeVelocity = {0, 4.9f, 0};
  bike->currentSpeed = 62.0f;
  bike->OnCollisionEnter(c);
  EXPECT_TRUE(volumes.empty());
  c.relativeVelocity = {0, 0, -5.1f};
  bike->OnCollisionEnter(c);
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_NEAR(volumes[0], 0.6f, 1e-6f);
  bike->currentSpeed = 3.0f;
  EXPECT_EQ(bike->CollisionVolume(), 0.0f);
  bike->currentSpeed = 140.0f;
  EXPECT_EQ(bike->CollisionVolume(), 1.0f);
}

TEST_F(BikeTest, PlayerLeanLimitFollowsSpeedAndAnAiRiderKeepsItsOwn) {
  Spawn(/*player=*/true);
  for (auto [speed, limit] : std::vector<std::pair<float, float>>{{0, 1}, {4, 1}, {40, 10}, {112, 28}, {200, 28}}) {
    bike->currentSpeed = speed;
    bike->Ride();
    EXPECT_EQ(bike->maxLeanAngle, limit) << speed;
  }
  Destroy(root);
  driver.RunFrames(1);
  Spawn(/*player=*/false);
  bike->currentSpeed = 40.0f;
  bike->Ride();
  EXPECT_EQ(bike->maxLeanAngle, 40.0f);
}

TEST_F(BikeTest, AiRiderTriggersFollowSpeedLeanAndRaceState) {
  Spawn();
  Animator* anim = bike->MyANim;
  ASSERT_NE(anim, nullptr);
  vehicle::RaceStateCode state = vehicle::RaceStateCode::StartingGrid;
  vehicle::Hooks().raceState = [&] { return state; };
  auto ride = [&](float v, float leanZ) {
    bike->currentSpeed = v;
    bike->targetAngle = glm::quat(1, 0, 0, leanZ);
    bike->Ride();
    return anim->LastTrigger();
  };
  EXPECT_EQ(ride(0, 0), "");  // standing before the race: nothing
  state = vehicle::RaceStateCode::Racing;
  EXPECT_EQ(ride(0, 0), "OneLegControlAnim");
  EXPECT_EQ(anim->speed, 1.0f);
  EXPECT_EQ(ride(3, 0), "startfromzeroAnim");
  EXPECT_EQ(ride(4, 0), "startfromzeroAnim");
  EXPECT_EQ(anim->TriggerCount("startfromzeroAnim"), 1);  // the same trigger is not fired again
  EXPECT_EQ(ride(5, 0), "driveloopanim");
  EXPECT_EQ(anim->speed, 0.5f);
  EXPECT_EQ(ride(30, -0.1f), "leanrightAnim");
  EXPECT_EQ(anim->speed, 0.3f);
  EXPECT_EQ(ride(30, 0.1f), "leanleftAnim");
  EXPECT_EQ(ride(0, 0.2f), "OneLegControlAnim");  // leaning while standing does not count
  bike->MovingDirection = -1.0f;
  EXPECT_EQ(ride(5, 0.2f), "BackWardAnim");
}

TEST_F(BikeTest, SlipstreamPushesOnlyBehindARacerAboveFortyWithThrottle) {
  Spawn();
  GameObject* other = CreateObject("OtherRacer");
  other->transform().SetPosition({0, 0.85f, 10});
  other->AddComponent<BoxCollider>()->size = {1, 1, 2};
  bool otherIsRacer = true;
  // The bike is a racer too: the ray starts inside its own box, which must not count as one ahead.
  vehicle::Hooks().isRacer = [&](GameObject& g) { return (&g == other && otherIsRacer) || &g == root; };
  vehicle::Hooks().racerRoots = [&](std::vector<GameObject*>& roots) { roots.insert(roots.end(), {root, other}); };
  struct Case {
    const char* what;
    float speed, motor;
    bool racer;
    int layer;
    bool push;
  };
  const Case cases[] = {
      {"racer ahead at 50", 50, 1, true, Layers::kDefault, true},
      {"at 40", 40, 1, true, Layers::kDefault, false},
      {"no throttle", 50, 0, true, Layers::kDefault, false},
      {"a wall", 50, 1, false, Layers::kDefault, false},
      {"ignored racer", 50, 1, true, Layers::kIgnoreCollision, false},
  };
  for (const Case& c : cases) {
    otherIsRacer = c.racer;
    other->layer = c.layer;
    bike->currentSpeed = c.speed;
    bike->motorInput = c.motor;
    bike->rigid->pending().force = glm::vec3(0.0f);
    bike->Slipstream();
    const float push = glm::dot(bike->rigid->pending().force, bike->transform().Forward());
    EXPECT_EQ(push > 0.0f, c.push) << c.what;
  }
}

TEST_F(BikeTest, ThrottleOnTheRoadReachesTheTopSpeedAndStaysFinite) {
  Spawn(false, 140.0f);
  bike->motorInput = 1.0f;
  driver.RunSeconds(6.0);  // top speed comes at about 3.5 s, 70 m down the road
  EXPECT_GE(bike->currentSpeed, 138.0f);
  EXPECT_LE(bike->currentSpeed, 143.0f);  // measured after the step that follows the limiter
  EXPECT_TRUE(Maths::IsFinite(root->transform().Position()));
  EXPECT_NEAR(root->transform().Up().y, 1.0f, 0.05f);  // upright
  EXPECT_GT(bike->currentGear, 3);
}


TEST_F(BikeTest, TheChassisLeansOnlyWhileDrawnAndTakesTheLeanOfTheMomentWhenDrawnAgain) {
  Spawn();
  driver.RunFrames(25);
  bike->motorInput = 1.0f;
  bike->steerInput = 1.0f;
  driver.RunSeconds(1.5);
  ASSERT_GT(std::fabs(bike->lean), 1.0f) << "the turn should lean the rider";
  const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(bike->chassis->transform().LocalRotation(), upright) << "nothing is drawn: nobody sees the lean";

  PretendRender::Install(engine);
  driver.RunFrames(1);
  const glm::quat leaned = bike->chassis->transform().LocalRotation();
  EXPECT_NEAR(std::fabs(glm::dot(leaned, glm::normalize(bike->targetAngle))), 1.0f, 1e-6f);
  EXPECT_NEAR(glm::degrees(2.0f * std::asin(std::fabs(leaned.z))), std::fabs(bike->lean), 0.01f);
}
