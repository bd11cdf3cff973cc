/*
 * Forwards each static clock accessor to the TimeState of the current engine, which is looked up
 * again on every call, so no clock state is kept here.
 */
#include "platform/time.h"

#include <algorithm>

#include "platform/engine.h"

namespace platform {

static TimeState& T() { return Engine::Current().time(); }

float Time::DeltaTime() { return T().inFixedStep ? FixedDeltaTime() : T().deltaTime; }
float Time::UnscaledDeltaTime() { return T().unscaledDeltaTime; }
float Time::FixedDeltaTime() { return static_cast<float>(TimeState::kTickMicros) * 1e-6f; }
float Time::TimeScale() { return T().timeScale; }
// A NaN scale also becomes 0, because std::max returns its first argument unless that is less than
// the second.
void Time::SetTimeScale(float scale) { T().timeScale = std::max(0.0f, scale); }
double Time::GameTime() { return T().gameTime; }
double Time::UnscaledTime() { return T().unscaledTime; }
double Time::FixedTime() { return static_cast<double>(T().fixedTicks) * TimeState::kTickMicros * 1e-6; }
std::int64_t Time::FixedTicks() { return T().fixedTicks; }
std::int64_t Time::FrameCount() { return T().frameCount; }
bool Time::InFixedStep() { return T().inFixedStep; }
float Time::MaximumDeltaTime() { return T().maximumDeltaTime; }

}  // namespace platform
