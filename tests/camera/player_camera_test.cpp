// The player camera: chase placement and damping, look-around, the reverse turn-round, cycling
// through the bike's camera positions and the first-person orbit, driven by scripted keys.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/child_camera_position.h"
#include "camera/player_camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "vehicle/race_hooks.h"
#include "../support/pretend_render.h"

using namespace platform;
using Mode = PlayerCamera::CameraMode;

namespace {

struct PlayerCameraTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  ScriptedDevice* keys = nullptr;
  GameObject* bike = nullptr;
  Rigidbody* body = nullptr;
  PlayerCamera* cam = nullptr;

  void SetUp() override {
    PretendRender::Install(engine);  // the view follows only what is drawn
    auto input = std::make_unique<InputSystem>();
    auto device = std::make_unique<ScriptedDevice>();
    keys = device.get();
    input->AddDevice(std::move(device));
    engine.SetInput(std::move(input));

    GameObject* c = CreateObject("PlayerCamera");
    c->AddComponent<Camera>();
    cam = c->AddComponent<PlayerCamera>();
  }

  // The player's bike facing +z at the origin; camera positions are added by the tests.
  void SpawnBike() {
    bike = CreateObject("bike");
    bike->tag = "Player";
    body = bike->AddComponent<Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
  }
  GameObject* Position(Transform* parent, Mode mode, glm::vec3 local) {
    GameObject* p = CreateObject("cam position", parent);
    p->transform().SetLocalPosition(local);
    p->AddComponent<ChildCameraPosition>()->mode = mode;
    return p;
  }
  void Tap(KeyCode k) {
    keys->Press(k);
    driver.RunFrames(1);
    keys->Release(k);
    driver.RunFrames(1);
  }
  // The camera's view direction flattened onto the ground.
  glm::vec3 Facing() const {
    glm::vec3 f = cam->transform().Forward();
    return glm::normalize(glm::vec3(f.x, 0, f.z));
  }
};

}  // namespace

TEST_F(PlayerCameraTest, WaitsForThePlayerThenChasesAtDistanceGrowingWithSpeed) {
  driver.RunFrames(5);
  EXPECT_FALSE(cam->target);
  EXPECT_EQ(cam->transform().Position(), glm::vec3(0.0f));

  SpawnBike();
  driver.RunSeconds(4.0);
  ASSERT_TRUE(cam->target);
  EXPECT_EQ(cam->rigid.Get(), body);
  const glm::vec3 p = cam->transform().Position();
  EXPECT_NEAR(p.x, 0.0f, 0.01f);
  EXPECT_NEAR(p.y, 1.5f, 0.01f);
  EXPECT_NEAR(p.z, -5.0f, 0.01f);
  EXPECT_NEAR(glm::dot(Facing(), glm::vec3(0, 0, 1)), 1.0f, 1e-3f);

  // At 50 m/s (the body standing still in the world, its velocity read as speed) 7.5 m behind.
  body->SetVelocity({0, 0, 50});
  driver.RunSeconds(3.0);
  EXPECT_NEAR(cam->transform().Position().z, -7.5f, 0.02f);

  // Turned right, the camera swings round behind it at its damping rate, not at once.
  body->SetVelocity({0, 0, 0});
  bike->transform().SetEulerAngles({0, 90, 0});
  driver.RunFrames(5);
  const float yawSoon = cam->transform().EulerAngles().y;
  EXPECT_GT(yawSoon, 5.0f);
  EXPECT_LT(yawSoon, 45.0f);
  driver.RunSeconds(5.0);
  EXPECT_NEAR(glm::dot(Facing(), glm::vec3(1, 0, 0)), 1.0f, 1e-3f);
  EXPECT_NEAR(cam->transform().Position().x, -5.0f, 0.05f);
}

