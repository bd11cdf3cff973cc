#pragma once
// A rider on the keyboard for making input scripts: an input device that presses and releases
// the arrow keys (Up throttle, Down brake, Left and Right lean) the way a player would, steering
// the player's bike at the route ahead at race pace: up to its top speed on the straights,
// braking for each bend in time to lean through it at the AI's grip. Run with --record-input,
// what it pressed is a script a window can replay with --input-script.
#include "platform/input.h"

namespace app {

class KeyPilot final : public platform::InputDevice {
 public:
  void Poll(platform::InputEvents& sink, double unscaledTime) override;

 private:
  void Set(platform::InputEvents& sink, platform::KeyCode key, bool down, bool& state);
  bool up_ = false, down_ = false, left_ = false, right_ = false, return_ = false;
  double nextReturn_ = 4.0;  // seconds of run time of the first press on a help page
  double lastPoll_ = -1.0;
  float lastBearing_ = 0.0f;
};

}  // namespace app
