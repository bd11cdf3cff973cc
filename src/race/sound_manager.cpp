/*
 * Plays a scene's sounds and keeps its music going. Race code reaches the manager through a small
 * link object that OnCreate registers, and other callers use the instance. Short sounds share the
 * manager's own source, while positioned clips and the music each get an object of their own.
 * StartMusic creates the music source, and Update then watches it and moves to another track when
 * one ends.
 */
#include "race/sound_manager.h"

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/random.h"

using namespace platform;

namespace {
// Speaks SoundLink for a SoundManager.
class SoundManagerLink final : public race::SoundLink {
 public:
  // Keeps a plain reference, which is sound because the manager owns its link and so outlives it.
  explicit SoundManagerLink(SoundManager& sm) : sm_(sm) {}
  void PlayDefaultSound(race::DefaultSound which) override {
    // Maps the race's sound names to the clip slots at the moment of the call, so clips assigned
    // after creation are picked up.
    switch (which) {
      case race::DefaultSound::Countdown: sm_.PlayDefaultSound(sm_.defaultSounds.countdownSound); break;
      case race::DefaultSound::StartRace: sm_.PlayDefaultSound(sm_.defaultSounds.startRaceSound); break;
      case race::DefaultSound::Checkpoint: sm_.PlayDefaultSound(sm_.defaultSounds.checkpointSound); break;
      case race::DefaultSound::SpeedTrap: sm_.PlayDefaultSound(sm_.defaultSounds.speedTrapSound); break;
    }
  }
  void PlayNamedSound2D(const std::string& name) override { sm_.PlaySound(name, true); }
  void StartMusic() override { sm_.StartMusic(); }
  void SetVolume() override { sm_.SetVolume(); }
  void SetListenerVolume(float volume) override { AudioListener::SetVolume(volume); }
  MusicStart musicStart() const override { return sm_.musicStart; }
  void SetMusicStart(MusicStart m) override { sm_.musicStart = m; }

 private:
  SoundManager& sm_;
};
}  // namespace

SoundManager::SoundManager() : link_(std::make_unique<SoundManagerLink>(*this)) {}
SoundManager::~SoundManager() = default;

void SoundManager::OnCreate() {
  SetInstance(this);
  // The manager is passed along with the link as its owner, since the link is usable only while
  // the manager exists.
  race::RegisterSound(this, link_.get());
  AudioSource* own = gameObject()->GetComponent<AudioSource>();
  if (!own) own = gameObject()->AddComponent<AudioSource>();  // a scene without one still sounds
  audioSource = own;
  SetVolume();
}

void SoundManager::Start() {
  if (musicStart == MusicStart::Immediate) StartMusic();
}

// Does nothing until StartMusic has made the music source. In Order mode the index wraps at the
// end: with three tracks, index 2 goes to 3 and then back to 0.
void SoundManager::Update() {
  AudioSource* bgm = bgmAudio.Get();
  if (!bgm) return;
  if (!bgm->isPlaying()) {
    if (playMode == PlayMode::Random) {
      NewRandomTrack();
    } else {
      trackIndex += 1;
      if (trackIndex >= static_cast<int>(backgroundMusic.size())) trackIndex = 0;
      PlayMusicTrack(trackIndex);
    }
  }
  // Set again each frame so that a change to musicVolume is heard while a track is already
  // playing.
  bgm->SetVolume(musicVolume);
}

void SoundManager::SetVolume() { AudioListener::SetVolume(Prefs().GetFloat("MasterVolume", 1.0f)); }

void SoundManager::PlayDefaultSound(const AudioClipRef& c) {
  AudioSource* s = audioSource.Get();
  if (!s || !c) return;
  // The source is shared with PlaySound, which may have left it positioned, so the blend is set
  // before each sound.
  s->SetSpatialBlend(0.0f);
  s->PlayOneShot(c);
}

void SoundManager::PlaySound(const std::string& name, bool sound2D) {
  AudioSource* s = audioSource.Get();
  if (!s) return;
  s->SetSpatialBlend(sound2D ? 0.0f : 1.0f);
  // The loop does not stop at the first match: entries that share a name all play together. An
  // unknown name plays nothing.
  for (const AdditionalGameSounds& entry : additionalGameSounds)
    if (entry.soundName == name) s->PlayOneShot(entry.sound);
}

