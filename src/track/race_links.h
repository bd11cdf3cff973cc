#pragma once
// How the race manager and the racer records reach their optional companions: the HUD, the
// cameras, the sound manager and the drift scorer (the replay manager and the ghost sit below the
// race and are called by it directly). Declared here, below every module that uses them; each
// companion, when it is in the scene, registers itself under its link when it is created
// (RegisterHud(this) in OnCreate, ...). A link reads as absent once the registered component is
// gone, so every call site is "if (auto* hud = race::Hud()) hud->...": present or skip. The
// registrations and the add-ons live as long as the engine (Engine::State): a new engine starts
// with none.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"

class Statistics;

namespace race {

inline const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The race HUD (RaceUI).
class HudLink {
 public:
  virtual ~HudLink() = default;
  virtual void UpdateUIPanels() {}
  virtual void RefreshInRaceStandings() {}
  virtual void SetCountDownText(const std::string& text) {}
  virtual void ShowRaceInfo(const std::string& text, float seconds, const glm::vec4& color) {}
  virtual void ShowDriftRaceInfo(const std::string& text, const glm::vec4& color) {}
  virtual void DisableRacePanelChildren() {}
  virtual void SetFinishedText(const std::string& text) {}
  virtual void ChangeAnim(const std::string& name, float speed) {}
  // Shows and pays the reward for the place (Part of the results screen's job).
  virtual void SetRewardText(int currency, int pos) {}
  virtual void SetFailRace(const std::string& title, const std::string& reason) {}
  virtual void ShowFailHint(bool shown) {}     // the parent of the failure hint picture
  virtual void SetFailHintFill(float fill) {}  // the hint picture's fill amount
  virtual void ScreenFadeOut(float speed) {}
};

// The camera manager.
class CameraLink {
 public:
  virtual ~CameraLink() = default;
  virtual void ActivateStartingGridCamera() {}
  virtual void ActivatePlayerCamera() {}
  virtual void ActivateCinematicCamera() {}
};

// The sound manager. MusicStart is the sound manager's own setting (saved by these numbers).
enum class MusicStart { Immediate = 0, BeforeCountdown = 1, AfterCountdown = 2 };
enum class DefaultSound { Countdown, StartRace, Checkpoint, SpeedTrap };
class SoundLink {
 public:
  virtual ~SoundLink() = default;
  virtual void PlayDefaultSound(DefaultSound which) {}
  virtual void PlayNamedSound2D(const std::string& name) {}
  virtual void StartMusic() {}
  virtual void SetVolume() {}  // listener volume := stored "MasterVolume"
  virtual void SetListenerVolume(float volume) {}
  virtual MusicStart musicStart() const { return MusicStart::Immediate; }
  virtual void SetMusicStart(MusicStart m) {}
};

// Registration. `component` must also derive from the link's interface; the sound manager
// registers a link object of its own, which stands for it while it lives.
void RegisterHud(platform::Component* component);
void RegisterCamera(platform::Component* component);
void RegisterSound(platform::Component* owner, SoundLink* link);
HudLink* Hud();
CameraLink* Cameras();
SoundLink* Sound();


}  // namespace race
