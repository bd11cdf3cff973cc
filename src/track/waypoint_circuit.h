#pragma once
// The route every racer follows: a closed uniform Catmull-Rom curve through an ordered ring of
// waypoint nodes (the children of the path container).
//
// Distances are chord-length parameters: metres measured along the straight chords between
// consecutive nodes, wrapping around the ring. The curve itself bulges a little off those chords,
// so a distance is not an exact arc length. The table is built once when the circuit is created
// and never rebuilt; moving nodes afterwards does not move the route.
//
// Queries write the scratch fields below (so a query allocates nothing); main thread only.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"

class WaypointCircuit;

// A point on the route and the unit direction of travel there (zero when it cannot be told).
struct RoutePoint {
  glm::vec3 position{0.0f};
  glm::vec3 direction{0.0f};

  RoutePoint() = default;
  RoutePoint(const glm::vec3& position, const glm::vec3& direction) : position(position), direction(direction) {}
};

// The designer's ordered node list. A null entry is an empty slot.
struct WaypointList {
  WaypointCircuit* circuit = nullptr;  // back reference; nothing sets it
  std::vector<platform::Transform*> items;
};

// Orders two nodes by name in the current locale's collation. A missing second node sorts before
// the first (result 1); a missing first node before the second (-1).
struct TransformNameComparer {
  int Compare(const platform::Transform* x, const platform::Transform* y) const;
  bool operator()(const platform::Transform* x, const platform::Transform* y) const { return Compare(x, y) < 0; }
};

class WaypointCircuit : public platform::Component {
 public:
  WaypointList waypointList;
  // Cumulative chord distance from node 0 to each cached point; entry N is the closed length.
  std::vector<float> distances;
  int numPoints = 0;
  // Cached node positions; entry N repeats node 0.
  std::vector<glm::vec3> points;

  // Scratch of the latest query.
  int p0n = 0, p1n = 0, p2n = 0, p3n = 0;
  float i = 0.0f;
  glm::vec3 P0{0.0f}, P1{0.0f}, P2{0.0f}, P3{0.0f};

  // Editing-view settings; the game never reads them.
  bool showPath = true;
  float pathSmoothness = 100.0f;
  glm::vec4 pathColor{1.0f, 0.92f, 0.016f, 1.0f};

  // Builds the table from waypointList (when it holds 2 or more nodes), then points the list at
  // the object's direct children.
  void OnCreate() override;

  // Full closed length; 0 until the first query fills it.
  float Length() const { return length_; }
  const std::vector<platform::Transform*>& Waypoints() const { return waypointList.items; }
  // True when the table was built (the stored list had at least two nodes).
  bool HasRoute() const { return points.size() >= 3; }

  RoutePoint GetRoutePoint(float dist);
  glm::vec3 GetRoutePosition(float dist);

  // Editing operation: the list := the direct children sorted by name.
  void AddWaypointsFromChildren();

  static glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                              float t);

  // Builds the cache from the current list; OnCreate calls it. Public so that tools and tests can
  // build a table without a scene.
  void CachePositionsAndDistances();
  // The same table from plain positions (no empty slots), for building geometry before any node
  // object exists.
  void CacheFromPositions(const std::vector<glm::vec3>& positions);

 private:
  float length_ = 0.0f;
  // False when `distances` does not only grow (empty slots leave zeros in it): the segment search
  // then scans from entry 0, as a search that assumes order would land on the wrong chord.
  bool distancesSorted_ = true;
  // The entry the latest search found: the next query is usually a little further along the same
  // chord or the next one, so those two are tried before a binary search.
  int lastPoint_ = 0;
};

// Editing aid on the path container: keeps the nodes named "000", "001", ... in hierarchy order so
// that AddWaypointsFromChildren's name order is the hierarchy order. No game code uses it.
class PathCreator : public platform::Component {
 public:
  std::vector<platform::Transform*> nodes;  // the container, then every descendant depth-first
  glm::vec4 pathColor{1.0f, 1.0f, 1.0f, 0.2f};
  glm::vec4 nodeColor{1.0f, 0.92f, 0.016f, 1.0f};
  bool layoutMode = false;

  void Update() override { Refresh(); }
  // Collects `nodes` and renames the descendants by running index.
  void Refresh();
  // Drops every node after the first onto the collider below it when that collider's object is on
  // the layer "Ground" or "Water", taking the height of that object's own position (x and z stay).
  // Rays run 500 m down the container's axis.
  void AlignToGround();
  // Destroys the last descendant (at the end of the frame) when there are at least two.
  void DeleteLastNode();
};
