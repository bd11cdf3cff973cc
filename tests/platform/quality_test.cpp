// Quality levels: the level for the graphics memory, the player's kept choice, and what a level
// changes in the scene at once.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/scene.h"

using namespace platform;

namespace {
struct QualityTest : ::testing::Test {
  Engine engine;
  void SetUp() override {
    SetPrefs(MakeMemoryPrefStore());
    RenderSettings::Reset();
  }
  void TearDown() override {
    Quality::SetLevel(2);
    Quality::SetGraphicsMemoryMB(0);
    RenderSettings::Reset();
  }
};
}  // namespace

TEST_F(QualityTest, TheMemoryPicksTheLevelUntilThePlayerChoosesOne) {
  const std::pair<int, int> table[] = {{256, 0}, {450, 0}, {451, 1}, {512, 1}, {600, 1}, {601, 2}, {8192, 2}};
  for (auto [mb, level] : table) EXPECT_EQ(Quality::LevelForMemory(mb), level) << mb;
  Quality::SetGraphicsMemoryMB(0);  // nothing reported: a software renderer's 512
  EXPECT_EQ(Quality::StartLevel(), 1);
  Quality::SetGraphicsMemoryMB(2048);
  EXPECT_EQ(Quality::StartLevel(), 2);
  Prefs().SetInt("GraphicLevel", 0);  // written by the start-up, not chosen: still the memory's
  EXPECT_EQ(Quality::StartLevel(), 2);
  Quality::ChooseLevel(0);
  EXPECT_EQ(Quality::Level(), 0);
  EXPECT_EQ(Quality::StartLevel(), 0);  // kept across starts
  EXPECT_EQ(Prefs().GetInt("GraphicLevel"), 0);
}

TEST_F(QualityTest, ALevelScalesTheScenesOwnLookAtOnce) {
  RenderSettings& rs = RenderSettings::Current();
  rs.shadowResolution = 768;
  rs.shadowDistance = 80;
  rs.fogStart = 120;
  rs.fogEnd = 700;
  GameObject* cam = CreateObject("Main Camera");
  auto* camera = cam->AddComponent<Camera>();
  camera->farClipPlane = 1000;
  auto* smoke = CreateObject("smoke")->AddComponent<ParticleSystem>();
  smoke->maxParticles = 100;
  smoke->Stop();

  Quality::SetLevel(0);
  EXPECT_EQ(rs.shadowDistance, 0.0f);  // no shadow pass
  EXPECT_FLOAT_EQ(rs.fogEnd, 350.0f);
  EXPECT_LE(camera->farClipPlane, 350.0f);
  smoke->Emit(100);
  EXPECT_EQ(smoke->particleCount(), 35);

  Quality::SetLevel(2);  // back to the scene's own values, not a scaled copy of a scaled copy
  EXPECT_EQ(rs.shadowDistance, 80.0f);
  EXPECT_EQ(rs.shadowResolution, 768);
  EXPECT_FLOAT_EQ(rs.fogEnd, 650.0f);  // the draw distance still hides the far end in fog
  Quality::SetLevel(1);
  EXPECT_EQ(rs.shadowResolution, 514);
  EXPECT_FLOAT_EQ(rs.fogStart, 96.0f);
}
