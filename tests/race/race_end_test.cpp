/*
 * Drives whole races in simulated time and checks how laps count and how races end: best time
 * keys, places, rewards, unlocks and knockouts. Except for the time trial, a test fills a
 * RaceSetup, builds the scene, runs to "GO!" and then steps the engine, reading results from
 * Statistics, RaceManager, the preferences and the recorded HUD calls. Tests that loop over cases
 * make a local fixture for each one, so that engine and save start fresh. Where a deadline
 * matters, the waits stop just before and just after it.
 */
#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "race/time_trial_config.h"
#include "race_fixture.h"

using Laps = RaceFixture;

TEST_F(Laps, LineBeforeLastNodeDoesNotCountAndFinalLapIsAnnounced) {
  RaceSetup s;
  s.racers = 1;
  s.laps = 3;
  Build(s);
  RunToGo();
  Statistics* p = Player();
  // The start crossing comes before the lap's last node: still lap 1.
  Seconds(1.0);
  EXPECT_EQ(p->lap, 1);
  EXPECT_FALSE(p->passedAllNodes);
  p->OnLapLine();  // a crossing with the lap unfinished does nothing
  EXPECT_EQ(p->lap, 1);
  // At 100 m/s a lap of about 624 m takes some 6.2 s, so lap 3 begins roughly 13 s after "GO!" and
  // the limit of 30 s only stops a race that is stuck.
  ASSERT_TRUE(RunUntil([&] { return p->lap == 3; }, 30.0));
  EXPECT_EQ(hud->Count("info", "Final Lap!"), 1);
  EXPECT_FALSE(p->finishedRace);
  ASSERT_TRUE(RunUntil([&] { return p->finishedRace; }, 30.0));
  // The counter steps past totalLaps on the finishing crossing: 3 laps leave it at 4.
  EXPECT_EQ(p->lap, 4);
  EXPECT_TRUE(rm->raceCompleted);
  EXPECT_EQ(rm->outcome().place, p->rank);
  // Best time keys: written once, text and seconds agree.
  const std::string scene = platform::SceneManager::ActiveScene().name();
  ASSERT_TRUE(platform::Prefs().HasKey("BestTimeFloat" + scene));
  EXPECT_EQ(platform::Prefs().GetString("BestTime" + scene), RaceManager::FormatTime(platform::Prefs().GetFloat("BestTimeFloat" + scene)));
  EXPECT_NEAR(platform::Prefs().GetFloat("BestTimeFloat" + scene), p->bestLapCounter, 1e-4f);
}

TEST_F(Laps, OneLapNeverAnnouncesFinalLapAndBestTimeOnlyWhenFaster) {
  RaceSetup s;
  s.racers = 1;
  s.laps = 1;
  Build(s);
  const std::string scene = platform::SceneManager::ActiveScene().name();
  // A lap takes about 6 s here, so a stored 1 s cannot be beaten. Both keys are seeded before the
  // race, and the text is checked at the end to show that it was not rewritten.
  platform::Prefs().SetFloat("BestTimeFloat" + scene, 1.0f);  // unbeatable
  platform::Prefs().SetString("BestTime" + scene, "00:01:00");
  RunToGo();
  ASSERT_TRUE(RunUntil([&] { return Player()->finishedRace; }, 30.0));
  EXPECT_EQ(hud->Count("info", "Final Lap!"), 0);
  EXPECT_EQ(hud->Count("info", "New best time!"), 0);
  EXPECT_EQ(platform::Prefs().GetString("BestTime" + scene), "00:01:00");
}

