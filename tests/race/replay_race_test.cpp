// A replay inside a race: leaving it returns to the state the race ended in, and a race forfeited
// during the countdown never starts (no recording, no racer made controllable).
#include "race/race_fixture.h"

namespace {

// Gives every racer the same number of default frames, so the replay's length is known without
// riding it, then ends the recording so that it can be played.
void FillFrames(ReplayManager& replay, int frames) {
  for (ReplayManager::Racer& r : replay.racers)
    for (int f = 0; f < frames; ++f) r.vehicleState.push_back(replay::VehicleState{});
  replay.StopRecording();
}

struct ReplayInRace : RaceFixture {
  ReplayManager* replay = nullptr;
  // A failed ASSERT here returns from Start only; the calling test would carry on.
  void Start(int racers) {
    RaceSetup s;
    s.racers = racers;
    s.withReplay = true;
    Build(s);
    RunToGo();
    replay = ReplayManager::instance();
    ASSERT_NE(replay, nullptr);
    ASSERT_EQ(replay->replayState, ReplayState::Recording);
    ASSERT_EQ(replay->racers.size(), static_cast<size_t>(racers));  // sized to the field
  }
};

TEST_F(ReplayInRace, LeavingTheReplayOfALostRaceReturnsToTheFailurePanel) {
  Start(3);
  rm->KnockoutRacer(Player());
  // The state changes some time after the knockout call, so the test waits for it before it starts
  // the replay.
  ASSERT_TRUE(RunUntil([&] { return rm->_raceState == RaceState::KnockedOut; }, 5.0));
  EXPECT_EQ(replay->replayState, ReplayState::NONE);
  FillFrames(*replay, 50);
  replay->StartReplay();
  EXPECT_EQ(rm->_raceState, RaceState::Replay);
  ASSERT_TRUE(RunUntil([&] { return !replay->IsPlaying(); }, 5.0));
  EXPECT_EQ(rm->_raceState, RaceState::KnockedOut);
  EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
}

TEST_F(ReplayInRace, LeavingAPausedReplayOfAWonRaceShowsTheResultsAtFullSpeed) {
  Start(2);
  // Long enough that five frames do not reach the end, so it is ExitReplay that ends the playback.
  FillFrames(*replay, 500);
  rm->SwitchRaceState(RaceState::Complete);
  replay->StartReplay();
  Frames(5);
  // Pausing sets the time scale to 0, which the exit has to bring back to 1.
  replay->PauseReplay();
  replay->ExitReplay();
  EXPECT_EQ(rm->_raceState, RaceState::Complete);
  EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
}

TEST_F(ReplayInRace, AForfeitDuringTheCountdownNeverStartsTheRace) {
  RaceSetup s;
  s.withReplay = true;
  Build(s);
  Frames(3);
  ASSERT_FALSE(rm->raceStarted);
  rm->MakeFaillForcily();
  // Outlasts the default countdown, whose GO! would come at about 7 s.
  Seconds(8.0);
  EXPECT_FALSE(rm->raceStarted);
  ASSERT_NE(ReplayManager::instance(), nullptr);
  EXPECT_NE(ReplayManager::instance()->replayState, ReplayState::Recording);
  for (Statistics* st : Racers())
    if (auto* k = st->gameObject()->GetComponent<KinematicRacer>()) {
      EXPECT_FALSE(k->controllable);
    }
  EXPECT_EQ(hud->Count("countdown", "GO!"), 0);
}

}  // namespace
