// The route: chord-length parameter, wrap-around, the look-ahead across the wrap, empty slots and
// the two-node ring.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "track/waypoint_circuit.h"

using namespace platform;

namespace {

// Checks WaypointCircuit's closed route on small rings whose lengths can be worked out by hand,
// then the helpers that list and name its nodes. Make builds a ring through the component's own
// start-up, which turns the designer list into parallel points and distances tables. The tests
// then query by distance and read back what the query left in the component: Length, the neighbour
// indices p0n to p3n and the fraction i. Queries therefore have side effects, and their order
// matters when those fields are read. One test replaces the tables by hand to get an order of
// distances of its own.
struct CircuitTest : ::testing::Test {
  Engine engine;

  // A circuit whose designer list holds the given nodes (null = empty slot), created active so
  // that its start-up runs.
  WaypointCircuit* Make(const std::vector<std::optional<glm::vec3>>& nodes) {
    GameObject* container = CreateObject("Path");
    container->SetActive(false);
    auto* c = container->AddComponent<WaypointCircuit>();
    int k = 0;
    for (const auto& p : nodes) {
      if (!p) {
        c->waypointList.items.push_back(nullptr);
        continue;
      }
      // k counts real nodes, so the names stay consecutive across an empty slot: a, b, null, d
      // become 000, 001 and 002.
      GameObject* node = CreateObject(fmt::format("{:03}", k++), &container->transform());
      node->transform().SetPosition(*p);
      c->waypointList.items.push_back(&node->transform());
    }
    // Activation comes last because it runs the start-up, which needs the list already filled.
    container->SetActive(true);
    return c;
  }
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

const glm::vec3 kA{0, 0, 0}, kB{100, 0, 0}, kC{100, 0, 100}, kD{0, 0, 100};

}  // namespace

TEST_F(CircuitTest, SquareRingHasClosedLengthAndHitsNodesAtTheirDistances) {
  WaypointCircuit* c = Make({kA, kB, kC, kD});
  EXPECT_EQ(c->Length(), 0.0f);  // filled by the first query
  // Four nodes give five entries, 0, 100, 200, 300 and 400; the last repeats node 0 so that the
  // closing chord has an end.
  ASSERT_EQ(c->distances.size(), 5u);
  EXPECT_FLOAT_EQ(c->distances.back(), 400.0f);
  ExpectNear(c->points.back(), kA);
  ExpectNear(c->GetRoutePosition(0.0f), kA);
  EXPECT_FLOAT_EQ(c->Length(), 400.0f);
  EXPECT_FLOAT_EQ(c->i, 1.0f);  // 0 is the end of the closing chord
  ExpectNear(c->GetRoutePosition(400.0f), kA);
  ExpectNear(c->GetRoutePosition(100.0f), kB);
  ExpectNear(c->GetRoutePosition(200.0f), kC);
  // Mid-chord the curve leaves the chord towards the outside of the square's corner neighbours.
  glm::vec3 mid = c->GetRoutePosition(50.0f);
  // At 50 m the fraction is 0.5, where Catmull-Rom weights the four points -1, 9, 9, -1 over 16. D
  // and C both have z = 100, so z is (-100 - 100) / 16 = -12.5, while x is (900 - 100) / 16 = 50.
  EXPECT_NEAR(mid.x, 50.0f, 1e-3f);
  EXPECT_LT(mid.z, 0.0f);
  EXPECT_EQ(c->p0n, 3);
  EXPECT_EQ(c->p1n, 0);
  EXPECT_EQ(c->p2n, 1);
  EXPECT_EQ(c->p3n, 2);
}

TEST_F(CircuitTest, DistancesWrapAroundTheRing) {
  WaypointCircuit* c = Make({kA, kB, kC, kD});
  struct Case {
    float dist, same;
  };
  // Whole laps of 400 are added or taken away: -450 + 800 = 350 and 1250 - 1200 = 50. -400 is
  // exactly one lap back and has to land on 0.
  for (Case k : {Case{-1.0f, 399.0f}, Case{401.0f, 1.0f}, Case{-450.0f, 350.0f}, Case{1250.0f, 50.0f},
                 Case{-400.0f, 0.0f}}) {
    SCOPED_TRACE(k.dist);
    ExpectNear(c->GetRoutePosition(k.dist), c->GetRoutePosition(k.same), 2e-2f);
  }
}

TEST_F(CircuitTest, DirectionAtTheEndLooksAcrossTheWrapTowardsNodeZero) {
  WaypointCircuit* c = Make({kA, kB, kC, kD});
  // Just 0.05 m of the ring is left, so the point ahead that gives the direction lies past 400 and
  // has to be read from the start of the table.
  RoutePoint rp = c->GetRoutePoint(399.95f);
  EXPECT_LT(glm::length(rp.position - kA), 0.2f);
  EXPECT_NEAR(glm::length(rp.direction), 1.0f, 1e-4f);
  // Catmull-Rom tangent at node 0 runs from node 3 towards node 1.
  EXPECT_GT(glm::dot(rp.direction, glm::normalize(kB - kD)), 0.95f);
  // Just before the end, on the closing chord D -> A, the route still heads for A.
  RoutePoint before = c->GetRoutePoint(390.0f);
  // At 390 the fraction on D -> A is 0.9 and the curve has swung out to about x = -4.5. The
  // heading is therefore compared with the line from the present position to A, not with the
  // chord, and the bound is loose.
  EXPECT_GT(glm::dot(before.direction, glm::normalize(kA - before.position)), 0.7f);
}

TEST_F(CircuitTest, EmptySlotAddsNoChordForItselfOrTheSlotBefore) {
  const glm::vec3 a{0, 0, 0}, b{30, 0, 0}, d{60, 0, 40}, e{0, 0, 40};
  WaypointCircuit* c = Make({a, b, std::nullopt, d, e});
  // A slot gets an entry when it and its successor are both filled. Slot 1 comes before the gap
  // and slot 2 is the gap, so both keep zeros, and the 50 m from b to d stay out of the sum.
  ASSERT_EQ(c->points.size(), 6u);
  EXPECT_EQ(c->numPoints, 5);
  ExpectNear(c->points[1], glm::vec3(0.0f));
  ExpectNear(c->points[2], glm::vec3(0.0f));
  EXPECT_EQ(c->distances[1], 0.0f);
  EXPECT_EQ(c->distances[2], 0.0f);
  EXPECT_FLOAT_EQ(c->distances[3], 30.0f);
  EXPECT_FLOAT_EQ(c->distances[4], 30.0f + 60.0f);
  EXPECT_FLOAT_EQ(c->distances[5], 30.0f + 60.0f + 40.0f);
  for (float dist : {0.0f, 10.0f, 45.0f, 100.0f, 129.0f}) {
    glm::vec3 p = c->GetRoutePosition(dist);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << dist;
  }
}

TEST_F(CircuitTest, TwoNodesMakeAThereAndBackRing) {
  const glm::vec3 a{0, 0, 0}, b{10, 0, 0};
  WaypointCircuit* c = Make({a, b});
  ExpectNear(c->GetRoutePosition(10.0f), b);
  EXPECT_FLOAT_EQ(c->Length(), 20.0f);
  // With two nodes the neighbour indices wrap onto the same pair: on the chord from a to b the
  // four control points are b, a, b, a.
  c->GetRoutePosition(5.0f);
  ExpectNear(c->P0, c->P2);
  ExpectNear(c->P1, c->P3);
  ExpectNear(c->GetRoutePosition(20.0f), a);
  ExpectNear(c->GetRoutePosition(0.0f), a);
}

TEST_F(CircuitTest, StartUpKeepsTheStoredTableAndThenListsTheChildren) {
  GameObject* container = CreateObject("Path");
  container->SetActive(false);
  auto* c = container->AddComponent<WaypointCircuit>();
  std::vector<Transform*> nodes;
  for (int k = 0; k < 3; ++k) {
    GameObject* n = CreateObject(fmt::format("{:03}", k), &container->transform());
    n->transform().SetPosition({k * 10.0f, 0, k == 1 ? 10.0f : 0.0f});
    nodes.push_back(&n->transform());
  }
  c->waypointList.items = {nodes[2], nodes[0]};  // the designer stored only two, out of order
  container->SetActive(true);
  EXPECT_EQ(c->numPoints, 2);
  // 20 m there and 20 m back make 40. A table of all three children would give about 48.3, so 40
  // shows it was built before the child list replaced the stored one.
  EXPECT_FLOAT_EQ(c->distances.back(), 40.0f);
  EXPECT_EQ(c->Waypoints(), nodes);
  nodes[2]->SetPosition({500, 0, 0});  // never rebuilt
  EXPECT_FLOAT_EQ(c->distances.back(), 40.0f);
  // The table holds copied positions: distance 0 still gives node 002 where it stood at start-up,
  // not at x = 500.
  ExpectNear(c->GetRoutePosition(0.0f), glm::vec3(20, 0, 0));
}

TEST_F(CircuitTest, TooFewNodesBuildNoTableAndQueriesStaySafe) {
  // The capture has to be open before Make, because the error is logged during start-up.
  LogCapture log;
  WaypointCircuit* c = Make({kB});
  EXPECT_EQ(c->numPoints, 1);
  EXPECT_TRUE(c->distances.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "at least two"));
  // The single node stands at x = 100, away from the container, so the fallback cannot be mistaken
  // for the node.
  ExpectNear(c->GetRoutePosition(12.0f), glm::vec3(0.0f));  // the container's position
  EXPECT_EQ(c->GetRoutePoint(3.0f).direction, glm::vec3(0.0f));
}