void SoundManager::PlaySoundAtLocation(const std::string& name, const glm::vec3& location) {
  for (const AdditionalGameSounds& entry : additionalGameSounds)
    if (entry.soundName == name) PlayClip(entry.sound, location, 1.0f, 1.0f);
}

// Uses a temporary object because the manager's own source cannot be in several places at once.
// The delayed Destroy removes it once the clip has had time to finish.
void SoundManager::PlayClip(const AudioClipRef& clip, const glm::vec3& position, float volume, float minDistance) {
  if (!clip) return;
  GameObject* g = CreateObject("One shot audio");
  g->transform().SetPosition(position);
  auto* s = g->AddComponent<AudioSource>();
  s->SetSpatialBlend(1.0f);
  s->clip = clip;
  s->SetVolume(volume);
  s->minDistance = minDistance;
  s->Play();
  Destroy(g, clip->length());
}

void SoundManager::StartMusic() {
  // Once per scene: a second call (say, a time trial's start line after an early start) must not
  // lay a second playlist over the first.
  if (backgroundMusic.empty() || bgmAudio) return;
  GameObject* g = CreateObject("Background Music");
  auto* s = g->AddComponent<AudioSource>();
  // A lone track loops by itself. With several, looping must stay off, because Update changes
  // track only when the source stops playing.
  s->loop = backgroundMusic.size() == 1;
  s->SetSpatialBlend(0.0f);
  s->SetVolume(musicVolume);
  // Must be stored before PlayMusicTrack, which finds its source through this handle and returns
  // early when it is empty. It also marks the music as started for later calls.
  bgmAudio = s;
  if (playMode == PlayMode::Random) {
    PlayMusicTrack(Random::Range(0, static_cast<int>(backgroundMusic.size())));
  } else {
    trackIndex = 0;
    PlayMusicTrack(0);
  }
}

// Ignores an index outside the playlist. It records lastIndex but leaves trackIndex alone, so a
// direct call does not move the position that Order mode continues from.
void SoundManager::PlayMusicTrack(int index) {
  AudioSource* bgm = bgmAudio.Get();
  if (!bgm || index < 0 || index >= static_cast<int>(backgroundMusic.size())) return;
  bgm->clip = backgroundMusic[static_cast<size_t>(index)];
  bgm->Play();
  lastIndex = index;
}

void SoundManager::NewRandomTrack() {
  const int n = static_cast<int>(backgroundMusic.size());
  if (n <= 1) {  // nothing else to choose; drawing "another" track would never end
    PlayMusicTrack(0);
    return;
  }
  // Draws again until the track differs from the last one. With three tracks and lastIndex 1, a
  // draw of 1 is discarded, while 0 or 2 is played.
  int next = lastIndex;
  while (next == lastIndex) next = Random::Range(0, n);
  PlayMusicTrack(next);
}

// The four default slots are overwritten, whereas named sounds and music are only filled in where
// the scene has none. Calling it twice therefore adds no duplicate names.
void AssignBuiltInSounds(SoundManager& m) {
  m.defaultSounds.countdownSound = AudioClips::Get("countdown");
  m.defaultSounds.startRaceSound = AudioClips::Get("startRace");
  m.defaultSounds.checkpointSound = AudioClips::Get("checkpoint");
  m.defaultSounds.speedTrapSound = AudioClips::Get("speedTrap");
  for (const char* name : {"Button", "mainButton", "failsound", "winSound", "SelectionSound"}) {
    bool present = false;
    for (const auto& e : m.additionalGameSounds) present = present || e.soundName == name;
    if (!present) m.additionalGameSounds.push_back({name, AudioClips::Get(name)});
  }
  // Music only where somebody can hear it: making the tracks takes half a second (several in
  // a sanitizer build), which headless races, with no sound backend, would pay for nothing.
  const bool heard = Engine::HasCurrent() && !dynamic_cast<NullAudio*>(&Engine::Current().audio());
  if (m.backgroundMusic.empty() && heard) m.backgroundMusic = AudioClips::MusicPlaylist();
}
