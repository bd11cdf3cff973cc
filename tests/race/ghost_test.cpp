// The time-trial ghost: which lap it shows after laps of 62, 60 and 65 seconds, that a ghost is
// no racer and collides with nothing, where it appears, and its translucent look.
#include <vector>

#include "platform/layers.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "race/race_fixture.h"
#include "replay/ghost_vehicle.h"

namespace {

// Runs a one-rider time trial and checks the ghost made from the player's recorded laps. A
// finished lap reports a GhostStep through the player's ghostStep callback, and the race's handler
// turns it into a ghost, reached through rm->activeGhostCar. The tests either drive NewLap to see
// which steps it reports, or fill the recorder by hand and call ghostStep directly to see what the
// ghost holds.
struct GhostTest : RaceFixture {
  GhostVehicle* recorder = nullptr;
  void SetUp() override {
    RaceSetup s;
    s.type = RaceType::TimeTrial;
    s.racers = 1;
    // More laps than the four that one test completes.
    s.laps = 10;
    Build(s);
    Frames(2);
    recorder = Player()->gameObject()->GetComponent<GhostVehicle>();
    ASSERT_NE(recorder, nullptr);
  }
  // One lap of `frames` recorded steps, each marked with the lap number.
  void RecordLap(int frames, float mark) {
    // Frames lie 1 m apart along z, starting 1 m above node 0. Throttle carries the mark, so a
    // ghost's first frame tells which lap it replays.
    for (int i = 0; i < frames; ++i) {
      replay::VehicleState s;
      s.Position = RaceFixture::NodePosition(0) + glm::vec3(0.0f, 1.0f, static_cast<float>(i));
      s.Throttle = mark;
      recorder->vehicleState.push_back(s);
    }
  }
  // Looks the ghost up afresh on each call, since a beaten lap replaces the object; null when
  // there is none.
  GhostVehicle* Ghost() {
    platform::GameObject* g = rm->activeGhostCar.Get();
    return g ? g->GetComponent<GhostVehicle>() : nullptr;
  }
};

TEST_F(GhostTest, LapLinesAnnounceFirstBeatenAndNotBeaten) {
  Statistics* st = Player();
  std::vector<GhostStep> steps;
  // Takes the place of the race's own handler, so steps are only collected here and no ghost is
  // made.
  st->ghostStep = [&](GhostStep s) { steps.push_back(s); };
  // 62 is the first lap, 60 beats it and 65 does not. The last 60 only equals the best and reports
  // nothing, hence three steps for four laps.
  for (float lap : {62.0f, 60.0f, 65.0f, 60.0f}) {
    st->lapTimeCounter = lap;
    st->NewLap();
  }
  EXPECT_EQ(steps, (std::vector<GhostStep>{GhostStep::FirstLap, GhostStep::Beaten, GhostStep::NotBeaten}));
  EXPECT_FLOAT_EQ(st->bestLapCounter, 60.0f);
}

TEST_F(GhostTest, ShowsTheBestLapSoFar) {
  Statistics* st = Player();
  // Calling an empty std::function would throw, so check that the race has installed its handler.
  ASSERT_TRUE(st->ghostStep);
  RecordLap(62, 1.0f);
  st->ghostStep(GhostStep::FirstLap);
  ASSERT_NE(Ghost(), nullptr);
  EXPECT_EQ(Ghost()->vehicleState.count(), 62);
  EXPECT_EQ(Ghost()->vehicleState[0].Throttle, 1.0f);
  EXPECT_TRUE(recorder->vehicleState.empty());  // recording starts afresh for the next lap

  RecordLap(60, 2.0f);
  // Fetched before the step, because afterwards the handle refers to the new ghost.
  platform::GameObject* first = rm->activeGhostCar.Get();
  st->ghostStep(GhostStep::Beaten);
  EXPECT_EQ(Ghost()->vehicleState.count(), 60);
  EXPECT_EQ(Ghost()->vehicleState[0].Throttle, 2.0f);
  EXPECT_TRUE(first->IsDestroying());  // one ghost at a time

  RecordLap(65, 3.0f);
  // The slower lap's 65 frames are dropped: the ghost still has 60 frames marked 2.
  st->ghostStep(GhostStep::NotBeaten);
  EXPECT_EQ(Ghost()->vehicleState.count(), 60);
  EXPECT_EQ(Ghost()->vehicleState[0].Throttle, 2.0f);
}

TEST_F(GhostTest, AGhostIsNoRacerCollidesWithNothingAndStartsOnItsFirstFrame) {
  RecordLap(100, 1.0f);
  Player()->ghostStep(GhostStep::FirstLap);
  platform::GameObject* ghost = rm->activeGhostCar.Get();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->name, "Ghost");
  EXPECT_EQ(ghost->tag, "Untagged");
  EXPECT_EQ(ghost->layer, platform::Layers::kIgnoreCollision);
  // Compared before another frame runs, as playback then moves the ghost off its first recorded
  // position.
  EXPECT_NEAR(glm::distance(ghost->transform().Position(), RaceFixture::NodePosition(0) + glm::vec3(0, 1, 0)), 0.0f, 1e-3f);
  Frames(1);
  EXPECT_EQ(ghost->GetComponentInChildren<Statistics>(true), nullptr);
  EXPECT_EQ(RaceManager::Racers().size(), 1u);  // the ghost takes no place
  // It rides its lap and then removes itself.
  Seconds(3.0);
  // The wait above must outlast the 100 recorded frames; a longer recording needs a longer wait.
  EXPECT_FALSE(rm->activeGhostCar);
}

TEST_F(GhostTest, AnEmptyLapGivesAGhostThatLeavesAtOnce) {
  Player()->ghostStep(GhostStep::FirstLap);
  Frames(3);
  EXPECT_FALSE(rm->activeGhostCar);
}

TEST_F(GhostTest, TheLookIsTranslucent) {
  platform::GameObject* part = platform::CreateObject("Part");
  // The renderer sits on a child, so ChangeMaterial has to reach below the object it is given.
  auto* child = platform::CreateObject("Body", &part->transform());
  auto* r = child->AddComponent<platform::MeshRenderer>();
  auto shared = platform::Material::Create("Paint", "Standard", glm::vec4(0.8f, 0.1f, 0.1f, 1.0f));
  r->SetMaterial(shared);
  rm->ChangeMaterial(*part);
  ASSERT_NE(r->material(), nullptr);
  EXPECT_EQ(r->material()->shader->name, "Transparent/Diffuse");
  EXPECT_FLOAT_EQ(r->material()->color.a, 0.3f);
  EXPECT_FLOAT_EQ(r->material()->color.r, 0.8f);
  EXPECT_FLOAT_EQ(shared->color.a, 1.0f);  // the bike's own material is untouched

  auto ghostMat = platform::Material::Create("GhostMat", "Unlit/Transparent");
  // With the flag set the given material itself is assigned, which is why the shared material is
  // compared, not a copy's colour.
  rm->useGhostMaterial = true;
  rm->ghostMaterial = ghostMat;
  rm->ChangeMaterial(*part);
  EXPECT_EQ(r->sharedMaterial(), ghostMat);
}

}  // namespace
