// Timed sequences, delayed calls and tweens under a stepped clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/time.h"
#include "platform/tween.h"

using namespace platform;

namespace {

// Runs coroutine sequences, named delayed calls and tweens against a clock that moves only when a
// test steps it. Host offers sequences that append a mark after each wait, so the marks show how
// far one has come. The fixture's driver advances the engine 0.02 s a frame, which makes each
// expected instant a frame count: five frames are 0.1 s. Tests start the work first, then step
// frames, and change the time scale, the object's active state or a flag in between.
struct Host : Component {
  std::vector<std::string> marks;
  Sequence Waits() {
    marks.push_back("begin");
    co_await WaitSeconds(0.1);
    marks.push_back("scaled");
    co_await WaitUnscaled(0.1);
    marks.push_back("unscaled");
    co_await NextFrame();
    marks.push_back("frame");
    co_await NextFixedStep();
    marks.push_back("fixed");
    co_await EndOfFrame();
    marks.push_back("end");
  }
  int* polls = nullptr;  // counts the checks of Polling()'s condition, outside the object
  Sequence Polling() {
    // The counter starts at 0 and only grows, so the condition stays false and the wait never ends
    // by itself. polls must be set before the sequence starts.
    co_await WaitUntil([this] { return ++*polls < 0; });
    marks.push_back("polled");
  }
  bool flag = false;
  Sequence Until() {
    co_await WaitUntil([this] { return flag; });
    marks.push_back("until");
  }
};

struct SequenceTest : ::testing::Test {
  Engine engine;
  // Declared after engine because its initializer uses it.
  HeadlessDriver driver{engine, 0.02};
};

}  // namespace

TEST_F(SequenceTest, ScaledWaitsFreezeAtTimeScaleZeroUnscaledOnesDoNot) {
  Host* h = CreateObject("h")->AddComponent<Host>();
  h->StartSequence(h->Waits());
  EXPECT_EQ(h->marks, std::vector<std::string>{"begin"});  // runs up to its first wait at once
  Time::SetTimeScale(0.0f);
  // 0.4 s of unscaled time, four times the wait, without any progress.
  driver.RunFrames(20);
  EXPECT_EQ(h->marks.size(), 1u);
  Time::SetTimeScale(1.0f);
  driver.RunFrames(4);
  EXPECT_EQ(h->marks.size(), 1u);  // 0.08 s of 0.1
  driver.RunFrames(1);
  EXPECT_EQ(h->marks.back(), "scaled");
  Time::SetTimeScale(0.0f);  // the unscaled wait goes on while paused
  driver.RunFrames(5);
  EXPECT_EQ(h->marks.back(), "unscaled");
  driver.RunFrames(1);
  EXPECT_EQ(h->marks.back(), "frame");
  // Time runs again for the last two waits, and a single frame must carry the sequence through
  // both.
  Time::SetTimeScale(1.0f);
  driver.RunFrames(1);  // fixed step, then the end of that same frame
  EXPECT_EQ(h->marks, (std::vector<std::string>{"begin", "scaled", "unscaled", "frame", "fixed", "end"}));
}

TEST_F(SequenceTest, SequencesStopWithTheirObject) {
  GameObject* g = CreateObject("h");
  Host* h = g->AddComponent<Host>();
  h->StartSequence(h->Until());
  g->SetActive(false);
  g->SetActive(true);
  // Set only after the object is active again: a sequence that had survived would see it and add
  // its mark within the two frames.
  h->flag = true;
  driver.RunFrames(2);
  EXPECT_TRUE(h->marks.empty());  // switched off: the sequence died

  // Kept in the test, not in Host, so it can still be read once the object is freed.
  int polls = 0;
  h->polls = &polls;
  h->StartSequence(h->Polling());
  driver.RunFrames(2);
  ASSERT_GT(polls, 0) << "the condition is checked while its object lives";
  Destroy(g);
  driver.RunFrames(1);  // freed at the end of this frame; its coroutine must not resume afterwards
  // Taken after the freeing frame, which may itself still check the condition.
  const int atFree = polls;
  driver.RunFrames(3);
  EXPECT_EQ(polls, atFree) << "a freed object's sequence is never checked or resumed again";
}

TEST_F(SequenceTest, WaitUntilResumesTheFrameTheConditionHolds) {
  Host* h = CreateObject("h")->AddComponent<Host>();
  h->StartSequence(h->Until());
  driver.RunFrames(3);
  EXPECT_TRUE(h->marks.empty());
  h->flag = true;
  driver.RunFrames(1);
  EXPECT_EQ(h->marks, std::vector<std::string>{"until"});
}

