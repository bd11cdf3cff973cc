// The HUD in small kinematic races: panels per race state, the start pop-up and the countdown, the
// racing texts, the grid and the results, the reward and its doubling, leaving a race, the
// fail-boost page and the markers.
#include <gtest/gtest.h>

#include "hud/hud_install.h"
#include "hud/hud_layout.h"
#include "hud/motion_object.h"
#include "hud/markers.h"
#include "hud/mobile_controls.h"
#include "hud/race_ui.h"
#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/adverts.h"
#include "platform/audio.h"
#include "platform/ui/ui.h"
#include "race/level_manager.h"
#include "race/race_container.h"
#include "vehicle/race_hooks.h"
#include "race/race_fixture.h"
#include "race/sound_manager.h"
#include "vehicle/motorbike_controller.h"

using namespace platform;
using hud::RaceUI;

namespace {

// The advert scheduler as the HUD sees it: records the moments, holds the video's reward.
struct TestAdverts : AdvertSink {
  std::vector<AdvertMoment> moments;
  // Holds the reward of the latest video asked for. Calling it stands for a video watched to the
  // end; leaving it alone stands for one that never pays.
  std::function<void()> reward;
  void Report(AdvertMoment m) override { moments.push_back(m); }
  void RequestVideo(Handle<Object>, std::function<void()> onReward) override { reward = std::move(onReward); }
  void SetPlaying(bool) override {}
};

// Fixture for a race with the full HUD. BuildWithHud comes first, since it sets ui and the race
// manager's templates; StartRace then closes the start pop-up, without which the race waits on the
// grid. Some tests build a second fixture inside the first to get another race, so the global
// state set in the constructor is set again there.
class HudRace : public RaceFixture {
 public:
  RaceUI* ui = nullptr;
  TestAdverts ads;

  HudRace() {
    PlayerData::LoadCurrency();
    // These statics outlive a race and a test, so without the reset results would depend on the
    // order of tests. The level reward of 400 is where the "$400" in the results test comes from.
    RaceUI::FailTimes = 0;
    RaceManager::StopAnims = false;
    MenuManager::ComingForLevels = false;
    MenuManager::CurrentLevelReward = 400;
    Adverts::SetProvider([this]() -> AdvertSink* { return &ads; });
  }
  // The provider holds a pointer to this fixture, so it is removed before the fixture goes away.
  ~HudRace() override { Adverts::SetProvider(nullptr); }

  void BuildWithHud(RaceSetup s, bool grid = true) {
    // The fixture must not build a HUD of its own, as this function makes the one that ui points
    // to.
    s.withHud = false;
    GameObject* g = CreateObject("HUD");
    // The object stays inactive while its panels are laid out, so the HUD does not begin to run
    // with its fields half filled. It is active again before the race is built.
    g->SetActive(false);
    ui = g->AddComponent<RaceUI>();
    hud::BuildRaceHud(*ui);
    g->SetActive(true);
    Build(s);
    // These settings need the race manager, so they follow Build, and they are made before the
    // first frame.
    rm->showStartingGrid = grid;
    rm->racerName = hud::MakeRacerNameTemplate();
    rm->playerPointer = hud::MakePointerTemplate(true);
    rm->opponentPointer = hud::MakePointerTemplate(false);
  }
  static std::string T(std::string_view path) {
    auto* t = platform::ui::FindElement<platform::ui::Text>(path);
    // A missing element gives a marked text with its path, so a comparison fails readably instead
    // of crashing on a null pointer.
    return t ? t->text : "<missing " + std::string(path) + ">";
  }
  // A panel counts as shown only if its parents are active too; an unset reference counts as
  // hidden.
  static bool On(const hud::PanelRef& p) { return p && p->ActiveInHierarchy(); }
  void StartRace() {
    // Two frames bring the race to its grid with the pop-up open; closing that starts the
    // countdown, which RunToGo waits out.
    Frames(2);
    ui->CloseNitroPop();
    RunToGo();
  }
};

}  // namespace

