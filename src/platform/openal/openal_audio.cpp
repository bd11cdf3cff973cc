/*
 * Keeps a set of OpenAL sources in step with the logical voices the audio sources report. Open
 * builds a device and context for real output or for mixing into memory; InstallAudio hands the
 * result to the engine, or a silent service if that fails. Update runs one mirror pass, which
 * reads the listener and sources, creates or adjusts an OpenAL source per logical voice, then
 * deletes those no longer listed. The logical side owns the play position; OpenAL is only
 * corrected towards it. Render mixes what the last pass set up, so call Update first.
 */
#include "platform/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace platform {

namespace {

// OpenAL Soft and the ALSA library below it print to stderr while probing a device that is not
// there. The game reports a missing device itself, once; hold stderr shut while probing.
class QuietStderr {
 public:
  // Works on the process-wide descriptor, since the libraries write to it directly. Text buffered
  // earlier is flushed first so that it still reaches the real stderr.
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
    if (devNull >= 0) close(devNull);
  }
  // Flushes while /dev/null is still in place, so that probe output left in the buffer is dropped
  // instead of appearing after the restore.
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

// Component i of v in OpenAL's axes: a forward of (0, 0, 1) reads as (0, 0, -1).
ALfloat AlVec(const glm::vec3& v, int i) { return i == 2 ? -v.z : v[i]; }

void SetAlVec(ALuint source, ALenum param, const glm::vec3& v) {
  alSource3f(source, param, v.x, v.y, -v.z);
}

}  // namespace

struct OpenAlAudio::Impl {
  struct Voice {
    ALuint source = 0;
    bool held = false;  // paused on purpose (listener pause, source pause, pitch 0)
    // Cleared for every voice at the start of a mirror pass and set when its logical voice turns
    // up; those still false at the end are deleted.
    bool seen = false;
  };
  struct Buffer {
    // Weak, so the cache never keeps a clip alive. It also tells whether the address used as the
    // key still belongs to the same clip.
    std::weak_ptr<const AudioClip> clip;
    ALuint buffer = 0;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  // Keyed by the logical voice's id, so a voice keeps its OpenAL source from frame to frame.
  std::unordered_map<std::uint64_t, Voice> voices;
  std::unordered_map<const AudioClip*, Buffer> buffers;
  bool outOfVoicesLogged = false;

  // Sources go before buffers because OpenAL refuses to delete a buffer still attached to one, and
  // the context goes before its device. Also runs when Open gives up halfway, hence the null
  // checks; the maps are still empty then.
  ~Impl() {
    alcMakeContextCurrent(context);
    for (auto& [id, v] : voices) {
      alSourceStop(v.source);
      alDeleteSources(1, &v.source);
    }
    for (auto& [clip, b] : buffers) alDeleteBuffers(1, &b.buffer);
    alcMakeContextCurrent(nullptr);
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
  }

  // Returns the clip's OpenAL buffer, uploading the samples on first use and sharing it between
  // voices after that. Returns 0 on failure and caches nothing, so a later call tries again. The
  // clip must not be null.
  ALuint BufferFor(const AudioClipRef& clip) {
    auto it = buffers.find(clip.get());
    if (it != buffers.end()) {
      if (it->second.clip.lock() == clip) return it->second.buffer;
      alDeleteBuffers(1, &it->second.buffer);  // a new clip at a freed clip's address
      buffers.erase(it);
    }
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return 0;
    const std::vector<std::int16_t>& samples = clip->samples();  // made now if deferred
    alBufferData(b, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                 clip->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &b);
      return 0;
    }
    buffers[clip.get()] = Buffer{clip, b};
    return b;
  }