TEST_F(PlayerCameraTest, UndrawnFramesLeaveTheViewAndTheFirstDrawnOneSettlesTheChase) {
  SpawnBike();
  driver.RunSeconds(4.0);
  const glm::vec3 settled = cam->transform().Position();
  ASSERT_NEAR(settled.z, -5.0f, 0.01f);

  // Nothing drawn: the bike moves and turns, the view stays where it was.
  engine.SetRender(std::make_unique<NullRender>());
  bike->transform().SetPositionAndRotation({100.0f, 2.0f, 0.0f}, Maths::Euler(0.0f, 90.0f, 0.0f));
  driver.RunSeconds(1.0);
  EXPECT_EQ(cam->transform().Position(), settled);

  // Drawn again: at once behind the bike at the chase's distance and height, looking its way.
  PretendRender::Install(engine);
  driver.RunFrames(1);
  const glm::vec3 p = cam->transform().Position();
  EXPECT_NEAR(p.x, 95.0f, 0.01f);
  EXPECT_NEAR(p.y, 3.5f, 0.01f);
  EXPECT_NEAR(p.z, 0.0f, 0.01f);
  EXPECT_NEAR(glm::dot(Facing(), glm::vec3(1, 0, 0)), 1.0f, 1e-3f);
}

TEST_F(PlayerCameraTest, LookKeysTurnTheChaseView) {
  struct Case {
    std::vector<KeyCode> held;
    glm::vec3 facing;
  } cases[] = {
      {{KeyCode::Q}, {-1, 0, 0}},
      {{KeyCode::E}, {1, 0, 0}},
      {{KeyCode::C}, {0, 0, -1}},
      {{KeyCode::Q, KeyCode::E}, {0, 0, -1}},  // both sides at once looks back
  };
  SpawnBike();
  driver.RunSeconds(3.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keys held: " << c.held.size() << " first " << int(c.held[0]));
    for (KeyCode k : c.held) keys->Press(k);
    driver.RunSeconds(5.0);
    EXPECT_NEAR(glm::dot(Facing(), c.facing), 1.0f, 0.01f);
    for (KeyCode k : c.held) keys->Release(k);
    driver.RunSeconds(5.0);
    EXPECT_NEAR(glm::dot(Facing(), glm::vec3(0, 0, 1)), 1.0f, 0.01f) << "released: behind the bike again";
  }
}

TEST_F(PlayerCameraTest, RollingBackwardsAtThreeMetresASecondTurnsTheViewButAtOneItDoesNot) {
  SpawnBike();
  driver.RunSeconds(3.0);
  body->SetVelocity({0, 0, -1});
  driver.RunSeconds(5.0);
  EXPECT_FALSE(cam->lookBack);
  EXPECT_NEAR(glm::dot(Facing(), glm::vec3(0, 0, 1)), 1.0f, 0.01f);

  body->SetVelocity({0, 0, -3});
  driver.RunSeconds(5.0);
  EXPECT_TRUE(cam->lookBack);
  EXPECT_NEAR(glm::dot(Facing(), glm::vec3(0, 0, -1)), 1.0f, 0.01f);
  EXPECT_GT(cam->transform().Position().z, 4.0f) << "in front of the bike, looking back at it";
}

TEST_F(PlayerCameraTest, PausedGameHoldsTheChaseCameraStill) {
  SpawnBike();
  driver.RunSeconds(3.0);
  Time::SetTimeScale(0.0f);
  const glm::vec3 pos = cam->transform().Position();
  const glm::quat rot = cam->transform().Rotation();
  bike->transform().SetEulerAngles({0, 120, 0});
  driver.RunSeconds(2.0);
  EXPECT_LT(glm::distance(cam->transform().Position(), pos), 1e-4f);
  EXPECT_LT(Maths::Angle(cam->transform().Rotation(), rot), 0.01f);

  Time::SetTimeScale(1.0f);
  driver.RunSeconds(0.5);
  EXPECT_GT(Maths::Angle(cam->transform().Rotation(), rot), 10.0f);
}

