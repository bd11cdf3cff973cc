#include "hud/framerate_counter.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/time.h"

void FramerateCounter::Start() {
  fpsText = platform::Handle<platform::ui::Text>(gameObject()->GetComponent<platform::ui::Text>());
  timeleft = updateInterval;
}

void FramerateCounter::Update() {
  const float dt = platform::Time::DeltaTime();
  if (dt <= 0.0f) return;  // paused
  timeleft -= dt;
  accum += static_cast<float>(static_cast<double>(platform::Time::TimeScale()) / dt);
  ++frames;
  if (timeleft > 0.0f) return;
  // Frame times are floats: a steady 1/30 s reads back as 29.999998 fps. The rate is taken to a
  // thousandth so that exactly 30 (or 20) keeps the colour, as it should.
  const double rate = std::round(static_cast<double>(accum) / frames * 1000.0) / 1000.0;
  if (rate > 30.0) color = kGreen;
  else if (rate > 20.0 && rate < 30.0) color = kYellow;
  else if (rate < 20.0) color = kRed;
  if (platform::ui::Text* t = fpsText.Get()) {
    t->text = fmt::format("{} FPS", static_cast<long long>(std::trunc(rate)));
    t->color = color;
  }
  accum = 0.0f;
  frames = 0;
  timeleft = updateInterval;
}
