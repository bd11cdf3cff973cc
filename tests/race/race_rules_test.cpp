// Race rules that decide who gets paid and who is in the way: medal time trials, drift scoring
// in the place, the last racer standing, pausing, lap-knockout laps, knocked-out racers' layer,
// the engine start of a time trial and the speed-trap unit.
#include <gtest/gtest.h>

#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/format.h"
#include "platform/layers.h"
#include "race/time_trial_config.h"
#include "race_fixture.h"
#include "vehicle/drift_point_controller.h"
#include "vehicle/motorbike_controller.h"

namespace {

using Rules = RaceFixture;

struct MedalCase {
  float gold, silver, bronze;
  int place;
};

}  // namespace

TEST(TimeTrialMedals, EndsAfterItsLapsPlacedByTheBestLap) {
  // The player laps the 624 m ring at 100 m/s: a best lap of about 6.3 s.
  const MedalCase cases[] = {{7.0f, 8.0f, 9.0f, 1}, {5.0f, 6.5f, 9.0f, 2}, {5.0f, 6.0f, 7.0f, 3}, {3.0f, 4.0f, 5.0f, 4}};
  for (const MedalCase& c : cases) {
    struct F : RaceFixture { void TestBody() override {} } f;
    RaceSetup s;
    s.type = RaceType::TimeTrial;
    s.laps = 2;
    f.Build(s);
    f.rm->goldLapTime = c.gold;
    f.rm->silverLapTime = c.silver;
    f.rm->bronzeLapTime = c.bronze;
    f.rm->autopilot = true;  // the AI keeps the bike past the start line
    MenuManager::CurrentLevelReward = 1000;
    ASSERT_TRUE(f.RunUntil([&] { return f.rm->outcome().ended; }, 60.0)) << c.gold;
    EXPECT_EQ(f.rm->outcome().place, c.place) << c.gold << " best " << f.Player()->bestLapCounter;
    EXPECT_EQ(f.Player()->lap, 3);
    EXPECT_EQ(f.rm->outcome().reward, RewardForPlace(1000, c.place));
    EXPECT_TRUE(f.rm->StartEnigneSound);  // the engines start in a time trial too
  }
}

TEST_F(Rules, TheLastRacerStandingInAnEliminationIsFirstWhateverTheStandingsSaid) {
  RaceSetup s;
  s.type = RaceType::Elimination;
  s.racers = 2;
  Build(s);
  RunToGo();
  MenuManager::CurrentLevelReward = 500;
  Statistics* player = Player();
  for (Statistics* r : Racers())
    if (r != player) rm->KnockoutRacer(r);
  player->rank = 2;  // a standing up to half a second old
  rm->AllOpponentsEliminated();
  EXPECT_EQ(rm->outcome().place, 1);
  EXPECT_EQ(rm->outcome().reward, 500);
}

TEST_F(Rules, PauseIsRefusedOnceThePlayersRaceIsOver) {
  Build(RaceSetup{});
  RunToGo();
  for (RaceState state : {RaceState::Complete, RaceState::KnockedOut, RaceState::Replay}) {
    rm->_raceState = state;
    rm->PauseRace();
    EXPECT_EQ(rm->_raceState, state) << RaceStateName(state);
    EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
  }
  rm->_raceState = RaceState::Racing;
  rm->PauseRace();
  EXPECT_EQ(rm->_raceState, RaceState::Paused);
  rm->PauseRace();
}

TEST_F(Rules, LapKnockoutLapsFollowTheFieldTheGridHolds) {
  RaceSetup s;
  s.type = RaceType::LapKnockout;
  s.racers = 11;
  s.spawnPoints = 8;
  Build(s);
  Frames(1);
  EXPECT_EQ(rm->totalRacers, 8);
  EXPECT_EQ(rm->totalLaps, 7);
}

TEST_F(Rules, KnockedOutAndRespawningAiRacersLeaveTheRacersLayerBodyIncluded) {
  Build(RaceSetup{});
  RunToGo();
  std::vector<Statistics*> ai;
  for (Statistics* r : Racers())
    if (!r->IsPlayer()) ai.push_back(r);
  ASSERT_GE(ai.size(), 2u);
  rm->KnockoutRacer(ai[0]);
  EXPECT_EQ(ai[0]->gameObject()->layer, platform::Layers::kIgnoreCollision);
  rm->RespawnRacer(ai[1]->transform(), nullptr, 3.0f);
  EXPECT_EQ(ai[1]->gameObject()->layer, platform::Layers::kIgnoreCollision);
  Seconds(3.1);
  EXPECT_EQ(ai[1]->gameObject()->layer, platform::Layers::NameToLayer("Default"));
}

