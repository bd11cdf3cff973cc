// A shipped race scene with its own cameras: the camera manager and the one listener, the player
// camera with the bike's camera positions stepped by the camera key, the sound manager and the
// input manager the player's keys go through, and the race drawn off-screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/child_camera_position.h"
#include "camera/player_camera.h"
#include "control/input_manager.h"
#include "control/player_control.h"
#include "menu/menu_manager.h"
#include "platform/engine.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_renderer.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/time.h"
#include "race/level_manager.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"
#include "race/sound_manager.h"
#include "track/statistics.h"
#include "track/track_look.h"
#include "vehicle/bike_look.h"
#include "../support/pretend_render.h"

using namespace platform;

namespace {

struct RaceCamerasTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  InputSystem* input = nullptr;

  void SetUp() override {
    InstallPhysics(engine);
    PretendRender::Install(engine);  // the views follow only what is drawn
    auto owned = std::make_unique<InputSystem>();
    input = owned.get();
    engine.SetInput(std::move(owned));
    Prefs().DeleteAll();
    RegisterRaceScenes();
  }
  void TearDown() override { Time::SetTimeScale(1.0f); }

  // Level 1 opened as the menu's Play opens it, past its help page and up to "GO!".
  void OpenLevelOneAndStart() {
    MenuManager::CurrentLevel = 1;
    SceneManager::LoadScene(SceneManager::NameAt(2));
    ASSERT_TRUE(driver.RunUntil([] { return RaceManager::instance() && !RaceManager::Racers().empty(); }, 1.0));
    if (Levelmanager* lm = Levelmanager::mee()) lm->ClosePop();
    ASSERT_TRUE(driver.RunUntil([] { return RaceManager::instance()->raceStarted; }, 15.0));
  }
  void Tap(KeyCode key) {
    input->KeyDown(key);
    driver.RunFrames(1);
    input->KeyUp(key);
    driver.RunFrames(1);
  }
  static Statistics* Player() {
    for (Statistics* s : RaceManager::Racers())
      if (s->IsPlayer()) return s;
    return nullptr;
  }
};

}  // namespace

TEST_F(RaceCamerasTest, PlayerRidesWithTheRaceCamerasOneListenerAndSound) {
  OpenLevelOneAndStart();
  CameraManager* cams = CameraManager::instance();
  ASSERT_NE(cams, nullptr);
  Camera* main = Camera::main();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, cams->playerCamera.Get());
  auto* pc = main->gameObject()->GetComponent<PlayerCamera>();
  ASSERT_NE(pc, nullptr);
  ASSERT_NE(cams->startingGridCamera.Get(), nullptr);
  EXPECT_FALSE(cams->startingGridCamera->enabled()) << "only the player camera draws once the countdown ran";

  // One listener, riding on the player camera.
  ASSERT_EQ(AudioListener::All().size(), 1u);
  EXPECT_EQ(AudioListener::Current()->transform().Parent(), &main->transform());

  // The sound manager has its clips and the input manager is there for the player's keys.
  SoundManager* sound = SoundManager::instance();
  ASSERT_NE(sound, nullptr);
  EXPECT_NE(sound->defaultSounds.countdownSound, nullptr);
  EXPECT_NE(sound->defaultSounds.startRaceSound, nullptr);
  ASSERT_NE(InputManager::instance(), nullptr);
  Statistics* player = Player();
  ASSERT_NE(player, nullptr);
  auto* control = player->gameObject()->GetComponent<PlayerControl>();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->enabled());

  // The bike's camera positions: the fixed one first, then the first-person one.
  ASSERT_EQ(pc->target.Get(), player->gameObject());
  ASSERT_EQ(pc->fixedCamPosition.size(), 2u);
  EXPECT_EQ(pc->fixedCamPosition[0]->GetComponent<ChildCameraPosition>()->mode, PlayerCamera::CameraMode::Fixed);
  EXPECT_EQ(pc->fixedCamPosition[1]->GetComponent<ChildCameraPosition>()->mode, PlayerCamera::CameraMode::FirstPerson);

  // The player's throttle moves the bike.
  const glm::vec3 before = player->transform().Position();
  input->KeyDown(KeyCode::UpArrow);
  driver.RunSeconds(4.0);
  input->KeyUp(KeyCode::UpArrow);
  EXPECT_GT(glm::distance(player->transform().Position(), before), 10.0f);

  // The camera key: fixed (the camera sits exactly on the position), first person, chase.
  Tap(KeyCode::V);
  EXPECT_EQ(pc->cameraMode, PlayerCamera::CameraMode::Fixed);
  EXPECT_LT(glm::distance(main->transform().Position(), pc->fixedCamPosition[0]->transform().Position()), 1e-3f);
  Tap(KeyCode::V);
  EXPECT_EQ(pc->cameraMode, PlayerCamera::CameraMode::FirstPerson);
  Tap(KeyCode::V);
  EXPECT_EQ(pc->cameraMode, PlayerCamera::CameraMode::Chase);
  EXPECT_EQ(pc->index, -1);
}

