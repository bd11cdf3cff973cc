// The mesh grid must be invisible: every query it answers reports the triangles Bullet's own tree
// walk reports, in the same order, and the world's ray walk gives the same hits as Bullet's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/bullet/mesh_grid.h"
#include "platform/bullet/physics_world.h"
#include "platform/bullet/terrain_shape.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/terrain.h"

using namespace platform;

namespace {

// A bumpy curved road with kerbs, plus a scatter of loose triangles of all sizes and slopes.
void FillRoad(btTriangleMesh& mesh, std::vector<btVector3>* points) {
  constexpr int kSegments = 300;
  auto centre = [](float t) {
    const float a = t * 6.2831853f;
    const float r = 150.0f * (1.0f + 0.2f * std::sin(3.0f * a));
    return btVector3(r * std::cos(a), 4.0f * std::sin(5.0f * a), r * std::sin(a));
  };
  std::vector<btVector3> rows;
  for (int i = 0; i < kSegments; ++i) {
    const float t = static_cast<float>(i) / kSegments;
    const btVector3 c = centre(t), d = (centre(t + 1.0f / kSegments) - c).normalized();
    const btVector3 side = btVector3(0, 1, 0).cross(d).normalized() * 7.0f;
    rows.insert(rows.end(), {c - side * 1.15f + btVector3(0, 0.6f, 0), c - side, c + side, c + side * 1.15f + btVector3(0, 0.6f, 0)});
  }
  for (int i = 0; i < kSegments; ++i) {
    const int a = 4 * i, b = 4 * ((i + 1) % kSegments);
    for (int k = 0; k < 3; ++k) {
      mesh.addTriangle(rows[a + k], rows[b + k], rows[a + k + 1], false);
      mesh.addTriangle(rows[a + k + 1], rows[b + k], rows[b + k + 1], false);
    }
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 400; ++i) {
    const btVector3 at(160.0f * u(rng), 6.0f * u(rng), 160.0f * u(rng));
    const float size = 0.2f + 8.0f * std::fabs(u(rng));
    mesh.addTriangle(at, at + btVector3(u(rng), u(rng), u(rng)) * size, at + btVector3(u(rng), u(rng), u(rng)) * size, false);
  }
  if (points) *points = rows;
}

struct Call {
  int part, triangle;
  float v[9];
  bool operator==(const Call& o) const {
    return part == o.part && triangle == o.triangle && std::memcmp(v, o.v, sizeof v) == 0;
  }
};

struct Recorder final : btTriangleCallback {
  std::vector<Call> calls;
  void processTriangle(btVector3* t, int part, int triangle) override {
    Call c{part, triangle, {}};
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) c.v[3 * k + j] = t[k][j];
    calls.push_back(c);
  }
};

// Every hit a ray callback reports, in order (all of them: the ray is never shortened).
struct HitRecorder final : btTriangleRaycastCallback {
  struct Hit {
    int part, triangle;
    float fraction, normal[3];
    bool operator==(const Hit& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
  };
  std::vector<Hit> hits;
  int seen = 0;
  HitRecorder(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
  void processTriangle(btVector3* t, int part, int triangle) override {
    ++seen;
    btTriangleRaycastCallback::processTriangle(t, part, triangle);
  }
  btScalar reportHit(const btVector3& n, btScalar fraction, int part, int triangle) override {
    Hit h{};
    h.part = part;
    h.triangle = triangle;
    h.fraction = fraction;
    for (int k = 0; k < 3; ++k) h.normal[k] = n[k];
    hits.push_back(h);
    return m_hitFraction;
  }
};

struct MeshGridTest : ::testing::Test {
  btTriangleMesh mesh{true, false};
  std::vector<btVector3> road;
  std::unique_ptr<GridMeshShape> shape;
  std::mt19937 rng{11};