TEST_F(HudRace, PanelsFollowTheRaceState) {
  BuildWithHud(RaceSetup{});
  Frames(2);
  ASSERT_EQ(rm->_raceState, RaceState::StartingGrid);
  EXPECT_TRUE(On(ui->StartNitroPop));
  EXPECT_TRUE(On(ui->startingGridPanel));
  EXPECT_FALSE(On(ui->racePanel));

  struct Row {
    RaceState state;
    bool race, pause, fail, complete, replay;
  };
  const Row rows[] = {
      {RaceState::Racing, true, false, false, false, false},   {RaceState::Paused, false, true, false, false, false},
      {RaceState::Racing, true, false, false, false, false},   {RaceState::Complete, false, false, false, true, false},
      {RaceState::KnockedOut, false, false, true, false, false}, {RaceState::Replay, false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(RaceStateName(r.state));
    // No frame runs between the switch and the checks, so the panels have to change within the
    // call itself.
    rm->SwitchRaceState(r.state);
    EXPECT_FALSE(On(ui->StartNitroPop));
    EXPECT_FALSE(On(ui->startingGridPanel));
    EXPECT_EQ(On(ui->racePanel), r.race);
    EXPECT_EQ(On(ui->pausePanel), r.pause);
    if (r.state != RaceState::Paused) {  // the pause leaves the others as they are
      EXPECT_EQ(On(ui->failRacePanel), r.fail);
      EXPECT_EQ(On(ui->raceCompletePanel), r.complete);
      EXPECT_EQ(On(ui->replayPanel), r.replay);
    }
  }
  // The knockout counted once, however often its panel was switched.
  rm->SwitchRaceState(RaceState::KnockedOut);
  EXPECT_EQ(RaceUI::FailTimes, 1);
  EXPECT_FALSE(On(ui->FailInfoPage));
  // Advert moments: the pause panel's, and the results' and the knockout's (counted once).
  EXPECT_EQ(ads.moments, (std::vector<AdvertMoment>{AdvertMoment::Pause, AdvertMoment::WinLose, AdvertMoment::WinLose}));
}

TEST_F(HudRace, FullNitroVideoStartsTheRaceOnlyWhenItRewards) {
  BuildWithHud(RaceSetup{});
  Frames(2);
  auto* video = platform::ui::FindElement<platform::ui::Button>("VideoController");
  ASSERT_NE(video, nullptr);
  video->Click();
  // The click only asks for the video; the callback it hands over is what closes the pop-up later.
  ASSERT_TRUE(ads.reward);
  Frames(50);
  EXPECT_TRUE(On(ui->StartNitroPop));  // no reward yet: still waiting on the grid
  EXPECT_EQ(rm->_raceState, RaceState::StartingGrid);
  ads.reward();
  EXPECT_FALSE(On(ui->StartNitroPop));
  RunToGo();
}

TEST_F(HudRace, StartPopUpStartsOneCountdownAndTheRightTexts) {
  BuildWithHud(RaceSetup{});
  Frames(2);
  std::vector<std::pair<double, std::string>> shown;
  // Records a text with its game time only when it differs from the last one, which gives both the
  // sequence and how long each text stood.
  auto sample = [&] {
    const std::string t = T("countdown");
    if (shown.empty() || shown.back().second != t) shown.emplace_back(Time::GameTime(), t);
  };
  const double closedAt = Time::GameTime();
  ui->CloseNitroPop();
  ui->CloseNitroPop();  // a second close (the video's reward after a tap) starts nothing more
  EXPECT_FALSE(On(ui->StartNitroPop));
  for (int i = 0; i < 50 * 9; ++i) {
    Frames(1);
    sample();
    // A further close in the middle of the countdown: if it started another one, the numbers would
    // repeat in the list below.
    if (i == 100) ui->CloseNitroPop();
  }
  std::vector<std::string> texts;
  for (auto& [t, s] : shown) texts.push_back(s);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "3", "2", "1", "GO!", ""}));
  // The countdown starts 1 s after the close; each number holds a second.
  ASSERT_EQ(shown.size(), 6u);
  // One second of waiting after the close plus one blank second of the countdown put "3" at about
  // 2 s. From there "3", "2" and "1" take 3 s to "GO!", which stands for 1 s.
  EXPECT_NEAR(shown[1].first - closedAt, 2.0, 0.1);
  EXPECT_NEAR(shown[4].first - shown[1].first, 3.0, 0.1);
  EXPECT_NEAR(shown[5].first - shown[4].first, 1.0, 0.1);
}

TEST_F(HudRace, StartPopUpBelongsToTheGridOnlyAndLeavesTheHelpPageHold) {
  // Without the grid the countdown runs at once: the pop-up never shows and its close does nothing.
  BuildWithHud(RaceSetup{}, /*grid=*/false);
  Frames(2);
  EXPECT_FALSE(On(ui->StartNitroPop));
  ASSERT_TRUE(RunUntil([&] { return T("countdown") == "3"; }, 10.0));
  ui->CloseNitroPop();
  RunToGo();
  // A second countdown started by the close above would bring "3" back after the race has begun,
  // so any frame showing it counts as a failure.
  int threes = 0;
  for (int i = 0; i < 300; ++i) {
    Frames(1);
    threes += T("countdown") == "3";
  }
  EXPECT_EQ(threes, 0);

  // On the grid, with a level's help page open, closing the pop-up keeps the page's hold.
  struct F : HudRace { void TestBody() override {} } f;
  // F only supplies the TestBody that the test base class demands, so that a second race can be
  // created by hand here.
  f.BuildWithHud(RaceSetup{});
  f.Frames(2);
  GameObject* page = CreateObject("HelpPage01");
  page->AddComponent<HelpPageView>();
  // Sets by hand the time freeze that goes with an open help page. The close below must not put
  // the scale back to 1 while the page is up.
  Time::SetTimeScale(0.0f);
  f.ui->CloseNitroPop();
  EXPECT_EQ(Time::TimeScale(), 0.0f);
  f.Frames(300);
  EXPECT_FALSE(f.rm->raceStarted);  // frozen until the page closes
  EXPECT_EQ(T("countdown"), "");
  page->SetActive(false);
  // With page and freeze gone the countdown runs after all, so the close made while frozen was not
  // lost.
  Time::SetTimeScale(1.0f);
  f.RunToGo();
}

