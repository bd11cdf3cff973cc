// Playback of a recording: its length, the speed controls, running backwards, seeking, the body
// modes at each speed, leaving the replay, and racers whose recordings differ in length. The
// frames are written straight into the recording (a racer is a bare rigid body here), so that the
// rules are checked at the frame level without riding a race first.
#include <memory>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "replay/replay_manager.h"

using platform::GameObject;

namespace {

class ReplayPlayback : public ::testing::Test {
 public:
  std::unique_ptr<platform::Engine> engine = std::make_unique<platform::Engine>();
  ReplayManager* replay = nullptr;
  std::vector<GameObject*> bodies;
  int ended = 0;
  int started = 0;

  ReplayPlayback() { platform::Time::SetTimeScale(1.0f); }
  ~ReplayPlayback() override { platform::Time::SetTimeScale(1.0f); }

  // Racer i of `frames[i]` frames; frame f of every racer lies at x = f (metres), z = 10 i.
  void Build(const std::vector<int>& frames) {
    replay = platform::CreateObject("Race")->AddComponent<ReplayManager>();
    replay->race.playbackStarted = [this] { ++started; };
    replay->race.playbackEnded = [this] { ++ended; };
    replay->racers.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      GameObject* g = platform::CreateObject("Racer" + std::to_string(i));
      auto* rb = g->AddComponent<platform::Rigidbody>();
      rb->useGravity = false;
      bodies.push_back(g);
      ReplayManager::Racer& r = replay->racers[i];
      r.racer = g;
      r.refs.Find(*g);
      for (int f = 0; f < frames[i]; ++f) {
        replay::VehicleState s;
        s.Position = glm::vec3(static_cast<float>(f), 0.0f, 10.0f * static_cast<float>(i));
        s.Velocity = glm::vec3(50.0f, 0.0f, 0.0f);  // 1 m per 20 ms step, as the positions run
        r.vehicleState.push_back(s);
      }
    }
    replay->StopRecording();
    Frames(1);
  }
  void Frames(int n) { platform::HeadlessDriver(*engine).RunFrames(n); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) platform::HeadlessDriver(*engine).RunSeconds(platform::Time::FixedDeltaTime());
  }
  float X(size_t racer) const { return bodies[racer]->transform().Position().x; }
  bool Kinematic(size_t racer) const { return bodies[racer]->GetComponent<platform::Rigidbody>()->isKinematic; }
};

TEST_F(ReplayPlayback, SixtySecondsOfFourRacersEndAtTheLastButOneFrame) {
  Build({3000, 3000, 3000, 3000});
  EXPECT_EQ(replay->TotalFrames, 3000);
  replay->StartReplay();
  EXPECT_EQ(started, 1);
  ASSERT_TRUE(replay->IsPlaying());
  int last = 0;
  platform::HeadlessDriver(*engine).RunUntil([&] {
    if (replay->IsPlaying()) last = replay->CurrentFrame;
    return !replay->IsPlaying();
  }, 70.0);
  EXPECT_EQ(replay->CurrentFrame, 2999);
  EXPECT_EQ(last, 2998);  // the last frame shown; reaching 2999 ends the replay
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(replay->RunOnce);
  replay->ExitReplay();  // a second exit does nothing
  EXPECT_EQ(ended, 1);
}

TEST_F(ReplayPlayback, SpeedControls) {
  Build({500});
  replay->StartReplay();
  replay->AdjustPlaybackSpeed(2);
  EXPECT_EQ(replay->PlaybackSpeed, 2);
  replay->AdjustPlaybackSpeed(2);
  EXPECT_EQ(replay->PlaybackSpeed, 1);

  replay->PauseReplay();
  EXPECT_EQ(replay->PlaybackSpeed, 0);
  EXPECT_EQ(platform::Time::TimeScale(), 0.0f);
  const int frozen = replay->CurrentFrame;
  Frames(10);
  EXPECT_EQ(replay->CurrentFrame, frozen);
  replay->AdjustPlaybackSpeed(2);  // double speed while paused resumes at double speed
  EXPECT_EQ(replay->PlaybackSpeed, 2);
  EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
  replay->PauseReplay();
  replay->PauseReplay();
  EXPECT_EQ(replay->PlaybackSpeed, 1);
  EXPECT_EQ(platform::Time::TimeScale(), 1.0f);
}

