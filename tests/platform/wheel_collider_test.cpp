// The wheel collider on the Bullet world: suspension rest, drive, braking, slip signs, steering.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/wheel_collider.h"

using namespace platform;

namespace {

struct Vehicle {
  Rigidbody* body = nullptr;
  std::vector<WheelCollider*> wheels;
};

struct WheelTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  void SetUp() override {
    InstallPhysics(engine);
    GameObject* g = CreateObject("Ground");
    g->transform().SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {2000, 1, 2000};
  }

  // Wheels at (x, z) body offsets; the chassis box sits well clear of the road.
  Vehicle Make(const std::vector<glm::vec2>& at, float mass, float spring, float damper, bool freezeRoll,
               glm::vec3 chassis) {
    Vehicle v;
    GameObject* root = CreateObject("Vehicle");
    root->transform().SetPosition({0, 0.5f, 0});
    root->AddComponent<BoxCollider>()->size = chassis;
    v.body = root->AddComponent<Rigidbody>();
    v.body->mass = mass;
    v.body->SetCenterOfMass({0, 0, 0.3f});
    if (freezeRoll) v.body->constraints = kFreezeRotationZ;
    for (const auto& p : at) {
      GameObject* w = CreateObject("Wheel", &root->transform());
      w->transform().SetLocalPosition({p.x, 0, p.y});
      auto* wc = w->AddComponent<WheelCollider>();
      wc->radius = 0.3f;
      wc->suspensionSpring.spring = spring;
      wc->suspensionSpring.damper = damper;
      wc->mass = 20.0f;
      v.wheels.push_back(wc);
    }
    return v;
  }
  Vehicle Bike() { return Make({{0, 0.75f}, {0, -0.65f}}, 150.0f, 60000.0f, 4500.0f, true, {0.4f, 0.3f, 1.2f}); }
  Vehicle Car() {
    return Make({{-0.8f, 1.3f}, {0.8f, 1.3f}, {-0.8f, -1.1f}, {0.8f, -1.1f}}, 1000.0f, 25000.0f, 2000.0f, false,
                {1.6f, 0.4f, 4.0f});
  }
};

TEST_F(WheelTest, BodiesOnTwoAndFourWheelsSettleAtTheTargetPosition) {
  for (int kind = 0; kind < 2; ++kind) {
    Vehicle v = kind == 0 ? Bike() : Car();
    driver.RunSeconds(4.0);
    float sum = 0.0f;
    for (WheelCollider* w : v.wheels) {
      ASSERT_TRUE(w->isGrounded());
      const float rest = (1.0f - w->suspensionSpring.targetPosition) * w->suspensionDistance;
      EXPECT_NEAR(w->suspensionExtension(), rest, 0.02f) << "kind " << kind;
      sum += w->sprungMass();
      glm::vec3 pos;
      glm::quat rot;
      w->GetWorldPose(pos, rot);
      EXPECT_NEAR(pos.y, w->radius, 0.02f);  // wheel centre one radius above the road
    }
    EXPECT_NEAR(sum, v.body->mass, 0.01f);
    // The off-centre centre of mass loads the nearer axle more.
    EXPECT_GT(v.wheels[0]->sprungMass(), v.wheels.back()->sprungMass());
    Destroy(v.body->gameObject());
    driver.RunFrames(1);
  }
}

TEST_F(WheelTest, MotorTorqueAcceleratesWithNegativeForwardSlip) {
  Vehicle v = Bike();
  driver.RunSeconds(1.0);
  v.wheels[1]->motorTorque = 400.0f;
  float minSlip = 0.0f;
  for (int i = 0; i < 100; ++i) {
    driver.RunFrames(1);
    WheelHit hit;
    if (v.wheels[1]->GetGroundHit(hit)) minSlip = std::min(minSlip, hit.forwardSlip);
  }
  EXPECT_GT(v.body->velocity().z, 3.0f);
  EXPECT_LT(minSlip, -0.01f);
  EXPECT_GT(v.wheels[1]->rpm(), 0.0f);
  EXPECT_GT(v.wheels[0]->rpm(), 0.0f);  // the free front wheel rolls along
}

TEST_F(WheelTest, FullyBrakedRollingWheelSlipsNearPlusOneAndNeverSpinsBackwards) {
  Vehicle v = Bike();
  driver.RunSeconds(1.0);
  v.body->SetVelocity({0, 0, 20});
  for (WheelCollider* w : v.wheels) w->WorldSetOmega(20.0f / w->radius);
  driver.RunFrames(2);
  for (WheelCollider* w : v.wheels) w->brakeTorque = 1.0e5f;
  float maxSlip = 0.0f;
  float minRpm = 0.0f;
  for (int i = 0; i < 50; ++i) {
    driver.RunFrames(1);
    WheelHit hit;
    if (v.wheels[1]->GetGroundHit(hit)) maxSlip = std::max(maxSlip, hit.forwardSlip);
    for (WheelCollider* w : v.wheels) minRpm = std::min(minRpm, w->rpm());
  }
  EXPECT_GT(maxSlip, 0.9f);
  EXPECT_LE(maxSlip, 1.0f);
  EXPECT_GE(minRpm, 0.0f);
  EXPECT_LT(v.body->velocity().z, 20.0f - 3.0f);  // about half a g of braking
  driver.RunSeconds(5.0);
  EXPECT_NEAR(glm::length(v.body->velocity()), 0.0f, 0.05f);  // held at a standstill
}

