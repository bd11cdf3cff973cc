// The sound manager: volume from the save, the playlist orders, named and positioned sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/openal/openal_audio.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "race/sound_manager.h"

using namespace platform;

namespace {

// Only the length of these clips matters: it decides when a track ends.
AudioClipRef Silent(const std::string& name, float seconds) { return AudioClip::Silent(name, seconds); }

struct SoundManagerTest : ::testing::Test {
  // The engine must be declared before the driver, which is initialised from it. The driver steps
  // 0.02 s a frame, so a clip of 0.1 s lasts five frames.
  Engine engine;
  HeadlessDriver driver{engine, 0.02};

  void SetUp() override {
    // An empty store for each test, so no MasterVolume is left over from another one.
    SetPrefs(MakeMemoryPrefStore());
    // The listener's volume is static and outlives a test, hence the reset both here and in
    // TearDown.
    AudioListener::SetVolume(1.0f);
    Random::Seed(7);
  }
  void TearDown() override { AudioListener::SetVolume(1.0f); }

  // A manager on an inactive object, configured, then switched on (as a scene builds it).
  SoundManager* Make(const std::function<void(SoundManager&)>& configure = {}) {
    GameObject* g = CreateObject("SoundManager");
    g->SetActive(false);
    g->AddComponent<AudioSource>();
    auto* m = g->AddComponent<SoundManager>();
    // A default-constructed std::function tests false, so Make() without an argument leaves the
    // manager as it was made.
    if (configure) configure(*m);
    g->SetActive(true);
    return m;
  }

  // Runs frames and notes the playlist index each time a new track starts.
  std::vector<int> TracksOver(SoundManager& m, int frames) {
    std::vector<int> order;
    std::uint64_t voice = 0;
    for (int i = 0; i < frames; ++i) {
      driver.RunFrames(1);
      AudioSource* bgm = m.bgmAudio.Get();
      // There is no music source before the music starts, and there may be a frame without a voice
      // between two tracks; both are passed over.
      if (!bgm || bgm->Voices().empty()) continue;
      // A new start is told by the voice's id and not by the index, so a track that restarts
      // itself is counted as well.
      if (bgm->Voices()[0].id != voice) {
        voice = bgm->Voices()[0].id;
        order.push_back(m.lastIndex);
        EXPECT_EQ(bgm->clip, m.backgroundMusic[static_cast<size_t>(m.lastIndex)]);
      }
    }
    return order;
  }
};

}  // namespace

TEST_F(SoundManagerTest, ListenerVolumeComesFromTheSaveOrIsFull) {
  AudioListener::SetVolume(0.2f);
  Make();
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f) << "no MasterVolume stored";

  Prefs().SetFloat("MasterVolume", 0.35f);
  AudioListener::SetVolume(0.0f);  // as a pause leaves it
  // Storing the preference does not move the listener by itself; this call reads it again and
  // applies it.
  SoundManager::instance()->SetVolume();
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.35f);
}

TEST_F(SoundManagerTest, OrderModePlaysEachTrackAfterThePreviousEndsAndWraps) {
  SoundManager* m = Make([](SoundManager& s) {
    s.backgroundMusic = {Silent("a", 0.1f), Silent("b", 0.16f), Silent("c", 0.06f)};
    s.musicVolume = 0.4f;
  });
  EXPECT_EQ(Find("Background Music"), nullptr) << "music waits for the manager's start";
  std::vector<int> order = TracksOver(*m, 60);
  // One round lasts 0.1 + 0.16 + 0.06 = 0.32 s, or 16 frames, so 60 frames hold more than the two
  // rounds and a wrap compared below, even with a frame lost between tracks.
  ASSERT_GE(order.size(), 7u);
  order.resize(7);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  AudioSource* bgm = m->bgmAudio.Get();
  ASSERT_TRUE(bgm);
  EXPECT_EQ(bgm->gameObject()->name, "Background Music");
  EXPECT_FLOAT_EQ(bgm->volume(), 0.4f);
  EXPECT_FLOAT_EQ(bgm->spatialBlend(), 0.0f);
  EXPECT_FALSE(bgm->loop);
}

