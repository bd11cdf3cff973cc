#pragma once
// One per race scene: shows the touch-steering or the tilt-steering panel by the saved
// "MobileControlType" and binds the active on-screen buttons to their actions.
#include "platform/object.h"
#include "platform/scene.h"

class PlayerControl;

class MobileControlManager : public platform::Component, public platform::SceneSingleton<MobileControlManager> {
 public:
  platform::Handle<PlayerControl> playerControl;  // the PlayerControl it serves
  platform::GameObject* touchPanel = nullptr;
  platform::GameObject* tiltPanel = nullptr;

  static MobileControlManager* instance() { return SceneSingleton<MobileControlManager>::instance(); }

  // "Touch": touch panel on, tilt off, touch steering; "Tilt": the reverse; anything else keeps
  // both. Then binds the buttons (a second call adds second click handlers).
  void UpdateControls(PlayerControl* control);
  void SetMobileUiButtons();

  void OnCreate() override;
};
