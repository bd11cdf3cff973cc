#pragma once
// Who drives a racer, and the per-racer equipment the race manager hands out. These sit in race/
// because the racer record (track/) cannot see the drivers (control/).
#include "control/ai_difficulty.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace race {

// The AI takes over: if the racer has player control, it is disabled and the AI driver enabled
// (added when missing). A racer without player control is left alone.
void AIMode(platform::GameObject& racer);
// The mirror: if the racer has an AI driver, it is disabled and player control enabled (added
// when missing).
void PlayerMode(platform::GameObject& racer);
// Switches off every driver of the racer (player control, AI driver, scripted rider).
void DisableDrivers(platform::GameObject& racer);
// controllable on the scripted rider, where there is one (the vehicles are set by their own type).
void SetControllable(platform::GameObject& racer, bool controllable);
// Gives a freshly spawned racer its record and progress tracker when its template has none.
void EquipRacer(platform::GameObject& racer);
// Creates a name tag or pointer from `marker` following `racer`; a name tag is initialised too.
void AttachMarker(const platform::ObjectTemplate& marker, platform::GameObject& racer, bool nameTag);
void SetAiDifficulty(platform::GameObject& racer, AiDifficulty difficulty);

// What a name tag or pointer implements to be given its racer.
class MarkerLink {
 public:
  virtual ~MarkerLink() = default;
  virtual void SetTarget(platform::Transform* target) = 0;
  virtual void Initialize() {}
};

}  // namespace race
