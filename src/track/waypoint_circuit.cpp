/*
 * Turns a ring of waypoint positions into a distance table and answers queries on it with a smooth
 * closed curve. Either caching method fills points and distances; GetRoutePosition then wraps the
 * distance, finds its chord and blends the four nodes around it, and GetRoutePoint queries twice
 * to get a heading. PathCreator works on the node objects instead and leaves a built table
 * untouched.
 */
#include "track/waypoint_circuit.h"

#include <algorithm>
#include <cmath>
#include <locale>

#include <fmt/format.h>

#include "platform/layers.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/scene.h"

using platform::Transform;

int TransformNameComparer::Compare(const Transform* x, const Transform* y) const {
  // Null sorts before a real node and two nulls compare equal, which gives std::sort the
  // consistent order it requires.
  if (!y) return x ? 1 : 0;
  if (!x) return -1;
  const std::string& a = x->gameObject()->name;
  const std::string& b = y->gameObject()->name;
  const auto& collate = std::use_facet<std::collate<char>>(std::locale());
  return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

void WaypointCircuit::OnCreate() {
  if (waypointList.items.size() >= 2) {
    CachePositionsAndDistances();
  } else {
    platform::Log::Errorf("WaypointCircuit '{}' has {} waypoint(s); a route needs at least two",
                          gameObject()->name, waypointList.items.size());
  }
  // The count and the table both come from the stored list, so this must precede its replacement
  // by the children.
  numPoints = static_cast<int>(waypointList.items.size());

  std::vector<Transform*> children;
  const Transform& t = transform();
  children.reserve(static_cast<size_t>(t.ChildCount()));
  for (int k = 0; k < t.ChildCount(); ++k) children.push_back(t.GetChild(k));
  waypointList.items = std::move(children);
}

void WaypointCircuit::CachePositionsAndDistances() {
  const auto& items = waypointList.items;
  const size_t n = items.size();
  points.assign(n + 1, glm::vec3(0.0f));
  distances.assign(n + 1, 0.0f);
  if (n == 0) return;
  float accumulator = 0.0f;
  // The extra pass k == n closes the ring: four nodes on a 10 m square give 0, 10, 20, 30, 40. A
  // chord with an empty slot at either end adds no length and leaves entry k at zero.
  for (size_t k = 0; k <= n; ++k) {
    const Transform* a = items[k % n];
    const Transform* b = items[(k + 1) % n];
    if (a && b) {
      const glm::vec3 pa = a->Position();
      points[k] = pa;
      distances[k] = accumulator;
      accumulator += glm::length(pa - b->Position());
    }
  }
}

void WaypointCircuit::CacheFromPositions(const std::vector<glm::vec3>& positions) {
  const size_t n = positions.size();
  points.assign(n + 1, glm::vec3(0.0f));
  distances.assign(n + 1, 0.0f);
  // Zero makes the next query take the length and the sorted flag from the new table.
  length_ = 0.0f;
  float accumulator = 0.0f;
  for (size_t k = 0; n > 0 && k <= n; ++k) {
    points[k] = positions[k % n];
    distances[k] = accumulator;
    accumulator += glm::length(positions[k % n] - positions[(k + 1) % n]);
  }
  numPoints = static_cast<int>(n);
}

glm::vec3 WaypointCircuit::CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                                      const glm::vec3& p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // t = 0 gives p1 and t = 1 gives p2; the slope at p1 is half of p2 - p0, so neighbouring
  // segments join without a kink.
  return 0.5f * (2.0f * p1 + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

glm::vec3 WaypointCircuit::GetRoutePosition(float dist) {
  // A circuit without a table has nothing to interpolate: stay on the container.
  if (!HasRoute()) return gameObject() ? transform().Position() : glm::vec3(0.0f);
  const int n = static_cast<int>(points.size()) - 1;

  if (length_ == 0.0f) {
    length_ = distances[static_cast<size_t>(n)];
    distancesSorted_ = std::is_sorted(distances.begin(), distances.end());
  }

  // Wrap into the ring. A zero-length ring (all nodes on one spot) or a non-finite request maps
  // to the start instead of dividing by zero.
  float d = 0.0f;
  if (length_ > 0.0f && std::isfinite(dist)) {
    // Rounding down also brings negative distances into the ring: with length 40, -5 becomes 35.
    d = dist - std::floor(dist / length_) * length_;
    d = platform::Maths::Clamp(d, 0.0f, length_);
  }

  // First entry at or beyond d (n when none before it: entry n holds the full length). When the
  // distances only grow a binary search finds it (every racer asks several times a frame).
  const auto end = distances.begin() + n;
  // Entry k is the one a binary search finds exactly when it is the first at or beyond d.
  auto first = [&](int k) {
    // lastPoint_ survives a rebuild, so it can lie beyond a shorter table; the range test rejects
    // it.
    return k >= 0 && k <= n && (k == n || distances[static_cast<size_t>(k)] >= d) &&
           (k == 0 || distances[static_cast<size_t>(k - 1)] < d);
  };
  int point;
  if (distancesSorted_ && first(lastPoint_)) point = lastPoint_;
  else if (distancesSorted_ && first(lastPoint_ + 1)) point = lastPoint_ + 1;
  else {
    const auto at = distancesSorted_ ? std::lower_bound(distances.begin(), end, d)
                                     : std::find_if(distances.begin(), end, [d](float x) { return x >= d; });
    point = static_cast<int>(at - distances.begin());
  }
  lastPoint_ = point;

  // On the 40 m square d = 35 finds point 4: p1n = 3, i = (35 - 30) / (40 - 30) = 0.5, p0n = 2,
  // p3n = 1, and p2n wraps to 0 only once i is taken.
  p1n = (point - 1 + n) % n;
  p2n = point;  // not wrapped yet: the closing chord interpolates against distances[n]
  i = platform::Maths::InverseLerp(distances[static_cast<size_t>(p1n)], distances[static_cast<size_t>(p2n)], d);

  p0n = (point - 2 + n) % n;
  p3n = (point + 1) % n;
  p2n = p2n % n;

  P0 = points[static_cast<size_t>(p0n)];
  P1 = points[static_cast<size_t>(p1n)];
  P2 = points[static_cast<size_t>(p2n)];
  P3 = points[static_cast<size_t>(p3n)];
  return CatmullRom(P0, P1, P2, P3, i);
}

RoutePoint WaypointCircuit::GetRoutePoint(float dist) {
  const glm::vec3 position = GetRoutePosition(dist);
  // Overwrites the scratch fields, which then describe the point 0.1 ahead; near the end it wraps,
  // so the heading carries over the seam.
  const glm::vec3 ahead = GetRoutePosition(dist + 0.1f);
  const glm::vec3 delta = ahead - position;
  const float len = glm::length(delta);
  const glm::vec3 direction = len < 0.00001f ? glm::vec3(0.0f) : delta / len;
  return RoutePoint(position, direction);
}

void WaypointCircuit::AddWaypointsFromChildren() {
  std::vector<Transform*> children;
  const Transform& t = transform();
  for (int k = 0; k < t.ChildCount(); ++k) children.push_back(t.GetChild(k));
  TransformNameComparer comparer;
  std::sort(children.begin(), children.end(), comparer);
  // Only the list changes; the cached route stays until a caching method runs.
  waypointList.items = std::move(children);
}

// ------------------------------------------------------------------------------------------------

void PathCreator::Refresh() {
  nodes.clear();
  gameObject()->VisitTree(true, [&](platform::GameObject& g) {
    nodes.push_back(&g.transform());
    return true;
  });
  // Entry 0 is the container and keeps its name. Three digits keep character order numeric up to
  // 999; "1000" would sort before "101".
  for (size_t k = 1; k < nodes.size(); ++k) nodes[k]->gameObject()->name = fmt::format("{:03}", k - 1);
}

void PathCreator::AlignToGround() {
  Refresh();
  const glm::vec3 down = -transform().Up();
  for (size_t k = 1; k < nodes.size(); ++k) {
    Transform* node = nodes[k];
    platform::RaycastHit hit;
    if (!platform::Physics::Raycast(node->Position(), down, hit, 500.0f)) continue;
    platform::GameObject* hitObject = hit.gameObject();
    if (!hitObject) continue;
    if (hitObject->layer != platform::Layers::kGround && hitObject->layer != platform::Layers::kWater) continue;
    // Parents precede their children in nodes, so moving one does not disturb a child's height
    // already set.
    glm::vec3 p = node->Position();
    p.y = hitObject->transform().Position().y;
    node->SetPosition(p);
  }
}

void PathCreator::DeleteLastNode() {
  Refresh();
  // The container counts as an entry, so a sole remaining node is kept.
  if (nodes.size() < 3) return;
  platform::Destroy(nodes.back()->gameObject());
}