TEST(LapTimes, CountDownRacesTimeTheLapNotTheClockLeft) {
  // The checkpoint and elimination clocks count down (and the elimination one on below zero): the
  // best lap, its keys and its text are still the lap's own time.
  for (RaceType type : {RaceType::Checkpoints, RaceType::Elimination}) {
    SCOPED_TRACE(RaceTypeName(type));
    // TestBody is pure virtual in ::testing::Test, so a fixture made by hand has to override it.
    // Being local to the loop body, it is destroyed before the next race type builds its own
    // engine and preferences.
    struct F : RaceFixture { void TestBody() override {} } f;
    RaceSetup s;
    s.type = type;
    // An elimination race with 3 racers still has two left after the first knockout at 30 s. With
    // 2 it would already be over when the clock is read past 32 s.
    s.racers = type == RaceType::Elimination ? 3 : 1;
    // Six laps take about 37 s at 100 m/s, so the player is still racing at 32 s; five would end
    // at about 31 s.
    s.laps = 6;
    s.timeCheckpoints = {300.0f};
    f.Build(s);
    f.RunToGo();
    Statistics* p = f.Player();
    // The leading zero makes the first lap run from the start of the total time, including the 18
    // m up to the line. Four crossings then give four lap lengths.
    std::vector<float> lapEnds{0.0f};
    for (int lap = 2; lap <= 5; ++lap) {
      ASSERT_TRUE(f.RunUntil([&] { return p->lap == lap; }, 20.0));
      lapEnds.push_back(p->totalTimeCounter);
    }
    float fastest = 1e9f;
    // Worked out from the total time, which counts up, so the expected value does not depend on
    // the lap clock under test.
    for (size_t k = 1; k < lapEnds.size(); ++k) fastest = std::min(fastest, lapEnds[k] - lapEnds[k - 1]);
    EXPECT_NEAR(p->bestLapCounter, fastest, 1e-3f);
    EXPECT_EQ(p->bestLapTime, RaceManager::FormatTime(fastest));
    const std::string scene = platform::SceneManager::ActiveScene().name();
    EXPECT_NEAR(platform::Prefs().GetFloat("BestTimeFloat" + scene), fastest, 1e-3f);
    EXPECT_EQ(platform::Prefs().GetString("BestTime" + scene), RaceManager::FormatTime(fastest));
    if (type == RaceType::Elimination) {
      // Past the 30 s the lap clock started with, it reads as no time left.
      ASSERT_TRUE(f.RunUntil([&] { return p->totalTimeCounter > 32.0f; }, 10.0));
      ASSERT_FALSE(p->finishedRace);
      // The counter itself goes below zero; only its text stops at zero.
      EXPECT_LT(p->lapTimeCounter, 0.0f);
      EXPECT_EQ(p->CurrentLapTime(), "00:00:00");
    }
  }
}

TEST_F(Laps, TimeTrialNeverFinishesByLapsAndStartsOnce) {
  RaceSetup s;
  s.type = RaceType::TimeTrial;
  s.laps = 1;
  Build(s);
  Frames(1);
  // The setup still asks for the default 4 racers, but a time trial spawns the player alone.
  EXPECT_EQ(Racers().size(), 1u);
  // The state is Racing from the first frame, while raceStarted waits for the line to be crossed.
  EXPECT_EQ(rm->_raceState, RaceState::Racing);
  EXPECT_FALSE(rm->raceStarted);
  EXPECT_EQ(hud->Count("info", "Auto Drive..."), 1);
  auto* tt = Player()->gameObject()->GetComponent<TimeTrialConfig>();
  ASSERT_NE(tt, nullptr);
  auto* line = finishLine->GetComponent<platform::BoxCollider>();
  // The trigger is called by hand, so the start does not depend on when the car arrives.
  tt->OnTriggerEnter(*line);
  tt->OnTriggerEnter(*line);  // within the second: ignored
  EXPECT_EQ(hud->Count("countdown", "GO!"), 1);
  EXPECT_TRUE(rm->raceStarted);
  Seconds(1.1);
  EXPECT_EQ(Player()->gameObject()->GetComponent<TimeTrialConfig>(), nullptr);
  Seconds(20.0);
  // With totalLaps at 1, reaching lap 3 shows that the lap limit does not end this race type.
  EXPECT_GE(Player()->lap, 3);
  EXPECT_FALSE(Player()->finishedRace);
}

// One row of the table: the level raced and the highest unlocked level before the race, the
// finishing place, then the unlock count, payment and race state expected afterwards.
struct EndCase {
  int level, unlocked, place, wantUnlocked, wantPaid;
  const char* text;
  RaceState state;
};

