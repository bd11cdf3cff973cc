/*
 * Brings menu elements in by displacing or shrinking them and tweening them back with staggered
 * delays, and runs a few decorative animators. MenuTweener measures each sliding element's place
 * once and reuses it, so repeated plays end in the same spot. ScaleObj and Rotate hand their
 * motion to a tween in Start, while the Update animators scale by frame time to keep their speed
 * independent of frame rate.
 */
#include "shell/animators.h"

#include <cmath>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

using namespace platform;

namespace shell {

namespace {
constexpr float kMoveTime = 0.5f;

}  // namespace

void GrowIn(GameObject* object, float delay, float seconds, Ease ease) {
  if (!object) return;
  // A scale tween still running would overwrite the zero size set next. The object ends at scale
  // 1, whatever its scale was before.
  Tween::StopTweens(object);
  object->transform().SetLocalScale(glm::vec3(0.0f));
  TweenOptions o;
  o.time = seconds;
  o.delay = delay;
  o.ease = ease;
  Tween::ScaleTo(object, glm::vec3(1.0f), o);
}

glm::vec3 MenuTweener::Rest(GameObject* g) {
  for (const auto& [h, at] : rest_)
    if (h.Get() == g) return at;
  rest_.emplace_back(Handle<GameObject>(g), g->transform().LocalPosition());
  return rest_.back().second;
}

// The object comes to its place from `from` (relative to it) after `delay`.
void MenuTweener::ComeFrom(GameObject* g, glm::vec3 from, float delay) {
  // Read before the object is moved: the first call to Rest stores the current position, which
  // would otherwise include the offset.
  const glm::vec3 at = Rest(g);
  Tween::StopTweens(g);
  g->transform().SetLocalPosition(at + from);
  TweenOptions o;
  o.time = kMoveTime;
  o.delay = delay;
  Tween::MoveTo(g, at, o);
}

// The delay runs on from the first list into the second: with moveDelay 1.0 and three entries in
// movefrom_obj, those start at 1.0, 1.1 and 1.2 and fromLeft_obj begins at 1.3. The down and right
// lists start at fixed delays of 1.2 and 0.6, whichever arguments are passed.
void MenuTweener::Play(float moveDelay, float scaleDelay) {
  const float v = static_cast<float>(val);
  float d = moveDelay;
  for (const auto& h : movefrom_obj) {
    if (GameObject* g = h.Get()) ComeFrom(g, {0, v, 0}, d);
    d += 0.1f;
  }
  for (const auto& h : fromLeft_obj) {
    if (GameObject* g = h.Get()) ComeFrom(g, {-v, 0, 0}, d);
    d += 0.1f;
  }
  d = scaleDelay;
  for (const auto& h : scalefrom_obj) {
    GrowIn(h.Get(), d, kMoveTime, Ease::EaseOutBack);
    d += 0.1f;
  }
  d = 1.2f;
  for (const auto& h : fromDown_obj) {
    if (GameObject* g = h.Get()) {
      const glm::vec3 p = Rest(g);
      Log::Infof("{} {:.1f} {:.1f} {:.1f}", g->name, p.x, p.y, p.z);
      ComeFrom(g, {0, -v, 0}, d);
    }
    d += 0.1f;
  }
  d = 0.6f;
  for (const auto& h : fromRight_obj) {
    if (GameObject* g = h.Get()) ComeFrom(g, {1000.0f, 0, 0}, d);
    d += 0.2f;
  }
}

void ScaleObj::Start() {
  // A scale-from: the object jumps to (_xx, _yy) and eases back to its own size, then loops.
  const glm::vec3 full = transform().LocalScale();
  // With the default 0.9, an object of width 2 starts at 1.8 and eases to 2. The z scale is left
  // alone.
  transform().SetLocalScale({_xx * full.x, _yy * full.y, full.z});
  TweenOptions o;
  o.time = _time;
  o.delay = _delay;
  o.ease = _easetype;
  o.loop = _looptype;
  Tween::ScaleTo(gameObject(), full, o);
}

void Rotate::Start() {
  angle = transform().LocalEulerAngles();
  TweenOptions o;
  o.time = 15.0f;
  o.ease = Ease::Linear;
  // From a z of 30 the target is -330, the same orientation, so the turn ends where it began.
  Tween::RotateTo(gameObject(), {angle.x, angle.y, angle.z - 360.0f}, o);
}

void rotateThis::Update() {
  const float dt = Time::DeltaTime();
  transform().Rotate({rotationSpeedX * dt, rotationSpeedY * dt, rotationSpeedZ * dt});
}

void ArrowPanelAnimation::Update() {
  // Whole-number texture offsets look the same, so wrapping at 10 is seamless.
  offset = std::fmod(offset + Time::DeltaTime() * AnimationSpeed, 10.0f);
  // `front` selects both the axis and the flag that reverses it: y with `backward`, or x with
  // `ToLeft`. The sign is applied to a copy, so `offset` keeps accumulating in one direction.
  const float o = front ? (backward ? -offset : offset) : (ToLeft ? -offset : offset);
  // The image is tried only when there is no renderer; a renderer lacking that material scrolls
  // nothing.
  if (auto* r = gameObject()->GetComponent<Renderer>()) {
    if (Material* m = r->OwnMaterial(indexValue)) {
      if (front) m->mainTextureOffset.y = o;
      else m->mainTextureOffset.x = o;
    }
  } else if (auto* img = gameObject()->GetComponent<ui::Image>()) {
    if (front) img->uvRect.y = o;
    else img->uvRect.x = o;
  }
}

// Qualified because the bare name means this class here, not the platform function.
void DontDestroyOnLoad::OnCreate() { platform::DontDestroyOnLoad(gameObject()); }

}  // namespace shell
