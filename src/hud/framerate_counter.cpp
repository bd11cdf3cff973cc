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
  accum += platform::Time::TimeScale() / dt;
  ++frames;
  if (timeleft > 0.0f) return;
  const float rate = accum / static_cast<float>(frames);
  if (rate > 30.0f) color = kGreen;
  else if (rate > 20.0f && rate < 30.0f) color = kYellow;
  else if (rate < 20.0f) color = kRed;
  if (platform::ui::Text* t = fpsText.Get()) {
    t->text = fmt::format("{} FPS", static_cast<long long>(std::trunc(rate)));
    t->color = color;
  }
  accum = 0.0f;
  frames = 0;
  timeleft = updateInterval;
}