TEST_F(HudRace, RacingTextsOfACircuit) {
  RaceSetup s;
  s.racers = 4;
  s.laps = 2;
  BuildWithHud(s);
  StartRace();
  Seconds(3.0);
  const Statistics* p = Player();
  // The expected rank is read from the racer's own record, since the order after three seconds of
  // racing is not fixed.
  EXPECT_EQ(T("rank"), "排名 " + std::to_string(p->rank) + "/4");
  EXPECT_EQ(T("lap"), "圈 1/2");
  // Written before this frame's clocks ran: the texts' form, a frame behind the record.
  EXPECT_EQ(T("currentLapTime").substr(0, std::string("当前         ").size() + 3), "当前         00:");
  EXPECT_EQ(T("totalTime").substr(0, std::string("总时间 ").size() + 6), "总时间 00:02:");
  EXPECT_EQ(T("previousLapTime"), "Last --:--:--");
  EXPECT_EQ(T("bestLapTime"), "Best --:--:--");
  // Standings rows for the four racers, the player's in green.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(T("inRaceStandings/" + std::to_string(i) + "/position"), std::to_string(i + 1));
  EXPECT_EQ(platform::ui::FindElement("inRaceStandings/4"), nullptr);  // the fifth row stays hidden
  // Rows count from 0 and ranks from 1, so the player's row is rank - 1.
  const std::string me = "inRaceStandings/" + std::to_string(p->rank - 1) + "/name";
  EXPECT_EQ(T(me), "你");
  EXPECT_EQ(platform::ui::FindElement<platform::ui::Text>(me)->color, ui->racingUI.playerColor);
}

TEST_F(HudRace, GridShowsAPlayerStartingNinthInTheSixthRow) {
  RaceSetup s;
  s.racers = 10;
  s.spawnPoints = 10;
  s.playerStartRank = 9;
  BuildWithHud(s);
  Seconds(1.0);  // ranks are written twice a second
  ASSERT_EQ(rm->_raceState, RaceState::StartingGrid);
  ASSERT_EQ(Player()->rank, 9);
  // Row 5 is the sixth. The player, ranked 9, takes it in place of rank 6, while row 4 still shows
  // rank 5.
  EXPECT_EQ(T("startingGrid/5/name"), "你");
  EXPECT_EQ(T("startingGrid/5/position"), "9");
  EXPECT_EQ(T("startingGrid/4/position"), "5");
  // The first reference colour marks the player's row, the second the others.
  EXPECT_EQ(platform::ui::FindElement("startingGrid/5")->color, ui->racingUI.RefColor[0]);
  EXPECT_EQ(platform::ui::FindElement("startingGrid/4")->color, ui->racingUI.RefColor[1]);
}

TEST_F(HudRace, ResultsRowsAndTheRewardPaidOnce) {
  RaceSetup s;
  s.racers = 3;
  s.laps = 1;
  // At three times the opponents' speed the player wins with them still on the track, which is
  // what gives the second row its unfinished text below.
  s.playerSpeed = 120.0f;
  s.aiSpeed = 40.0f;
  BuildWithHud(s);
  StartRace();
  ASSERT_TRUE(RunUntil([&] { return rm->_raceState == RaceState::Complete; }, 60.0));
  Frames(1);
  EXPECT_EQ(T("raceResults/0/position"), "1");
  EXPECT_EQ(T("raceResults/0/name"), "你");
  EXPECT_EQ(T("raceResults/0/vehicleName"), "Player's bike");
  // Tests for a prefix: rfind from position 0 finds "Bike " only at the start of the name.
  EXPECT_EQ(T("raceResults/1/vehicleName").rfind("Bike ", 0), 0u);
  EXPECT_EQ(T("raceResults/0/totalTime"), Player()->TotalRaceTime());
  EXPECT_EQ(T("raceResults/1/totalTime"), "持续中...");
  EXPECT_EQ(T("raceResults/1/bestLapTime"), "--:--:--");
  EXPECT_EQ(T("rewardCurrency"), "$400");
  EXPECT_EQ(T("RacePosTxt"), "1");
  EXPECT_EQ(T("racePosTag"), "st");
  EXPECT_EQ(PlayerData::GetCurrency(), 400);
  EXPECT_EQ(T("TotalCurrencytxt"), "$400");
  // The race has already paid at its end. Paying again would leave 800 here.
  ui->SetRewardText(400, 1);  // a second report pays nothing more
  EXPECT_EQ(PlayerData::GetCurrency(), 400);
  EXPECT_EQ(rm->outcome().place, 1);
}