  // One pass: listener, then a mark phase over all logical voices, then a sweep of sources and
  // buffers no longer needed.
  void Mirror() {
    alcMakeContextCurrent(context);
    const bool listenerPaused = AudioListener::pause();

    if (AudioListener* l = AudioListener::Current()) {
      const Transform& t = l->transform();
      const glm::vec3 p = t.Position(), f = t.Forward(), u = t.Up();
      alListener3f(AL_POSITION, p.x, p.y, -p.z);
      const ALfloat orientation[6] = {AlVec(f, 0), AlVec(f, 1), AlVec(f, 2), AlVec(u, 0), AlVec(u, 1), AlVec(u, 2)};
      alListenerfv(AL_ORIENTATION, orientation);
    } else {
      alListener3f(AL_POSITION, 0, 0, 0);
    }
    alListenerf(AL_GAIN, listenerPaused ? 0.0f : AudioListener::volume());

    for (auto& [id, v] : voices) v.seen = false;

    for (AudioSource* s : AudioSource::All()) {
      const auto& list = s->Voices();
      const bool spatial = s->spatialBlend() >= 0.5f;
      const glm::vec3 pos = s->transform().Position();
      for (size_t i = 0; i < list.size(); ++i) {
        const AudioVoice& av = list[i];
        if (!av.clip || av.clip->frames() == 0) continue;
        const bool isMain = s->HasMainVoice() && i == 0;
        auto it = voices.find(av.id);
        bool fresh = false;
        if (it == voices.end()) {
          ALuint buffer = BufferFor(av.clip);
          // No entry is made on this or the next failure, so the following pass tries again for as
          // long as the logical voice is listed.
          if (!buffer) continue;
          Voice nv;
          alGenSources(1, &nv.source);
          if (alGetError() != AL_NO_ERROR) {
            if (!outOfVoicesLogged) Log::Warning("Audio: out of voices; further sounds are dropped");
            outOfVoicesLogged = true;
            continue;
          }
          alSourcei(nv.source, AL_BUFFER, static_cast<ALint>(buffer));
          it = voices.emplace(av.id, nv).first;
          fresh = true;
        }
        Voice& v = it->second;
        v.seen = true;
        const ALuint src = v.source;

        alSourcei(src, AL_LOOPING, isMain && s->loop ? AL_TRUE : AL_FALSE);
        // Muting only zeroes the gain; the source plays on, so unmuting resumes at the right
        // place.
        alSourcef(src, AL_GAIN, s->mute ? 0.0f : s->volume() * av.volumeScale);
        // OpenAL rejects a pitch that is not positive. A source with pitch 0 or below is held
        // further down, so the floor is not heard there.
        alSourcef(src, AL_PITCH, std::max(0.01f, s->pitch()));
        if (spatial) {
          alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
          SetAlVec(src, AL_POSITION, pos);
          alSourcef(src, AL_REFERENCE_DISTANCE, std::max(0.01f, s->minDistance));
          alSourcef(src, AL_MAX_DISTANCE, std::max(s->minDistance, s->maxDistance));
          // With rolloff 1 the gain is reference / distance: minDistance 2 heard from 8 away gives
          // 0.25.
          alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
        } else {
          // Position zero relative to the listener keeps the sound centred wherever the listener
          // goes.
          alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
          alSource3f(src, AL_POSITION, 0, 0, 0);
          alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
        }

        // A listener pause or a pitch of 0 or below holds every voice of the source; the source's
        // own pause holds only its main voice.
        const bool hold = listenerPaused || (isMain && s->isPaused()) || s->pitch() <= 0.0f;
        ALint state = AL_INITIAL;
        alGetSourcei(src, AL_SOURCE_STATE, &state);
        if (hold) {
          if (state == AL_PLAYING) alSourcePause(src);
          v.held = true;
        } else if (fresh || v.held) {
          alSourcef(src, AL_SEC_OFFSET, static_cast<ALfloat>(av.position));
          alSourcePlay(src);
          v.held = false;
        } else if (state == AL_PLAYING) {
          // Follow jumps of the logical position (SetTime); small drift is left alone.
          ALfloat at = 0;
          alGetSourcef(src, AL_SEC_OFFSET, &at);
          const double len = av.clip->length();
          double d = std::fabs(at - av.position);
          // On a loop the shorter way round counts: in a 10 s clip, 9.95 against 0.05 differs by
          // 9.9 directly but only 0.1 across the seam, so no seek is made.
          if (isMain && s->loop) d = std::min(d, len - d);
          if (d > 0.25) alSourcef(src, AL_SEC_OFFSET, static_cast<ALfloat>(av.position));
        }
      }
    }

    for (auto it = voices.begin(); it != voices.end();) {
      if (it->second.seen) {
        ++it;
        continue;
      }
      alSourceStop(it->second.source);
      alDeleteSources(1, &it->second.source);
      it = voices.erase(it);
    }
    // Must follow the source sweep, which detaches the buffers from voices that have ended.
    for (auto it = buffers.begin(); it != buffers.end();) {
      if (it->second.clip.expired()) {
        alDeleteBuffers(1, &it->second.buffer);
        it = buffers.erase(it);
      } else {
        ++it;
      }
    }
    // OpenAL keeps an error until it is read; one left here would make the next pass's first check
    // fail.
    alGetError();  // nothing above is worth stopping the frame for
  }
};

