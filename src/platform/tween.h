#pragma once
// Tweening: a value, position, scale or rotation animated over a time, after a delay, with an
// easing and a loop mode, calling back on every step and at the end. Tweens belong to an object:
// they stop when it is destroyed, and StopTweens(object) ends its running ones (no end call-back).
// They advance in the per-frame update, in scaled time unless ignoreTimeScale.
#include <functional>

#include <glm/glm.hpp>

namespace platform {

class GameObject;

enum class Ease { Linear, EaseOutExpo, Spring, EaseOutBack };
enum class LoopType { Once, Loop, PingPong };

struct TweenOptions {
  float time = 1.0f;   // seconds for one pass
  float delay = 0.0f;  // seconds before the first pass
  Ease ease = Ease::EaseOutExpo;
  LoopType loop = LoopType::Once;
  bool ignoreTimeScale = false;
  bool local = true;  // MoveTo: local (true) or world position
  std::function<void()> onComplete;  // end of a Once tween (loops never complete)
};

using TweenId = unsigned long long;

// Eased fraction for t in [0, 1]. Spring and back overshoot 1 on the way.
float Evaluate(Ease ease, float t);

namespace Tween {
// onUpdate receives the current value on every step, the final value included.
TweenId Value(GameObject* owner, float from, float to, TweenOptions options, std::function<void(float)> onUpdate);
TweenId MoveTo(GameObject* object, const glm::vec3& to, TweenOptions options);
TweenId ScaleTo(GameObject* object, const glm::vec3& to, TweenOptions options);
TweenId RotateTo(GameObject* object, const glm::vec3& eulerDegrees, TweenOptions options);  // local
void Stop(TweenId id);
void StopTweens(GameObject* object);
int RunningCount(GameObject* object);
}  // namespace Tween

}  // namespace platform