TEST(HudReward, ByPlaceAndWithoutItsText) {
  struct Case {
    int pos;
    int paid;
    const char* text;
  };
  // The share depends on the place: all for the first, three quarters for the second, half for the
  // third and nothing for the fourth, so 400 pays 400, 300, 200 and 0.
  for (const Case& c : {Case{1, 400, "$400"}, Case{2, 300, "$300"}, Case{3, 200, "$200"}, Case{4, 0, "$0"}}) {
    // Each case gets its own engine, store and HUD, because a HUD pays once and the balance must
    // start from nothing.
    Engine engine;
    SetPrefs(MakeMemoryPrefStore());
    // Has to follow SetPrefs, so that the balance is loaded from the new, empty store and not kept
    // from the case before.
    PlayerData::LoadCurrency();
    GameObject* g = CreateObject("HUD");
    auto* ui = g->AddComponent<RaceUI>();
    hud::BuildRaceHud(*ui);
    ui->SetRewardText(400, c.pos);
    EXPECT_EQ(PlayerData::GetCurrency(), c.paid) << c.pos;
    EXPECT_EQ(ui->rewardTexts.rewardCurrency->text, c.text);
    EXPECT_EQ(ui->TempCoins, c.paid);
  }
  // No reward text laid out: paid all the same, once.
  Engine engine;
  SetPrefs(MakeMemoryPrefStore());
  PlayerData::LoadCurrency();
  auto* bare = CreateObject("HUD")->AddComponent<RaceUI>();
  // This HUD has had no panels built, so its text references are unset. The second call adds
  // nothing to the 300.
  bare->SetRewardText(400, 2);
  bare->SetRewardText(400, 2);
  EXPECT_EQ(PlayerData::GetCurrency(), 300);
}

TEST_F(HudRace, PlaceZeroIsTheRealPlace) {
  RaceSetup s;
  s.racers = 3;
  s.playerStartRank = 3;
  // Starting third and driving slowly keeps the player in third place, so a lookup gives 3.
  s.playerSpeed = 10.0f;
  BuildWithHud(s);
  StartRace();
  Seconds(2.0);
  ui->SetRewardText(400, 0);  // no rank handed over: looked up, not paid as first
  EXPECT_EQ(ui->rewardTexts.RacePosTxt->text, "3");
  // Third place earns half of 400. Taking the 0 for a win would have paid the whole amount.
  EXPECT_EQ(PlayerData::GetCurrency(), 200);
}

TEST_F(HudRace, DoublingCountsToTheTargetAndPaysOnce) {
  BuildWithHud(RaceSetup{});
  Frames(2);
  ui->SetRewardText(500, 2);  // 375
  ASSERT_EQ(PlayerData::GetCurrency(), 375);
  ui->showPreLCScoreDouble();
  EXPECT_TRUE(On(ui->preLCScoreDoublePopup));
  // The pop-up first writes the amount with a leading space; once counting begins the texts come
  // without it.
  EXPECT_EQ(T("doubleCoinsTxt"), " 375");
  ui->doubleMyScoreWithVideo();
  Frames(20);  // the video has not rewarded yet: nothing changes
  EXPECT_EQ(ui->TempCoins, 375);
  EXPECT_EQ(PlayerData::GetCurrency(), 375);
  ASSERT_TRUE(ads.reward);
  // A copy is kept because the sink's own callback is cleared further down, and this one is called
  // a second time after the doubling is done.
  std::function<void()> pending = ads.reward;
  pending();
  std::vector<std::string> counted;
  // Ends when the count does, or after 40 frames at the latest. 375 to 750 needs far fewer at 50
  // per frame.
  for (int i = 0; i < 40 && ui->doublingRunning(); ++i) {
    Frames(1);
    counted.push_back(T("doubleCoinsTxt"));
  }
  EXPECT_FALSE(ui->doublingRunning());
  EXPECT_EQ(counted.back(), "750");
  // The first frame shows the starting 375, so the second entry is the first that has grown by 50.
  EXPECT_EQ(counted[1], "425");
  EXPECT_EQ(PlayerData::GetCurrency(), 750);
  EXPECT_EQ(T("rewardCurrency"), "$750");
  EXPECT_TRUE(ui->doubledCoins);
  // The pop-up closes a moment after the count has landed and leaves the results panel visible.
  Seconds(0.3);
  EXPECT_FALSE(On(ui->preLCScoreDoublePopup));
  EXPECT_TRUE(On(ui->raceCompletePanel));
  // One doubling per race: a second video, or the first one's reward coming again, pays nothing.
  pending();
  // Cleared so that a new request would show up as a callback being set again.
  ads.reward = nullptr;
  ui->doubleMyScoreWithVideo();
  EXPECT_FALSE(ads.reward);  // not even asked for
  Frames(30);
  EXPECT_EQ(PlayerData::GetCurrency(), 750);
  EXPECT_EQ(ui->TempCoins, 750);
}

