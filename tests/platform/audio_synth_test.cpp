// The built-in clips: every name the game asks for exists, sounds, and the loops loop cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/audio.h"
#include "platform/audio_synth.h"
#include "platform/engine.h"
#include "platform/log.h"

using namespace platform;

namespace {

// Root mean square over the half-open range [from, to), divided by 32767 so that a full-scale
// square wave reads 1. An empty range gives 0, because the divisor is held to at least 1.
double Rms(const AudioClip& c, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(c.samples()[i]) * c.samples()[i];
  return std::sqrt(sum / double(std::max<size_t>(to - from, 1))) / 32767.0;
}

// Mean absolute step between neighbouring samples, and the step across the loop point.
double MeanStep(const AudioClip& c) {
  // n samples have n - 1 steps between them, so the clip needs at least two. The 16-bit samples
  // widen to int before the subtraction, so even a swing from -32768 to 32767 does not overflow.
  double sum = 0;
  for (size_t i = 1; i < c.samples().size(); ++i) sum += std::abs(c.samples()[i] - c.samples()[i - 1]);
  return sum / double(c.samples().size() - 1);
}
// When a clip loops, its first sample follows its last; this is the size of that step, in the same
// 16-bit units as MeanStep. The clip must not be empty.
double WrapStep(const AudioClip& c) { return std::abs(c.samples().front() - c.samples().back()); }

}  // namespace

TEST(AudioSynth, EveryClipTheGameNamesIsAudibleAndUnclipped) {
  for (const char* name : {"engine", "nitro", "skid", "rumble", "crash1", "crash2", "crash3", "countdown", "startRace",
                           "checkpoint", "speedTrap", "winSound", "failsound", "SelectionSound", "Button",
                           "mainButton"}) {
    SCOPED_TRACE(name);
    AudioClipRef c = AudioClips::Get(name);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, name);
    EXPECT_GT(c->length(), 0.04f);
    EXPECT_LT(c->length(), 3.0f);
    EXPECT_GT(Rms(*c, 0, c->samples().size()), 0.02);
    int peak = 0;
    // Widening to int before abs lets -32768 count as 32768, so a sample at either end of the
    // 16-bit range fails the check below.
    for (auto s : c->samples()) peak = std::max(peak, std::abs(int(s)));
    EXPECT_LT(peak, 32767) << "clipped";
  }
}

// The bound follows the clip's own roughness: a mean step of 100 allows a jump of 464. The
// constant 64 leaves some room for very smooth clips, whose mean step is close to 0.
TEST(AudioSynth, LoopsAndMusicJoinWithoutAClick) {
  for (const char* name : {"engine", "nitro", "skid", "rumble", "music1", "music2", "music3"}) {
    SCOPED_TRACE(name);
    AudioClipRef c = AudioClips::Get(name);
    ASSERT_TRUE(c);
    // The jump across the loop point is no bigger than the sound's own sample-to-sample motion.
    EXPECT_LT(WrapStep(*c), 4.0 * MeanStep(*c) + 64.0);
  }
}

TEST(AudioSynth, MusicIsThreeDistinctTracksOfTwentyToFortySeconds) {
  std::vector<AudioClipRef> list = AudioClips::MusicPlaylist();
  ASSERT_EQ(list.size(), 3u);
  for (const auto& c : list) {
    ASSERT_TRUE(c);
    EXPECT_GE(c->length(), 20.0f);
    EXPECT_LE(c->length(), 40.0f);
    // Sounding from start to end: no silent stretch of a second anywhere.
    const size_t second = static_cast<size_t>(c->sampleRate);
    // The windows are whole seconds laid end to end, and a shorter tail is not measured: a clip of
    // 20.5 s is checked in 20 windows.
    for (size_t at = 0; at + second <= c->samples().size(); at += second)
      EXPECT_GT(Rms(*c, at, at + second), 0.01) << c->name << " at " << at / second << " s";
  }
  // Different sample counts are enough to show that neighbouring tracks differ, without comparing
  // their contents.
  EXPECT_NE(list[0]->samples().size(), list[1]->samples().size());
  EXPECT_NE(list[1]->samples().size(), list[2]->samples().size());
}

TEST(AudioSynth, SameSoundEveryRun) {
  AudioClipRef a = AudioSynth::Make("crash2"), b = AudioSynth::Make("crash2");
  ASSERT_TRUE(a && b);
  // This compares the samples themselves, not the pointers, so any randomness in the synthesis
  // must come out the same each time. The crash1 check below rules out a match that comes from
  // every name giving one sound.
  EXPECT_EQ(a->samples(), b->samples());
  EXPECT_NE(AudioSynth::Make("crash1")->samples(), a->samples());
}

TEST(AudioClipsRegistry, UnknownNameIsNullAndLoggedRegisteredClipReplacesBuiltIn) {
  // The capture has to exist before the lookup, or the error logged by Get would be missed.
  LogCapture log;
  EXPECT_FALSE(AudioClips::Get("no such sound"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no such sound"));
  EXPECT_FALSE(AudioClips::Has("no such sound"));

  AudioClipRef builtIn = AudioClips::Get("Button");
  EXPECT_EQ(AudioClips::Get("Button"), builtIn) << "made once and kept";
  AudioClipRef mine = AudioClip::Silent("Button", 0.2f);
  AudioClips::Register(mine);
  EXPECT_EQ(AudioClips::Get("Button"), mine);
  // Puts the built-in clip back under its name. The registry is reached without an engine and
  // outlives this test, so later lookups of Button would otherwise get 0.2 s of silence.
  AudioClips::Register(builtIn);

  const auto names = AudioClips::Names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "music3"), names.end());
}

TEST(AudioSynth, AClipsLengthIsKnownBeforeItsSamplesAndIsWhatTheyComeTo) {
  for (const std::string& name : AudioSynth::Names()) {
    SCOPED_TRACE(name);
    AudioClipRef c = AudioSynth::Make(name);
    ASSERT_TRUE(c);
    // Both values are read before the first call to samples(), which is the point of the test: the
    // promised figures must match what is made afterwards. Moving these lines below that call
    // would prove nothing.
    const size_t frames = c->frames();
    const float length = c->length();
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(c->samples().size(), frames);
    EXPECT_EQ(c->length(), length);
  }
}

TEST(AudioClip, DeferredSamplesAreMadeOnceWhenFirstRead) {
  Engine engine;
  int made = 0;
  AudioClipRef c = AudioClip::Deferred("later", 1000, 500, [&made] {
    ++made;
    return std::vector<float>(500, 0.5f);
  });
  EXPECT_EQ(c->frames(), 500u);
  EXPECT_FLOAT_EQ(c->length(), 0.5f);
  // A source plays it out by its length alone: nothing is made.
  AudioSource source;
  source.clip = c;
  source.Play();
  // The clip lasts 500 / 1000 = 0.5 s. After 0.3 s the source still plays; the second step brings
  // it to 0.6 s, past the end.
  source.Advance(0.3);
  EXPECT_TRUE(source.isPlaying());
  source.Advance(0.3);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(made, 0);
  ASSERT_EQ(c->samples().size(), 500u);
  // 0.5 * 32767 is 16383.5, which lround takes away from zero to 16384, so the conversion to 16
  // bits must round and not truncate.
  EXPECT_EQ(c->samples()[0], static_cast<std::int16_t>(std::lround(0.5f * 32767.0f)));
  // The third read of the samples; the count must still be 1 after it.
  c->samples();
  EXPECT_EQ(made, 1);
}
