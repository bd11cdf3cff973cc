/*
 * Fills in the racer part of the hooks and answers two ray questions for vehicle sensors. Hooks()
 * hands out the current engine's set, in which the constructor has set the racer entries to read
 * the Statistics on a racer's top-level object; the remaining entries stay empty until other code
 * assigns them. RacerNearRay is a cheap distance test over the racer roots, while RaycastPastSelf
 * asks the physics world and passes over the caller's own colliders.
 */
#include "vehicle/race_hooks.h"

#include "platform/engine.h"
#include "platform/scene.h"
#include "track/statistics.h"

namespace vehicle {

namespace {
using platform::GameObject;
using platform::Transform;

// Climbs to the root first, so any child of a bike finds the same record; null when the root
// carries no Statistics, which the hooks below turn into null or false.
Statistics* StatsOf(GameObject& racer) { return racer.transform().Root()->gameObject()->GetComponent<Statistics>(); }

// The hooks with the racer hooks reading the racer records.
struct EngineHooks {
  RaceHooks hooks;
  EngineHooks() {
    RaceHooks& h = hooks;
    h.isRacer = [](GameObject& root) { return root.GetComponent<Statistics>() != nullptr; };
    h.racerTarget = [](GameObject& racer) -> Transform* {
      auto* s = StatsOf(racer);
      return s ? s->target.Get() : nullptr;
    };
    h.racerFinished = [](GameObject& racer) {
      auto* s = StatsOf(racer);
      return s && s->finishedRace;
    };
    h.racerKnockedOut = [](GameObject& racer) {
      auto* s = StatsOf(racer);
      return s && s->knockedOut;
    };
    h.racerLastPassedNode = [](GameObject& racer) -> Transform* {
      auto* s = StatsOf(racer);
      return s ? s->lastPassedNode.Get() : nullptr;
    };
    h.racerRoots = [](std::vector<GameObject*>& roots) {
      platform::ForEachObjectOfType<Statistics>([&](Statistics* s) { roots.push_back(s->transform().Root()->gameObject()); });
    };
  }
};
}  // namespace

RaceHooks& Hooks() { return platform::Engine::Current().State<EngineHooks>().hooks; }

namespace Race {
bool IsRacer(platform::GameObject& object) {
  auto& h = Hooks();
  if (!h.isRacer) return false;
  return h.isRacer(*object.transform().Root()->gameObject());
}
}  // namespace Race

bool RaycastPastSelf(const platform::GameObject& self, const glm::vec3& origin, const glm::vec3& direction,
                     float length, platform::RaycastHit& hit) {
  const platform::Transform* selfRoot = self.transform().Root();
  // A hit without a game object counts as own too, so it is never reported as an obstacle.
  auto own = [&](const platform::RaycastHit& h) { return !h.gameObject() || h.gameObject()->transform().Root() == selfRoot; };
  if (!platform::Physics::Raycast(origin, direction, hit, length)) return false;
  if (!own(hit)) return true;
  // Rare: the racer's own collider came first. Walk every hit for the nearest other one.
  for (const platform::RaycastHit& h : platform::Physics::RaycastAll(origin, direction, length))
    if (!own(h)) {
      // The first foreign hit wins, so this relies on RaycastAll listing hits by distance.
      hit = h;
      return true;
    }
  // `hit` may still hold the racer's own collider here; read it only after a true result.
  return false;
}

bool RacerNearRay(const platform::GameObject& self, const glm::vec3& origin, const glm::vec3& direction, float length) {
  auto& h = Hooks();
  if (!h.racerRoots) return true;
  static std::vector<platform::GameObject*> roots;  // reused: asked every physics step per bike
  // The hook appends, so roots left from the previous call must go first.
  roots.clear();
  h.racerRoots(roots);
  const platform::Transform* selfRoot = self.transform().Root();
  for (platform::GameObject* g : roots) {
    if (!g || &g->transform() == selfRoot) continue;
    const glm::vec3 p = g->transform().Position();
    // Closest point on the ray, for a `direction` of unit length. With length 10, a racer 3 m
    // straight behind the origin gives -3, clamped to 0; its distance is 3, within kRacerReach, so
    // it counts as near.
    const float along = glm::clamp(glm::dot(p - origin, direction), 0.0f, length);
    if (glm::length(p - (origin + direction * along)) <= kRacerReach) return true;
  }
  return false;
}

}  // namespace vehicle
