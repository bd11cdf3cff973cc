// The frame-rate display's text and colours, and the pulsing text, over paused and running time.
#include <gtest/gtest.h>

#include "hud/framerate_counter.h"
#include "hud/text_alpha.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

using namespace platform;

namespace {

// Runs a frame-rate text and a pulsing text through a headless engine at chosen frame rates and
// time scales. The fixture puts the counter on the same object as its text, and the counter writes
// both wording and colour there. Engine and counter live through a whole test, so one run starts
// from the colour and window the last one left.
struct CounterTest : ::testing::Test {
  Engine engine;
  ui::Text* text = nullptr;
  FramerateCounter* counter = nullptr;
  void SetUp() override {
    GameObject* canvas = ui::CreateCanvas("hud");
    text = ui::Add<ui::Text>(canvas, "fps");
    counter = text->gameObject()->AddComponent<FramerateCounter>();
  }
  // Makes a new driver on the same engine with a frame length of 1 / fps, so the rate can change
  // mid-test without resetting the display.
  void Run(double fps, double seconds) { HeadlessDriver(engine, 1.0 / fps).RunSeconds(seconds); }
};

}  // namespace

TEST_F(CounterTest, RatesShowTruncatedInGreenYellowOrRedAndTheEdgesKeepTheColour) {
  EXPECT_EQ(counter->color, FramerateCounter::kGreen);  // before the first refresh
  struct Step {
    double fps;
    const char* text;
    glm::vec4 color;
  };
  // The order matters, because 30 and 20 keep the colour of the step before: 30 stays yellow after
  // 25 but green after 45, and 20 stays red after 15 but green after a green 30.
  const Step steps[] = {
      {60, "60 FPS", FramerateCounter::kGreen},  {25, "25 FPS", FramerateCounter::kYellow},
      {30, "30 FPS", FramerateCounter::kYellow},  // exactly 30 keeps yellow
      {15, "15 FPS", FramerateCounter::kRed},    {20, "20 FPS", FramerateCounter::kRed},  // exactly 20 keeps red
      {24.5, "24 FPS", FramerateCounter::kYellow}, {30, "30 FPS", FramerateCounter::kYellow},
      {45, "45 FPS", FramerateCounter::kGreen},  {30, "30 FPS", FramerateCounter::kGreen},
      {20, "20 FPS", FramerateCounter::kGreen},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.fps);
    // A fresh window, so that no refresh mixes two rates.
    counter->accum = 0;
    counter->frames = 0;
    counter->timeleft = counter->updateInterval;
    Run(s.fps, 1.0);
    EXPECT_EQ(text->text, s.text);
    EXPECT_EQ(text->color, s.color);
  }
}

TEST_F(CounterTest, APauseFreezesTheDisplayWhichRefreshesHalfASecondAfterResuming) {
  Run(60, 1.0);
  EXPECT_EQ(text->text, "60 FPS");
  Time::SetTimeScale(0.0f);
  // Three seconds of frames at another rate would have refreshed the text several times if the
  // counter ran on unscaled time.
  Run(15, 3.0);
  EXPECT_EQ(text->text, "60 FPS");
  EXPECT_EQ(text->color, FramerateCounter::kGreen);
  Time::SetTimeScale(1.0f);
  // 0.4 s after resuming is short of the half-second refresh; the next 0.15 s bring it to 0.55 s
  // and the new rate appears.
  Run(15, 0.4);
  EXPECT_EQ(text->text, "60 FPS");
  Run(15, 0.15);
  EXPECT_EQ(text->text, "15 FPS");
}

TEST(TextAlphaTest, PulsesOnUnscaledTimeAlsoWhilePausedAndLeavesAnEmptyTextAlone) {
  Engine engine;
  GameObject* canvas = ui::CreateCanvas("hud");
  auto* pulse = ui::Add<ui::Text>(canvas, "pulse");
  pulse->text = "点击继续";
  pulse->color = {1.0f, 0.5f, 0.0f, 1.0f};
  pulse->gameObject()->AddComponent<TextAlpha>();
  auto* empty = ui::Add<ui::Text>(canvas, "empty");
  empty->gameObject()->AddComponent<TextAlpha>();
  HeadlessDriver driver(engine, 0.05);
  Time::SetTimeScale(0.0f);
  driver.RunFrames(5);  // unscaled 0.25 s: alpha 0.5 on the way up
  EXPECT_NEAR(pulse->color.a, 0.5f, 1e-4f);
  driver.RunFrames(5);  // 0.5 s: opaque
  EXPECT_NEAR(pulse->color.a, 1.0f, 1e-4f);
  // Alpha rises over half a second and falls over the next: 13 frames of 0.05 s are 0.65 s, so 1 -
  // 0.15 / 0.5 = 0.7.
  driver.RunFrames(3);  // 0.65 s: on the way down
  EXPECT_NEAR(pulse->color.a, 0.7f, 1e-4f);
  EXPECT_EQ(glm::vec3(pulse->color), glm::vec3(1.0f, 0.5f, 0.0f));
  // A pulsing text would stand at 0.7 by now, so the untouched 1 shows that the empty one was
  // skipped.
  EXPECT_EQ(empty->color.a, 1.0f);
}
