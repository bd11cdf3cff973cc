// Every shipped layout and level: the route lies on the road, whose collider follows the smooth
// surface without steps or creases, the grid and the time-trial start
// sit on it facing the route, gates are in route order across the road, and the race scenes open
// the way the level set-up says (help-page hold on levels 1 to 5 only).
#include <gtest/gtest.h>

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
#include "track/statistics.h"
#include "track/layout_style.h"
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
  // Closed: the end of the lap is where it began.
  EXPECT_LT(glm::length(circuit->GetRoutePosition(circuit->Length() - 0.01f) - circuit->GetRoutePosition(0.0f)), 0.1f);
  // The collider is the smooth surface the racers follow, across the asphalt and the shoulders and
  // all the way round (the lap line included): every metre, what a wheel ray hits is the road, at
  // the route's height and tilted with it, so there is no step or crease for a wheel to catch.
  // The walls stand at the end of the run-off on both sides (their colliders are the blocks under
  // the barriers' object).
  int off = 0, high = 0, tilted = 0, walls = 0;
  float worstHeight = 0.0f;
  const float edge = geo->SurfaceEdge();
  for (float at = 0.0f; at < geo->length; at += 1.0f) {
    const RouteFrame centre = geo->At(at);
    glm::vec3 up = glm::normalize(glm::cross(centre.forward, centre.right));
    if (up.y < 0.0f) up = -up;
    for (float lateral : {-edge + 0.2f, -geo->HalfRoad(), 0.0f, geo->HalfRoad(), edge - 0.2f}) {
      const glm::vec3 p = geo->At(at, lateral).position;
      RaycastHit hit;
      if (!Physics::Raycast(p + glm::vec3(0, 5, 0), {0, -1, 0}, hit, 20.0f) || hit.gameObject() != o.road) {
        ++off;
        continue;
      }
      worstHeight = std::max(worstHeight, std::abs(hit.point.y - p.y));
      if (std::abs(hit.point.y - p.y) > 0.02f) ++high;
      if (glm::dot(hit.normal, up) < std::cos(glm::radians(1.5f))) ++tilted;
    }
    if (static_cast<int>(at) % 5 == 0)
      for (float side : {-1.0f, 1.0f}) {
        RaycastHit hit;
        const glm::vec3 from = centre.position + glm::vec3(0, 0.5f, 0);
        if (!Physics::Raycast(from, centre.right * side, hit, geo->BarrierOffset() + 1.0f, Layers::Mask({"Default"})) ||
            hit.gameObject()->transform().Parent() != &o.barriers->transform() ||
            std::abs(hit.distance - geo->BarrierOffset()) > 0.05f)
          ++walls;
      }
  }
  EXPECT_EQ(off, 0);
  EXPECT_EQ(high, 0) << "worst height difference " << worstHeight << " m";
  EXPECT_EQ(tilted, 0);
  EXPECT_EQ(walls, 0);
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

// Scenery has no colliders: everything a layout places stands beyond the barriers from every part
// of the route (a tree inside a hairpin is near the other leg too), where no bike can reach.
TEST_P(LayoutTest, SceneryStandsBeyondTheBarriersOfEveryLegOfTheRoute) {
  auto data = trackdata::LoadTrack(GetParam());
  ASSERT_TRUE(data) << data.error;
  auto geo = BuildTrackGeometry(*data.value);
  for (const trackdata::Scenery& s : geo->data.scenery) {
    const glm::vec3 p = geo->At(s.at, s.offset).position;
    // The object's own half footprint: the widest of the shapes the track builds, by scale.
    const float half = 3.0f * s.scale;
    float nearest = 1e9f;
    for (const RouteFrame& f : geo->samples) nearest = std::min(nearest, glm::length(glm::vec2(p.x - f.position.x, p.z - f.position.z)));
    EXPECT_GT(nearest - half, geo->BarrierOffset())
        << s.kind << " at " << s.at << " offset " << s.offset;
  }
}

