// The camera manager: the scene's one listener riding on the active camera, the activations, the
// replay camera control and the minimap shown only while racing.
#include <gtest/gtest.h>

#include "camera/camera_manager.h"
#include "camera/child_camera_position.h"
#include "camera/player_camera.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "race/race_manager.h"
#include "race/race_wiring.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace {

// A race manager that only publishes itself: the minimap reads nothing but its state.
struct StagedRace : RaceManager {
  // Must be called by hand once the object exists, because the minimap test keeps that object
  // inactive.
  void Publish() {
    SetInstance(this);
    race::ConnectRaceScene(*this);
  }
};

// The cameras exist before the manager does, so a test can still move them, add components to them
// or leave one out before calling MakeManager. The driver is built on the engine, so the engine
// has to be declared first.
struct CameraManagerTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  Camera *grid = nullptr, *player = nullptr, *cinematic = nullptr, *minimap = nullptr;
  CameraManager* manager = nullptr;

  Camera* MakeCamera(const char* name) {
    GameObject* g = CreateObject(name);
    return g->AddComponent<Camera>();
  }
  void SetUp() override {
    grid = MakeCamera("grid");
    player = MakeCamera("player");
    player->gameObject()->AddComponent<PlayerCamera>();
    cinematic = MakeCamera("cinematic");
    minimap = MakeCamera("minimap");
  }

  // The object stays inactive while the camera fields are filled in, so the manager's start-up
  // sees them already set. With withGrid false, startingGridCamera stays unset.
  void MakeManager(bool withGrid = true) {
    GameObject* g = CreateObject("CameraManager");
    g->SetActive(false);
    manager = g->AddComponent<CameraManager>();
    if (withGrid) manager->startingGridCamera = grid;
    manager->playerCamera = player;
    manager->cinematicCamera = cinematic;
    manager->minimapCamera = minimap;
    g->SetActive(true);
  }
  // Dereferences audioListener, so it may only be called after MakeManager.
  Transform* ListenerParent() const { return manager->audioListener->transform().Parent(); }
};

}  // namespace

TEST_F(CameraManagerTest, CreatesTheOnlyListenerAndListsTheSwitchedCameras) {
  AudioListener* stray = player->gameObject()->AddComponent<AudioListener>();
  // The handle turns false once the listener is destroyed, whereas the raw pointer would be left
  // dangling.
  Handle<AudioListener> strayHandle(stray);
  MakeManager();
  driver.RunFrames(1);
  EXPECT_FALSE(strayHandle);
  ASSERT_TRUE(manager->audioListener);
  EXPECT_EQ(manager->audioListener->gameObject()->name, "AudioListener");
  EXPECT_EQ(FindObjectsOfType<AudioListener>(true).size(), 1u);
  EXPECT_EQ(CameraManager::instance(), manager);
  // The order is checked too: grid, player, cinematic. The minimap camera is left out of the list.
  ASSERT_EQ(manager->cameraList.size(), 3u);
  EXPECT_EQ(manager->cameraList[0].Get(), grid);
  EXPECT_EQ(manager->cameraList[1].Get(), player);
  EXPECT_EQ(manager->cameraList[2].Get(), cinematic);
}

TEST_F(CameraManagerTest, EachActivationEnablesOneCameraAndCarriesTheListener) {
  MakeManager();
  // Moved off the origin so that the distance check below cannot pass just because the cameras
  // share one position.
  player->transform().SetPosition({3, 2, 1});
  struct {
    void (CameraManager::*activate)();
    Camera* CameraManagerTest::*wanted;
  } cases[] = {{&CameraManager::ActivateStartingGridCamera, &CameraManagerTest::grid},
               {&CameraManager::ActivatePlayerCamera, &CameraManagerTest::player},
               {&CameraManager::ActivateCinematicCamera, &CameraManagerTest::cinematic}};
  // One manager goes through all three cases, so each pass also proves that the camera of the pass
  // before was switched off.
  for (const auto& c : cases) {
    Camera* wanted = this->*c.wanted;
    SCOPED_TRACE(wanted->gameObject()->name);
    (manager->*c.activate)();
    for (Camera* cam : {grid, player, cinematic}) EXPECT_EQ(cam->enabled(), cam == wanted) << cam->gameObject()->name;
    EXPECT_EQ(ListenerParent(), &wanted->transform());
    EXPECT_LT(glm::distance(manager->audioListener->transform().Position(), wanted->transform().Position()), 1e-5f);
    // The identity rotation, w first: the listener has no turn of its own and faces wherever its
    // camera faces.
    EXPECT_EQ(manager->audioListener->transform().LocalRotation(), glm::quat(1, 0, 0, 0));
  }
  EXPECT_TRUE(minimap->enabled()) << "the minimap is not one of the switched cameras";
}