TEST_F(Rules, SpeedTrapsCountAndTellTheSpeedInTheBikesUnit) {
  RaceSetup s;
  s.type = RaceType::SpeedTrap;
  s.racers = 1;
  s.laps = 1;
  s.speedTraps = {200.0f};
  Build(s);
  ASSERT_TRUE(RunUntil([&] { return Player() && Player()->speedRecord > 0.0f; }, 30.0));
  EXPECT_FLOAT_EQ(Player()->speedRecord, 360.0f);  // 100 m/s
  EXPECT_EQ(hud->Count("info", "+ 360 km/h"), 1);
}

// ---------------------------------------------------------------------------------------------
// Drift scoring on a drift race's player. The scorer's body is a stand-in whose speed the test
// sets; the car controller's part (the `drifting` flag) is written by hand.

namespace {

struct Drift : RaceFixture {
  DriftPointController* scorer = nullptr;
  platform::Rigidbody* body = nullptr;

  void SetUp() override {
    RaceSetup s;
    s.type = RaceType::Drift;
    s.laps = 100;  // the laps never end these races
    s.playerSpeed = 5.0f;
    Build(s);
    RunToGo();
    scorer = Player()->gameObject()->GetComponent<DriftPointController>();
    ASSERT_NE(scorer, nullptr);
    body = platform::CreateObject("Body")->AddComponent<platform::Rigidbody>();
    body->isKinematic = true;
    scorer->rigid = body;
    SetMph(30.0f);
  }
  void SetMph(float mph) { body->SetVelocity({0.0f, 0.0f, mph / 2.237f}); }
  void Slide(double seconds) {
    scorer->drifting = true;
    Seconds(seconds);
    scorer->drifting = false;
  }
  platform::Collision Hit(float speed) {
    platform::Collision c;
    c.relativeVelocity = {speed, 0.0f, 0.0f};
    return c;
  }
};

}  // namespace

TEST_F(Drift, SlidesBankPointsTimesTheMultiplierAfterThreeQuietSeconds) {
  Slide(4.0);
  Seconds(2.9);
  EXPECT_EQ(scorer->totalDriftPoints, 0.0f);
  Seconds(0.2);
  EXPECT_NEAR(scorer->totalDriftPoints, 2000.0f, 10.0f);
  ASSERT_NE(hud->Find("drift", "+ " + platform::Format::N0(scorer->totalDriftPoints)), nullptr);
  EXPECT_GE(scorer->totalDriftPoints, 1000.0f);  // shown with a thousands separator
  const float first = scorer->totalDriftPoints;

  Slide(6.0);  // past five seconds: multiplier 2
  Seconds(3.1);
  const float second = scorer->totalDriftPoints - first;
  EXPECT_NEAR(second, 6000.0f, 20.0f);
  EXPECT_EQ(scorer->bestDrift, second);  // the best slide is the banked, multiplied one
  EXPECT_NE(hud->Find("drift", "+ " + platform::Format::N0(second)), nullptr);
}

TEST_F(Drift, ACrashDropsTheSlideAndTheNextSecondIsIgnored) {
  Slide(2.0);
  scorer->OnCollisionEnter(Hit(10.0f));
  EXPECT_EQ(hud->Count("drift", "Drift Failed!"), 1);
  EXPECT_EQ(scorer->currentDriftPoints, 0.0f);
  Slide(0.5);
  scorer->OnCollisionEnter(Hit(10.0f));  // within a second of the last check
  EXPECT_EQ(hud->Count("drift", "Drift Failed!"), 1);
  EXPECT_GT(scorer->currentDriftPoints, 0.0f);
}

TEST_F(Drift, SlowOrPausedSlidesScoreNothing) {
  SetMph(9.0f);
  Slide(1.0);
  EXPECT_EQ(scorer->currentDriftPoints, 0.0f);
  SetMph(30.0f);
  rm->_raceState = RaceState::Paused;
  Slide(1.0);
  EXPECT_EQ(scorer->currentDriftPoints, 0.0f);
}

TEST_F(Drift, TheSlideRunningAtTheFinishIsBankedBeforeThePlaceIsTaken) {
  rm->goldDriftPoints = 15000.0f;
  rm->silverDriftPoints = 5000.0f;
  rm->bronzeDriftPoints = 1000.0f;
  scorer->drifting = true;
  Seconds(12.0);  // 6000 points, multiplier 3: 18000
  Player()->FinishRace();
  EXPECT_NEAR(scorer->totalDriftPoints, 18000.0f, 40.0f);
  EXPECT_EQ(rm->outcome().place, 1);
  Seconds(5.0);  // nothing scores after the finish
  EXPECT_NEAR(scorer->totalDriftPoints, 18000.0f, 40.0f);
}

TEST_F(Drift, AScorerOnAMotorbikeSwitchesItselfOff) {
  platform::GameObject* bike = platform::CreateObject("Bike");
  bike->SetActive(false);
  bike->AddComponent<Motorbike_Controller>();
  auto* s = bike->AddComponent<DriftPointController>();
  bike->SetActive(true);
  EXPECT_FALSE(s->enabled());
}
