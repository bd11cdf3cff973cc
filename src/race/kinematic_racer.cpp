/*
 * Moves a scripted rider along the waypoint circuit at its set speed, without physics forces.
 * Start finds the rider's place on the route as a distance and a sideways offset; Update advances
 * the distance, rebuilds position and heading from it, and hands the step to DeliverTriggers.
 * Where no physics is installed, that method raises trigger enters itself from the list Start
 * built. The rider stands still without a circuit or while controllable is off.
 */
#include "race/kinematic_racer.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/scene.h"
#include "platform/speed_units.h"
#include "platform/time.h"

float KinematicRacer::DisplaySpeed() const { return platform::ReportedSpeed(speed, platform::SpeedUnit::KPH); }

void KinematicRacer::Start() {
  WaypointCircuit* c = platform::FindObjectOfType<WaypointCircuit>();
  circuit_ = c;
  if (c && c->Length() <= 0.0f) c->GetRoutePoint(0.0f);  // the length is filled by the first query
  if (c && c->Length() > 0.0f) {
    // Start from the nearest route point, sampled every metre, and keep the lateral offset.
    const glm::vec3 p = transform().Position();
    float best = 0.0f, bestD = INFINITY;
    for (float d = 0.0f; d < c->Length(); d += 1.0f) {
      const float dd = glm::length(c->GetRoutePosition(d) - p);
      if (dd < bestD) {
        bestD = dd;
        best = d;
      }
    }
    // Starting spots in the second half of the loop count as negative: on a 1000 m circuit, 990
    // becomes -10, so a grid slot behind the line reaches 0 at the line instead of starting almost
    // a lap ahead.
    distance = best > c->Length() * 0.5f ? best - c->Length() : best;
    const RoutePoint rp = c->GetRoutePoint(distance);
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), rp.direction));
    // A vertical route direction makes the normalised vector NaN; the check then leaves offset as
    // it was.
    if (std::isfinite(right.x)) offset = glm::dot(p - rp.position, right);
  }
  if (!platform::HasPhysics(platform::Engine::Current()))
    for (platform::Collider* col : platform::FindObjectsOfType<platform::Collider>())
      if (col->isTrigger && !col->transform().IsChildOf(&transform())) {
        // Recording whether the rider already stands inside keeps a trigger around the grid from
        // firing at the first step. The bounds are cached once, so triggers are expected not to
        // move.
        TriggerState t{col, Inside(*col, transform().Position())};
        col->WorldBounds(t.lo, t.hi);
        triggers_.push_back(t);
      }
}

void KinematicRacer::Update() {
  WaypointCircuit* c = circuit_.Get();
  if (!c || !controllable) return;
  const float dt = platform::Time::DeltaTime();
  if (dt <= 0.0f) return;
  const glm::vec3 from = transform().Position();
  distance += speed * dt;
  const RoutePoint rp = c->GetRoutePoint(distance);
  glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), rp.direction);
  right = glm::length(right) > 1e-6f ? glm::normalize(right) : glm::vec3(1, 0, 0);
  const glm::vec3 to = rp.position + right * offset;
  transform().SetPositionAndRotation(to, platform::Maths::LookRotation(rp.direction, glm::vec3(0, 1, 0)));
  DeliverTriggers(from, to);
}

bool KinematicRacer::Inside(const platform::Collider& c, const glm::vec3& p) {
  if (!c.IsActiveAndEnabled()) return false;
  if (auto* box = dynamic_cast<const platform::BoxCollider*>(&c)) {
    // Testing in the box's own space respects its rotation and scale; other shapes fall through to
    // their world bounds, which can be larger than the shape.
    const glm::vec3 local = c.transform().InverseTransformPoint(p) - box->center;
    return std::abs(local.x) <= box->size.x * 0.5f && std::abs(local.y) <= box->size.y * 0.5f &&
           std::abs(local.z) <= box->size.z * 0.5f;
  }
  glm::vec3 lo, hi;
  c.WorldBounds(lo, hi);
  return glm::all(glm::greaterThanEqual(p, lo)) && glm::all(glm::lessThanEqual(p, hi));
}

void KinematicRacer::DeliverTriggers(const glm::vec3& from, const glm::vec3& to) {
  if (triggers_.empty()) return;
  // Sub-steps of at most half a metre, so a thin trigger crossed at speed is still entered.
  const int steps = std::max(1, static_cast<int>(std::ceil(glm::length(to - from) / 0.5f)));
  const glm::vec3 segLo = glm::min(from, to), segHi = glm::max(from, to);
  for (auto& t : triggers_) {
    platform::Collider* col = t.collider.Get();
    if (!col) continue;
    // Most triggers are nowhere near this step: a box test of the step against the trigger's
    // bounds settles those without the per-sub-step point tests.
    if (glm::any(glm::lessThan(segHi, t.lo)) || glm::any(glm::greaterThan(segLo, t.hi))) {
      t.inside = false;
      continue;
    }
    bool entered = false;
    bool inside = t.inside;
    for (int s = 1; s <= steps; ++s) {
      const bool now = Inside(*col, from + (to - from) * (static_cast<float>(s) / static_cast<float>(steps)));
      // entered stays set even if the rider is out again by the end of the step, so passing right
      // through a thin trigger still gives one enter.
      if (now && !inside) entered = true;
      inside = now;
    }
    t.inside = inside;
    if (!entered) continue;
    // A receiver may add, remove or destroy components, so the list is copied to handles first and
    // each one is checked again just before its call.
    std::vector<platform::Handle<platform::Component>> receivers;
    for (const auto& comp : gameObject()->Components()) receivers.emplace_back(comp.get());
    for (auto& r : receivers)
      if (platform::Component* comp = r.Get(); comp && !comp->IsDestroying() && comp->enabled()) comp->OnTriggerEnter(*col);
  }
}

#include "platform/random.h"
#include "track/progress_tracker.h"
#include "track/statistics.h"

platform::TemplateRef MakeKinematicRacerTemplate(const std::string& name, bool player, float speed, float speedJitter,
                                                const std::string& vehicleName) {
  return platform::MakeTemplate(name, [name, player, speed, speedJitter, vehicleName](platform::GameObject& root) {
    if (player) root.tag = "Player";
    auto* stats = root.AddComponent<Statistics>();
    stats->racerDetails.racerName = name;
    stats->racerDetails.vehicleName = vehicleName;
    root.AddComponent<ProgressTracker>();
    auto* k = root.AddComponent<KinematicRacer>();
    // Drawn when the builder runs, not when the template is made: speed 30 with jitter 0.1 gives
    // 27 to 30, so jitter slows a rider but doesn't speed it up.
    k->speed = speedJitter > 0.0f ? speed * platform::Random::Range(1.0f - speedJitter, 1.0f) : speed;
    k->aiDriven = !player;
  });
}