TEST_F(RaceCamerasTest, RaceDrawnOffscreenShowsSkyGroundAndThePlayersBike) {
  std::string why;
  auto context = gl::EglContext::Create(&why);
  if (!context) GTEST_SKIP() << "no off-screen OpenGL: " << why;
  vehicle::InstallBikeLook();
  tracklook::InstallTrackLook();
  {
    OpenLevelOneAndStart();  // drawn from here on only: software drawing is slow in this build
    auto renderer = std::make_unique<gl::GlRenderer>(320, 180);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    gl::GlRenderer* gr = renderer.get();
    engine.SetRender(std::move(renderer));
    driver.RunFrames(2);
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(gr->ReadPixels(w, h, px));
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };  // y from the top

    // Not blank: many colours, a blue sky at the top, no sky colour at the bottom.
    std::vector<bool> seen(4096, false);
    int colours = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = at(x, y);
        const int key = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
        if (!seen[static_cast<size_t>(key)]) seen[static_cast<size_t>(key)] = true, ++colours;
      }
    EXPECT_GT(colours, 60);
    const std::uint8_t* sky = at(w / 4, 2);
    EXPECT_GT(sky[2], sky[0] + 20) << "blue sky at the top";
    const std::uint8_t* ground = at(w / 2, h - 3);
    EXPECT_LT(ground[2], ground[0] + 20) << "road or grass at the bottom, not sky";

    // Bike 0 is red: its body shows in the middle of the lower half, behind which the chase
    // camera sits (the kerbs, also red, run along the sides).
    int red = 0;
    for (int y = h * 45 / 100; y < h * 85 / 100; ++y)
      for (int x = w * 42 / 100; x < w * 58 / 100; ++x) {
        const std::uint8_t* p = at(x, y);
        red += (p[0] > 90 && p[0] > 2 * p[1] && p[0] > 2 * p[2]) ? 1 : 0;
      }
    EXPECT_GT(red, 20) << "the player's red bike in front of the camera";

    // First person: the clocks under their red cowl and the bars across the bottom of the view.
    Tap(KeyCode::V);
    Tap(KeyCode::V);
    ASSERT_EQ(Camera::main()->gameObject()->GetComponent<PlayerCamera>()->cameraMode, PlayerCamera::CameraMode::FirstPerson);
    ASSERT_TRUE(gr->ReadPixels(w, h, px));
    int cowl = 0, dark = 0;
    for (int y = h * 62 / 100; y < h; ++y)
      for (int x = w * 35 / 100; x < w * 65 / 100; ++x) {
        const std::uint8_t* p = at(x, y);
        cowl += (p[0] > 90 && p[0] > 2 * p[1] && p[0] > 2 * p[2]) ? 1 : 0;
        dark += (p[0] < 40 && p[1] < 40 && p[2] < 40) ? 1 : 0;
      }
    EXPECT_GT(cowl, 20) << "the bike's red cowl over the clocks";
    EXPECT_GT(dark, 200) << "the clocks' housing and the bars";
    SceneManager::LoadScene("Menu");  // the scene, then the renderer, go while the context is current
    driver.RunFrames(1);
    engine.SetRender(std::make_unique<NullRender>());
  }
}
