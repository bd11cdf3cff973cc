/*
 * Animates a fixed set of UI quads that fly outwards from around the screen centre.
 * BuildMotionObject creates them hidden and hands them to the component, SetMotion stores the
 * wanted strength, and Update eases towards it and recomputes each streak from one shared clock.
 * No streak keeps state of its own.
 */
#include "hud/motion_object.h"

#include <cmath>
#include <string>

#include "platform/maths.h"
#include "platform/time.h"

using namespace platform;

namespace hud {

namespace {
constexpr int kStreaks = 32;
// A fixed scatter of angles and speeds so that the streaks do not march in step.
float Hash(int i, float salt) {
  // The same index and salt give the same fraction on every call, so a streak keeps its angle,
  // speed and phase without storing them.
  const float x = std::sin(static_cast<float>(i) * 12.9898f + salt * 78.233f) * 43758.547f;
  return x - std::floor(x);
}
}  // namespace

void MotionObject::SetMotion(float blur, int air) {
  blurAmount = blur;
  if (air >= 0) airEffect = air == 1;
}

void MotionObject::Update() {
  // Real time: the effect eases out while the race pauses instead of freezing mid-streak.
  const float dt = Time::TimeScale() > 0.0f ? Time::UnscaledDeltaTime() : 0.0f;
  clock_ += dt;
  // Full strength is already reached at a blur of 0.5. At 2.5 per second the change from 0 to 1
  // takes 0.4 seconds.
  shown_ = Maths::MoveTowards(shown_, Maths::Clamp01(blurAmount * 2.0f), dt * 2.5f);
  air_ = Maths::MoveTowards(air_, airEffect ? 1.0f : 0.0f, dt * 3.0f);
  const glm::vec2 half = ui::Canvas::Size() * 0.5f;
  const float reach = glm::length(half);
  for (size_t i = 0; i < streaks.size(); ++i) {
    ui::Image* s = streaks[i].Get();
    if (!s) continue;
    const int k = static_cast<int>(i);
    const float angle = Hash(k, 1.0f) * 360.0f;
    const float speed = 0.9f + Hash(k, 2.0f) * 1.4f;
    const float t = static_cast<float>(std::fmod(clock_ * speed + Hash(k, 3.0f), 1.0));
    // The radius runs from 0.42 to 1.04 times the half diagonal, so a streak ends just beyond the
    // corners.
    const float r = reach * (0.42f + 0.62f * t);
    const float a = angle * Maths::kDeg2Rad;
    s->SetPosition({std::cos(a) * r, std::sin(a) * r});
    s->SetRotation(angle);
    s->size = {60.0f + 160.0f * t, 2.0f + 2.0f * air_};
    // The sine is zero at both ends of the run, which hides the jump back when t wraps from 1 to
    // 0.
    const float fade = std::sin(t * Maths::kPi);
    const glm::vec3 tint = glm::mix(glm::vec3(1.0f), glm::vec3(0.6f, 0.85f, 1.0f), air_);
    s->color = glm::vec4(tint, fade * std::min(1.0f, 0.28f * shown_ + 0.45f * air_));
    const bool on = s->color.a > 0.01f;
    if (s->gameObject()->ActiveSelf() != on) s->gameObject()->SetActive(on);
  }
}

MotionObject* BuildMotionObject(GameObject* parent) {
  auto* m = parent->AddComponent<MotionObject>();
  for (int i = 0; i < kStreaks; ++i) {
    auto* s = ui::Add<ui::Image>(parent, "streak" + std::to_string(i));
    s->Place(ui::Anchors::Centre, {0, 0}, {80, 2});
    // With the pivot on the left edge, the position is the streak's inner end and its length grows
    // outwards.
    s->pivot = {0.0f, 0.5f};
    s->color = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
    s->gameObject()->SetActive(false);
    m->streaks.emplace_back(s);
  }
  return m;
}

}  // namespace hud
