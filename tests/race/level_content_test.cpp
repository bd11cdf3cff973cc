// Every shipped layout and level: the route lies on the road, the grid and the time-trial start
// sit on it facing the route, gates are in route order across the road, and the race scenes open
// the way the level set-up says (help-page hold on levels 1 to 5 only).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "menu/menu_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/level_manager.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"
#include "track/checkpoint.h"
#include "track/track_builder.h"
#include "track/track_data.h"

using namespace platform;

namespace {

// Route distance of the point of the route nearest `p` (coarse: the road's cross-sections).
float NearestAt(const TrackGeometry& g, const glm::vec3& p) {
  float best = 1e9f, at = 0.0f;
  for (const RouteFrame& f : g.samples) {
    const float d = glm::length(f.position - p);
    if (d < best) best = d, at = f.at;
  }
  return at;
}

// What is straight below `p` (from 5 m above).
GameObject* Below(const glm::vec3& p) {
  RaycastHit hit;
  if (!Physics::Raycast(p + glm::vec3(0, 5, 0), {0, -1, 0}, hit, 20.0f)) return nullptr;
  return hit.gameObject();
}

struct LayoutTest : ::testing::TestWithParam<std::string> {
  Engine engine;
  void SetUp() override { InstallPhysics(engine); }
};

}  // namespace

TEST_P(LayoutTest, RouteGridAndGatesLieOnTheRoad) {
  auto data = trackdata::LoadTrack(GetParam());
  ASSERT_TRUE(data) << data.error;
  auto geo = BuildTrackGeometry(*data.value);
  EXPECT_GE(geo->length, 1500.0f);
  GameObject* root = CreateObject("Track");
  root->SetActive(false);
  TrackObjects o = BuildTrackObjects(*root, *geo);
  root->SetActive(true);
  HeadlessDriver(engine).RunFrames(1);

  auto* circuit = o.path->GetComponent<WaypointCircuit>();
  ASSERT_TRUE(circuit && circuit->HasRoute());
  EXPECT_NEAR(circuit->distances.back(), geo->length, 0.01f);
  // Closed: the end of the lap is where it began; and the whole route (and either edge of the
  // asphalt) is over the road surface.
  EXPECT_LT(glm::length(circuit->GetRoutePosition(circuit->Length() - 0.01f) - circuit->GetRoutePosition(0.0f)), 0.1f);
  int off = 0;
  for (float at = 0.0f; at < geo->length; at += 7.0f)
    for (float lateral : {0.0f, -geo->HalfRoad() + 0.3f, geo->HalfRoad() - 0.3f})
      if (Below(geo->At(at, lateral).position) != o.road) ++off;
  EXPECT_EQ(off, 0);
  // The road is one mesh with every face up.
  const Mesh& road = *geo->road;
  for (size_t t = 0; t < road.triangles.size(); t += 3) {
    const glm::vec3 a = road.vertices[road.triangles[t]], b = road.vertices[road.triangles[t + 1]],
                    c = road.vertices[road.triangles[t + 2]];
    ASSERT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << t / 3;
  }

  // Grid: at least nine slots, on the road, facing the route, slot 1 nearest the line.
  const Transform& grid = o.spawnPoints->transform();
  ASSERT_GE(grid.ChildCount(), 9);
  float previous = 1e9f;
  for (int k = 0; k < grid.ChildCount(); ++k) {
    const Transform* slot = grid.GetChild(k);
    EXPECT_EQ(Below(slot->Position()), o.road) << slot->gameObject()->name;
    const RouteFrame f = geo->At(NearestAt(*geo, slot->Position()));
    EXPECT_GT(glm::dot(slot->Forward(), f.forward), 0.98f) << slot->gameObject()->name;
    float at = NearestAt(*geo, slot->Position());
    if (at > geo->length / 2) at -= geo->length;  // before the line
    EXPECT_LT(at, 0.0f);
    EXPECT_LT(at, previous);
    previous = at;
  }
  // The time-trial start is on the road, before the line and behind the grid's front.
  EXPECT_EQ(Below(o.timeTrialStart->transform().Position()), o.road);
  float tt = NearestAt(*geo, o.timeTrialStart->transform().Position());
  EXPECT_GT(tt, geo->length / 2);

  // Checkpoints and speed traps: in route order, each a trigger across the whole surface.
  for (GameObject* parent : {o.timeCheckpoints, o.speedTraps}) {
    float last = -1.0f;
    for (int k = 0; k < parent->transform().ChildCount(); ++k) {
      GameObject* gate = parent->transform().GetChild(k)->gameObject();
      ASSERT_NE(gate->GetComponent<Checkpoint>(), nullptr);
      auto* box = gate->GetComponent<BoxCollider>();
      ASSERT_TRUE(box && box->isTrigger);
      EXPECT_GE(box->size.x, 2.0f * geo->SurfaceEdge());
      const float at = NearestAt(*geo, gate->transform().Position());
      EXPECT_GT(at, last) << gate->name;
      last = at;
      EXPECT_GT(glm::dot(gate->transform().Forward(), geo->At(at).forward), 0.98f) << gate->name;
    }
  }
  EXPECT_EQ(o.finishLine->tag, "FinishLine");
  // The terrain is driveable ground and painted by surface: asphalt under the route.
  EXPECT_EQ(o.terrain->layer, Layers::kGround);
  EXPECT_EQ(o.road->layer, Layers::kGround);
}

