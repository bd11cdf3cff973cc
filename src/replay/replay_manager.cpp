/*
 * Records all racers during a race and plays the recording back on the same objects.
 * GetRacersAndStartRecording sets up one record per racer, and FixedUpdate then records or plays
 * according to replayState. StartReplay ends any recording, rewinds and starts playback, which
 * runs until the last frame or ExitReplay. Pausing, speed changes and seeking act on the shared
 * CurrentFrame and PlaybackSpeed.
 */
#include "replay/replay_manager.h"

#include <algorithm>

#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"
#include "track/statistics.h"
#include "vehicle/skidmark.h"

using platform::GameObject;

void ReplayManager::OnCreate() { SetInstance(this); }

void ReplayManager::FixedUpdate() {
  if (replayState == ReplayState::Recording) Record();
  else if (replayState == ReplayState::Playing) Play();
}

namespace {
struct ReplayPolicy {
  bool record = true;
};
}  // namespace

// Returns a reference into the engine's state, so callers can assign to it, and the setting
// belongs to the engine and not to one scene's manager.
bool& ReplayManager::RecordsReplays() { return platform::Engine::Current().State<ReplayPolicy>().record; }

void ReplayManager::GetRacersAndStartRecording(const std::vector<Statistics*>& allRacers) {
  racers.clear();
  // With recording off the racer list stays empty and TotalFrames is 0, so a later StartReplay
  // stops at its frame check.
  if (!RecordsReplays()) {
    CurrentFrame = 0;
    TotalFrames = 0;
    return;
  }
  racers.resize(allRacers.size());
  for (size_t i = 0; i < allRacers.size(); ++i) {
    // A null racer keeps an empty slot, so indexes still match the input list. Record and
    // ApplyFrame skip such slots.
    if (!allRacers[i]) continue;
    GameObject* g = allRacers[i]->gameObject();
    racers[i].racer = g;
    racers[i].refs.Find(*g);
  }
  CurrentFrame = 0;
  TotalFrames = 0;
  replayState = ReplayState::Recording;
}

void ReplayManager::Record() {
  for (Racer& r : racers) {
    GameObject* g = r.racer.Get();
    if (!g || !r.refs.HasVehicle()) continue;
    r.vehicleState.push_back(r.refs.Capture(g->transform()));
    if (r.refs.motorbikeController && r.refs.motorbikeChassis)
      r.motorbikeChassisState.push_back({r.refs.ChassisRotation()});
  }
}

void ReplayManager::StopRecording() {
  // Only a recording stops: a late call (the delayed failure after the race end) must not cut a
  // replay that is already playing.
  if (replayState == ReplayState::Recording) replayState = ReplayState::NONE;
  TotalFrames = GetTotalFrames();
}

// The longest recording sets the length, since a racer that vanished or had no vehicle may have
// fewer frames.
int ReplayManager::GetTotalFrames() const {
  int n = 0;
  for (const Racer& r : racers) n = std::max(n, r.vehicleState.count());
  return n;
}

void ReplayManager::ViewReplay() {
  if (!platform::Adverts::Sink()) {
    StartReplay();
    return;
  }
  // Runs once, and only while this scene's replay manager still exists.
  platform::Adverts::RequestVideo(this, [this] { StartReplay(); });
}

void ReplayManager::StartReplay() {
  // StopRecording also computes TotalFrames, which the check below relies on.
  if (replayState == ReplayState::Recording) StopRecording();
  RunOnce = true;
  RestartReplay();
  if (TotalFrames < 1) return;
  DisableInputs();
  if (race.playbackStarted) race.playbackStarted();
  replayState = ReplayState::Playing;
  PlaybackSpeed = 1;
  platform::Log::Infof("replay: {} frames of {} racers", TotalFrames, racers.size());
  ResetRaceValues();
  // RestartReplay applies a frame only while already playing, so a first start has to place the
  // racers here.
  ApplyFrame(0, false);
}

void ReplayManager::RestartReplay() {
  if (race.screenFadeOut) race.screenFadeOut(0.3f);
  ResetRaceValues();
  CurrentFrame = 0;
  ReplayPercent = 0.0f;
  if (replayState == ReplayState::Playing) ApplyFrame(0, false);
}

// Pausing stops both the frame stepping and game time. Resuming returns to speed 1, not to the
// speed used before the pause.
void ReplayManager::PauseReplay() {
  if (PlaybackSpeed == 0) {
    PlaybackSpeed = 1;
    platform::Time::SetTimeScale(1.0f);
  } else {
    PlaybackSpeed = 0;
    platform::Time::SetTimeScale(0.0f);
  }
}

