#pragma once
// Speeds as the game shows and tunes them: the body speed in m/s times 3.6 (KPH) or 2.237 (MPH).
// Every conversion between m/s and a display unit goes through here.
#include <algorithm>
#include <cmath>

#include "platform/maths.h"

namespace platform {

enum class SpeedUnit { MPH = 0, KPH = 1 };

// m/s -> the display unit.
constexpr float UnitFactor(SpeedUnit unit) { return unit == SpeedUnit::KPH ? 3.6f : 2.237f; }
constexpr float ToSpeedUnit(float metresPerSecond, SpeedUnit unit) { return metresPerSecond * UnitFactor(unit); }
constexpr float FromSpeedUnit(float speed, SpeedUnit unit) { return speed / UnitFactor(unit); }

// The speed a vehicle reports (its currentSpeed): `metresPerSecond` in `unit`, rounded half to
// even to a whole number; 0 for a speed that is not finite.
inline float ReportedSpeed(float metresPerSecond, SpeedUnit unit) {
  const float v = ToSpeedUnit(metresPerSecond, unit);
  if (!std::isfinite(v)) return 0.0f;
  return static_cast<float>(std::max(0, Maths::RoundToInt(v)));
}

}  // namespace platform
