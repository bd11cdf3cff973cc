#pragma once
// Sound: clips, sources that play them, and the scene's one listener.
//
// The play state is logical and lives here, not in the backend: an AudioSource knows which clips
// it is playing and how far into each one it is, and advances that position itself once a frame
// by the unscaled frame time x its pitch (sound runs on real time, so a time scale of 0 does not
// hold it; AudioListener::pause does). A non-looping clip that has played out ends, and
// isPlaying() turns false, with or without a sound device. The backend (OpenAlAudio, or the null
// one) only mirrors these states onto real voices during the audio step of the frame.
//
// Units: seconds, metres; volume is a gain 0..1; pitch is a playback rate (1 = as recorded,
// 2 = an octave up and twice as fast).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace platform {

// Mono 16-bit samples at one rate. Immutable once made: share it through AudioClipRef. A clip
// may be made knowing only its length, its samples made when something first reads them (a
// backend putting it on a voice): a run with no sound device never makes them, and the clip's
// length, which decides how long a voice plays it, is the same either way.
class AudioClip {
 public:
  std::string name;
  int sampleRate = 22050;

  size_t frames() const { return frames_; }
  // Seconds; 0 for an empty clip.
  float length() const { return sampleRate > 0 ? static_cast<float>(frames_) / sampleRate : 0.0f; }
  // frames() samples; made on the first call for a deferred clip.
  const std::vector<std::int16_t>& samples() const;

  // Samples in -1..1 (values outside are clipped).
  static std::shared_ptr<const AudioClip> FromFloat(std::string name, int sampleRate, const std::vector<float>& samples);
  // A silent clip of the given length; for tests and placeholders.
  static std::shared_ptr<const AudioClip> Silent(std::string name, float seconds, int sampleRate = 22050);
  // A clip of `frames` samples that `make` returns (in -1..1, as FromFloat takes them) when they
  // are first read; it runs at most once. It must return exactly `frames` samples.
  static std::shared_ptr<const AudioClip> Deferred(std::string name, int sampleRate, size_t frames,
                                                   std::function<std::vector<float>()> make);

 private:
  size_t frames_ = 0;
  mutable std::vector<std::int16_t> samples_;
  mutable std::function<std::vector<float>()> make_;  // empty once the samples are made
  mutable std::once_flag made_;
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

// One clip being played by a source: the main clip (Play) or a one-shot (PlayOneShot).
struct AudioVoice {
  std::uint64_t id = 0;      // unique for each start, process-wide; backends key their voices by it
  AudioClipRef clip;
  double position = 0.0;     // seconds into the clip, 0..length
  float volumeScale = 1.0f;  // one-shots: the scale given to PlayOneShot; main voice: 1
  bool oneShot = false;      // one-shots never loop
  std::int64_t startFrame = -1;  // engine frame it started in; it first advances in the next one
};

// Plays clips from its object's position. Settings are read live every frame, so changing the
// volume or pitch of a playing source takes effect at once (the backend smooths the change).
// Disabling the component or switching its object off stops it.
class AudioSource final : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  AudioClipRef clip;          // the main clip, taken when Play() is called
  bool loop = false;          // the main clip wraps around instead of ending; read live
  bool mute = false;          // silent, but the play state still advances
  bool playOnAwake = false;   // Play() when the component becomes enabled with a clip set
  float minDistance = 1.0f;   // 3D: full volume up to here, then falls as minDistance / distance
  float maxDistance = 500.0f; // 3D: no further fall-off beyond this distance
  int priority = 128;         // 0 most important .. 256 least; decides who keeps a real voice

  float volume() const { return volume_; }
  void SetVolume(float v);          // clamped to 0..1
  float pitch() const { return pitch_; }
  void SetPitch(float p);           // clamped to 0..3; 0 holds the position
  // 0: plain 2D (no panning, no distance fall-off); 1: positioned in the world. Clamped to 0..1.
  float spatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(float b);

  // Starts `clip` from the beginning (restarting it if it was playing). Nothing without a clip.
  void Play();
  // Stops the main clip and every one-shot of this source.
  void Stop();
  // Holds the main clip (one-shots go on); UnPause continues from the same position.
  void Pause();
  void UnPause();
  // The main clip or any one-shot is playing (a paused main clip counts as not playing).
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Plays `c` once on top of whatever this source plays, at volume() x volumeScale, with this
  // source's pitch and position. Does not change `clip` or interrupt it. Nothing when c is null.
  void PlayOneShot(const AudioClipRef& c, float volumeScale = 1.0f);

  // Position of the main clip in seconds (0 when stopped). Setting it moves a playing or paused
  // main clip; it is clamped to the clip's length.
  float time() const;
  void SetTime(float seconds);

  // The voices now sounding (main first, if playing); what a backend mirrors.
  const std::vector<AudioVoice>& Voices() const { return voices_; }
  bool HasMainVoice() const { return hasMain_; }

  // Advances the voices by `seconds` of real time (x pitch) and drops the ones that ended. The
  // component's Update calls it with the unscaled frame time, leaving out voices started in the
  // same frame (they have not sounded yet).
  void Advance(double seconds, std::int64_t skipStartedInFrame = -1);

  // Every enabled source of every scene, in the order they were enabled.
  static const std::vector<AudioSource*>& All();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  std::vector<AudioVoice> voices_;  // main voice (if hasMain_) at index 0, then one-shots
  bool hasMain_ = false;
  bool paused_ = false;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  float spatialBlend_ = 0.0f;
};

// The ear of the scene: the backend hears from the transform of the first enabled listener. The
// volume and pause are global (they outlive scenes), as the player's settings are.
class AudioListener final : public Component {
 public:
  ~AudioListener() override;

  // Overall gain 0..1 applied to everything heard; pausing a race sets it to 0.
  static float volume();
  static void SetVolume(float v);  // clamped to 0..1
  // While true no source advances and nothing is heard.
  static bool pause();
  static void SetPause(bool paused);

  // The listener the backend uses (the first enabled one), or null.
  static AudioListener* Current();
  static const std::vector<AudioListener*>& All();

  void OnEnable() override;
  void OnDisable() override;
};

// The game's synthesised sounds by name, made on first use and kept for the run:
//   "engine" (seamless loop, pitch follows the bike), "nitro" (loop), "skid" (loop),
//   "crash1".."crash3", "countdown", "startRace", "checkpoint", "speedTrap", "winSound",
//   "failsound", "SelectionSound", "Button", "mainButton", "music1".."music3" (looping tracks).
// Register() adds or replaces a clip under its name (tests, authored sounds).
namespace AudioClips {
AudioClipRef Get(std::string_view name);  // null (and an error logged) for an unknown name
bool Has(std::string_view name);
void Register(AudioClipRef clip);
std::vector<std::string> Names();         // every name Get() knows, sorted
// The synthesised music tracks, in playlist order.
std::vector<AudioClipRef> MusicPlaylist();
}  // namespace AudioClips

}  // namespace platform
