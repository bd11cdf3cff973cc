#pragma once
// Records every racer at every fixed step from "GO!" until the player's race ends, and plays the
// recording back on the same racer objects at speed -1, 0 (paused), 1 or 2, or from any frame the
// replay screen seeks to. The frames live as long as the race scene.
//
// The race scene owns the parts of a replay that are not the replay's own (the race state, the
// cameras, the screen fade, stopping racers) and hands them in through `race` when it builds the
// scene; a hook left empty is skipped. ViewReplay first asks for a rewarded video (the advert
// scheduler, when the game has one; without one the replay starts at once).
//
// Reached through ReplayManager::instance() while the race scene exists.
#include <functional>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "replay/vehicle_state.h"

class Statistics;

enum class ReplayState { Recording = 0, Playing = 1, NONE = 2 };

class ReplayManager : public platform::Component, public platform::SceneSingleton<ReplayManager> {
 public:
  struct Racer {
    platform::Handle<platform::GameObject> racer;
    replay::VehicleRefs refs;
    replay::FrameList<replay::VehicleState> vehicleState;
    replay::FrameList<replay::MotorbikeChassisState> motorbikeChassisState;
  };

  // What the race does around a replay.
  struct RaceSide {
    std::function<void(float speed)> screenFadeOut;
    std::function<void()> playbackStarted;  // cinematic camera, racers stopped, state Replay
    std::function<void()> playbackEnded;    // back to the state the race had before the replay
    std::function<void(platform::GameObject& racer)> disableRacer;
  };
  RaceSide race;

  ReplayState replayState = ReplayState::NONE;
  std::vector<Racer> racers;  // sized to the field when recording starts
  int CurrentFrame = 0;
  int TotalFrames = 0;
  float ReplayPercent = 0.0f;
  int PlaybackSpeed = 1;
  bool RunOnce = true;

  static ReplayManager* instance() { return platform::SceneSingleton<ReplayManager>::instance(); }
  // Whether races record their replay, for the current engine: a run where nobody can watch one
  // (a headless race: no screens, no replay after the finish) turns it off and saves the frames'
  // memory and time. Off, GetRacersAndStartRecording leaves the manager idle (no frames).
  static bool& RecordsReplays();
  void OnCreate() override;
  void FixedUpdate() override;

  void GetRacersAndStartRecording(const std::vector<Statistics*>& allRacers);
  void StopRecording();
  // The longest recording of any racer (racer 0's in a normal race: every racer records every step).
  int GetTotalFrames() const;
  void ViewReplay();
  // The replay proper, as the rewarded video's completion starts it (also the automatic replay).
  void StartReplay();
  void RestartReplay();
  void PauseReplay();
  void AdjustPlaybackSpeed(int s);
  void ExitReplay();
  void DisableInputs();
  void ResetRaceValues();
  // Jumps to `frame` (clamped to the recording) and teleports every racer there; playback goes on
  // from it at the current speed. Seeking while paused shows the frame and stays paused.
  void SeekToFrame(int frame);
  void SeekToPercent(float percent);  // 0..1 of the recording

  bool IsPlaying() const { return replayState == ReplayState::Playing; }
  // The objects recorded, in recording order (missing ones left out).
  std::vector<platform::GameObject*> RecordedRacers() const;
  // Frames and bytes held by the recording.
  long long FrameCount() const;
  std::size_t Bytes() const;

 private:
  void Record();
  void Play();
  void ApplyFrame(int frame, bool normalSpeed);
};