TEST_F(PlayerCameraTest, CameraButtonWithoutPositionsKeepsTheChaseView) {
  SpawnBike();
  driver.RunFrames(2);
  Tap(KeyCode::V);
  EXPECT_EQ(cam->cameraMode, Mode::Chase);
  EXPECT_EQ(cam->index, -1);
  // The on-screen button goes through the vehicle hooks: index 0, no position, back to -1.
  ASSERT_TRUE(vehicle::Hooks().cycleCamera);
  EXPECT_TRUE(vehicle::Hooks().cycleCamera());
  EXPECT_EQ(cam->index, -1);
  EXPECT_EQ(cam->cameraMode, Mode::Chase);
  Destroy(cam->gameObject());
  driver.RunFrames(1);
  EXPECT_FALSE(vehicle::Hooks().cycleCamera) << "no race camera, no camera button";
}

TEST_F(PlayerCameraTest, CameraButtonStepsFixedThenFirstPersonThenChase) {
  SpawnBike();
  bike->transform().SetPosition({10, 0, 20});
  GameObject* body2 = CreateObject("body", &bike->transform());
  GameObject* fixed = Position(&body2->transform(), Mode::Chase, {0, 2, -3});  // any non-first-person value
  fixed->transform().SetLocalEulerAngles({10, 0, 0});
  GameObject* eyes = Position(&bike->transform(), Mode::FirstPerson, {0, 1.2f, 0.3f});
  driver.RunFrames(2);
  ASSERT_EQ(cam->fixedCamPosition.size(), 2u);

  Tap(KeyCode::V);
  EXPECT_EQ(cam->cameraMode, Mode::Fixed);
  EXPECT_EQ(cam->index, 0);
  EXPECT_LT(glm::distance(cam->transform().Position(), fixed->transform().Position()), 1e-4f);
  EXPECT_LT(Maths::Angle(cam->transform().Rotation(), fixed->transform().Rotation()), 0.01f);

  Tap(KeyCode::V);
  EXPECT_EQ(cam->cameraMode, Mode::FirstPerson);
  EXPECT_EQ(cam->index, 1);
  EXPECT_LT(glm::distance(cam->transform().Position(), eyes->transform().Position()), 1e-4f);

  Tap(KeyCode::V);
  EXPECT_EQ(cam->cameraMode, Mode::Chase);
  EXPECT_EQ(cam->index, -1);
}

TEST_F(PlayerCameraTest, FirstPersonOrbitStopsAtItsLimitAndDriftsBackWhenLeftAlone) {
  SpawnBike();
  Position(&bike->transform(), Mode::FirstPerson, {0, 1.2f, 0.3f});
  driver.RunFrames(1);
  Tap(KeyCode::V);
  ASSERT_EQ(cam->cameraMode, Mode::FirstPerson);

  // 500 px of mouse in one frame: orbit input 50, 50 x 100 deg/s x 0.02 s = 100 degrees.
  keys->Now([](InputEvents& e) { e.MouseMoved({500, 0}); });
  driver.RunFrames(1);
  EXPECT_FLOAT_EQ(cam->x, 60.0f);
  EXPECT_NEAR(Maths::DeltaAngle(0.0f, cam->transform().EulerAngles().y), 60.0f, 0.01f);

  driver.RunSeconds(0.9);
  EXPECT_FLOAT_EQ(cam->x, 60.0f) << "no drift within the first second";
  driver.RunSeconds(0.3);
  const float drifting = cam->x;
  EXPECT_LT(drifting, 60.0f);
  driver.RunSeconds(0.5);
  EXPECT_LT(cam->x, drifting);
  EXPECT_GT(cam->x, 0.0f);

  // Pitch has its own limits: the mouse pushed far up looks down by at most 20 degrees.
  keys->Now([](InputEvents& e) { e.MouseMoved({0, 1000}); });
  driver.RunFrames(1);
  EXPECT_FLOAT_EQ(cam->y, -20.0f);
}

TEST(PlayerCameraClampAngle, WrapsOnceThenClamps) {
  struct {
    float angle, min, max, expected;
  } cases[] = {{-370, -60, 60, -10}, {400, -60, 60, 40}, {100, -60, 60, 60}, {-25, -20, 30, -20}, {15, -20, 30, 15}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(PlayerCamera::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}