OpenAlAudio::OpenAlAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenAlAudio::~OpenAlAudio() = default;

std::unique_ptr<OpenAlAudio> OpenAlAudio::Open(AudioMode mode, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::unique_ptr<OpenAlAudio>();
  };
  if (mode == AudioMode::Silent) return fail("silent mode asked for");
  // The final 0 keeps a value already set in the environment.
  setenv("ALSOFT_LOGLEVEL", "0", 0);  // our own log says what matters

  auto impl = std::make_unique<Impl>();
  if (mode == AudioMode::Loopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return fail("OpenAL has no loopback device");
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    impl->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !impl->renderSamples) return fail("OpenAL has no loopback device");
    impl->device = openLoopback(nullptr);
    if (!impl->device) return fail("the loopback device did not open");
    impl->loopback = true;
    // Stereo float must match Render, which hands over two floats per frame.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, kLoopbackRate, 0};
    impl->context = alcCreateContext(impl->device, attrs);
  } else {
    {
      // Scoped to the open call, so stderr works again before anything is reported.
      QuietStderr quiet;
      impl->device = alcOpenDevice(nullptr);
    }
    if (!impl->device) return fail("no sound device opened");
    impl->context = alcCreateContext(impl->device, nullptr);
  }
  if (!impl->context || !alcMakeContextCurrent(impl->context)) return fail("OpenAL context failed");
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(0.0f);
  alGetError();
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(impl)));
}

void OpenAlAudio::Update(float) { impl_->Mirror(); }

bool OpenAlAudio::IsLoopback() const { return impl_->loopback; }

std::string OpenAlAudio::DeviceName() const {
  if (impl_->loopback) return "loopback";
  const ALCchar* n = alcGetString(impl_->device, ALC_ALL_DEVICES_SPECIFIER);
  if (!n) n = alcGetString(impl_->device, ALC_DEVICE_SPECIFIER);
  return n ? n : "";
}

int OpenAlAudio::VoiceCount() const { return static_cast<int>(impl_->voices.size()); }

// Each call continues where the last one ended; 100 frames give 200 floats.
std::vector<float> OpenAlAudio::Render(int frames) {
  if (!impl_->loopback || frames <= 0) return {};
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  alcMakeContextCurrent(impl_->context);
  impl_->renderSamples(impl_->device, out.data(), frames);
  return out;
}

void InstallAudio(Engine& engine, AudioMode mode) {
  if (mode == AudioMode::Silent) {
    engine.SetAudio(std::make_unique<NullAudio>());
    return;
  }
  std::string why;
  std::unique_ptr<OpenAlAudio> audio = OpenAlAudio::Open(mode, &why);
  if (!audio) {
    // Static, so the warning appears once per process even if several engines are set up.
    static bool told = false;
    if (!told) Log::Warningf("Audio: {}; the game runs without sound", why);
    told = true;
    engine.SetAudio(std::make_unique<NullAudio>());
    return;
  }
  if (mode == AudioMode::Device) Log::Infof("Audio: playing on \"{}\"", audio->DeviceName());
  engine.SetAudio(std::move(audio));
}

}  // namespace platform
