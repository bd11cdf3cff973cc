/*
 * Keeps the playback state of sounds: which voices each source has and how far each has played.
 * Play and PlayOneShot add voices, Update moves them on by real time, and Advance removes those
 * that reach their clip's end. A source's main voice, when there is one, sits at index 0 with
 * hasMain_ set, and one-shots follow it. Enabled sources and listeners register themselves in
 * global lists, which hold plain pointers and own nothing.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/time.h"

namespace platform {

namespace {
std::uint64_t g_nextVoiceId = 1;
std::vector<AudioSource*> g_sources;
std::vector<AudioListener*> g_listeners;
float g_listenerVolume = 1.0f;
bool g_listenerPause = false;

template <typename T>
void Unregister(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// NaN becomes the lower bound, because std::clamp would let it through into volumes and sample
// conversion.
float Clamp(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

std::int64_t FrameNow() { return Time::FrameCount(); }
}  // namespace

// ---------------------------------------------------------------- clips

namespace {
std::vector<std::int16_t> ToPcm(const std::vector<float>& samples) {
  std::vector<std::int16_t> pcm(samples.size());
  // Scaling by 32767 keeps both ends symmetric: 1 gives 32767, -1 gives -32767, and 0.5 gives
  // 16383.5, rounded to 16384.
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::lround(Clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  return pcm;
}
}  // namespace

// A deferred clip is made on the first call, once even if several threads ask together. Clips
// filled at creation have no maker and return their samples directly. Clearing the maker
// afterwards frees whatever it captured.
const std::vector<std::int16_t>& AudioClip::samples() const {
  std::call_once(made_, [this] {
    if (!make_) return;
    samples_ = ToPcm(make_());
    assert(samples_.size() == frames_ && "AudioClip::Deferred: the maker must return the number of frames given");
    samples_.resize(frames_);  // the length voices were timed by stands
    make_ = nullptr;
  });
  return samples_;
}

AudioClipRef AudioClip::FromFloat(std::string name, int sampleRate, const std::vector<float>& samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->samples_ = ToPcm(samples);
  clip->frames_ = clip->samples_.size();
  return clip;
}

AudioClipRef AudioClip::Silent(std::string name, float seconds, int sampleRate) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  // Adding 0.5 before the cast rounds to the nearest frame; a negative length gives an empty clip.
  clip->samples_.assign(static_cast<size_t>(std::max(0.0f, seconds) * sampleRate + 0.5f), 0);
  clip->frames_ = clip->samples_.size();
  return clip;
}

AudioClipRef AudioClip::Deferred(std::string name, int sampleRate, size_t frames, std::function<std::vector<float>()> make) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->frames_ = frames;
  clip->make_ = std::move(make);
  return clip;
}

// ---------------------------------------------------------------- sources

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() { Unregister(g_sources, this); }

void AudioSource::SetVolume(float v) { volume_ = Clamp(v, 0.0f, 1.0f); }
void AudioSource::SetPitch(float p) { pitch_ = Clamp(p, 0.0f, 3.0f); }
void AudioSource::SetSpatialBlend(float b) { spatialBlend_ = Clamp(b, 0.0f, 1.0f); }

// Restarts the main voice from the beginning under a new id and leaves running one-shots alone.
// Without a clip, what is already playing goes on.
void AudioSource::Play() {
  if (!clip) return;
  AudioVoice v;
  v.id = g_nextVoiceId++;
  v.clip = clip;
  v.startFrame = FrameNow();
  if (hasMain_)
    voices_[0] = std::move(v);
  else
    voices_.insert(voices_.begin(), std::move(v));
  hasMain_ = true;
  paused_ = false;
}

void AudioSource::Stop() {
  voices_.clear();
  hasMain_ = false;
  paused_ = false;
}

void AudioSource::Pause() {
  if (hasMain_) paused_ = true;
}
void AudioSource::UnPause() { paused_ = false; }

// One-shots are not held by Pause, so a paused source still counts as playing while one of them
// lasts.
bool AudioSource::isPlaying() const {
  if (hasMain_ && !paused_) return true;
  return voices_.size() > (hasMain_ ? 1u : 0u);
}

void AudioSource::PlayOneShot(const AudioClipRef& c, float volumeScale) {
  if (!c) return;
  AudioVoice v;
  v.id = g_nextVoiceId++;
  v.clip = c;
  v.volumeScale = std::max(0.0f, volumeScale);
  v.oneShot = true;
  v.startFrame = FrameNow();
  voices_.push_back(std::move(v));
}

float AudioSource::time() const { return hasMain_ ? static_cast<float>(voices_[0].position) : 0.0f; }

void AudioSource::SetTime(float seconds) {
  if (!hasMain_) return;
  voices_[0].position = Clamp(seconds, 0.0f, voices_[0].clip->length());
}

void AudioSource::Advance(double seconds, std::int64_t skipStartedInFrame) {
  if (seconds <= 0.0 || pitch_ <= 0.0f) return;
  const double step = seconds * pitch_;
  for (size_t i = 0; i < voices_.size();) {
    AudioVoice& v = voices_[i];
    const bool isMain = hasMain_ && i == 0;
    // A voice started in the given frame waits, since that frame's time passed before it began. A
    // negative frame number turns this off.
    if ((isMain && paused_) || (skipStartedInFrame >= 0 && v.startFrame == skipStartedInFrame)) {
      ++i;
      continue;
    }
    const double length = v.clip->length();
    v.position += step;
    if (isMain && loop && length > 0.0) {
      // Keeps the overshoot so that loops stay in time: in a 2 s clip, 1.9 s plus a step of 0.3 s
      // continues at 0.2 s.
      v.position = std::fmod(v.position, length);
      ++i;
    } else if (v.position >= length) {
      // The index stays put, as the next voice moves into this slot. If the main voice ended,
      // hasMain_ must be cleared, or the one-shot now at index 0 would be taken for it.
      voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
      if (isMain) {
        hasMain_ = false;
        paused_ = false;
      }
    } else {
      ++i;
    }
  }
}

const std::vector<AudioSource*>& AudioSource::All() { return g_sources; }

// playOnAwake takes effect on every enable, not just the first.
void AudioSource::OnEnable() {
  g_sources.push_back(this);
  if (playOnAwake && clip) Play();
}

// Drops all voices, so enabling the source again does not resume them.
void AudioSource::OnDisable() {
  Unregister(g_sources, this);
  Stop();
}

void AudioSource::Update() {
  if (AudioListener::pause()) return;
  // Unscaled time keeps sounds running at normal speed while game time is slowed or stopped; only
  // the listener's pause holds every source.
  Advance(Time::UnscaledDeltaTime(), FrameNow());
}

// ---------------------------------------------------------------- listener

AudioListener::~AudioListener() { Unregister(g_listeners, this); }

float AudioListener::volume() { return g_listenerVolume; }
void AudioListener::SetVolume(float v) { g_listenerVolume = Clamp(v, 0.0f, 1.0f); }
bool AudioListener::pause() { return g_listenerPause; }
void AudioListener::SetPause(bool paused) { g_listenerPause = paused; }

// The listener enabled longest is the current one; when it is disabled, the next in line takes
// over.
AudioListener* AudioListener::Current() { return g_listeners.empty() ? nullptr : g_listeners.front(); }
const std::vector<AudioListener*>& AudioListener::All() { return g_listeners; }

void AudioListener::OnEnable() { g_listeners.push_back(this); }
void AudioListener::OnDisable() { Unregister(g_listeners, this); }

}  // namespace platform