  void SetUp() override {
    FillRoad(mesh, &road);
    shape = std::make_unique<GridMeshShape>(&mesh);
    ASSERT_NE(shape->grid(), nullptr);
    ASSERT_GT(shape->grid()->cellCount(), 100u);
  }
  float U(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  // A point on or near the road, where the leaves crowd.
  btVector3 NearRoad() {
    const btVector3& p = road[static_cast<size_t>(U(0.0f, road.size() - 1.0f))];
    return p + btVector3(U(-3, 3), U(-1, 1.5f), U(-3, 3));
  }
};

TEST_F(MeshGridTest, RaysVisitTheTrianglesOfTheTreeWalkInItsOrder) {
  int withHits = 0, longRays = 0, seenTree = 0, seenGrid = 0;
  std::uint64_t hitFallbacks = 0;
  for (int i = 0; i < 3000; ++i) {
    const btVector3 from = NearRoad();
    btVector3 dir;
    switch (i % 4) {
      case 0: dir = btVector3(0, -1.2f, 0); break;                                  // a wheel on the level
      case 1: dir = btVector3(U(-0.4f, 0.4f), -1.0f, U(-0.4f, 0.4f)); break;        // a leaning wheel
      case 2: dir = btVector3(U(-1, 1), U(-1, 1), U(-1, 1)).normalized() * 3.0f; break;
      default: dir = btVector3(U(-1, 1), 0, U(-1, 1)).normalized() * U(20, 200); break;  // long: the tree
    }
    Recorder tree, grid;
    shape->performRaycast(&tree, from, from + dir);
    shape->grid()->Raycast(grid, from, from + dir);
    ASSERT_EQ(grid.calls, tree.calls) << "ray " << i;
    HitRecorder treeHits(from, from + dir), gridHits(from, from + dir);
    shape->performRaycast(&treeHits, from, from + dir);
    const std::uint64_t before = shape->grid()->fallbacks();
    shape->grid()->RaycastHits(gridHits, from, from + dir);
    hitFallbacks += shape->grid()->fallbacks() - before;
    ASSERT_EQ(gridHits.hits, treeHits.hits) << "ray " << i;
    if (i % 4 != 3) seenTree += treeHits.seen, seenGrid += gridHits.seen;
    withHits += !tree.calls.empty();
    longRays += i % 4 == 3;
  }
  EXPECT_GT(withHits, 1200);
  // The long rays went to the tree, the short ones through the grid.
  const std::uint64_t fallbacks = shape->grid()->fallbacks() - hitFallbacks;
  EXPECT_GT(fallbacks, longRays / 2u);
  EXPECT_LT(fallbacks, static_cast<std::uint64_t>(longRays) + 200u);
  // Most of the triangles whose boxes a short ray touches lie beside it: the hit query skips them.
  EXPECT_LT(seenGrid * 3, seenTree * 2);
}

// The ray callback's hits survive the grid's skipping of triangles the ray passes outside, also
// for rays straight through vertices and along edges, where the skip is closest to a hit.
TEST_F(MeshGridTest, RayHitsSurviveSkippingTheTrianglesTheRayMisses) {
  int hits = 0;
  for (size_t i = 0; i + 1 < road.size(); ++i) {
    const btVector3 ends[3] = {road[i], road[i + 1], road[i].lerp(road[i + 1], 0.5f)};
    for (const btVector3& p : ends)
      for (const btVector3& dir : {btVector3(0, -1.2f, 0), btVector3(0.3f, -1.0f, -0.2f)}) {
        const btVector3 from = p - dir * 0.5f, to = p + dir * 0.5f;
        HitRecorder tree(from, to), grid(from, to);
        shape->performRaycast(&tree, from, to);
        shape->grid()->RaycastHits(grid, from, to);
        ASSERT_EQ(grid.hits, tree.hits) << "point " << i;
        hits += static_cast<int>(tree.hits.size());
      }
  }
  EXPECT_GT(hits, static_cast<int>(road.size()));
}

TEST_F(MeshGridTest, SweptBoxesAndContactBoxesVisitTheSameTriangles) {
  for (int i = 0; i < 2000; ++i) {
    const btVector3 from = NearRoad();
    const btVector3 to = from + btVector3(U(-1, 1), U(-1, 1), U(-1, 1)) * (i % 5 == 0 ? 30.0f : 0.8f);
    const btVector3 half(U(0.05f, 1.0f), U(0.05f, 1.0f), U(0.05f, 1.0f));
    Recorder tree, grid;
    shape->performConvexcast(&tree, from, to, -half, half);
    shape->grid()->Convexcast(grid, from, to, -half, half);
    ASSERT_EQ(grid.calls, tree.calls) << "sweep " << i;

    Recorder treeBox, gridBox;
    const btVector3 lo = from - half * (i % 7 == 0 ? 40.0f : 1.0f), hi = from + half;
    shape->btBvhTriangleMeshShape::processAllTriangles(&treeBox, lo, hi);
    shape->processAllTriangles(&gridBox, lo, hi);
    ASSERT_EQ(gridBox.calls, treeBox.calls) << "box " << i;
  }
  EXPECT_LT(shape->grid()->fallbacks(), 1600u);
}

// The contact shortcut's question: does any triangle's own box meet this box? Against every
// triangle by hand; a query too wide for the grid may only answer yes.
TEST_F(MeshGridTest, TrianglesMeetingABoxAreFoundWhereverTheyLie) {
  std::vector<std::array<btVector3, 2>> bounds;
  struct Collect final : btTriangleCallback {
    std::vector<std::array<btVector3, 2>>* out;
    void processTriangle(btVector3* t, int, int) override {
      btVector3 lo = t[0], hi = t[0];
      for (int k = 1; k < 3; ++k) lo.setMin(t[k]), hi.setMax(t[k]);
      out->push_back({lo, hi});
    }
  } all;
  all.out = &bounds;
  const btVector3 huge(1e6f, 1e6f, 1e6f);
  shape->btBvhTriangleMeshShape::processAllTriangles(&all, -huge, huge);
  ASSERT_GT(bounds.size(), 1000u);
  int meets = 0, clear = 0;
  for (int i = 0; i < 4000; ++i) {
    // Boxes of a bike's size, grazing the surface or a little above it.
    const btVector3 centre = NearRoad() + btVector3(0, U(-0.3f, 0.6f), 0);
    const btVector3 half(U(0.1f, 1.0f), U(0.05f, 0.4f), U(0.1f, 1.0f));
    const btVector3 lo = centre - half * (i % 50 == 0 ? 30.0f : 1.0f), hi = centre + half;
    bool any = false;
    for (const auto& b : bounds)
      any = any || (b[0].x() <= hi.x() && b[1].x() >= lo.x() && b[0].y() <= hi.y() && b[1].y() >= lo.y() &&
                    b[0].z() <= hi.z() && b[1].z() >= lo.z());
    const bool grid = shape->grid()->AnyTriangleMeets(lo, hi);
    if (any) {
      ASSERT_TRUE(grid) << "box " << i;
    } else if (i % 50 != 0) {
      ASSERT_FALSE(grid) << "box " << i;
    }
    meets += any;
    clear += !any;
  }
  EXPECT_GT(meets, 800);
  EXPECT_GT(clear, 800);
}

// The kept world bounds follow every change of pose, margin and scaling, to the bit.
TEST_F(MeshGridTest, WorldBoundsFollowThePoseMarginAndScaling) {
  std::vector<btTransform> poses;
  for (int i = 0; i < 20; ++i) {
    btTransform t(btQuaternion(btVector3(U(-1, 1), 1, U(-1, 1)).normalized(), U(-3, 3)), btVector3(U(-50, 50), U(-5, 5), U(-50, 50)));
    poses.push_back(t);
    poses.push_back(t);  // asked twice: kept
    t.getOrigin().setX(std::nextafter(t.getOrigin().x(), 1e9f));  // one bit off: recomputed
    poses.push_back(t);
  }
  auto expectSame = [&](const btTransform& t, int i) {
    btVector3 lo, hi, bulletLo, bulletHi;
    shape->getAabb(t, lo, hi);
    shape->btBvhTriangleMeshShape::getAabb(t, bulletLo, bulletHi);
    ASSERT_TRUE(lo == bulletLo && hi == bulletHi) << "pose " << i;
  };
  for (size_t i = 0; i < poses.size(); ++i) ASSERT_NO_FATAL_FAILURE(expectSame(poses[i], static_cast<int>(i)));
  shape->setMargin(0.25f);
  ASSERT_NO_FATAL_FAILURE(expectSame(poses.back(), -1));
  shape->setLocalScaling(btVector3(2, 1, 2));
  ASSERT_NO_FATAL_FAILURE(expectSame(poses.back(), -2));
}

// The world's ray walk against Bullet's own, on a scene of a mesh, a box and bodies.
TEST(WorldRayTest, ClosestHitsMatchBulletsRayTestBitForBit) {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  InstallPhysics(engine);
  auto m = std::make_shared<Mesh>();
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j)
      m->vertices.push_back({i - 20.0f, 0.3f * std::sin(0.7f * i) * std::cos(0.5f * j), j - 20.0f});
  for (std::uint32_t i = 0; i < 40; ++i)
    for (std::uint32_t j = 0; j < 40; ++j) {
      const std::uint32_t a = i * 41 + j;
      m->triangles.insert(m->triangles.end(), {a, a + 1, a + 41, a + 1, a + 42, a + 41});
    }
  CreateObject("Ground")->AddComponent<MeshCollider>()->mesh = m;
  GameObject* block = CreateObject("Block");
  block->transform().SetPosition({5, 1, 5});
  block->AddComponent<BoxCollider>()->size = {2, 2, 2};
  for (int k = 0; k < 4; ++k) {
    GameObject* g = CreateObject("Crate");
    g->transform().SetPosition({-6.0f + 4.0f * k, 3.0f, -3.0f});
    g->AddComponent<BoxCollider>();
    g->AddComponent<Rigidbody>();
  }
  driver.RunFrames(10);
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  ASSERT_NE(world, nullptr);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    const btVector3 from(15 * u(rng), 1.5f + 3 * u(rng), 15 * u(rng));
    const btVector3 to = from + (i % 3 ? btVector3(0.3f * u(rng), -2.5f, 0.3f * u(rng)) : btVector3(u(rng), u(rng), u(rng)) * 20.0f);
    btCollisionWorld::ClosestRayResultCallback bullet(from, to), ours(from, to);
    world->collisionWorld().rayTest(from, to, bullet);
    world->RayTest(from, to, ours);
    ASSERT_EQ(ours.hasHit(), bullet.hasHit()) << i;
    if (!bullet.hasHit()) continue;
    ++hits;
    EXPECT_EQ(ours.m_collisionObject, bullet.m_collisionObject) << i;
    EXPECT_EQ(ours.m_closestHitFraction, bullet.m_closestHitFraction) << i;
    EXPECT_EQ(ours.m_hitNormalWorld, bullet.m_hitNormalWorld) << i;
  }
  EXPECT_GT(hits, 600);
}

// Rays over hilly ground: the block heights let rays passing above skip the ground, and must
// never make one miss it. Many rays end a hair above or below the surface.
TEST(WorldRayTest, TerrainHitsMatchBulletsRayTestBitForBit) {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  InstallPhysics(engine);
  auto data = std::make_shared<TerrainData>();
  data->size = {120, 6, 120};
  data->SetHeightmapResolution(65);
  for (int z = 0; z < 65; ++z)
    for (int x = 0; x < 65; ++x) data->SetHeight(x, z, 0.5f + 0.45f * std::sin(0.3f * x) * std::cos(0.21f * z));
  GameObject* ground = CreateObject("Ground");
  ground->transform().SetPosition({-60, -3, -60});
  ground->AddComponent<TerrainCollider>()->terrainData = data;
  driver.RunFrames(1);
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  ASSERT_NE(world, nullptr);

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int hits = 0, misses = 0;
  for (int i = 0; i < 3000; ++i) {
    const btVector3 at(55 * u(rng), 0.0f, 55 * u(rng));
    // The ground height under `at`, from a ray of Bullet's own, then a short ray ending near it.
    btCollisionWorld::ClosestRayResultCallback probe(at + btVector3(0, 10, 0), at - btVector3(0, 10, 0));
    world->collisionWorld().rayTest(probe.m_rayFromWorld, probe.m_rayToWorld, probe);
    ASSERT_TRUE(probe.hasHit()) << i;
    const float surface = probe.m_hitPointWorld.y();
    const btVector3 tilt(0.2f * u(rng), 0, 0.2f * u(rng));
    const btVector3 from = btVector3(at.x(), surface + 1.0f, at.z()) + tilt;
    const btVector3 to = btVector3(at.x(), surface + 0.01f * u(rng) + (i % 5 == 0 ? 0.5f : 0.0f), at.z()) - tilt;
    btCollisionWorld::ClosestRayResultCallback bullet(from, to), ours(from, to);
    world->collisionWorld().rayTest(from, to, bullet);
    world->RayTest(from, to, ours);
    ASSERT_EQ(ours.hasHit(), bullet.hasHit()) << i;
    if (!bullet.hasHit()) {
      ++misses;
      continue;
    }
    ++hits;
    EXPECT_EQ(ours.m_closestHitFraction, bullet.m_closestHitFraction) << i;
    EXPECT_EQ(ours.m_hitNormalWorld, bullet.m_hitNormalWorld) << i;
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 500);
}

// 33 x 33 heights of rolling ground, -3 to 3 m.
std::vector<float> RollingHeights() {
  std::vector<float> heights(33 * 33);
  for (int z = 0; z < 33; ++z)
    for (int x = 0; x < 33; ++x) heights[z * 33 + x] = 2.0f * std::sin(0.4f * x) + std::cos(0.3f * z);
  return heights;
}

// A box over the ground meets the same triangles with or without the block heights.
TEST(TerrainShapeTest, BoxesMeetTheTrianglesOfTheFullWalk) {
  const std::vector<float> heights = RollingHeights();
  TerrainShape shape(33, heights.data(), -3.0f, 3.0f);
  shape.setLocalScaling(btVector3(2.0f, 1.0f, 2.0f));
  struct Touching final : btTriangleCallback {
    btVector3 lo, hi;
    std::vector<int> found;
    void processTriangle(btVector3* t, int part, int triangle) override {
      if (TestTriangleAgainstAabb2(t, lo, hi)) found.push_back(part * 100000 + triangle);
    }
  };
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int skipped = 0, touching = 0;
  for (int i = 0; i < 2000; ++i) {
    const btVector3 centre(30 * u(rng), 3.5f * u(rng), 30 * u(rng));
    const btVector3 half(0.2f + std::fabs(u(rng)), 0.1f + 0.5f * std::fabs(u(rng)), 0.2f + std::fabs(u(rng)));
    Touching full, ours;
    full.lo = ours.lo = centre - half;
    full.hi = ours.hi = centre + half;
    shape.btHeightfieldTerrainShape::processAllTriangles(&full, full.lo, full.hi);
    shape.processAllTriangles(&ours, ours.lo, ours.hi);
    ASSERT_EQ(ours.found, full.found) << i;
    skipped += shape.Above(full.lo, full.hi);
    touching += !full.found.empty();
  }
  EXPECT_GT(skipped, 150);
  EXPECT_GT(touching, 300);
}

// Rays over, into, under and along the ground find exactly the hit of Bullet's own walk (the same
// fraction, normal and cell), while testing far fewer triangles.
TEST(TerrainShapeTest, RaysFindTheHitsOfBulletsWalk) {
  const std::vector<float> heights = RollingHeights();
  TerrainShape shape(33, heights.data(), -3.0f, 3.0f);
  shape.setLocalScaling(btVector3(2.0f, 1.0f, 2.0f));
  struct Closest final : btTriangleRaycastCallback {
    int part = -1, index = -1, tested = 0;
    btVector3 normal{0, 0, 0};
    using btTriangleRaycastCallback::btTriangleRaycastCallback;
    void processTriangle(btVector3* t, int p, int i) override {
      ++tested;
      btTriangleRaycastCallback::processTriangle(t, p, i);
    }
    btScalar reportHit(const btVector3& n, btScalar fraction, int p, int i) override {
      normal = n;
      part = p;
      index = i;
      return fraction;
    }
  };
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int hits = 0, oursTested = 0, fullTested = 0;
  for (int i = 0; i < 4000; ++i) {
    // Long and short, steep and flat, some starting off the grid, some straight down.
    const btVector3 from(40 * u(rng), 4.0f * u(rng), 40 * u(rng));
    btVector3 to = from + btVector3(30 * u(rng), 6 * u(rng), 30 * u(rng)) * (i % 3 == 0 ? 0.1f : 1.0f);
    if (i % 7 == 0) to = from + btVector3(0, -6, 0);
    Closest full(from, to), ours(from, to);
    shape.performRaycast(&full, from, to);
    shape.Raycast(&ours, from, to);
    ASSERT_EQ(ours.m_hitFraction, full.m_hitFraction) << i;
    ASSERT_EQ(ours.part, full.part) << i;
    ASSERT_EQ(ours.index, full.index) << i;
    ASSERT_EQ(ours.normal, full.normal) << i;
    hits += full.part >= 0;
    oursTested += ours.tested;
    fullTested += full.tested;
  }
  EXPECT_GT(hits, 700);
  EXPECT_LT(oursTested * 3, fullTested);
}

}  // namespace