// The full reward of 1000 goes to first place, 750 to second, 500 to third and nothing to fourth.
// A top-three place unlocks one more level only when the level raced is the highest unlocked:
// level 4 of 4 gives 5, while level 2 of 4 stays at 4.
TEST(RaceEnd, PlaceRewardAndUnlockTable) {
  const EndCase cases[] = {
      {4, 4, 1, 5, 1000, "比赛结束", RaceState::Complete},
      {2, 4, 1, 4, 1000, "比赛结束", RaceState::Complete},
      {4, 4, 2, 5, 750, "比赛结束", RaceState::Complete},
      {4, 4, 3, 5, 500, "比赛结束", RaceState::Complete},
      {4, 4, 4, 4, 0, "你输了比赛", RaceState::KnockedOut},
  };
  for (const auto& c : cases) {
    struct F : RaceFixture { void TestBody() override {} } f;
    RaceSetup s;
    s.withHud = false;  // the race pays the reward itself
    f.Build(s);
    auto* win = platform::CreateObject("Win");
    // Switched off first, so that finding it active later proves that EndRace turned it on.
    win->SetActive(false);
    f.rm->WinEffect = win;
    f.RunToGo();
    PlayerData::LoadCurrency();  // a save without "Currency" is cleared first
    // Set after LoadCurrency, because clearing the new save would drop it.
    platform::Prefs().SetInt("UnlockedLevels", c.unlocked);
    MenuManager::CurrentLevel = c.level;
    MenuManager::CurrentLevelReward = 1000;
    const int before = PlayerData::GetCurrency();
    // The place is passed in directly, so no race has to be driven to it. Unlock and payment are
    // checked before another frame runs: both must happen inside the call.
    f.rm->EndRace(c.place);
    EXPECT_TRUE(f.rm->raceCompleted);
    EXPECT_EQ(platform::Prefs().GetInt("UnlockedLevels"), c.wantUnlocked) << c.level << "/" << c.place;
    EXPECT_EQ(PlayerData::GetCurrency() - before, c.wantPaid) << c.place;
    EXPECT_EQ(win->ActiveSelf(), c.place <= 3);
    // The race state follows about 2 s after the end: still Racing at 1.9 s, changed by 2.1 s.
    f.Seconds(1.9);
    EXPECT_EQ(f.rm->_raceState, RaceState::Racing);
    f.Seconds(0.2);
    EXPECT_EQ(f.rm->_raceState, c.state);
    f.rm->PauseRace();  // no pausing once the race is over
    EXPECT_EQ(f.rm->_raceState, c.state);
  }
}

using Knockouts = RaceFixture;

// The place is a fixed 6 although only 4 racers start. Level 1 is both the one raced and the
// highest unlocked, so a top-three place would have raised the count to 2.
TEST_F(Knockouts, ForcedFailureIsSixthWithoutRewardOrUnlock) {
  Build(RaceSetup{});
  RunToGo();
  platform::Prefs().SetInt("UnlockedLevels", 1);
  MenuManager::CurrentLevel = 1;
  rm->MakeFaillForcily();
  EXPECT_EQ(rm->outcome().place, 6);
  EXPECT_EQ(rm->outcome().reward, 0);
  EXPECT_EQ(platform::Prefs().GetInt("UnlockedLevels"), 1);
  EXPECT_EQ(hud->Count("finished", "你输了比赛"), 1);
  Seconds(2.1);
  EXPECT_EQ(rm->_raceState, RaceState::KnockedOut);
}

TEST_F(Knockouts, CheckpointTimeOut) {
  RaceSetup s;
  s.type = RaceType::Checkpoints;
  s.racers = 1;
  s.playerSpeed = 5.0f;  // never reaches a checkpoint in time
  s.timeCheckpoints = {300.0f};
  Build(s);
  RunToGo();
  // Time runs out about 10 s after "GO!". At 5 m/s the player has covered some 50 m by then, far
  // short of the checkpoint at 300 m.
  Seconds(9.9);
  EXPECT_FALSE(Player()->knockedOut);
  Seconds(0.2);
  EXPECT_TRUE(Player()->knockedOut);
  EXPECT_EQ(rm->title, "超时");
  EXPECT_EQ(rm->reason, "你没时间了.");
  EXPECT_EQ(hud->Count("info", "你 超时."), 2);  // the player's message and the racer-name one
  Seconds(2.1);
  EXPECT_EQ(rm->_raceState, RaceState::KnockedOut);
  EXPECT_EQ(hud->Count("fail", "超时|你没时间了."), 1);
  // A knockout reaches its end state without the race counting as completed.
  EXPECT_FALSE(rm->raceCompleted);
}

TEST_F(Knockouts, CheckpointScoresOncePerLap) {
  RaceSetup s;
  s.type = RaceType::Checkpoints;
  s.racers = 1;
  s.laps = 3;
  s.timeCheckpoints = {300.0f};
  s.speedTraps = {200.0f};
  Build(s);
  RunToGo();
  Statistics* p = Player();
  ASSERT_EQ(p->checkpoints.size(), 1u);  // the speed trap is not this race's
  ASSERT_TRUE(RunUntil([&] { return p->checkpoint == 1; }, 10.0));
  auto* cp = p->checkpoints[0].Get();
  // Scoring the same checkpoint again within the lap must leave the count at 1; the next point
  // comes only after the line, in lap 2.
  p->OnCheckpoint(*cp);
  EXPECT_EQ(p->checkpoint, 1);
  ASSERT_TRUE(RunUntil([&] { return p->checkpoint == 2; }, 10.0));
  EXPECT_EQ(p->lap, 2);
  // The car has driven through the trap at 200 m, yet no speed is recorded in this race type.
  EXPECT_EQ(p->speedRecord, 0.0f);
}