TEST_F(SoundManagerTest, RandomModeWithTwoTracksAlwaysAlternates) {
  SoundManager* m = Make([](SoundManager& s) {
    s.playMode = PlayMode::Random;
    s.backgroundMusic = {Silent("a", 0.06f), Silent("b", 0.06f)};
  });
  std::vector<int> order = TracksOver(*m, 60);
  // Each track lasts three frames, so 60 frames could hold 20 starts; asking for 8 leaves room for
  // gaps.
  ASSERT_GE(order.size(), 8u);
  // Never repeating the last track is what makes two tracks alternate, whatever the random draw
  // says.
  for (size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i], order[i - 1]) << "at " << i;
}

TEST_F(SoundManagerTest, SingleTrackLoopsAndIsNeverRestarted) {
  for (PlayMode mode : {PlayMode::Order, PlayMode::Random}) {
    SoundManager* m = Make([mode](SoundManager& s) {
      s.playMode = mode;
      s.backgroundMusic = {Silent("only", 0.1f)};
    });
    // 30 frames are 0.6 s, six times the clip's length, yet just one start is seen because the
    // looping source keeps its voice.
    EXPECT_EQ(TracksOver(*m, 30), (std::vector<int>{0}));
    EXPECT_TRUE(m->bgmAudio->loop);
    EXPECT_TRUE(m->bgmAudio->isPlaying());
    // Stopped from outside, it starts again rather than hunting for "another" track forever.
    m->bgmAudio->Stop();
    driver.RunFrames(1);
    EXPECT_TRUE(m->bgmAudio->isPlaying());
    Destroy(m->gameObject());
    // The music plays on an object of its own, so destroying the manager's object is not enough;
    // both go before the next mode builds its manager.
    Destroy(m->bgmAudio->gameObject());
    driver.RunFrames(1);
  }
}

TEST_F(SoundManagerTest, MusicStartsOnlyAtItsMomentAndOnlyOnce) {
  SoundManager* later = Make([](SoundManager& s) {
    s.musicStart = MusicStart::BeforeCountdown;
    s.backgroundMusic = {Silent("a", 1.0f), Silent("b", 1.0f)};
  });
  driver.RunFrames(3);
  // With this setting frames alone start nothing; the music waits for StartMusic, and a second
  // call must not add a second source.
  EXPECT_FALSE(later->bgmAudio);
  later->StartMusic();
  later->StartMusic();
  driver.RunFrames(1);
  EXPECT_EQ(FindObjectsOfType<AudioSource>().size(), 2u) << "the manager's own source and one music source";

  SoundManager* empty = Make();
  driver.RunFrames(1);
  empty->StartMusic();
  // With an empty playlist StartMusic makes no source at all.
  EXPECT_FALSE(empty->bgmAudio);
}

TEST_F(SoundManagerTest, NamedSoundsPlayEveryMatchingEntryAndDefaultsPlay2D) {
  AudioClipRef win1 = Silent("win1", 0.5f), win2 = Silent("win2", 0.5f);
  SoundManager* m = Make([&](SoundManager& s) {
    // The same name stands twice with another entry between, so a lookup that stopped at the first
    // match would miss win2.
    s.additionalGameSounds = {{"winSound", win1}, {"failsound", Silent("fail", 0.5f)}, {"winSound", win2}};
  });
  AudioSource* own = m->audioSource.Get();
  ASSERT_TRUE(own);

  m->PlaySound("no such sound", true);
  EXPECT_FALSE(own->isPlaying());

  m->PlaySound("winSound", false);
  std::vector<AudioClipRef> playing;
  for (const AudioVoice& v : own->Voices()) playing.push_back(v.clip);
  EXPECT_EQ(playing, (std::vector<AudioClipRef>{win1, win2}));
  EXPECT_FLOAT_EQ(own->spatialBlend(), 1.0f);

  // Silences the two clips first, so that isPlaying below speaks for the default sound alone.
  own->Stop();
  m->PlayDefaultSound(nullptr);
  EXPECT_FALSE(own->isPlaying());
  m->PlayDefaultSound(Silent("beep", 0.2f));
  EXPECT_TRUE(own->isPlaying());
  EXPECT_FLOAT_EQ(own->spatialBlend(), 0.0f);
}

