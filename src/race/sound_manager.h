#pragma once
// The one sound service of a scene (race or menu): the four default race sounds and the named game
// sounds through its own source, positioned one-shots for collisions, the background playlist, and
// the overall listener volume from the saved "MasterVolume".
//
// Reached through SoundManager::instance(); callers skip it when the scene has none. Needs an
// AudioSource on its own object (added at creation when missing). Clips are scene data: a scene
// builder fills them in, usually with AssignBuiltInSounds().
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "track/race_links.h"

using MusicStart = race::MusicStart;
enum class PlayMode { Order = 0, Random = 1 };

struct DefaultSounds {
  platform::AudioClipRef countdownSound;
  platform::AudioClipRef startRaceSound;
  platform::AudioClipRef checkpointSound;
  platform::AudioClipRef speedTrapSound;
};

struct AdditionalGameSounds {
  std::string soundName;
  platform::AudioClipRef sound;
};

class SoundManager : public platform::Component, public platform::SceneSingleton<SoundManager> {
 public:
  platform::Handle<platform::AudioSource> audioSource;  // on this object, found at creation
  DefaultSounds defaultSounds;
  std::vector<AdditionalGameSounds> additionalGameSounds;
  MusicStart musicStart = MusicStart::Immediate;
  PlayMode playMode = PlayMode::Order;
  float musicVolume = 0.25f;  // the music source only, applied every frame
  std::vector<platform::AudioClipRef> backgroundMusic;
  platform::Handle<platform::AudioSource> bgmAudio;  // on "Background Music", made by StartMusic
  int trackIndex = 0;  // playlist position in Order mode
  int lastIndex = 0;   // the track started last

  static SoundManager* instance() { return platform::SceneSingleton<SoundManager>::instance(); }
  SoundManager();
  ~SoundManager() override;

  void OnCreate() override;
  void Start() override;
  void Update() override;

  // Listener volume := saved "MasterVolume" (1.0 when absent).
  void SetVolume();
  // Plays c once on the manager's source as plain 2D sound. Nothing for a null clip.
  void PlayDefaultSound(const platform::AudioClipRef& c);
  // Every entry named `name` plays once on the manager's source, 2D or positioned at the manager.
  void PlaySound(const std::string& name, bool sound2D);
  // Every entry named `name` plays once as a 3D one-shot at `location`.
  void PlaySoundAtLocation(const std::string& name, const glm::vec3& location);
  // A new object "One shot audio" at `position` plays `clip` in 3D and is destroyed after the
  // clip's length. Nothing for a null clip.
  void PlayClip(const platform::AudioClipRef& clip, const glm::vec3& position, float volume, float minDistance);
  // Starts the playlist (nothing when it is empty). Calling it again while music runs restarts
  // nothing: the playlist is started once per scene.
  void StartMusic();
  void PlayMusicTrack(int index);
  void NewRandomTrack();

 private:
  std::unique_ptr<race::SoundLink> link_;  // what the race and the racer records play through
};

// The game's synthesised clips in the four default slots, the named sounds ("Button",
// "mainButton", "failsound", "winSound", "SelectionSound") and, when the engine has a sound
// backend (not the null one of headless runs), the music playlist.
void AssignBuiltInSounds(SoundManager& manager);
