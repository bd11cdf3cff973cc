#pragma once
// Engine time, read through static accessors (the current engine's clock).
//
// Frame time = real frame time (capped at MaximumDeltaTime) x time scale. Time scale 0 gives frame
// time 0 and no fixed steps; the unscaled clock keeps running. Inside a fixed step DeltaTime() is the
// fixed step length. Fixed steps are counted in integer ticks of 20 ms.
#include <cstdint>

namespace platform {

struct Time {
  static float DeltaTime();
  static float UnscaledDeltaTime();
  static float FixedDeltaTime();  // 0.02
  static float TimeScale();
  static void SetTimeScale(float scale);  // clamped to >= 0
  static double GameTime();               // scaled seconds since the engine started
  static double UnscaledTime();
  static double FixedTime();              // FixedTicks() x FixedDeltaTime()
  static std::int64_t FixedTicks();
  static std::int64_t FrameCount();
  static bool InFixedStep();
  static float MaximumDeltaTime();        // cap on one frame's real time, 0.1 s
};

}  // namespace platform
