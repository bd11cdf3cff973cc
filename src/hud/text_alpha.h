#pragma once
// Makes the UI text on the same object pulse between transparent and opaque on unscaled time, so
// it goes on pulsing while the game is paused: alpha := ping-pong(unscaled time x fadeSpeed, 1).
// An empty or disabled text is left alone.
#include "platform/object.h"
#include "platform/ui/ui.h"

class TextAlpha : public platform::Component {
 public:
  float fadeSpeed = 2.0f;  // alpha units per second
  platform::Handle<platform::ui::Text> text;

  void Start() override;
  void Update() override;
};
