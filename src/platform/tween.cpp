/*
 * Computes easing curves and turns tween requests into call-backs registered with the current
 * engine. The transform tweens register two: the first stores the starting value, the second
 * blends from it to the target by the fraction it receives. The lambdas are separate objects, so a
 * shared vector carries the start between them, and the first has to run before the second.
 */
#include "platform/tween.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/maths.h"

namespace platform {

float Evaluate(Ease ease, float t) {
  t = Maths::Clamp01(t);
  switch (ease) {
    case Ease::Linear: return t;
    // 2^-10 is about 0.001, so the formula alone would stop at 0.999; the test makes the end
    // exactly 1. At t = 0.5 it already gives 0.969.
    case Ease::EaseOutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::Spring:
      // The clamp above keeps 1 - t from going negative, where pow with exponent 2.2 would give
      // NaN.
      return (std::sin(t * Maths::kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1.0f - t, 2.2f) + t) *
             (1.0f + 1.2f * (1.0f - t));
    case Ease::EaseOutBack: {
      const float s = 1.70158f;
      float u = t - 1.0f;
      return u * u * ((s + 1.0f) * u + s) + 1.0f;
    }
  }
  return t;
}

namespace Tween {

TweenId Value(GameObject* owner, float from, float to, TweenOptions options, std::function<void(float)> onUpdate) {
  return Engine::Current().AddTween(owner, std::move(options), nullptr,
                                    [from, to, f = std::move(onUpdate)](float e) { f(from + (to - from) * e); });
}

TweenId MoveTo(GameObject* object, const glm::vec3& to, TweenOptions options) {
  auto start = std::make_shared<glm::vec3>();
  // Copied out first, because options is moved from in the AddTween call below.
  bool local = options.local;
  Handle<GameObject> h(object);
  return Engine::Current().AddTween(
      object, std::move(options),
      [=] { *start = local ? h->transform().LocalPosition() : h->transform().Position(); },
      [=](float e) {
        glm::vec3 p = *start + (to - *start) * e;
        if (local) {
          h->transform().SetLocalPosition(p);
        } else {
          h->transform().SetPosition(p);
        }
      });
}

TweenId ScaleTo(GameObject* object, const glm::vec3& to, TweenOptions options) {
  auto start = std::make_shared<glm::vec3>();
  Handle<GameObject> h(object);
  return Engine::Current().AddTween(
      object, std::move(options), [=] { *start = h->transform().LocalScale(); },
      [=](float e) { h->transform().SetLocalScale(*start + (to - *start) * e); });
}

TweenId RotateTo(GameObject* object, const glm::vec3& euler, TweenOptions options) {
  auto start = std::make_shared<glm::vec3>();
  Handle<GameObject> h(object);
  return Engine::Current().AddTween(
      object, std::move(options), [=] { *start = h->transform().LocalEulerAngles(); },
      [=](float e) {
        // Each angle the shortest way round.
        glm::vec3 d{Maths::DeltaAngle(start->x, euler.x), Maths::DeltaAngle(start->y, euler.y),
                    Maths::DeltaAngle(start->z, euler.z)};
        // From 350 to 10 degrees d is 20, so the last step sets 370, the same orientation as 10.
        h->transform().SetLocalEulerAngles(*start + d * e);
      });
}

void Stop(TweenId id) { Engine::Current().StopTween(id); }
void StopTweens(GameObject* object) { Engine::Current().StopTweens(object); }
int RunningCount(GameObject* object) { return Engine::Current().TweenCount(object); }

}  // namespace Tween
}  // namespace platform
