// The contact shortcuts must be invisible: two Bullet worlds, one with them and one without, step
// the same bodies to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/bullet/contact_shortcuts.h"
#include "platform/bullet/mesh_grid.h"
#include "platform/bullet/terrain_shape.h"

using namespace platform;

namespace {

// A bumpy strip along x with a kerb on each side, flat enough to rest on.
void FillStrip(btTriangleMesh& mesh) {
  constexpr int kRows = 120;
  auto row = [](int i, int k) {
    const float x = -60.0f + i;
    const float zs[4] = {-7.7f, -7.0f, 7.0f, 7.7f};
    const float lift = (k == 0 || k == 3) ? 0.6f : 0.0f;
    return btVector3(x, 0.4f * std::sin(0.15f * x) + 0.1f * std::sin(0.9f * x + zs[k]) + lift, zs[k]);
  };
  for (int i = 0; i + 1 < kRows; ++i)
    for (int k = 0; k < 3; ++k) {
      mesh.addTriangle(row(i, k), row(i + 1, k), row(i, k + 1), false);
      mesh.addTriangle(row(i, k + 1), row(i + 1, k), row(i + 1, k + 1), false);
    }
}

// A rolling terrain of 1.5 m cells under the same bodies, centred as the game files it.
constexpr int kTerrainRes = 65;
std::vector<float> TerrainHeights() {
  std::vector<float> h(kTerrainRes * kTerrainRes);
  for (int z = 0; z < kTerrainRes; ++z)
    for (int x = 0; x < kTerrainRes; ++x) h[z * kTerrainRes + x] = 0.5f + 0.4f * std::sin(0.3f * x) * std::cos(0.2f * z);
  return h;
}

// One world: the strip (or the terrain) and bodies like bikes (a box above the centre of mass) and carts (a box
// and a ball), some falling onto the strip, some skimming it, some floating just clear of it.
struct World {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btTriangleMesh mesh{true, false};
  std::unique_ptr<GridMeshShape> road;
  std::vector<float> heights = TerrainHeights();
  std::unique_ptr<TerrainShape> land;
  btCollisionObject ground;
  btBoxShape box{btVector3(0.2f, 0.25f, 0.8f)};
  btSphereShape ball{0.3f};
  std::vector<std::unique_ptr<btCompoundShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit World(bool shortcut, bool onTerrain = false) {
    if (shortcut) RegisterContactShortcuts(dispatcher);
    if (onTerrain) {
      land = std::make_unique<TerrainShape>(kTerrainRes, heights.data(), 0.0f, 1.0f);
      land->setLocalScaling(btVector3(1.5f, 1.0f, 1.5f));
      ground.setCollisionShape(land.get());
      btTransform centre;
      centre.setIdentity();
      centre.setOrigin(btVector3(0.0f, 0.5f, 0.0f));  // the middle of the height range
      ground.setWorldTransform(centre);
    } else {
      FillStrip(mesh);
      road = std::make_unique<GridMeshShape>(&mesh);
      ground.setCollisionShape(road.get());
    }
    world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 24; ++i) {
      auto shape = std::make_unique<btCompoundShape>(true, 2);
      btTransform child;
      child.setIdentity();
      child.setOrigin(btVector3(0, 0.2f, 0));
      shape->addChildShape(child, &box);
      if (i % 3 == 2) {
        child.setOrigin(btVector3(0, -0.3f, 0.5f));
        shape->addChildShape(child, &ball);
      }
      btVector3 inertia;
      shape->calculateLocalInertia(150.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(150.0f, nullptr, shape.get(), inertia);
      auto body = std::make_unique<btRigidBody>(info);
      const float x = -50.0f + 4.0f * i;
      // Two in three float without gravity a little above the strip, drifting down into it or up
      // away from it; the others fall onto it.
      const bool floats = i % 3 != 0;
      const float height = floats ? 1.0f + 0.2f * u(rng) : 0.6f + 1.5f * std::fabs(u(rng));
      btTransform start(btQuaternion(btVector3(0, 1, 0), u(rng)), btVector3(x, height, 6.0f * u(rng)));
      body->setWorldTransform(start);
      body->setLinearVelocity(btVector3(6.0f * u(rng), floats ? 0.15f * u(rng) : 0.5f * u(rng), 3.0f * u(rng)));
      body->setAngularVelocity(btVector3(0.5f * u(rng), u(rng), 0.5f * u(rng)));
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body.get());
      if (floats) body->setGravity(btVector3(0, 0, 0));
      shapes.push_back(std::move(shape));
      bodies.push_back(std::move(body));
    }
  }
  ~World() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&ground);
  }
  int ContactPoints() {
    int n = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) n += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
    return n;
  }
};

// Every body's pose and velocities, to the bit.
void ExpectSameBodies(const std::vector<std::unique_ptr<btRigidBody>>& plain,
                      const std::vector<std::unique_ptr<btRigidBody>>& fast, int step) {
  for (size_t i = 0; i < plain.size(); ++i) {
    const btRigidBody& a = *plain[i];
    const btRigidBody& b = *fast[i];
    btTransformFloatData ta, tb;
    a.getWorldTransform().serializeFloat(ta);
    b.getWorldTransform().serializeFloat(tb);
    ASSERT_EQ(std::memcmp(&ta, &tb, sizeof ta), 0) << "body " << i << " step " << step;
    ASSERT_EQ(a.getLinearVelocity(), b.getLinearVelocity()) << "body " << i << " step " << step;
    ASSERT_EQ(a.getAngularVelocity(), b.getAngularVelocity()) << "body " << i << " step " << step;
  }
}

// Steps both worlds 400 times, each step's contacts and bodies equal; the steps with a contact.
int StepSideBySide(World& plain, World& fast) {
  int touching = 0;
  for (int step = 0; step < 400; ++step) {
    plain.world.stepSimulation(0.02f, 1, 0.02f);
    fast.world.stepSimulation(0.02f, 1, 0.02f);
    EXPECT_EQ(fast.ContactPoints(), plain.ContactPoints()) << "step " << step;
    touching += plain.ContactPoints() > 0;
    ExpectSameBodies(plain.bodies, fast.bodies, step);
    if (::testing::Test::HasFailure()) break;
  }
  return touching;
}

TEST(ContactShortcutsTest, BodiesOverAGridMeshStepToTheSameBits) {
  World plain(false), fast(true);
  EXPECT_GT(StepSideBySide(plain, fast), 300);
  // The floating bodies spent much of the time clear of the strip, skipping its query.
  EXPECT_LT(fast.road->grid()->overlaps() * 3, plain.road->grid()->overlaps() * 2);
}

TEST(ContactShortcutsTest, BodiesOverATerrainStepToTheSameBits) {
  World plain(false, true), fast(true, true);
  EXPECT_GT(StepSideBySide(plain, fast), 300);
}

}  // namespace
