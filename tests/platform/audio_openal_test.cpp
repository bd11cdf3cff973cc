// The OpenAL backend, heard through the loopback device: what the logical sources play must come
// out of the mixer, placed and scaled as the listener hears it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/openal/openal_audio.h"
#include "platform/scene.h"

using namespace platform;

namespace {

struct Levels {
  double left = 0, right = 0;
  double Both() const { return std::sqrt(0.5 * (left * left + right * right)); }
};

// A steady, loud 440 Hz tone: a known level to compare against.
AudioClipRef Tone() {
  std::vector<float> s(22050);
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.8f * std::sin(6.2831853f * 440.0f * float(i) / 22050.0f);
  return AudioClip::FromFloat("tone", 22050, s);
}

struct AudioLoopbackTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  OpenAlAudio* audio = nullptr;
  GameObject* ear = nullptr;

  void SetUp() override {
    AudioListener::SetVolume(1.0f);
    AudioListener::SetPause(false);
    InstallAudio(engine, AudioMode::Loopback);
    audio = dynamic_cast<OpenAlAudio*>(&engine.audio());
    ASSERT_NE(audio, nullptr) << "the loopback device did not open";
    ear = CreateObject("ear");
    ear->AddComponent<AudioListener>();
  }
  void TearDown() override {
    AudioListener::SetVolume(1.0f);
    AudioListener::SetPause(false);
  }

  AudioSource* Source(const glm::vec3& at, float blend, AudioClipRef clip = Tone()) {
    GameObject* g = CreateObject("source");
    g->transform().SetPosition(at);
    auto* s = g->AddComponent<AudioSource>();
    s->clip = std::move(clip);
    s->loop = true;
    s->SetSpatialBlend(blend);
    return s;
  }

  // Runs `frames` engine frames, mixing one frame's worth of sound after each; RMS per channel of
  // the last half (OpenAL eases gain changes in over a few milliseconds).
  Levels Listen(int frames = 10) {
    std::vector<float> all;
    for (int i = 0; i < frames; ++i) {
      driver.RunFrames(1);
      std::vector<float> block = audio->Render(OpenAlAudio::kLoopbackRate / 50);
      all.insert(all.end(), block.begin(), block.end());
    }
    Levels l;
    const size_t from = all.size() / 2 & ~size_t(1);
    size_t n = 0;
    for (size_t i = from; i + 1 < all.size(); i += 2, ++n) {
      l.left += double(all[i]) * all[i];
      l.right += double(all[i + 1]) * all[i + 1];
    }
    l.left = std::sqrt(l.left / std::max<size_t>(n, 1));
    l.right = std::sqrt(l.right / std::max<size_t>(n, 1));
    return l;
  }
};

}  // namespace

TEST_F(AudioLoopbackTest, PlayingSourceIsHeardAndListenerVolumeZeroSilencesIt) {
  EXPECT_LT(Listen(3).Both(), 1e-4) << "nothing plays yet";
  AudioSource* s = Source({0, 0, 0}, 0.0f);
  s->Play();
  const double loud = Listen().Both();
  EXPECT_GT(loud, 0.1);
  EXPECT_EQ(audio->VoiceCount(), 1);

  AudioListener::SetVolume(0.0f);
  EXPECT_LT(Listen().Both(), 1e-4);
  AudioListener::SetVolume(0.5f);
  EXPECT_NEAR(Listen().Both(), loud * 0.5, loud * 0.1);

  s->Stop();
  EXPECT_LT(Listen().Both(), 1e-4);
  EXPECT_EQ(audio->VoiceCount(), 0);
}

