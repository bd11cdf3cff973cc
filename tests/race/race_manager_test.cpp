/*
 * Checks how the race manager sets up a race, spawns its field and runs the countdown, on a small
 * scene built by the fixture. A test fills a RaceSetup, calls Build, changes fields of `rm` where
 * it needs to, then runs frames. That order matters: counts are clamped and racers spawned in the
 * first frame, so a later change would miss the spawn. Tests that loop over cases make a fixture
 * of their own for each case, so one case's racers never meet the next.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/resources.h"

#include "platform/log.h"
#include "race_fixture.h"

TEST(RaceManagerRules, SetValueAndFormatTime) {
  // The upper limit is applied last: 12 of 8 gives 8, 0 and -3 are raised to 1, but with a limit
  // of 0 the result is 0, below the usual floor of 1.
  struct { int val, other, want; } clamps[] = {{12, 8, 8}, {0, 4, 1}, {-3, 4, 1}, {5000, 1000, 1000}, {3, 8, 3}, {1, 0, 0}};
  for (auto c : clamps) EXPECT_EQ(RaceManager::SetValue(c.val, c.other), c.want) << c.val << " " << c.other;
  // Minutes, seconds and hundredths, cut off rather than rounded: 83.456 s is 1 min 23 s and 45
  // hundredths, and 59.999 s stays 00:59:99 instead of becoming 01:00:00.
  struct { float t; const char* want; } times[] = {
      {83.456f, "01:23:45"}, {605.5f, "10:05:50"}, {59.999f, "00:59:99"}, {60.0f, "01:00:00"}, {0.0f, "00:00:00"},
      // A count-down clock run out below zero has no time left.
      {-0.5f, "00:00:00"}, {-75.25f, "00:00:00"}};
  for (auto c : times) EXPECT_EQ(RaceManager::FormatTime(c.t), c.want) << c.t;
  EXPECT_EQ(RaceManager::ReplaceString("Bike(Clone)(Clone)", "(Clone)"), "Bike");
}

using Spawning = RaceFixture;

TEST_F(Spawning, ClampsCountsToTheGrid) {
  RaceSetup s;
  s.racers = 12;
  s.laps = 5000;
  s.playerStartRank = 0;
  Build(s);
  Frames(1);
  EXPECT_EQ(rm->totalRacers, 8);
  EXPECT_EQ(rm->totalLaps, 1000);
  EXPECT_EQ(rm->playerStartRank, 1);
  EXPECT_EQ(Racers().size(), 8u);
}

TEST(SpawningSlots, RandomizedPlayerSlotByFieldSize) {
  // Five racers or more: slots 5 up to (but excluding) min(racers, 9); fewer: the last slot.
  struct { int racers; std::set<int> allowed; } cases[] = {
      {10, {5, 6, 7, 8}}, {7, {5, 6}}, {5, {5}}, {3, {3}}, {1, {1}}};
  for (const auto& c : cases) {
    // Comparing the whole set checks both ways: no slot outside the allowed ones was drawn, and
    // each allowed one came up at least once in 24 seeds. The seeds are fixed, so the result
    // repeats.
    std::set<int> seen;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
      // googletest's TestBody is pure virtual, so a fixture made by hand needs an empty one. Made
      // this way, its SetUp and TearDown are not called by the framework.
      struct F : RaceFixture { void TestBody() override {} } f;
      platform::Random::Seed(seed);
      RaceSetup s;
      s.racers = c.racers;
      // Ten points let the field of ten stand unclamped, so the cap at slot 8 comes from the draw
      // and not from the grid.
      s.spawnPoints = 10;
      s.playerSpawn = PlayerSpawnPosition::Randomized;
      f.Build(s);
      f.Frames(1);
      seen.insert(f.rm->playerStartRank);
      ASSERT_NE(f.Player(), nullptr) << c.racers;
      EXPECT_EQ(static_cast<int>(f.Racers().size()), c.racers);
    }
    EXPECT_EQ(seen, c.allowed) << c.racers << " racers";
  }
}

TEST_F(Spawning, OrderAssignsTemplatesSlotBySlotSkippingThePlayer) {
  RaceSetup s;
  s.racers = 4;
  s.playerStartRank = 2;
  s.aiTemplates = 5;
  Build(s);
  rm->assignAiRacerNames = false;
  Frames(1);
  // Slot 1 AI1, slot 2 the player, slots 3 and 4 AI2 and AI3.
  std::map<std::string, glm::vec3> at;
  for (Statistics* r : Racers()) at[r->gameObject()->name] = r->transform().Position();
  // The map is keyed by object name, so two racers of the same name would leave fewer than four
  // entries.
  ASSERT_EQ(at.size(), 4u);
  // Spawning in order uses templates up: five less the three placed leaves two.
  EXPECT_EQ(rm->opponentCars.size(), 2u);
  EXPECT_NEAR(glm::length(at["AI1"] - rm->spawnpoints[0]->Position()), 0.0f, 0.01f);
  EXPECT_NEAR(glm::length(at["Player"] - rm->spawnpoints[1]->Position()), 0.0f, 0.01f);
  EXPECT_NEAR(glm::length(at["AI2"] - rm->spawnpoints[2]->Position()), 0.0f, 0.01f);
  EXPECT_NEAR(glm::length(at["AI3"] - rm->spawnpoints[3]->Position()), 0.0f, 0.01f);
}

TEST_F(Spawning, TooFewTemplatesDrawWithDuplicates) {
  RaceSetup s;
  s.racers = 6;
  s.aiTemplates = 3;
  Build(s);
  Frames(1);
  // Six racers need five opponents from three templates, so the manager falls back to random draws
  // that may repeat a template.
  EXPECT_EQ(rm->_aiSpawnType, AISpawnType::Randomized);
  EXPECT_TRUE(rm->allowDuplicateRacers);
  EXPECT_EQ(Racers().size(), 6u);
  EXPECT_EQ(rm->opponentCars.size(), 3u);  // nothing consumed
  // Every AI got a distinct name from the list; the player is "你".
  std::set<std::string> names;
  for (Statistics* r : Racers()) names.insert(r->racerDetails.racerName);
  EXPECT_EQ(names.size(), 6u);
  EXPECT_TRUE(names.count("你"));
}

TEST_F(Spawning, MoreRacersThanNamesKeepTemplateNames) {
  RaceSetup s;
  s.racers = 4;
  Build(s);
  rm->opponentNamesList = {"Solo"};
  Frames(1);
  int solo = 0, template_ = 0;
  for (Statistics* r : Racers()) {
    if (r->IsPlayer()) continue;
    solo += r->racerDetails.racerName == "Solo";
    // rfind with position 0 matches at the start only, so this counts names beginning with "AI".
    // Of three opponents one takes "Solo" and two keep their template's name.
    template_ += r->racerDetails.racerName.rfind("AI", 0) == 0;
  }
  EXPECT_EQ(solo, 1);
  EXPECT_EQ(template_, 2);
}

TEST_F(Spawning, NoPlayerTemplateStartsNothing) {
  platform::LogCapture log;
  RaceSetup s;
  Build(s);
  rm->playerCar = nullptr;
  // Runs far past the first frame, so that a start that merely came late would show too.
  Frames(200);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "Please add a player vehicle!"));
  EXPECT_TRUE(Racers().empty());
  EXPECT_EQ(rm->_raceState, RaceState::StartingGrid);
}

TEST_F(Spawning, RaceTypeRules) {
  // A lap knockout ignores the laps asked for and runs one fewer than its racers: 6 racers give 5
  // laps, and 1 racer is raised to 2, giving 1 lap. Elimination also needs two racers but keeps
  // its laps, while time trial and drift cut the field to one.
  struct { RaceType type; int racers, laps, wantRacers, wantLaps; TimerType timer; } cases[] = {
      {RaceType::LapKnockout, 1, 3, 2, 1, TimerType::CountUp},
      {RaceType::LapKnockout, 6, 3, 6, 5, TimerType::CountUp},
      {RaceType::Elimination, 1, 3, 2, 3, TimerType::CountDown},
      {RaceType::TimeTrial, 5, 3, 1, 3, TimerType::CountUp},
      {RaceType::Checkpoints, 4, 2, 4, 2, TimerType::CountDown},
      {RaceType::Drift, 4, 2, 1, 2, TimerType::CountUp},
  };
  for (const auto& c : cases) {
    struct F : RaceFixture { void TestBody() override {} } f;
    RaceSetup s;
    s.type = c.type;
    s.racers = c.racers;
    s.laps = c.laps;
    f.Build(s);
    f.Frames(1);
    EXPECT_EQ(f.rm->totalRacers, c.wantRacers) << RaceTypeName(c.type);
    EXPECT_EQ(f.rm->totalLaps, c.wantLaps) << RaceTypeName(c.type);
    EXPECT_EQ(f.rm->timerType, c.timer) << RaceTypeName(c.type);
    EXPECT_EQ(static_cast<int>(f.Racers().size()), c.wantRacers) << RaceTypeName(c.type);
  }
}

using Countdown = RaceFixture;

TEST_F(Countdown, DefaultTimingFrameByFrame) {
  Build(RaceSetup{});
  Frames(1);
  // The state is already Racing while the countdown runs. It is raceStarted that tells whether GO
  // has come, and the racers stay uncontrollable until then.
  EXPECT_EQ(rm->_raceState, RaceState::Racing);
  EXPECT_FALSE(rm->raceStarted);
  for (Statistics* r : Racers()) EXPECT_FALSE(r->gameObject()->GetComponent<KinematicRacer>()->controllable);
  RunToGo();
  Frames(60);
  const HudCall* three = hud->Find("countdown", "3");
  const HudCall* two = hud->Find("countdown", "2");
  const HudCall* one = hud->Find("countdown", "1");
  const HudCall* go = hud->Find("countdown", "GO!");
  const HudCall* clear = hud->Find("countdown", "");
  ASSERT_TRUE(three && two && one && go && clear);
  const double t0 = 0.0;  // the sequence began in the first frame
  // The steps add up to GO! at about 4 + 1 + 1 + 1.02 = 7.02 s after the first frame.
  EXPECT_NEAR(three->at - t0, 4.0, 0.05);
  EXPECT_NEAR(two->at - three->at, 1.0, 0.03);
  EXPECT_NEAR(one->at - two->at, 1.0, 0.03);
  // Nothing shown for the "0" step, then "GO!" the frame after it.
  EXPECT_NEAR(go->at - one->at, 1.0 + 0.02, 0.03);
  EXPECT_NEAR(clear->at - go->at, 1.0, 0.03);
  EXPECT_EQ(hud->Count("countdown", "0"), 0);
  EXPECT_TRUE(rm->raceStarted);
  for (Statistics* r : Racers()) EXPECT_TRUE(r->gameObject()->GetComponent<KinematicRacer>()->controllable);
}

TEST_F(Countdown, PauseRules) {
  Build(RaceSetup{});
  // Holds the race on the grid; without it the first frame goes straight on to Racing, as in the
  // test above.
  rm->showStartingGrid = true;
  Frames(1);
  ASSERT_EQ(rm->_raceState, RaceState::StartingGrid);
  rm->PauseRace();  // ignored on the grid
  EXPECT_EQ(rm->_raceState, RaceState::StartingGrid);
  EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
  rm->Countdown(0.0f);
  Frames(2);
  platform::Prefs().SetFloat("MasterVolume", 0.4f);
  rm->PauseRace();
  EXPECT_EQ(rm->_raceState, RaceState::Paused);
  EXPECT_EQ(platform::Time::TimeScale(), 0.0f);
  const double before = platform::Time::GameTime();
  Frames(50);
  EXPECT_EQ(platform::Time::GameTime(), before);  // frozen
  rm->PauseRace();
  EXPECT_EQ(rm->_raceState, RaceState::Racing);
  EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
  // Once the race is over (results, knockout panel, replay) the toggle is refused.
  for (RaceState over : {RaceState::Complete, RaceState::KnockedOut, RaceState::Replay}) {
    rm->_raceState = over;
    rm->PauseRace();
    EXPECT_EQ(rm->_raceState, over) << RaceStateName(over);
    EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
  }
  rm->_raceState = RaceState::Racing;
  // The flag alone is enough to refuse the pause, even with the state still at Racing.
  rm->raceCompleted = true;
  rm->PauseRace();
  EXPECT_EQ(rm->_raceState, RaceState::Racing);
}

TEST_F(Countdown, RespawnIgnoredBeforeGo) {
  Build(RaceSetup{});
  Frames(1);
  Statistics* p = Player();
  platform::Transform* node = rm->pathContainer->GetChild(4);
  const glm::vec3 start = p->transform().Position();
  rm->RespawnRacer(p->transform(), node, 3.0f);
  EXPECT_EQ(p->transform().Position(), start);
  RunToGo();
  rm->RespawnRacer(p->transform(), node, 3.0f);
  // The racer is put 5 m above the node. A count of 1 after two calls shows that the refused one
  // was not counted.
  EXPECT_NEAR(glm::length(p->transform().Position() - (node->Position() + glm::vec3(0, 5, 0))), 0.0f, 1e-3f);
  EXPECT_EQ(p->respawnCount, 1);
}

TEST_F(Countdown, RacerNamesFileLines) {
  Build(RaceSetup{});
  rm->opponentNamesList.clear();
  platform::Resources::SetDataDir(::testing::TempDir());
  {
    // Binary mode keeps the "\r\n" as written on every platform.
    std::FILE* f = std::fopen((::testing::TempDir() + "/RacerNames.txt").c_str(), "wb");
    std::fputs("A\r\n\nB\n", f);
    std::fclose(f);
  }
  rm->LoadRacerNames();
  // The carriage return is stripped, the blank line stays as an empty name, and the final newline
  // adds no fourth entry.
  EXPECT_EQ(rm->opponentNamesList, (std::vector<std::string>{"A", "", "B"}));
  // The data directory is set through a static call and outlasts this test, so it is put back for
  // the tests that follow. The check above is an EXPECT, so this line is reached even when it
  // fails.
  platform::Resources::SetDataDir(std::getenv("SLIP_DATA_DIR") ? std::getenv("SLIP_DATA_DIR") : "data");
}
