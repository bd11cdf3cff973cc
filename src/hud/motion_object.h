#pragma once
// The race camera's speed effect: streaks that rush out from the middle of the screen, stronger the
// more blur the player's bike asks for (70 and 100 in its speed unit, and nitro), and the nitro's
// "air": thicker, blue-white streaks while it burns. A cheap
// screen-space stand-in for a radial blur: a few dozen thin UI quads, no extra render pass.
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/ui/ui.h"

namespace hud {

class MotionObject : public platform::Component {
 public:
  float blurAmount = 0.0f;  // 0 .. 1, what the bike asked for last
  bool airEffect = false;
  std::vector<platform::Handle<platform::ui::Image>> streaks;

  // blurAmount := blur; air 1 switches the air effect on, 0 off, -1 leaves it (replays, ghosts).
  void SetMotion(float blur, int air);
  // How strong the streaks are now (eases towards blurAmount).
  float shown() const { return shown_; }

  void Update() override;

 private:
  float shown_ = 0.0f;
  float air_ = 0.0f;
  double clock_ = 0.0;
};

// Makes the streaks and edges under `parent` (a full-screen panel) and returns the component.
MotionObject* BuildMotionObject(platform::GameObject* parent);

}  // namespace hud
