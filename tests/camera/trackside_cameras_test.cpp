// The replay's trackside camera (nearest position, zoom by distance), the orbiting showcase camera
// (one turn in 72 s of unscaled time, also paused) and the minimap that follows the player.
#include <gtest/gtest.h>

#include "camera/trackside_cameras.h"
#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "../support/pretend_render.h"

using namespace platform;

namespace {

// Each test puts a view component on a fresh object, runs a few frames or seconds through the
// driver and reads back the resulting transform and fields. The fixture gives them all one tagged
// player at the origin, which no test hands to a view directly. The driver steps 0.02 s at a time,
// and some tests set the time scale to 0 to show that a view does not depend on scaled time.
struct TracksideCameras : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  GameObject* player = nullptr;
  TracksideCameras() {
    PretendRender::Install(engine);  // the views follow only what is drawn
    Time::SetTimeScale(1.0f);
    player = CreateObject("Bike");
    player->tag = "Player";
  }
  // The time scale outlives a single test, so it is restored here even when a test ends while
  // paused.
  ~TracksideCameras() override { Time::SetTimeScale(1.0f); }
};

TEST(CinematicFieldOfView, NarrowsCloseAndWidensFar) {
  EXPECT_FLOAT_EQ(CinematicCamera::WantedFieldOfView(10.0f), 30.0f);
  EXPECT_FLOAT_EQ(CinematicCamera::WantedFieldOfView(30.0f), 30.0f);
  EXPECT_FLOAT_EQ(CinematicCamera::WantedFieldOfView(60.0f), 45.0f);
  EXPECT_GT(CinematicCamera::WantedFieldOfView(3000.0f), 59.0f);
  // Zero distance must give the near limit too, not a NaN or infinite angle.
  EXPECT_FLOAT_EQ(CinematicCamera::WantedFieldOfView(0.0f), 30.0f);
}

TEST_F(TracksideCameras, CinematicSitsAtTheNearestPositionAndZoomsSmoothly) {
  GameObject* parent = CreateObject("Positions");
  GameObject* a = CreateObject("A", &parent->transform());
  a->transform().SetPosition({40.0f, 0.0f, 0.0f});
  GameObject* group = CreateObject("Group", &parent->transform());
  group->transform().SetPosition({100.0f, 0.0f, 100.0f});
  GameObject* b = CreateObject("B", &group->transform());  // deeper in the tree still counts
  // This has to be a world position: B is then 25 from the player and beats A at 40. Taken as an
  // offset from Group it would lie at (100, 0, 125), and A would win.
  b->transform().SetPosition({0.0f, 0.0f, 25.0f});
  GameObject* camObj = CreateObject("Cinematic");
  auto* cam = camObj->AddComponent<Camera>();
  cam->fieldOfView = 60.0f;
  auto* cine = camObj->AddComponent<CinematicCamera>();
  cine->CameraPositionsParent = parent;
  driver.RunFrames(1);
  EXPECT_EQ(cine->cameraPositions.size(), 3u);  // A, Group, B; the parent itself left out
  EXPECT_EQ(cine->NowInindex, "B");
  EXPECT_NEAR(glm::distance(camObj->transform().Position(), b->transform().Position()), 0.0f, 1e-4f);
  const glm::vec3 toBike = glm::normalize(player->transform().Position() - camObj->transform().Position());
  // A dot product above 0.999 allows an aiming error of about 2.5 degrees.
  EXPECT_GT(glm::dot(camObj->transform().Forward(), toBike), 0.999f);
  EXPECT_LT(cam->fieldOfView, 60.0f);
  EXPECT_GT(cam->fieldOfView, 30.0f);  // approached, not jumped to
  driver.RunSeconds(10.0);
  EXPECT_NEAR(cam->fieldOfView, 30.0f, 0.1f);

  // Paused, the zoom keeps moving (unscaled time); the bike moving nearer A switches positions.
  player->transform().SetPosition({38.0f, 0.0f, 0.0f});
  // From x = 38, A is 2 away and B about 45, so the switch must come within one frame even with
  // scaled time stopped.
  Time::SetTimeScale(0.0f);
  driver.RunFrames(1);
  EXPECT_EQ(cine->NowInindex, "A");
}

TEST_F(TracksideCameras, CinematicWithoutPositionsStaysPut) {
  GameObject* parent = CreateObject("Empty");
  GameObject* camObj = CreateObject("Cinematic");
  camObj->transform().SetPosition({1.0f, 2.0f, 3.0f});
  camObj->AddComponent<CinematicCamera>()->CameraPositionsParent = parent;
  driver.RunFrames(3);
  // Exact equality works because the position must not be written at all when there is nothing to
  // choose from.
  EXPECT_EQ(camObj->transform().Position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(TracksideCameras, OrbitTurnsOnceInSeventyTwoSecondsEvenPaused) {
  GameObject* camObj = CreateObject("Orbit");
  auto* orbit = camObj->AddComponent<OrbitAroundCamera>();
  player->transform().SetPosition({5.0f, 0.0f, 5.0f});
  Time::SetTimeScale(0.0f);
  driver.RunSeconds(36.0);
  // 360 degrees in 72 s is 5 per second, so 36 s gives 180; the tolerance of 1 degree equals ten
  // frames.
  EXPECT_NEAR(orbit->x, 180.0f, 1.0f);
  const glm::vec3 eye = camObj->transform().Position() - player->transform().Position();
  EXPECT_NEAR(eye.y, orbit->height, 1e-3f);
  EXPECT_NEAR(glm::length(glm::vec2(eye.x, eye.z)), orbit->distance, 1e-3f);
  EXPECT_GT(eye.z, 6.9f);  // half a turn from behind (-z) is in front (+z)
  driver.RunSeconds(36.0);
  // The angle keeps counting up to here; wrapping to 0 early would fail.
  EXPECT_NEAR(orbit->x, 360.0f, 1.0f);
}

TEST_F(TracksideCameras, MinimapFollowsPositionAtItsHeightAndKeepsItsOrientation) {
  GameObject* camObj = CreateObject("Minimap");
  const glm::quat down = Maths::Euler(90.0f, 0.0f, 0.0f);
  camObj->transform().SetRotation(down);
  auto* follow = camObj->AddComponent<MinimapFollowTarget>();
  follow->followPosition = true;
  player->transform().SetPositionAndRotation({12.0f, 3.0f, -40.0f}, Maths::Euler(0.0f, 70.0f, 0.0f));
  driver.RunFrames(1);
  EXPECT_EQ(camObj->transform().Position(), glm::vec3(12.0f, 100.0f, -40.0f));
  // The absolute value is needed because q and -q are the same rotation.
  EXPECT_GT(std::abs(glm::dot(camObj->transform().Rotation(), down)), 0.9999f);
  follow->followRotation = true;
  driver.RunFrames(1);
  // Pitched straight down, yaw and roll turn about the same axis, so this relies on ToEuler
  // reporting the heading as yaw.
  EXPECT_NEAR(Maths::ToEuler(camObj->transform().Rotation()).y, 70.0f, 0.5f);
  EXPECT_NEAR(Maths::ToEuler(camObj->transform().Rotation()).x, 90.0f, 0.5f);
}

}  // namespace