TEST_F(HudRace, RestartWhilePausedGivesUpWithSoundAndPanelsBack) {
  BuildWithHud(RaceSetup{});
  CreateObject("Sound")->AddComponent<SoundManager>();
  // The volume to come back to is this stored one, so it is set before the pause silences the
  // sound.
  Prefs().SetFloat("MasterVolume", 0.6f);
  StartRace();
  Seconds(1.0);
  rm->PauseRace();
  ASSERT_EQ(rm->_raceState, RaceState::Paused);
  // Stops the test if the pause left the sound on, as the restored volume below would then prove
  // nothing.
  ASSERT_EQ(AudioListener::volume(), 0.0f);
  ui->Restart();
  EXPECT_EQ(Time::TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.6f);
  EXPECT_FALSE(On(ui->pausePanel));
  EXPECT_TRUE(On(ui->racePanel));
  EXPECT_TRUE(Player()->finishedRace);
  EXPECT_FALSE(MenuManager::ComingForLevels);  // given up, not left
  // Giving up marks the racer as finished at once, but the race reaches its knocked-out state only
  // later, hence the wait.
  ASSERT_TRUE(RunUntil([&] { return rm->_raceState == RaceState::KnockedOut; }, 10.0));
  EXPECT_TRUE(On(ui->failRacePanel));
}