TEST_F(SoundManagerTest, PlayClipLeavesAPositionedOneShotThatGoesAwayAfterTheClip) {
  SoundManager* m = Make();
  m->PlayClip(Silent("hit", 0.3f), {4, 1, -2}, 0.6f, 7.0f);
  m->PlayClip(nullptr, {0, 0, 0}, 1.0f, 1.0f);
  GameObject* shot = Find("One shot audio");
  ASSERT_TRUE(shot);
  // The handle turns false once the object is destroyed, where the raw pointer would dangle; the
  // checks after the frames use only the handle.
  Handle<GameObject> h(shot);
  auto* s = shot->GetComponent<AudioSource>();
  EXPECT_EQ(shot->transform().Position(), glm::vec3(4, 1, -2));
  EXPECT_FLOAT_EQ(s->spatialBlend(), 1.0f);
  EXPECT_FLOAT_EQ(s->volume(), 0.6f);
  EXPECT_FLOAT_EQ(s->minDistance, 7.0f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(FindObjectsOfType<AudioSource>().size(), 2u) << "a null clip makes no object";
  // The clip lasts 15 frames: after 10 (0.2 s) the object must still be there, after 18 (0.36 s)
  // it must be gone.
  driver.RunFrames(10);
  EXPECT_TRUE(h);
  driver.RunFrames(8);
  EXPECT_FALSE(h);
}

// Heard through the loopback mixer: a 2D named sound ignores the distance to the listener, a 3D
// one falls off from the manager's position.
TEST_F(SoundManagerTest, Sound2DIsHeardFullFromAfarAnd3DFallsOff) {
  InstallAudio(engine, AudioMode::Loopback);
  auto* audio = dynamic_cast<OpenAlAudio*>(&engine.audio());
  ASSERT_NE(audio, nullptr);
  CreateObject("ear")->AddComponent<AudioListener>();
  // One second of a 330 Hz tone at 22050 samples a second, longer than the eight frames (0.16 s)
  // listened to, so the sound does not run out while it is measured.
  std::vector<float> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.8f * std::sin(6.2831853f * 330.0f * float(i) / 22050.0f);
  SoundManager* m = Make([&](SoundManager& s) {
    s.additionalGameSounds = {{"failsound", AudioClip::FromFloat("fail", 22050, tone)}};
  });
  m->transform().SetPosition({0, 0, 20});

  // Plays the sound and returns the root mean square of what the mixer puts out. The stop, the
  // frame and the discarded block beforehand keep the tail of the previous sound out of the
  // measurement.
  auto level = [&](bool sound2D) {
    m->audioSource->Stop();
    driver.RunFrames(1);
    audio->Render(2048);
    m->PlaySound("failsound", sound2D);
    double sum = 0;
    size_t n = 0;
    for (int f = 0; f < 8; ++f) {
      driver.RunFrames(1);
      std::vector<float> block = audio->Render(882);
      if (f < 3) continue;  // let the voice come in
      for (float v : block) sum += double(v) * v, ++n;
    }
    return std::sqrt(sum / double(n));
  };
  const double flat = level(true), placed = level(false);
  // Rules out silence first, so that the ratio below means something.
  EXPECT_GT(flat, 0.1);
  // Loudness falls with the inverse of the distance: the manager stands at 20, so the placed sound
  // has about 0.05 of the flat one's level.
  EXPECT_NEAR(placed / flat, 1.0 / 20.0, 0.02);
}
