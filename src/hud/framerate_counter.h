#pragma once
// A frame-rate display on a UI text: refreshed every `updateInterval` seconds with the mean rate
// of the frames since the last refresh, coloured by how smooth the game runs: green above 30,
// yellow between 20 and 30, red below 20 (exactly 20 or 30 keeps the colour it had). It starts
// green. Frames with a frame time of 0 (a paused game) are not counted, so the display keeps its
// last text and colour while paused and refreshes `updateInterval` after resuming.
#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/ui/ui.h"

class FramerateCounter : public platform::Component {
 public:
  float updateInterval = 0.5f;         // seconds
  platform::Handle<platform::ui::Text> fpsText;  // the text on the same object
  float accum = 0.0f;                  // sum of the per-frame rates since the last refresh
  int frames = 0;
  float timeleft = 0.0f;               // seconds to the next refresh
  glm::vec4 color{0.0f, 1.0f, 0.0f, 1.0f};

  static constexpr glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
  static constexpr glm::vec4 kYellow{1.0f, 0.92f, 0.016f, 1.0f};
  static constexpr glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

  void Start() override;
  void Update() override;
};