TEST_F(Knockouts, LapKnockoutWithFiveRacers) {
  RaceSetup s;
  s.type = RaceType::LapKnockout;
  s.racers = 5;
  s.playerSpeed = 62.0f;  // from the front of the grid, a little faster than the field
  s.aiSpeed = 60.0f;
  Build(s);
  RunToGo();
  // One racer drops out per lap, so 5 racers need 4 laps; this replaces the 3 from the setup.
  EXPECT_EQ(rm->totalLaps, 4);
  ASSERT_TRUE(RunUntil([&] { return rm->raceCompleted; }, 120.0));
  int out = 0;
  for (Statistics* r : Racers()) out += r->knockedOut;
  EXPECT_EQ(out, 4);
  EXPECT_FALSE(Player()->knockedOut);
  EXPECT_EQ(rm->outcome().place, 1);
}

TEST(PlayerKnockedOut, LastInLapKnockoutOrAtTheEliminationTimer) {
  // A slow player is last when the second-to-last crosses the line, or when the elimination
  // timer first runs out (30 s): knocked out with that race type's texts, no place, and the
  // failure panel 2 seconds later.
  struct Case {
    RaceType type;
    const char* reason;
    double outAfter;  // seconds after "GO!", at the latest
  } cases[] = {{RaceType::LapKnockout, "你被淘汰出局了.", 60.0}, {RaceType::Elimination, "你被淘汰了.", 30.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(RaceTypeName(c.type));
    struct F : RaceFixture { void TestBody() override {} } f;
    RaceSetup s;
    s.type = c.type;
    s.racers = 3;
    s.laps = 10;
    s.playerSpeed = 30.0f;
    s.aiSpeed = 90.0f;
    f.Build(s);
    f.RunToGo();
    // In the lap knockout the others need about 7 s a lap and the player about 21 s, well inside
    // 60 s. The elimination limit leaves only 0.1 s after the 30 s timer.
    ASSERT_TRUE(f.RunUntil([&] { return f.Player()->knockedOut; }, c.outAfter));
    EXPECT_EQ(f.hud->Count("info", "你 淘汰."), 2);  // the player's message and the racer-name one
    EXPECT_EQ(f.rm->title, "淘汰");
    EXPECT_EQ(f.rm->reason, c.reason);
    f.Seconds(2.1);
    EXPECT_EQ(f.rm->_raceState, RaceState::KnockedOut);
    EXPECT_EQ(f.hud->Count("fail", std::string("淘汰|") + c.reason), 1);
    EXPECT_FALSE(f.rm->outcome().ended);
    EXPECT_FALSE(f.rm->raceCompleted);
  }
}

TEST_F(Knockouts, EliminationEveryThirtySeconds) {
  RaceSetup s;
  s.type = RaceType::Elimination;
  s.racers = 4;
  // More laps than can be driven in 90 s, so only the knockouts can end the race.
  s.laps = 100;
  s.playerSpeed = 50.0f;
  s.aiSpeed = 30.0f;
  Build(s);
  RunToGo();
  // Knocked-out racers stay in Racers(), so this count only grows.
  auto outCount = [&] {
    int n = 0;
    for (Statistics* r : Racers()) n += r->knockedOut;
    return n;
  };
  for (int k = 1; k <= 3; ++k) {
    // The checks fall 0.2 s either side of each deadline: 29.8 and 30.2 s, then 59.8 and 60.2 s,
    // then 89.8 and 90.2 s.
    Seconds(k == 1 ? 29.8 : 29.6);
    EXPECT_EQ(outCount(), k - 1) << k;
    Seconds(0.4);
    EXPECT_EQ(outCount(), k) << k;
  }
  EXPECT_FALSE(Player()->knockedOut);
  // With three of four racers out, the one left finishes first without completing the laps.
  EXPECT_TRUE(Player()->finishedRace);
  EXPECT_TRUE(rm->outcome().ended);
  EXPECT_EQ(rm->outcome().place, 1);
}
