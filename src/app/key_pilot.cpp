#include "app/key_pilot.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/race_manager.h"
#include "track/progress_tracker.h"
#include "track/statistics.h"
#include "track/waypoint_circuit.h"
#include "vehicle/motorbike_controller.h"

using namespace platform;

namespace app {

namespace {
// The share of the lean limit's grip it rides bends with, the deceleration it brakes for them
// with (m/s^2), how far ahead it looks for them (metres), the steering dead band (degrees) and
// how far ahead (seconds) it reckons the bearing.
constexpr float kGripShare = 0.8f;
constexpr float kBrakeDecel = 5.5f;
constexpr float kLookAhead = 160.0f;
constexpr float kStep = 10.0f;
constexpr float kSteerDeadband = 1.5f;
constexpr float kSteerLead = 0.3f;  // seconds

glm::vec3 Flat(const glm::vec3& v) {
  const glm::vec3 d(v.x, 0.0f, v.z);
  return glm::dot(d, d) > 1e-6f ? glm::normalize(d) : glm::vec3(0.0f);
}

// The fastest speed (m/s) from which every bend of the route ahead can still be braked for.
float RouteSpeed(WaypointCircuit& circuit, float from, float grip) {
  float best = 1e9f;
  glm::vec3 a = circuit.GetRoutePosition(from), b = circuit.GetRoutePosition(from + kStep);
  glm::vec3 previous = Flat(b - a), last = previous;
  for (float d = kStep; d < kLookAhead; d += kStep) {
    a = b;
    b = circuit.GetRoutePosition(from + d + kStep);
    const glm::vec3 dir = Flat(b - a);
    const float curvature = Maths::Angle(previous, dir) * Maths::kDeg2Rad / (2.0f * kStep);
    previous = last;
    last = dir;
    if (curvature < 1e-4f) continue;
    const float bend = std::sqrt(grip / curvature);
    best = std::min(best, std::sqrt(bend * bend + 2.0f * kBrakeDecel * std::max(0.0f, d - kStep)));
  }
  return best;
}
}  // namespace

void KeyPilot::Set(InputEvents& sink, KeyCode key, bool down, bool& state) {
  if (down == state) return;
  state = down;
  if (down) sink.KeyDown(key);
  else sink.KeyUp(key);
}

void KeyPilot::Poll(InputEvents& sink, double unscaledTime) {
  RaceManager* rm = RaceManager::instance();
  GameObject* player = FindWithTag("Player");
  auto* bike = player ? player->GetComponent<Motorbike_Controller>() : nullptr;
  auto* stats = player ? player->GetComponent<Statistics>() : nullptr;
  auto* tracker = player ? player->GetComponent<ProgressTracker>() : nullptr;
  WaypointCircuit* circuit = tracker ? tracker->circuit.Get() : nullptr;
  Transform* target = stats ? stats->target.Get() : nullptr;
  // A help page holds the race (time stands still): Return presses its button, as a player
  // would, once a window has surely drawn it too (a script made headless then keeps to the
  // window's time line), and again each second it is still there. The start pop-up closes by
  // itself.
  const bool held = rm && Time::TimeScale() == 0.0f && rm->_raceState != RaceState::Paused;
  const bool press = held && unscaledTime >= nextReturn_;
  if (press) nextReturn_ = unscaledTime + 1.0;
  Set(sink, KeyCode::Return, press, return_);
  if (!rm || !rm->raceStarted || !bike || !target || !circuit || stats->finishedRace) {
    Set(sink, KeyCode::UpArrow, false, up_);
    Set(sink, KeyCode::DownArrow, false, down_);
    Set(sink, KeyCode::LeftArrow, false, left_);
    Set(sink, KeyCode::RightArrow, false, right_);
    return;
  }
  const Transform& t = player->transform();
  const glm::vec3 local = t.InverseTransformPoint(target->Position());
  // Lean towards the route's look-ahead point, judged where the bearing will be a moment from
  // now at the rate it changes (without that lead the keys overshoot and the bike weaves; in a
  // steady bend the bearing holds and the lead is nothing).
  const float bearing = std::atan2(local.x, local.z) * Maths::kRad2Deg;
  const double dt = unscaledTime - lastPoll_;
  const float rate = lastPoll_ >= 0.0 && dt > 1e-4 ? static_cast<float>((bearing - lastBearing_) / dt) : 0.0f;
  lastPoll_ = unscaledTime;
  lastBearing_ = bearing;
  const float ahead = bearing + rate * kSteerLead;
  Set(sink, KeyCode::RightArrow, ahead > kSteerDeadband, right_);
  Set(sink, KeyCode::LeftArrow, ahead < -kSteerDeadband, left_);
  // Speed: the top speed, held down to what the bends ahead allow.
  const float unit = bike->UnitFactor();
  const float grip = 9.81f * std::tan(std::max(bike->leanLimit, 30.0f) * Maths::kDeg2Rad) * kGripShare;
  const float wanted = std::min(bike->topSpeed, RouteSpeed(*circuit, tracker->progressDistance, grip) * unit);
  Set(sink, KeyCode::UpArrow, bike->currentSpeed < wanted - 1.0f, up_);
  Set(sink, KeyCode::DownArrow, bike->currentSpeed > wanted + 6.0f, down_);
}

}  // namespace app