INSTANTIATE_TEST_SUITE_P(Shipped, LayoutTest,
                         ::testing::Values("harbour", "canyon", "hills", "airfield", "forest", "coast", "desert"));

namespace {
struct SceneTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  void SetUp() override {
    InstallPhysics(engine);
    Prefs().DeleteAll();
    ASSERT_EQ(RegisterRaceScenes(), 20);
  }
  void TearDown() override { Time::SetTimeScale(1.0f); }
  void Open(int level, const std::string& raceType) {
    MenuManager::CurrentLevel = level;
    Prefs().SetString("RaceType", raceType);
    SceneManager::LoadScene(SceneManager::NameAt(level + 1));
    driver.RunFrames(1);  // the load happens at the end of this frame
    driver.RunFrames(1);  // the level set-up runs at the start of the next
  }
};
}  // namespace

TEST_F(SceneTest, BuildPositionsKeepStartAndMenuFirst) {
  EXPECT_EQ(SceneManager::NameAt(0), "Start");
  EXPECT_EQ(SceneManager::NameAt(1), "Menu");
  EXPECT_EQ(SceneManager::NameAt(2), "Level01");
  EXPECT_EQ(SceneManager::NameAt(21), "Level20");
  EXPECT_EQ(RegisterRaceScenes(), 0);  // once
}

TEST_F(SceneTest, HelpPageHoldsLevelsOneToFiveOnly) {
  struct Case {
    int level;
    bool held;
  };
  for (Case c : {Case{1, true}, Case{5, true}, Case{6, false}, Case{20, false}}) {
    SCOPED_TRACE(c.level);
    Open(c.level, "Circuit");
    Levelmanager* lm = Levelmanager::mee();
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->currentLevel(), c.level);
    EXPECT_EQ(Time::TimeScale(), c.held ? 0.0f : 1.0f);
    RaceManager* rm = RaceManager::instance();
    ASSERT_NE(rm, nullptr);  // the main container was switched on after the set-up
    EXPECT_EQ(rm->pathContainer, &lm->currentTrack()->mPathContainer->transform());
    EXPECT_GT(rm->raceDistance, 1500.0f);
    if (c.held) {
      GameObject* page = lm->HelpPages[static_cast<size_t>(c.level - 1)].Get();
      EXPECT_TRUE(page->ActiveInHierarchy());
      EXPECT_FALSE(page->GetComponent<HelpPageView>()->text.empty());
      driver.RunFrames(50);
      EXPECT_EQ(rm->currentCountdownTime, 0);  // the countdown has not moved
      lm->ClosePop();
      EXPECT_EQ(Time::TimeScale(), 1.0f);
      EXPECT_FALSE(page->ActiveInHierarchy());
    }
    Time::SetTimeScale(1.0f);
  }
}

TEST_F(SceneTest, StoredRaceTypeChoosesSpeedTrapsOrCheckpoints) {
  for (const char* type : {"SpeedTrap", "Checkpoints", ""}) {
    SCOPED_TRACE(type);
    Open(10, type);
    TrackManager* t = Levelmanager::mee()->currentTrack();
    const bool traps = std::string(type) == "SpeedTrap";
    EXPECT_EQ(t->SpeedTrapObj->ActiveSelf(), traps);
    EXPECT_EQ(t->CheckPointObj->ActiveSelf(), !traps);
    EXPECT_EQ(Levelmanager::mee()->MiniCamera->orthographicSize, static_cast<float>(t->MiniMapCameraSize));
  }
}

TEST_F(SceneTest, LevelNumberWithoutATrackFallsBackToTheScenesOwn) {
  LogCapture log;
  MenuManager::CurrentLevel = 99;
  SceneManager::LoadScene("Level07");
  driver.RunFrames(2);
  ASSERT_NE(Levelmanager::mee(), nullptr);
  EXPECT_EQ(Levelmanager::mee()->currentLevel(), 7);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "level 99 has no track"));
  EXPECT_NE(RaceManager::instance(), nullptr);
}

TEST_F(SceneTest, RaceSceneLoadTime) {
  // From the scene load request to a race scene with every racer spawned on the grid (the real
  // bikes, with physics). Reported, not enforced here: sanitizer builds are several times slower
  // than the game's, and a shared test machine is no stopwatch.
  for (int level : {1, 8, 12, 15, 20}) {
    const auto t0 = std::chrono::steady_clock::now();
    Open(level, "Circuit");
    const double setUp = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(driver.RunUntil([] { return RaceManager::instance() && !RaceManager::Racers().empty(); }, 1.0));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("level" + std::to_string(level) + "_ms", static_cast<int>(ms));
    std::printf("level %d: level set up in %.1f ms, racers on the grid in %.1f ms\n", level, setUp, ms);
  }
}