TEST_F(WheelTest, SlidingToTheRightGivesPositiveSidewaysSlipAndALeftwardForce) {
  Vehicle v = Car();
  driver.RunSeconds(1.0);
  v.body->SetVelocity({3, 0, 0});  // the car faces +z, so this slides it to its right
  driver.RunFrames(1);
  WheelHit hit;
  ASSERT_TRUE(v.wheels[0]->GetGroundHit(hit));
  EXPECT_GT(hit.sidewaysSlip, 0.5f);
  float minVx = 3.0f;
  for (int i = 0; i < 30; ++i) {
    driver.RunFrames(1);
    minVx = std::min(minVx, v.body->velocity().x);
  }
  EXPECT_LT(v.body->velocity().x, 0.3f);
  EXPECT_GE(minVx, -0.05f);  // friction stops the slide, never reverses it
}

TEST_F(WheelTest, PositiveSteerTurnsTheBodyToTheRight) {
  Vehicle v = Car();
  driver.RunSeconds(1.0);
  v.wheels[2]->motorTorque = v.wheels[3]->motorTorque = 300.0f;
  v.wheels[0]->steerAngle = v.wheels[1]->steerAngle = 15.0f;
  driver.RunSeconds(4.0);
  const float heading = Maths::DeltaAngle(0.0f, v.body->transform().EulerAngles().y);
  EXPECT_GT(heading, 10.0f);
  EXPECT_GT(v.body->transform().Position().x, 0.5f);
  glm::vec3 pos;
  glm::quat rot;
  v.wheels[0]->GetWorldPose(pos, rot);
  // The drawn wheel is steered too: its axle swings back on the right as the wheel points right.
  const glm::vec3 axle = rot * glm::vec3(1, 0, 0);
  EXPECT_NEAR(glm::dot(axle, v.body->transform().Forward()), -std::sin(15.0f * Maths::kDeg2Rad), 0.02f);
}

TEST_F(WheelTest, AirborneWheelIsNotGroundedAndHangsAtFullExtension) {
  Vehicle v = Car();
  v.body->transform().SetPosition({0, 20, 0});
  driver.RunFrames(3);
  WheelHit hit;
  EXPECT_FALSE(v.wheels[0]->isGrounded());
  EXPECT_FALSE(v.wheels[0]->GetGroundHit(hit));
  EXPECT_FLOAT_EQ(v.wheels[0]->suspensionExtension(), v.wheels[0]->suspensionDistance);
}

TEST(WheelFrictionCurveTest, RisesToTheExtremumAndSettlesOnTheAsymptote) {
  WheelFrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
  EXPECT_FLOAT_EQ(c.Evaluate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(0.4f), 2.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(-0.4f), 2.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(0.8f), 1.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(5.0f), 1.0f);
  EXPECT_GT(c.Evaluate(0.6f), 1.0f);
  EXPECT_LT(c.Evaluate(0.6f), 2.0f);
}

// Between the points: y_e·(1.5q − 0.5q³) up to the extremum, a smoothstep down to the asymptote
// (times stiffness 2 here); the rise is steepest at zero slip and both pieces meet flat at the
// extremum, so the tyre's grip never jumps as the slip grows.
TEST(WheelFrictionCurveTest, RiseAndFallFollowTheirCurves) {
  WheelFrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
  const struct {
    float slip, force;
  } points[] = {
      {0.1f, 0.734375f}, {0.2f, 1.375f},  {0.3f, 1.828125f},  // q = 1/4, 1/2, 3/4
      {0.5f, 1.84375f},  {0.6f, 1.5f},    {0.7f, 1.15625f},   // w = 1/4, 1/2, 3/4
  };
  for (const auto& p : points) {
    EXPECT_NEAR(c.Evaluate(p.slip), p.force, 1e-5f) << "slip " << p.slip;
    EXPECT_NEAR(c.Evaluate(-p.slip), p.force, 1e-5f) << "slip " << -p.slip;
  }
  const float h = 1e-3f;
  EXPECT_NEAR((c.Evaluate(h) - c.Evaluate(0.0f)) / h, 2.0f * 1.5f / 0.4f, 0.01f) << "slope at zero slip";
  EXPECT_NEAR(c.Evaluate(0.4f - h), c.Evaluate(0.4f), 1e-4f) << "flat into the extremum";
  EXPECT_NEAR(c.Evaluate(0.4f + h), c.Evaluate(0.4f), 1e-4f) << "flat out of it";
  EXPECT_NEAR(c.Evaluate(0.8f - h), c.Evaluate(0.8f), 1e-4f) << "flat onto the asymptote";
}

}  // namespace