TEST_F(SequenceTest, DelayedAndRepeatingCallsByName) {
  GameObject* g = CreateObject("h");
  Host* h = g->AddComponent<Host>();
  int once = 0, repeat = 0;
  // The name is only a lookup key; Invoke has to spell it the same way.
  h->DefineOperation("callaferdelay", [&] { ++once; });
  h->DefineOperation("tick", [&] { ++repeat; });
  h->Invoke("callaferdelay", 0.1f);
  // First call after 0.05 s, then one every 0.1 s.
  h->InvokeRepeating("tick", 0.05f, 0.1f);
  EXPECT_TRUE(h->IsInvoking("callaferdelay"));
  driver.RunFrames(4);  // t = 0.08
  EXPECT_EQ(once, 0);
  EXPECT_EQ(repeat, 1);
  driver.RunFrames(1);  // t = 0.10
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(h->IsInvoking("callaferdelay"));
  driver.RunFrames(15);  // t = 0.40: ticks at 0.05 .15 .25 .35
  EXPECT_EQ(repeat, 4);
  g->SetActive(false);  // paused while inactive
  // 0.2 s in which the ticks due at 0.45 and 0.55 would otherwise have fallen.
  driver.RunFrames(10);
  EXPECT_EQ(repeat, 4);
  g->SetActive(true);
  // Cancelled before another frame runs, so the repeating call gets no chance to go on after the
  // pause.
  h->CancelInvoke("tick");
  driver.RunFrames(20);
  EXPECT_EQ(repeat, 4);
  // Capturing starts before the Invoke, so the message is caught whether it is written there or in
  // the frame.
  LogCapture log;
  h->Invoke("missing", 0.0f);
  driver.RunFrames(1);
  EXPECT_TRUE(log.Contains("missing"));
}

TEST_F(SequenceTest, TweensAtChosenInstants) {
  GameObject* g = CreateObject("t");
  std::vector<float> values;
  bool completed = false;
  TweenOptions linear;
  linear.time = 0.1f;
  linear.ease = Ease::Linear;
  linear.delay = 0.04f;
  linear.onComplete = [&] { completed = true; };
  Tween::Value(g, 0.0f, 10.0f, linear, [&](float v) { values.push_back(v); });
  driver.RunFrames(2);  // t = 0.04: the delay has just passed
  // Exactly one value means the callback stayed silent during the delay.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values[0], 0.0f, 1e-4f);
  driver.RunFrames(3);  // t = 0.10: 60 %
  EXPECT_NEAR(values.back(), 6.0f, 1e-3f);
  EXPECT_FALSE(completed);
  // t = 0.16, past the end at 0.04 + 0.1 = 0.14; the last value must be the end value, with no
  // overshoot.
  driver.RunFrames(3);
  EXPECT_NEAR(values.back(), 10.0f, 1e-4f);
  EXPECT_TRUE(completed);

  TweenOptions pingPong;
  pingPong.time = 0.1f;
  pingPong.ease = Ease::Linear;
  pingPong.loop = LoopType::PingPong;
  GameObject* mover = CreateObject("m");
  Tween::MoveTo(mover, {10, 0, 0}, pingPong);
  driver.RunFrames(5);  // 0.10: at the far end
  EXPECT_NEAR(mover->transform().Position().x, 10.0f, 1e-3f);
  // The return leg began at 0.10, so 0.06 of its 0.1 s is done: 10 * (1 - 0.6) = 4.
  driver.RunFrames(3);  // 0.16: coming back, 40 % of the way
  EXPECT_NEAR(mover->transform().Position().x, 4.0f, 1e-3f);
  EXPECT_EQ(Tween::RunningCount(mover), 1);
  // Stopping leaves the object where it is, neither finishing the move nor going back to the
  // start.
  Tween::StopTweens(mover);
  driver.RunFrames(3);
  EXPECT_NEAR(mover->transform().Position().x, 4.0f, 1e-3f);
}

TEST_F(SequenceTest, EasingShapes) {
  EXPECT_FLOAT_EQ(Evaluate(Ease::EaseOutExpo, 0.0f), 0.0f);
  // The plain curve 1 - 2^(-10t) gives only 0.99902 at t = 1, so the end has to be met exactly.
  EXPECT_FLOAT_EQ(Evaluate(Ease::EaseOutExpo, 1.0f), 1.0f);
  EXPECT_GT(Evaluate(Ease::EaseOutExpo, 0.2f), 0.7f);  // most of the way early
  EXPECT_GT(Evaluate(Ease::EaseOutBack, 0.7f), 1.0f);  // overshoots, then settles
  EXPECT_NEAR(Evaluate(Ease::EaseOutBack, 1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(Evaluate(Ease::Spring, 1.0f), 1.0f, 1e-6f);
}

TEST_F(SequenceTest, UnscaledTweenRunsWhilePaused) {
  GameObject* g = CreateObject("t");
  // Outside the tweened range of 0 to 1, so it cannot pass for a delivered value.
  float last = -1;
  TweenOptions o;
  o.time = 0.1f;
  o.ease = Ease::Linear;
  o.ignoreTimeScale = true;
  Tween::Value(g, 0, 1, o, [&](float v) { last = v; });
  Time::SetTimeScale(0.0f);
  driver.RunFrames(5);
  EXPECT_NEAR(last, 1.0f, 1e-4f);
}

TEST_F(SequenceTest, OneShotTweenDeliversItsEndValueOnceWhenTheStepsSumToJustUnderItsLength) {
  // 25 float frames of 0.02 s sum to 0.49999998: the fraction rounds to 1.0f one step early.
  GameObject* g = CreateObject("t");
  int ends = 0, completions = 0;
  TweenOptions o;
  o.time = 0.5f;
  o.onComplete = [&] { ++completions; };
  // The exact comparison counts only deliveries of the end value itself, so a repeated one would
  // make it 2.
  Tween::Value(g, 0.1f, 1.0f, o, [&](float v) { ends += v == 1.0f; });
  // 0.8 s, well beyond the 0.5 s length, leaves room for a late second delivery to show.
  driver.RunFrames(40);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(completions, 1);
}
