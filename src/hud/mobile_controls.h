#pragma once
// The on-screen controls: the touch panel (steer left and right, throttle, brake, nitro, camera,
// respawn, pause) and the tilt panel (the same without the steering, which comes from the tilt),
// both under one MobileControlManager. Each control is a UI button carrying a UIButton: the
// button's pointer down and up hold the UIButton, its click runs the UIButton's click handlers.
// With the mouse as the finger the touch panel works on a desktop; tilt is emulated from the
// mouse's horizontal position across the window, or the pad's left stick while it is pushed.
#include "platform/input.h"
#include "platform/object.h"

namespace hud {

// Builds "MobileControls" (with "touchPanel" and "tiltPanel") under `canvas`, all hidden.
void BuildMobileControls(platform::GameObject* canvas);

// Switches the player's control to the on-screen controls: the saved control type, mobile input
// on the player's PlayerControl and the manager's binding of the visible panel's buttons.
void UseOnScreenControls(platform::GameObject& player, bool tilt);

// The emulated accelerometer: x from the mouse (-1 at the window's left edge, +1 at its right) or
// the left stick when it is pushed past its dead zone.
class TiltEmulator final : public platform::InputDevice {
 public:
  void Poll(platform::InputEvents& sink, double unscaledTime) override;
};

}  // namespace hud