TEST_F(CameraManagerTest, AnUnsetCameraIsNotSwitched) {
  MakeManager(/*withGrid=*/false);
  // The player camera goes first, so there is an active camera and a listener parent that the
  // unset grid camera must leave alone.
  manager->ActivatePlayerCamera();
  manager->ActivateStartingGridCamera();
  EXPECT_TRUE(player->enabled());
  EXPECT_EQ(ListenerParent(), &player->transform());
}

TEST_F(CameraManagerTest, ReplayControlGoesCinematicToPlayerThenThroughItsViews) {
  GameObject* bike = CreateObject("bike");
  bike->tag = "Player";
  bike->AddComponent<Rigidbody>()->isKinematic = true;
  // The single camera position sits on a child of the bike, so index 0 is the only valid one and
  // the next step runs past the end.
  CreateObject("seat", &bike->transform())->AddComponent<ChildCameraPosition>();
  MakeManager();
  // This frame lets the player camera find the bike and its position before any stepping.
  driver.RunFrames(1);
  auto* pc = player->gameObject()->GetComponent<PlayerCamera>();
  vehicle::Hooks().replayPlaying = [] { return true; };

  manager->ActivateCinematicCamera();
  // The first step only changes cameras. The view index stays at -1, which is why the next step
  // lands on 0.
  manager->SwicthBetweenReplayCameras();
  EXPECT_TRUE(player->enabled());
  EXPECT_FALSE(cinematic->enabled());

  manager->SwicthBetweenReplayCameras();
  EXPECT_EQ(pc->index, 0);
  EXPECT_EQ(pc->cameraMode, PlayerCamera::CameraMode::Fixed);
  EXPECT_TRUE(player->enabled());

  // Past the last position during a replay: back to the cinematic camera.
  manager->SwicthBetweenReplayCameras();
  EXPECT_EQ(pc->index, -1);
  EXPECT_EQ(pc->cameraMode, PlayerCamera::CameraMode::Chase);
  EXPECT_TRUE(cinematic->enabled());
  EXPECT_FALSE(player->enabled());
  EXPECT_EQ(ListenerParent(), &cinematic->transform());

  // Outside a replay the same step stays on the player camera.
  vehicle::Hooks().replayPlaying = [] { return false; };
  // The index is -1 again here, so two steps go to 0 and then past the end, as before; only the
  // replay hook's answer differs.
  manager->ActivatePlayerCamera();
  pc->SwitchCameras();
  pc->SwitchCameras();
  EXPECT_TRUE(player->enabled());
  EXPECT_FALSE(cinematic->enabled());
}

TEST_F(CameraManagerTest, MinimapShowsExactlyWhileRacing) {
  MakeManager();
  driver.RunFrames(1);
  EXPECT_TRUE(minimap->enabled()) << "no race manager: left as the scene has it";

  GameObject* g = CreateObject("race");
  g->SetActive(false);  // published without running the race manager's own set-up
  auto* race = g->AddComponent<StagedRace>();
  race->Publish();
  // Racing comes twice, so the minimap must also return after a pause, not just go off once.
  for (RaceState s : {RaceState::StartingGrid, RaceState::Racing, RaceState::Paused, RaceState::Racing,
                      RaceState::Complete, RaceState::Replay}) {
    race->_raceState = s;
    // The state is written straight to the field, so a frame has to run before the minimap follows
    // it.
    driver.RunFrames(1);
    EXPECT_EQ(minimap->enabled(), s == RaceState::Racing) << RaceStateName(s);
  }
}