TEST_F(CircuitTest, NonFiniteDistanceReadsNoEntryBeyondTheTable) {
  WaypointCircuit* c = Make({kA, kB, kC, kD});
  // NaN fails every ordered comparison and infinity cannot be reduced to a place on the ring, so a
  // search by distance has nothing to stop on; both have to end at node 0.
  ExpectNear(c->GetRoutePosition(std::nanf("")), kA);
  ExpectNear(c->GetRoutePosition(INFINITY), kA);
  EXPECT_LE(c->p2n, 3);
}

TEST_F(CircuitTest, AddWaypointsFromChildrenSortsByName) {
  GameObject* container = CreateObject("Path");
  auto* c = container->AddComponent<WaypointCircuit>();
  for (const char* n : {"002", "000", "001"}) CreateObject(n, &container->transform());
  c->AddWaypointsFromChildren();
  ASSERT_EQ(c->Waypoints().size(), 3u);
  EXPECT_EQ(c->Waypoints()[0]->gameObject()->name, "000");
  EXPECT_EQ(c->Waypoints()[2]->gameObject()->name, "002");
  TransformNameComparer cmp;
  EXPECT_EQ(cmp.Compare(c->Waypoints()[0], nullptr), 1);
  EXPECT_LT(cmp.Compare(c->Waypoints()[0], c->Waypoints()[1]), 0);
}