// The land beyond the barriers is the layout's own, and none of it reaches inside them: the
// run-off stays flat at the road's height all round, water (where there is any) lies below
// every point of the road and the run-off, the sea layouts have open water past their quays or
// cliffs, and the canyon's walls rise close to the road.
TEST_P(LayoutTest, TheLandIsTheLayoutsOwnAndStaysOutsideTheBarriers) {
  auto data = trackdata::LoadTrack(GetParam());
  ASSERT_TRUE(data) << data.error;
  auto geo = BuildTrackGeometry(*data.value);
  ASSERT_TRUE(geo->terrain);
  const track::LayoutStyle& style = track::StyleOf(GetParam());
  auto ground = [&](const glm::vec3& p) {
    return geo->terrainCorner.y + geo->terrain->GetInterpolatedHeight(p.x - geo->terrainCorner.x, p.z - geo->terrainCorner.z);
  };
  int raised = 0, flooded = 0;
  float wall = 0.0f;
  int wallSamples = 0;
  for (float at = 0.0f; at < geo->length; at += 7.0f)
    for (float side : {-1.0f, 1.0f}) {
      const glm::vec3 runoff = geo->At(at, side * (geo->BarrierOffset() - 1.5f)).position;
      if (std::abs(ground(runoff) - runoff.y) > 0.35f) ++raised;
      if (geo->HasWater() && ground(runoff) < geo->waterLevel + 1.0f) ++flooded;
      const glm::vec3 beyond = geo->At(at, side * (geo->BarrierOffset() + 30.0f)).position;
      wall += ground(beyond) - beyond.y;
      ++wallSamples;
    }
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(flooded, 0);
  const bool sea = style.land == track::Land::Harbour || style.land == track::Land::Coast;
  EXPECT_EQ(geo->HasWater(), sea);
  if (sea) {
    for (const RouteFrame& f : geo->samples) ASSERT_GT(f.position.y, geo->waterLevel + 1.5f);
    int underWater = 0;
    const auto& h = geo->terrain->heights();
    for (float v : h) underWater += geo->terrainCorner.y + v * geo->terrain->size.y < geo->waterLevel - 1.0f;
    EXPECT_GT(underWater, static_cast<int>(h.size() / 20)) << "open water";
  }
  if (style.land == track::Land::Canyon) {
    EXPECT_GT(wall / wallSamples, 8.0f) << "walls 30 m past the barrier";
  }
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

TEST_F(SceneTest, EveryLevelOpensOnItsTrackWithItsFieldOnTheRoad) {
  // As Play opens each level (the menu's keys, then the race scene by name): the level's own
  // track, race type and route, and every racer of its field spawned on the road. How long the
  // load takes is measured by `slipstream levels --load-times`, not here.
  MenuData menu;
  ASSERT_TRUE(menu.Load());
  menu.StartUp();
  for (int level = 1; level <= static_cast<int>(menu.menuTracks.size()); ++level) {
    SCOPED_TRACE(level);
    const MenuTrack& record = menu.menuTracks[static_cast<size_t>(level - 1)];
    menu.menuTracks[static_cast<size_t>(level - 1)].unlocked = true;  // a fresh save has level 1 only
    menu.ShowTrack(level - 1);
    SceneManager::LoadScene(menu.Play());
    ASSERT_TRUE(driver.RunUntil([] { return RaceManager::instance() && !RaceManager::Racers().empty(); }, 1.0));
    Levelmanager* lm = Levelmanager::mee();
    ASSERT_EQ(lm->currentLevel(), level);
    RaceManager* rm = RaceManager::instance();
    EXPECT_EQ(RaceTypeName(rm->_raceType), record.raceType);
    EXPECT_GT(rm->raceDistance, 1500.0f);
    const bool alone = record.raceType == "TimeTrial" || record.raceType == "Drift";
    EXPECT_EQ(static_cast<int>(RaceManager::Racers().size()), alone ? 1 : record.aiCount + 1);
    GameObject* road = lm->currentTrack()->gameObject()->transform().Find("Road")->gameObject();
    for (Statistics* r : RaceManager::Racers()) {
      bool onRoad = false;
      for (const RaycastHit& hit : Physics::RaycastAll(r->transform().Position() + glm::vec3(0, 3, 0), {0, -1, 0}, 10.0f))
        onRoad = onRoad || hit.gameObject() == road;
      EXPECT_TRUE(onRoad) << r->racerDetails.racerName;
    }
    Time::SetTimeScale(1.0f);
  }
}