TEST_F(AudioLoopbackTest, ADeferredClipIsMadeWhenAVoiceFirstPlaysIt) {
  int made = 0;
  AudioClipRef deferred = AudioClip::Deferred("tone later", 22050, 22050, [&made] {
    ++made;
    const AudioClipRef tone = Tone();
    std::vector<float> s;
    for (std::int16_t v : tone->samples()) s.push_back(v / 32767.0f);
    return s;
  });
  AudioSource* s = Source({0, 0, 0}, 0.0f, deferred);
  Listen(2);
  EXPECT_EQ(made, 0) << "made before anything played it";
  s->Play();
  EXPECT_GT(Listen().Both(), 0.1);
  EXPECT_EQ(made, 1);
}

TEST_F(AudioLoopbackTest, PausedListenerHoldsEverySourceAndResumes) {
  AudioSource* s = Source({0, 0, 0}, 0.0f);
  s->loop = false;
  s->Play();
  Listen(5);
  AudioListener::SetPause(true);
  const float heldAt = s->time();
  EXPECT_LT(Listen().Both(), 1e-4);
  EXPECT_FLOAT_EQ(s->time(), heldAt);
  AudioListener::SetPause(false);
  EXPECT_GT(Listen().Both(), 0.1);
}

TEST_F(AudioLoopbackTest, PositionedSourcesPanAndFallOffWithDistance) {
  // The listener looks along +z: a source at +x is on the right.
  AudioSource* right = Source({3, 0, 0}, 1.0f);
  right->minDistance = 1.0f;
  right->Play();
  const Levels r = Listen();
  EXPECT_GT(r.right, 1.5 * r.left);
  right->Stop();

  // Turned round, the same source is on the left.
  ear->transform().SetEulerAngles({0, 180, 0});
  right->Play();
  const Levels turned = Listen();
  EXPECT_GT(turned.left, 1.5 * turned.right);
  right->Stop();
  ear->transform().SetEulerAngles({0, 0, 0});

  // Straight ahead at 2 m and 8 m with minDistance 1: the level falls as 1 / distance.
  AudioSource* ahead = Source({0, 0, 2}, 1.0f);
  ahead->Play();
  const double near = Listen().Both();
  ahead->transform().SetPosition({0, 0, 8});
  const double far = Listen().Both();
  EXPECT_NEAR(far / near, 0.25, 0.06);

  // A 2D source ignores the distance.
  ahead->SetSpatialBlend(0.0f);
  EXPECT_GT(Listen().Both(), 2.5 * far);
}

TEST_F(AudioLoopbackTest, OneShotsEndAndTheirVoicesAreFreed) {
  AudioSource* s = Source({0, 0, 0}, 0.0f);
  s->PlayOneShot(AudioClip::FromFloat("blip", 22050, std::vector<float>(2205, 0.5f)));  // 0.1 s
  driver.RunFrames(1);
  EXPECT_EQ(audio->VoiceCount(), 1);
  driver.RunFrames(10);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio->VoiceCount(), 0);
}

TEST(AudioInstall, SilentModeInstallsNoBackendAndSoundsStillEnd) {
  Engine engine;
  InstallAudio(engine, AudioMode::Silent);
  EXPECT_EQ(dynamic_cast<OpenAlAudio*>(&engine.audio()), nullptr);
  GameObject* g = CreateObject("s");
  auto* s = g->AddComponent<AudioSource>();
  s->clip = AudioClip::Silent("short", 0.1f);
  s->Play();
  HeadlessDriver(engine, 0.02).RunFrames(8);
  EXPECT_FALSE(s->isPlaying());
}

// With or without a sound card the game carries on; a missing device is reported once per run,
// not once per scene or per engine.
TEST(AudioInstall, DeviceModeFallsBackToSilenceAndSaysSoOnce) {
  LogCapture log;
  for (int i = 0; i < 2; ++i) {
    Engine engine;
    InstallAudio(engine, AudioMode::Device);
    if (!dynamic_cast<OpenAlAudio*>(&engine.audio())) {
      EXPECT_EQ(log.Count("runs without sound"), 1);
    }
    HeadlessDriver(engine, 0.02).RunFrames(2);
  }
  EXPECT_LE(log.Count("runs without sound"), 1);
}
