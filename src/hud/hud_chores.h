#pragma once
// What the HUD canvas does every frame besides the racing texts: keeps the minimap camera's
// viewport in its frame (and off while the race panel is hidden), shows the level's help page
// while the level manager has it open, closes the start pop-up by itself when the player leaves
// it alone, and lifts the speedometer above the on-screen controls when they show.
#include "platform/object.h"
#include "platform/ui/ui.h"

namespace hud {

class HudChores : public platform::Component {
 public:
  void Update() override;
  void LateUpdate() override;

 private:
  float popShown_ = 0.0f;  // real seconds the start pop-up has waited
  bool helpWasOpen_ = false;
};

// The help page of levels 1 to 5 ("helpPage" with "helpTitle", "helpText" and a "ClosePop"
// button that calls the level manager's ClosePop).
void BuildHelpPage(platform::GameObject* canvas);

}  // namespace hud
