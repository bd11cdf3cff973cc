#pragma once
// The sound backend: mirrors the logical play state of audio.h (sources, voices, the listener)
// onto OpenAL voices once a frame (step 7 of the frame, engine.h).
//
//   InstallAudio(engine, AudioMode::Device)    the system's default output; when none opens, a
//                                              warning is logged once and the game runs silently
//   InstallAudio(engine, AudioMode::Silent)    no backend at all (headless runs)
//   InstallAudio(engine, AudioMode::Loopback)  mixes into memory on request, no device needed;
//                                              tests read the samples through OpenAlAudio::Render
//
// Coordinates: the engine is left-handed (z forward); OpenAL is right-handed (-z forward), so z is
// negated on the way in. Distance fall-off is minDistance / distance between a source's
// minDistance and maxDistance (inverse distance, clamped); 2D sources (spatial blend < 0.5) play
// centred at full volume. No Doppler shift.
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

namespace platform {

class Engine;

enum class AudioMode { Device = 0, Silent = 1, Loopback = 2 };

class OpenAlAudio final : public AudioService {
 public:
  static constexpr int kLoopbackRate = 44100;

  // Null when no device (or no loopback device) opens; `error` then says why, in one line.
  static std::unique_ptr<OpenAlAudio> Open(AudioMode mode, std::string* error = nullptr);
  ~OpenAlAudio() override;
  OpenAlAudio(const OpenAlAudio&) = delete;
  OpenAlAudio& operator=(const OpenAlAudio&) = delete;

  void Update(float unscaledDeltaTime) override;

  bool IsLoopback() const;
  std::string DeviceName() const;
  // OpenAL voices now attached to logical voices.
  int VoiceCount() const;
  // Loopback only (empty otherwise): mixes the next `frames` frames, stereo interleaved, -1..1.
  std::vector<float> Render(int frames);

 private:
  struct Impl;
  explicit OpenAlAudio(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Plugs the backend for `mode` into the engine (a silent one when the device does not open).
void InstallAudio(Engine& engine, AudioMode mode);

}  // namespace platform
