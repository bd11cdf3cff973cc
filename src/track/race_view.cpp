#include "track/race_view.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/handle.h"
#include "track/statistics.h"

namespace {
struct RaceRegistration {
  platform::Handle<platform::Component> owner;
  RaceView* view = nullptr;
};
RaceRegistration& Registration() { return platform::Engine::Current().State<RaceRegistration>(); }
}  // namespace

int RaceView::PlaceAtFinish(Statistics& player) { return player.rank; }

RaceView* CurrentRace() {
  RaceRegistration& r = Registration();
  platform::Component* c = r.owner.Get();
  return c ? r.view : nullptr;
}

void RegisterRace(platform::Component* owner, RaceView* view) {
  RaceRegistration& r = Registration();
  r.owner = owner;
  r.view = view;
}

std::string FormatRaceTime(float time) {
  // A count-down clock can run below zero (the elimination lap clock has nothing that stops it):
  // it reads as no time left, not as a text of negative fields.
  if (!(time > 0.0f)) time = 0.0f;
  const int minutes = static_cast<int>(std::floor(time / 60.0f));
  const int seconds = static_cast<int>(time) % 60;
  const int hundredths = static_cast<int>(time * 100.0f) % 100;
  if (minutes >= 0 && minutes < 100 && seconds >= 0 && hundredths >= 0) {
    // Every racer's two clocks every step: the usual "MM:SS:cc" written in place.
    const char text[8] = {static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10), ':',
                          static_cast<char>('0' + seconds / 10), static_cast<char>('0' + seconds % 10), ':',
                          static_cast<char>('0' + hundredths / 10), static_cast<char>('0' + hundredths % 10)};
    return std::string(text, sizeof text);
  }
  return platform::Format::Pad2(minutes) + ":" + platform::Format::Pad2(seconds) + ":" + platform::Format::Pad2(hundredths);
}
