#pragma once
// A button that asks for a rewarded video when clicked: with `coin` the start-with-full-nitro video
// of the start pop-up (the player's bike gets a full tank and the pop-up closes, starting the
// countdown), otherwise the coins video (MCoins more currency, shown on the object "Currency").
// Nothing happens until the video rewards the player.
#include "platform/object.h"

namespace hud {

class VideoController : public platform::Component {
 public:
  int MCoins = 0;
  bool coin = false;

  void Start() override;  // binds the click of the button on the same object
  void OnClick();
};

}  // namespace hud