TEST_F(HudRace, ExitWhilePausedAndRestartOnceOutLeaveAtFullSpeed) {
  BuildWithHud(RaceSetup{});
  CreateObject("Sound")->AddComponent<SoundManager>();
  Prefs().SetFloat("MasterVolume", 0.8f);
  StartRace();
  rm->PauseRace();
  ui->Exit();
  // Time scale and volume are global and would follow the player out of the race, so leaving has
  // to undo what the pause did to both.
  EXPECT_EQ(Time::TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.8f);
  EXPECT_TRUE(MenuManager::ComingForLevels);

  // Knocked out (and paused before the panel came): Restart only leaves.
  struct F : HudRace { void TestBody() override {} } f;
  f.BuildWithHud(RaceSetup{});
  f.StartRace();
  f.rm->PauseRace();
  // Set by hand while the race state is still Paused: Restart has to go by the racer's own flag.
  f.Player()->knockedOut = true;
  // The Exit above left this true; cleared, it can show that Restart sets it.
  MenuManager::ComingForLevels = false;
  f.ui->Restart();
  EXPECT_TRUE(MenuManager::ComingForLevels);
  // Still false, so Restart did not go through giving up, which would have marked the racer as
  // finished.
  EXPECT_FALSE(f.Player()->finishedRace);
  EXPECT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(HudRace, FailBoostPageOnTheSecondKnockoutAcrossRaces) {
  BuildWithHud(RaceSetup{});
  StartRace();
  rm->SwitchRaceState(RaceState::KnockedOut);
  EXPECT_EQ(RaceUI::FailTimes, 1);
  EXPECT_FALSE(On(ui->FailInfoPage));
  // The next race: a new scene, the count carried over.
  struct F : HudRace { void TestBody() override {} };
  auto f = std::make_unique<F>();
  // Building the new fixture has just reset the count to 0, so the carried-over 1 is put back. The
  // second knockout then opens the page and starts the count again from 0.
  RaceUI::FailTimes = 1;
  f->BuildWithHud(RaceSetup{});
  f->StartRace();
  f->rm->SwitchRaceState(RaceState::KnockedOut);
  EXPECT_EQ(RaceUI::FailTimes, 0);
  EXPECT_TRUE(On(f->ui->FailInfoPage));
  auto* info = f->ui->FailInfoPage->GetComponent<hud::FailBoostInfo>();
  ASSERT_NE(info, nullptr);
  const int page = info->shownPage();
  // Either page may come up, so the test accepts both and checks that the chosen one is visible
  // and the other hidden.
  EXPECT_TRUE(page == 0 || page == 1);
  EXPECT_TRUE(info->MyInfo[static_cast<size_t>(page)]->ActiveSelf());
  EXPECT_FALSE(info->MyInfo[static_cast<size_t>(1 - page)]->ActiveSelf());
}

TEST_F(HudRace, NameTagsAndArrowOnlyWhileThePlayerRaces) {
  RaceSetup s;
  s.racers = 4;
  s.laps = 1;
  s.playerStartRank = 4;
  // The player starts last and is faster than the others, so opponents come into range ahead and
  // are passed before the finish.
  s.playerSpeed = 60.0f;
  s.aiSpeed = 45.0f;
  BuildWithHud(s);
  Frames(3);
  auto tags = [] { return FindObjectsOfType<hud::RacerName>(); };
  // Counts active children of the tags, not the tag objects: a hidden tag keeps its object and
  // switches off what hangs below it.
  auto shownTags = [&] {
    int n = 0;
    for (hud::RacerName* t : tags())
      for (int i = 0; i < t->transform().ChildCount(); ++i) n += t->transform().GetChild(i)->gameObject()->ActiveSelf();
    return n;
  };
  auto arrowOn = [] {
    bool on = false;
    ForEachObject(true, [&](GameObject& g) {
      if (g.name == "WaypointArrow") on = g.ActiveInHierarchy();
    });
    return on;
  };
  ASSERT_EQ(tags().size(), 3u);  // opponents only
  Seconds(1.0);
  EXPECT_EQ(shownTags(), 0);  // on the grid
  EXPECT_FALSE(arrowOn());
  ui->CloseNitroPop();
  RunToGo();
  bool sawTag = false, sawArrow = false;
  // The condition also serves as a sampler. Tags and arrow come and go during the race, so it is
  // enough that each was seen at least once before the finish.
  ASSERT_TRUE(RunUntil([&] {
    sawTag |= shownTags() > 0;
    sawArrow |= arrowOn();
    return Player()->finishedRace;
  }, 60.0));
  EXPECT_TRUE(sawTag);
  EXPECT_TRUE(sawArrow);
  Frames(2);
  EXPECT_EQ(shownTags(), 0);
  EXPECT_FALSE(arrowOn());
  // The pointers follow their racers at the height of the start, level.
  for (hud::RacerPointer* p : FindObjectsOfType<hud::RacerPointer>()) {
    const glm::vec3 at = p->target->Position();
    EXPECT_NEAR(p->transform().Position().x, at.x, 1e-3f);
    EXPECT_NEAR(p->transform().Position().y, p->wantedHeight, 1e-3f);
    const glm::vec3 e = Maths::ToEuler(p->transform().Rotation());
    // Brings the angle into the range around zero before comparing: 359.99 becomes fmod(539.99,
    // 360) - 180 = -0.01, which would otherwise look like a large tilt.
    EXPECT_NEAR(std::fmod(e.x + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-2f);
    EXPECT_NEAR(std::fmod(e.z + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-2f);
  }
}

TEST(Markers, PointerTakesTheHeadingOnlyAndTheStartHeight) {
  Engine engine;
  GameObject* racer = CreateObject("Racer");
  // Pitch and roll are set along with the heading so that the checks below can tell whether just
  // the 70 degrees are taken over.
  racer->transform().SetPositionAndRotation({10, 3, 5}, Maths::Euler(25.0f, 70.0f, -40.0f));
  GameObject* mark = CreateObject("Pointer");
  auto* p = mark->AddComponent<hud::RacerPointer>();
  p->SetTarget(&racer->transform());
  HeadlessDriver(engine).RunFrames(1);
  // 25 above the racer's height of 3 at the first frame. It is fixed then, so the later climb to 9
  // does not change it.
  EXPECT_FLOAT_EQ(p->wantedHeight, 28.0f);
  racer->transform().SetPosition({12, 9, 6});  // climbs: the mark keeps its height
  HeadlessDriver(engine).RunFrames(1);
  const glm::vec3 at = mark->transform().Position();
  EXPECT_NEAR(at.x, 12.0f, 1e-4f);
  EXPECT_NEAR(at.y, 28.0f, 1e-4f);
  EXPECT_NEAR(at.z, 6.0f, 1e-4f);
  const glm::quat q = mark->transform().Rotation();
  EXPECT_NEAR(glm::length(q), 1.0f, 1e-4f);
  const glm::vec3 e = Maths::ToEuler(q);
  EXPECT_NEAR(e.y, 70.0f, 1e-2f);
  EXPECT_NEAR(std::fmod(e.x + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-2f);
  EXPECT_NEAR(std::fmod(e.z + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-2f);
}

TEST_F(HudRace, ArrowOnItsNodeKeepsItsLastHeading) {
  RaceSetup s;
  s.racers = 1;
  // A player that stands still keeps the same next node, so the arrow's target does not move
  // during the test.
  s.playerSpeed = 0.0f;
  BuildWithHud(s);
  StartRace();
  Frames(2);
  Statistics* p = Player();
  GameObject* arrow = Find("WaypointArrow");
  ASSERT_NE(arrow, nullptr);
  ASSERT_FALSE(p->path.empty());
  // The remainder wraps a node number past the end of the path back to its start.
  Transform* node = p->path[static_cast<size_t>(p->currentNodeNumber) % p->path.size()];
  // On the node itself the direction has no length and so gives no heading. The odd angle of 123
  // shows whether the arrow was turned anyway.
  arrow->transform().SetPositionAndRotation(node->Position(), Maths::Euler(0.0f, 123.0f, 0.0f));
  Frames(3);
  EXPECT_NEAR(Maths::ToEuler(arrow->transform().Rotation()).y, 123.0f, 1e-2f);
  // Away from it the arrow turns towards the node again.
  arrow->transform().SetPosition(node->Position() + glm::vec3(0, 0, -40));
  // The arrow now stands 40 behind the node along z, so the heading to reach is 0. It turns
  // gradually and gets 3 s to come within 5 degrees.
  Seconds(3.0);
  EXPECT_LT(std::fabs(Maths::DeltaAngle(Maths::ToEuler(arrow->transform().Rotation()).y, 0.0f)), 5.0f);
}

TEST(HudVehicleTexts, UnitFollowsTheBikeAnd3DTextsAreLookedForOnlyBriefly) {
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "3D texts in the scene" : "3D texts added later");
    Engine engine;
    SetPrefs(MakeMemoryPrefStore());
    GameObject* hudObject = CreateObject("HUD");
    auto* ui = hudObject->AddComponent<RaceUI>();
    hud::BuildRaceHud(*ui);
    auto text3D = [](const char* name) { return CreateObject(name)->AddComponent<TextMesh>(); };
    TextMesh* speed = early ? text3D("3DSpeedText") : nullptr;
    GameObject* player = CreateObject("Player");
    player->tag = "Player";
    // Switched off, as is the bike below, so that neither overwrites the values the test sets by
    // hand.
    player->AddComponent<Statistics>()->SetEnabled(false);
    auto* bike = player->AddComponent<Motorbike_Controller>();
    bike->SetEnabled(false);  // its values only
    bike->_speedUnit = Motorbike_Controller::SpeedUnit::KPH;
    bike->currentSpeed = 88.0f;
    bike->currentGear = 3;
    // Thirty frames outlast the search for the 3D texts, which the later case depends on: a text
    // added after them is never filled.
    HeadlessDriver(engine).RunFrames(30);
    EXPECT_EQ(ui->vehicleUI.currentSpeed->text, "88KPH");
    EXPECT_EQ(ui->vehicleUI.currentGear->text, "3");
    if (early) {
      EXPECT_EQ(speed->text, "88KPH");
    } else {
      speed = text3D("3DSpeedText");  // too late: the search has stopped
      HeadlessDriver(engine).RunFrames(5);
      EXPECT_EQ(speed->text, "");
    }
    bike->_speedUnit = Motorbike_Controller::SpeedUnit::MPH;
    // One frame is enough, since the unit is read again as the HUD updates. The number stays 88:
    // it is labelled anew, not converted.
    HeadlessDriver(engine).RunFrames(1);
    EXPECT_EQ(ui->vehicleUI.currentSpeed->text, "88MPH");
  }
}

TEST(TiltEmulator, MouseAcrossTheWindowOrThePadsStick) {
  Engine engine;
  auto owned = std::make_unique<InputSystem>();
  // The raw pointer is taken before the engine becomes the owner, because the test sends its
  // events straight to the input system.
  InputSystem* in = owned.get();
  engine.SetInput(std::move(owned));
  in->AddDevice(std::make_unique<hud::TiltEmulator>());
  // The window's width maps to -1..1 with 0 in the middle: at 1000 wide, x = 250 gives 2 x 0.25 -
  // 1 = -0.5.
  Screen::SetSize(1000, 500);
  auto tiltAfter = [&](const std::function<void()>& event) {
    event();
    HeadlessDriver(engine).RunFrames(2);  // the event lands, then the emulator reads it
    return Input::Acceleration().x;
  };
  EXPECT_NEAR(tiltAfter([&] { in->PointerMove(InputEvents::kMousePointer, {250, 100}); }), -0.5f, 1e-3f);
  EXPECT_NEAR(tiltAfter([&] { in->PointerMove(InputEvents::kMousePointer, {1000, 100}); }), 1.0f, 1e-3f);
  EXPECT_NEAR(tiltAfter([&] { in->PointerMove(InputEvents::kMousePointer, {500, 100}); }), 0.0f, 1e-3f);
  // A pushed stick wins over the mouse; inside its dead zone the mouse steers again.
  in->PadAdded(7);
  EXPECT_NEAR(tiltAfter([&] { in->PadAxisMoved(7, PadAxis::LeftX, -0.8f); }), -0.8f, 0.05f);
  // The mouse still rests at 500 from the last move, so falling back to it gives 0 and not the
  // stick's 0.05.
  EXPECT_NEAR(tiltAfter([&] { in->PadAxisMoved(7, PadAxis::LeftX, 0.05f); }), 0.0f, 1e-3f);
}

TEST(HudInstall, EveryRaceContainerGetsTheHudAndTheHooksReachIt) {
  Engine engine;
  SetPrefs(MakeMemoryPrefStore());
  hud::Install();
  hud::Install();  // once is enough
  GameObject* container = CreateObject("MainContainer");
  container->SetActive(false);
  PopulateRaceContainer(*container);
  // Two Install calls must still put a single HUD on the container; a second registration would
  // make this 2.
  ASSERT_EQ(container->GetComponents<RaceUI>().size(), 1u);
  auto* rm = container->GetComponent<RaceManager>();
  ASSERT_NE(rm, nullptr);
  EXPECT_TRUE(rm->showStartingGrid);
  EXPECT_TRUE(rm->racerName && rm->playerPointer && rm->opponentPointer);
  container->SetActive(true);  // created, not started
  RaceUI* ui = RaceUI::instance();
  ASSERT_NE(ui, nullptr);
  auto& hooks = vehicle::Hooks();
  ASSERT_TRUE(hooks.hudMotion && hooks.backmoving && hooks.pauseResume);
  // The first value is the blur. The second switches the air effect: 1 turns it on, while -1 below
  // means no change.
  hooks.hudMotion(0.5f, 1);
  EXPECT_FLOAT_EQ(ui->motionObject->blurAmount, 0.5f);
  EXPECT_TRUE(ui->motionObject->airEffect);
  hooks.hudMotion(0.1f, -1);  // a replay leaves the air as it is
  EXPECT_TRUE(ui->motionObject->airEffect);
  RaceUI::Backmoving = true;
  EXPECT_TRUE(hooks.backmoving());
  RaceUI::Backmoving = false;
  // The state is written directly because this race has not been started; the hook then toggles
  // between racing and paused.
  rm->_raceState = RaceState::Racing;
  hooks.pauseResume();
  EXPECT_EQ(rm->_raceState, RaceState::Paused);
  hooks.pauseResume();
  EXPECT_EQ(rm->_raceState, RaceState::Racing);
}

TEST_F(HudRace, DriftPanelAndResultsReadTheScorer) {
  RaceSetup s;
  s.type = RaceType::Drift;
  s.racers = 1;
  BuildWithHud(s);
  // Replaces the global source of drift scores with fixed values. It answers for the player's
  // vehicle and reports nothing for others.
  hud::DriftSource() = [](GameObject& vehicle, hud::DriftReadout& out) {
    if (!vehicle.CompareTag("Player")) return false;
    // In order: total, current points, multiplier, best drift and longest drift, as the texts
    // below show. The last is rounded to two places, 4.256 to 4.26.
    out = {12345.5f, 2500.0f, 3, 6000.0f, 4.256f};
    return true;
  };
  StartRace();
  Frames(2);
  EXPECT_TRUE(On(ui->driftUI.driftPanel));
  EXPECT_EQ(T("totalDriftPoints"), "12,346 分");
  EXPECT_EQ(T("currentDriftPoints"), "+ 2,500 分");
  EXPECT_EQ(T("driftMultiplier"), "x 3");
  EXPECT_EQ(T("goldPoints"), "10,000");
  EXPECT_EQ(T("rank"), "");  // a drift race shows no position
  ui->ShowDriftRaceInfo("+ 7,500", {0, 1, 0, 1});
  EXPECT_EQ(T("driftStatus"), "+ 7,500");
  // Just past the 2 s that the message stands.
  Seconds(2.1);
  EXPECT_EQ(T("driftStatus"), "");  // emptied 2 s later
  ui->ShowDriftResults();
  EXPECT_EQ(ui->driftResults.totalPoints->text, "总分 : 12,346");
  EXPECT_EQ(ui->driftResults.bestDrift->text, "最佳漂移 : 6,000 分");
  EXPECT_EQ(ui->driftResults.longestDrift->text, "最长漂移 : 4.26 秒");
  EXPECT_EQ(ui->driftResults.driftRaceTime->text, "时间 : " + Player()->TotalRaceTime());
  // The source is global, so it is cleared to keep these scores out of later tests.
  hud::DriftSource() = nullptr;
}
