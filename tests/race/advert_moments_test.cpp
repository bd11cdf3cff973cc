// The race scene reports the player's respawn request as a button-click advert moment, through
// the platform's advert seam (no module below the shell names the scheduler).
#include <gtest/gtest.h>

#include <vector>

#include "control/player_control.h"
#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "race/race_manager.h"

using namespace platform;

namespace {
struct RecordingSink : AdvertSink {
  std::vector<AdvertMoment> moments;
  void Report(AdvertMoment m) override { moments.push_back(m); }
  void RequestVideo(Handle<Object>, std::function<void()>) override {}
  void SetPlaying(bool) override {}
};
}  // namespace

TEST(AdvertMomentsTest, ARespawnRequestInARaceIsAButtonClickMoment) {
  Engine engine;
  RecordingSink sink;
  Adverts::SetProvider([&sink]() -> AdvertSink* { return &sink; });
  CreateObject("RaceManager")->AddComponent<RaceManager>();
  auto* player = CreateObject("Player")->AddComponent<PlayerControl>();
  player->Respawn();
  Adverts::SetProvider(nullptr);
  ASSERT_EQ(sink.moments.size(), 1u);
  EXPECT_EQ(sink.moments[0], AdvertMoment::ButtonClick);
}