TEST_F(ReplayPlayback, BackwardsStopsNearTheStartAndGoesOnForwards) {
  Build({500});
  replay->StartReplay();
  Steps(20);
  ASSERT_GE(replay->CurrentFrame, 10);
  replay->AdjustPlaybackSpeed(-1);
  int lowest = replay->CurrentFrame;
  for (int i = 0; i < 40; ++i) {
    Steps(1);
    lowest = std::min(lowest, replay->CurrentFrame);
  }
  EXPECT_EQ(lowest, 2);
  EXPECT_EQ(replay->PlaybackSpeed, 1);
  EXPECT_GT(replay->CurrentFrame, 2);

  // From the very first frame a step backwards reads frame 0, never frame -1.
  replay->SeekToFrame(0);
  replay->PlaybackSpeed = -1;
  Steps(1);
  EXPECT_GE(replay->CurrentFrame, 0);
  EXPECT_NEAR(X(0), static_cast<float>(replay->CurrentFrame), 1e-3f);
}

TEST_F(ReplayPlayback, FasterSpeedsTeleportKinematicBodiesAndNormalSpeedMovesThemPhysically) {
  Build({500, 500});
  replay->StartReplay();
  Steps(5);
  EXPECT_FALSE(Kinematic(0));
  EXPECT_NEAR(X(0), static_cast<float>(replay->CurrentFrame), 0.01f);  // within a centimetre
  replay->AdjustPlaybackSpeed(2);
  Steps(5);
  EXPECT_TRUE(Kinematic(0));
  EXPECT_TRUE(Kinematic(1));
  EXPECT_NEAR(X(1), static_cast<float>(replay->CurrentFrame), 1e-3f);
  replay->AdjustPlaybackSpeed(1);
  Steps(3);
  EXPECT_FALSE(Kinematic(0));
  EXPECT_NEAR(X(0), static_cast<float>(replay->CurrentFrame), 0.01f);
}

TEST_F(ReplayPlayback, SeekingJumpsEveryRacerToTheFrame) {
  Build({1001, 1001});
  replay->StartReplay();
  replay->SeekToPercent(0.5f);
  EXPECT_EQ(replay->CurrentFrame, 500);
  EXPECT_NEAR(X(0), 500.0f, 1e-3f);
  EXPECT_NEAR(X(1), 500.0f, 1e-3f);
  EXPECT_NEAR(replay->ReplayPercent, 500.0f / 1001.0f, 1e-6f);
  replay->SeekToFrame(5000);  // past the end: the last frame
  EXPECT_EQ(replay->CurrentFrame, 1000);
  replay->SeekToFrame(-3);
  EXPECT_EQ(replay->CurrentFrame, 0);
  // Paused, a seek shows the frame and stays paused.
  replay->PauseReplay();
  replay->SeekToFrame(200);
  Frames(5);
  EXPECT_EQ(replay->CurrentFrame, 200);
  EXPECT_NEAR(X(0), 200.0f, 1e-3f);
}

TEST_F(ReplayPlayback, RacersAreReadWithinTheirOwnRecordings) {
  Build({300, 100, 0});
  const glm::vec3 untouched = bodies[2]->transform().Position();
  replay->StartReplay();
  replay->SeekToFrame(250);
  EXPECT_NEAR(X(0), 250.0f, 1e-3f);
  EXPECT_NEAR(X(1), 99.0f, 1e-3f);  // its last frame
  EXPECT_EQ(bodies[2]->transform().Position(), untouched);
  Steps(10);
  EXPECT_NEAR(X(1), 99.0f, 0.01f);
}

TEST_F(ReplayPlayback, NoFramesNothingPlays) {
  Build({0, 0});
  replay->StartReplay();
  EXPECT_FALSE(replay->IsPlaying());
  EXPECT_EQ(started, 0);
}

TEST(ReplayFrames, BlocksHoldFramesWithoutCopiesAndCopiesShareNothing) {
  replay::FrameList<replay::VehicleState> a;
  for (int i = 0; i < 3000; ++i) {
    replay::VehicleState s;
    s.Throttle = static_cast<float>(i);
    a.push_back(s);
  }
  ASSERT_EQ(a.size(), 3000u);
  EXPECT_EQ(a[2047].Throttle, 2047.0f);
  // Three blocks of 1024, not a doubled vector.
  EXPECT_LT(a.bytes(), 3u * 1024u * sizeof(replay::VehicleState) + 1024u);
  replay::FrameList<replay::VehicleState> b = a;
  a.clear();
  EXPECT_EQ(b.size(), 3000u);
  EXPECT_EQ(b[2999].Throttle, 2999.0f);
}

}  // namespace