void ReplayManager::AdjustPlaybackSpeed(int s) {
  // Works as a toggle: asking for 2 while at 2 returns to 1. Asking for 1 gives 1 in either case.
  PlaybackSpeed = PlaybackSpeed == s ? 1 : s;
  if (platform::Time::TimeScale() < 1.0f) platform::Time::SetTimeScale(1.0f);
}

void ReplayManager::ExitReplay() {
  // Lets playbackEnded run once per StartReplay, even if the player leaves and the end is reached
  // as well.
  if (!RunOnce) return;
  RunOnce = false;
  platform::Log::Info("viewed full replay");
  replayState = ReplayState::NONE;
  if (race.playbackEnded) race.playbackEnded();
  AdjustPlaybackSpeed(1);  // also resumes time when the replay was paused
}

void ReplayManager::DisableInputs() {
  if (!race.disableRacer) return;
  for (GameObject* g : RecordedRacers()) race.disableRacer(*g);
}

void ReplayManager::ResetRaceValues() {
  for (Skidmark* s : platform::FindObjectsOfType<Skidmark>()) s->ClearSkidmarks();
}

void ReplayManager::Play() {
  const int last = TotalFrames - 1;
  // The frame index stays inside the recording whatever the speed: backwards it stops at the
  // start and carries on forwards at speed 1.
  CurrentFrame = std::clamp(CurrentFrame + PlaybackSpeed, 0, std::max(last, 0));
  // Near the start any other speed is dropped. At speed -2, frame 3 becomes 1, and playback then
  // runs forwards at speed 1.
  if (CurrentFrame <= 2) AdjustPlaybackSpeed(1);
  // The last frame ends playback instead of being shown. The state is cleared here too, because
  // ExitReplay returns early when RunOnce is false.
  if (CurrentFrame >= last) {
    replayState = ReplayState::NONE;
    ExitReplay();
    return;
  }
  ApplyFrame(CurrentFrame, PlaybackSpeed == 1);
  // Divides by the total and not by the last index, so the value stays below 1. With 200 frames
  // the last one shown is 198, which gives 0.99.
  ReplayPercent = TotalFrames > 0 ? static_cast<float>(CurrentFrame) / static_cast<float>(TotalFrames) : 0.0f;
}

void ReplayManager::ApplyFrame(int frame, bool normalSpeed) {
  for (Racer& r : racers) {
    GameObject* g = r.racer.Get();
    // Each racer is read within its own recording; one with no frames stays where it is.
    if (!g || r.vehicleState.empty()) continue;
    // A shorter recording holds its last frame. With 80 frames, a request for frame 120 uses frame
    // 79.
    const int f = std::min(frame, r.vehicleState.count() - 1);
    replay::SetVehicleStateFromReplayFrame(r.refs, g->transform(), r.vehicleState[static_cast<size_t>(f)], normalSpeed);
    if (!r.motorbikeChassisState.empty()) {
      const int c = std::min(frame, r.motorbikeChassisState.count() - 1);
      replay::SetMotorbikeChassisRotation(r.refs, r.motorbikeChassisState[static_cast<size_t>(c)].chassisRot);
    }
  }
}

void ReplayManager::SeekToFrame(int frame) {
  if (TotalFrames < 1) return;
  // TotalFrames is set only when recording stops, so seeking has no effect before that.
  CurrentFrame = std::clamp(frame, 0, TotalFrames - 1);
  ReplayPercent = static_cast<float>(CurrentFrame) / static_cast<float>(TotalFrames);
  if (replayState == ReplayState::Playing) ApplyFrame(CurrentFrame, false);
}

void ReplayManager::SeekToPercent(float percent) {
  const float p = std::clamp(percent, 0.0f, 1.0f);
  // Adding 0.5 rounds to the nearest frame. With 11 frames, 0.27 gives 2.7 + 0.5 = 3.2, so frame
  // 3.
  SeekToFrame(static_cast<int>(p * static_cast<float>(std::max(TotalFrames - 1, 0)) + 0.5f));
}

// Racers destroyed since recording are left out, so positions here need not match those in racers.
std::vector<GameObject*> ReplayManager::RecordedRacers() const {
  std::vector<GameObject*> out;
  for (const Racer& r : racers)
    if (GameObject* g = r.racer.Get()) out.push_back(g);
  return out;
}

long long ReplayManager::FrameCount() const {
  long long n = 0;
  for (const Racer& r : racers) n += r.vehicleState.count();
  return n;
}

std::size_t ReplayManager::Bytes() const {
  // Counts the vector's capacity and not its size, because reserved slots take memory too.
  std::size_t n = racers.capacity() * sizeof(Racer);
  for (const Racer& r : racers) n += r.vehicleState.bytes() + r.motorbikeChassisState.bytes();
  return n;
}