TEST_F(CircuitTest, PathCreatorNamesDescendantsByRunningIndex) {
  GameObject* container = CreateObject("Path");
  auto* pc = container->AddComponent<PathCreator>();
  GameObject* a = CreateObject("x", &container->transform());
  CreateObject("y", &a->transform());
  CreateObject("z", &container->transform());
  pc->Refresh();
  // The container takes slot 0 and keeps its name, so the numbers run one behind the index.
  ASSERT_EQ(pc->nodes.size(), 4u);
  EXPECT_EQ(pc->nodes[0]->gameObject()->name, "Path");
  EXPECT_EQ(pc->nodes[1]->gameObject()->name, "000");
  EXPECT_EQ(pc->nodes[2]->gameObject()->name, "001");  // depth first: x's child before z
  EXPECT_EQ(pc->nodes[3]->gameObject()->name, "002");
}

TEST_F(CircuitTest, TableWithEmptySlotsIsSearchedFromTheStart) {
  // Cached distances 0 100 0 0 200: the zeros of the empty slots break their order, and a search
  // that assumes order finds the wrong chord for 50 m.
  WaypointCircuit* c = Make({glm::vec3{0, 0, 0}, glm::vec3{100, 0, 0}});
  // Replaced before the first query, since that query is what fills Length.
  c->points = {{0, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 0, 0}, {0, 0, 0}};
  c->distances = {0.0f, 100.0f, 0.0f, 0.0f, 200.0f, 300.0f};
  // 50 m is halfway between entries 0 and 1, hence 0.5. The point before slot 0 is slot 4, because
  // slot 5 repeats the start. x comes to (-200 + 900) / 16 = 43.75.
  const glm::vec3 expected = WaypointCircuit::CatmullRom(c->points[4], c->points[0], c->points[1], c->points[2], 0.5f);
  ExpectNear(c->GetRoutePosition(50.0f), expected);
  EXPECT_GT(c->GetRoutePosition(50.0f).x, 0.0f);
}
