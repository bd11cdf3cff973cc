// Bodies, layers, ray casts, triggers, collisions and robustness of the Bullet world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/terrain.h"

using namespace platform;

namespace {

// Runs the physics world without a display in 0.02 s frames and checks what comes out: rest
// heights, velocities, ray hits, and trigger and collision callbacks. The fixture installs physics
// into its own engine before each test, and its helpers only build objects, so motion comes from
// the frames a test runs. A probe component placed on either side of a contact logs callbacks as
// prefixed strings and keeps collision data, which the test reads after the run. Several tests run
// one frame after building a body so that it has joined the world before it is pushed.
struct EventProbe : Component {
  std::vector<std::string> calls;
  // Kept as copies because tests read them after the run, when the callback's argument can no
  // longer be relied on.
  std::vector<Collision> collisions;
  void OnTriggerEnter(Collider& o) override { calls.push_back("enter:" + o.gameObject()->name); }
  void OnTriggerStay(Collider& o) override { calls.push_back("stay:" + o.gameObject()->name); }
  void OnTriggerExit(Collider& o) override { calls.push_back("exit:" + o.gameObject()->name); }
  void OnCollisionEnter(const Collision& c) override {
    calls.push_back("hit:" + c.gameObject->name);
    collisions.push_back(c);
  }
  // Searching backwards from position 0 can match only at the start, so this is a starts-with test
  // whose true or false adds 1 or 0. "enter:Bike" would also count an object named "Bike2", so
  // names within a test must not be prefixes of each other.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

struct PhysicsWorldTest : ::testing::Test {
  Engine engine;
  // Declared after the engine because members are built in order and the driver is given that
  // engine.
  HeadlessDriver driver{engine, 0.02};
  void SetUp() override { InstallPhysics(engine); }

  // The height passed in is that of the top surface: the box is 1 m thick and centred half a metre
  // lower, so 0 gives a slab from -1 to 0. It has no Rigidbody, which is why hits on it report a
  // null one.
  GameObject* Ground(float y = 0.0f, std::string name = "Ground") {
    GameObject* g = CreateObject(std::move(name));
    g->transform().SetPosition({0, y - 0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {200, 1, 200};
    return g;
  }
  // The position is the centre of the box, so a 1 m crate at height 0.5 just touches ground at 0.
  // The body is returned before any frame has run, letting callers still set its rotation,
  // constraints or velocity. The force test's expected values depend on the 10 kg mass.
  Rigidbody* Crate(glm::vec3 at, std::string name = "Crate", glm::vec3 size = {1, 1, 1}, int layer = 0) {
    GameObject* g = CreateObject(std::move(name));
    g->layer = layer;
    g->transform().SetPosition(at);
    g->AddComponent<BoxCollider>()->size = size;
    auto* rb = g->AddComponent<Rigidbody>();
    rb->mass = 10.0f;
    return rb;
  }
};

TEST_F(PhysicsWorldTest, BodyFallsAndRestsOnTheGroundWithItsTransformWritten) {
  Ground();
  Rigidbody* rb = Crate({0, 3, 0});
  // The 2.5 m fall takes about 0.7 s, which leaves more than two seconds to settle.
  driver.RunSeconds(3.0);
  EXPECT_NEAR(rb->transform().Position().y, 0.5f, 0.03f);
  EXPECT_LT(glm::length(rb->velocity()), 0.05f);
  // The ground is a collider without a Rigidbody and is not counted as a body.
  EXPECT_EQ(Physics::Stats().bodies, 1);
}

TEST_F(PhysicsWorldTest, ForceModesChangeVelocityAsDocumented) {
  Physics::SetGravity({0, 0, 0});
  struct Case {
    ForceMode mode;
    // Force and Impulse divide by the mass, Force and Acceleration multiply by the step: 10 / 10 *
    // 0.02 = 0.02, 10 * 0.02 = 0.2, 10 / 10 = 1, and VelocityChange adds the 10 as it is.
    glm::vec3 expected;  // velocity after one step of AddForce((10, 0, 0)) on 10 kg
  } cases[] = {
      {ForceMode::Force, {0.02f, 0, 0}},  // a = F/m over 0.02 s
      {ForceMode::Acceleration, {0.2f, 0, 0}},
      {ForceMode::Impulse, {1.0f, 0, 0}},
      {ForceMode::VelocityChange, {10.0f, 0, 0}},
  };
  for (const Case& c : cases) {
    Rigidbody* rb = Crate({0, 10, 0});
    rb->angularDrag = 0.0f;
    driver.RunFrames(1);  // join the world
    rb->AddForce({10, 0, 0}, c.mode);
    driver.RunFrames(1);
    EXPECT_NEAR(rb->velocity().x, c.expected.x, 1e-3f) << static_cast<int>(c.mode);
    // The next case builds its crate at the same spot, so this one has to be gone first or the two
    // would overlap.
    Destroy(rb->gameObject());
    driver.RunFrames(1);
  }
}

TEST_F(PhysicsWorldTest, RotationFreezeActsInTheBodyFrame) {
  Physics::SetGravity({0, 0, 0});
  Rigidbody* rb = Crate({0, 5, 0});
  // A 10 kg unit cube has an inertia of 10 * (1 + 1) / 12 = 1.67, so an impulse of 50 spins it at
  // about 30 rad/s; the raised cap keeps clear of that.
  rb->maxAngularVelocity = 100.0f;
  rb->transform().SetRotation(Maths::Euler(0, 90, 0));  // facing +x: roll is about world x
  rb->constraints = kFreezeRotationZ;
  driver.RunFrames(1);
  rb->AddTorque({50, 0, 0}, ForceMode::Impulse);  // about world x = the body's own z
  rb->AddTorque({0, 0, 50}, ForceMode::Impulse);  // about world z = the body's own -x: pitch, free
  driver.RunFrames(5);
  // Angular velocity is in world axes while the freeze is per body axis, so it is turned into the
  // body's frame before the axes are compared.
  const glm::vec3 local = glm::inverse(rb->rotation()) * rb->angularVelocity();
  EXPECT_NEAR(local.z, 0.0f, 1e-3f);
  EXPECT_GT(std::fabs(local.x), 1.0f);
}

TEST_F(PhysicsWorldTest, KinematicMovePositionArrivesAndPushesDynamicBodies) {
  Physics::SetGravity({0, 0, 0});
  GameObject* pusher = CreateObject("Pusher");
  pusher->AddComponent<BoxCollider>()->size = {1, 1, 1};
  auto* kin = pusher->AddComponent<Rigidbody>();
  kin->isKinematic = true;
  Rigidbody* crate = Crate({2, 0, 0});
  driver.RunFrames(1);
  for (int i = 1; i <= 50; ++i) {
    // The target is an absolute position, 0.1 m further each frame, which makes the pusher travel
    // at 5 m/s and end at 50 * 0.1 = 5.
    kin->MovePosition({i * 0.1f, 0, 0});
    driver.RunFrames(1);
  }
  EXPECT_NEAR(pusher->transform().Position().x, 5.0f, 1e-4f);
  // Two half widths of 0.5 put the crate's centre about 1 m ahead of the pusher, near 6; the lower
  // bound leaves room for some overlap.
  EXPECT_GT(crate->transform().Position().x, 5.4f);
}

TEST_F(PhysicsWorldTest, IgnoreCollisionBodiesPassThroughEachOtherAndVehiclesButLandOnTheTrack) {
  Ground();
  Rigidbody* lower = Crate({0, 0.5f, 0}, "Lower", {1, 1, 1}, Layers::kIgnoreCollision);
  // Had it landed on the lower crate it would rest at 1.5, so a height of 0.5 shows that it went
  // through.
  Rigidbody* upper = Crate({0, 2.0f, 0}, "Upper", {1, 1, 1}, Layers::kIgnoreCollision);
  Rigidbody* racer = Crate({5, 0.5f, 0}, "Racer", {1, 1, 1}, Layers::kDefault);
  Rigidbody* dropped = Crate({5, 2.0f, 0}, "Dropped", {1, 1, 1}, Layers::kIgnoreCollision);
  driver.RunSeconds(2.0);
  EXPECT_NEAR(lower->transform().Position().y, 0.5f, 0.05f);
  EXPECT_NEAR(upper->transform().Position().y, 0.5f, 0.05f);    // through Lower, onto the ground
  EXPECT_NEAR(dropped->transform().Position().y, 0.5f, 0.05f);  // through a Default racer too
  EXPECT_NEAR(racer->transform().Position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsWorldTest, LayerChangeTakesEffectAtTheNextStep) {
  Physics::SetGravity({0, 0, 0});
  Rigidbody* a = Crate({0, 0, 0}, "A");
  Rigidbody* b = Crate({3, 0, 0}, "B");
  driver.RunFrames(1);
  a->gameObject()->layer = Layers::kIgnoreCollision;
  a->SetVelocity({10, 0, 0});
  driver.RunSeconds(0.5);
  // Half a second at 10 m/s covers about 5 m. With the old layer still in force, A would have met
  // B at x = 2 and moved it.
  EXPECT_GT(a->transform().Position().x, 4.5f);  // passed through B
  EXPECT_NEAR(b->transform().Position().x, 3.0f, 1e-3f);
}

TEST_F(PhysicsWorldTest, AStaticCollidersLayerChangeAfterQuietStepsTakesEffectAtTheNextStep) {
  GameObject* wall = CreateObject("Wall");
  wall->transform().SetPosition({5, 0, 0});
  wall->AddComponent<BoxCollider>()->size = {1, 4, 4};
  const std::uint32_t defaultOnly = 1u << Layers::kDefault, minimapOnly = 1u << Layers::kMinimap;
  driver.RunFrames(5);  // nothing moves or changes layer: the steps look at no layer
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, defaultOnly));
  wall->layer = Layers::kMinimap;
  driver.RunFrames(1);
  // Both masks are checked: a miss on the old layer alone would also fit a wall that had vanished
  // from the world.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, defaultOnly));
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, minimapOnly));
  driver.RunFrames(5);
  wall->layer = Layers::kDefault;
  driver.RunFrames(1);
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, defaultOnly));
}

TEST_F(PhysicsWorldTest, RaycastReportsColliderPointNormalDistanceAndSkipsTriggersByDefault) {
  GameObject* ground = Ground(0.0f);
  GameObject* gate = CreateObject("Gate");
  gate->transform().SetPosition({0, 2, 0});
  auto* trig = gate->AddComponent<BoxCollider>();
  trig->isTrigger = true;
  trig->size = {4, 0.5f, 4};

  RaycastHit hit;
  // The direction has length 2, yet the distance below is expected in metres, 10 rather than 5, so
  // the ray must be normalised.
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -2, 0}, hit));  // before any step: joins on query
  EXPECT_EQ(hit.gameObject(), ground);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_EQ(hit.rigidbody, nullptr);

  // The last argument lets triggers count. The gate's top is at 2.25, above the ground, so it is
  // the nearer hit.
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.0f, Physics::kDefaultRaycastLayers, true));
  EXPECT_EQ(hit.gameObject(), gate);
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 5.0f));  // too short
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.0f, Layers::Mask({"Water"})));
  EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 100.0f, Physics::kDefaultRaycastLayers, true).size(), 2u);

  Rigidbody* crate = Crate({3, 0.5f, 0});
  ASSERT_TRUE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.rigidbody, crate);
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
}

// Rays against a body's boxes and spheres are exact: the child collider hit, the distance and the
// face normal; a ray starting inside a body passes out of it.
TEST_F(PhysicsWorldTest, RaysMeetABodysBoxAndSphereExactly) {
  GameObject* ground = Ground(0.0f);
  GameObject* car = CreateObject("Car");
  car->transform().SetPositionAndRotation({0, 5, 0}, Maths::AngleAxis(30.0f, {0, 1, 0}));
  auto* box = car->AddComponent<BoxCollider>();
  box->size = {2, 1, 4};
  Rigidbody* rb = car->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  GameObject* ball = CreateObject("Ball", &car->transform());
  // Local to the turned car, so the ball sits 5 m along the car's own forward axis. It has no
  // Rigidbody of its own and belongs to the car's body.
  ball->transform().SetLocalPosition({0, 0, 5});
  auto* sphere = ball->AddComponent<SphereCollider>();
  sphere->radius = 0.5f;
  const glm::vec3 side = Maths::AngleAxis(30.0f, {0, 1, 0}) * glm::vec3(1, 0, 0);
  const glm::vec3 ahead = Maths::AngleAxis(30.0f, {0, 1, 0}) * glm::vec3(0, 0, 5);
  const struct {
    glm::vec3 from, dir;
    Collider* collider;
    // Worked from the shapes: the box top is at 5.5, so 10 - 5.5 = 4.5; its right face is 1 m out,
    // so 6 - 1 = 5; the ball's top is at 5.5, so 9 - 5.5 = 3.5; from the car's centre down to the
    // ground is 5.
    float distance;
    glm::vec3 normal;
  } cases[] = {
      {{0, 10, 0}, {0, -1, 0}, box, 4.5f, {0, 1, 0}},              // onto the top face
      {side * 6.0f + glm::vec3(0, 5, 0), -side, box, 5.0f, side},  // into the right face, turned 30°
      {ahead + glm::vec3(0, 9, 0), {0, -1, 0}, sphere, 3.5f, {0, 1, 0}},
      {{0, 5, 0}, {0, -1, 0}, ground->GetComponent<BoxCollider>(), 5.0f, {0, 1, 0}},  // from inside
  };
  for (const auto& c : cases) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(c.from, c.dir, hit)) << c.distance;
    EXPECT_EQ(hit.collider, c.collider) << c.distance;
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0.0f, 1e-4f) << c.distance;
  }
}

TEST_F(PhysicsWorldTest, FastCrossingOfAThinTriggerGivesOneEnterAndOneExit) {
  Physics::SetGravity({0, 0, 0});
  GameObject* gate = CreateObject("Gate");
  gate->transform().SetPosition({0, 0, 50});
  auto* box = gate->AddComponent<BoxCollider>();
  box->isTrigger = true;
  // Bike and gate overlap only while the bike's centre is between 49.5 and 50.5. At 2 m a step, at
  // most one step can end there, so events cannot depend on overlap at the end of a step.
  box->size = {10, 10, 0.5f};
  auto* gateProbe = gate->AddComponent<EventProbe>();

  // A bike-sized body: 2 m moved per step at 100 m/s, more than its length plus the gate.
  Rigidbody* bike = Crate({0, 0, 0}, "Bike", {0.4f, 1.0f, 0.5f});
  auto* bikeProbe = bike->gameObject()->AddComponent<EventProbe>();
  driver.RunFrames(1);
  bike->SetVelocity({0, 0, 100});
  bike->angularDrag = 0.0f;
  driver.RunSeconds(1.5);
  EXPECT_GT(bike->transform().Position().z, 100.0f);
  EXPECT_EQ(gateProbe->Count("enter:Bike"), 1);
  EXPECT_EQ(gateProbe->Count("exit:Bike"), 1);
  EXPECT_EQ(bikeProbe->Count("enter:Gate"), 1);
  EXPECT_EQ(bikeProbe->Count("exit:Gate"), 1);
  EXPECT_EQ(Physics::Stats().triggers, 1);
}

TEST_F(PhysicsWorldTest, TriggerStayWhileInsideAndEventsReachTheBodyObjectFromAChildCollider) {
  Physics::SetGravity({0, 0, 0});
  GameObject* zone = CreateObject("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {4, 4, 4};

  GameObject* car = CreateObject("Car");
  car->transform().SetPosition({0, 0, -10});
  auto* rb = car->AddComponent<Rigidbody>();
  auto* carProbe = car->AddComponent<EventProbe>();
  // The car object itself has no collider; the only one is on this child. Both probes must hear of
  // the zone, the child's as the collider's object and the car's as the body's.
  GameObject* hull = CreateObject("Hull", &car->transform());
  hull->AddComponent<BoxCollider>();
  auto* hullProbe = hull->AddComponent<EventProbe>();
  driver.RunFrames(1);
  rb->SetVelocity({0, 0, 5});
  rb->angularDrag = 0;
  driver.RunSeconds(4.0);  // 20 m: through the 4 m zone
  EXPECT_EQ(carProbe->Count("enter:Zone"), 1);
  EXPECT_EQ(hullProbe->Count("enter:Zone"), 1);
  // Hull and zone overlap for 5 m of travel, 1 s at 5 m/s or about 50 steps, so more than 10 stays
  // is a loose bound.
  EXPECT_GT(carProbe->Count("stay:Zone"), 10);
  EXPECT_EQ(carProbe->Count("exit:Zone"), 1);
}

TEST_F(PhysicsWorldTest, CollisionEnterOnceWithRelativeVelocityAndContacts) {
  GameObject* ground = Ground();
  auto* groundProbe = ground->AddComponent<EventProbe>();
  Rigidbody* crate = Crate({0, 5.5f, 0});
  auto* crateProbe = crate->gameObject()->AddComponent<EventProbe>();
  driver.RunSeconds(3.0);
  // One entry after seconds of lying on the ground shows that lasting contact is not reported as a
  // new hit. The assertion also guards the indexing below.
  ASSERT_EQ(crateProbe->collisions.size(), 1u);
  ASSERT_EQ(groundProbe->collisions.size(), 1u);
  const Collision& c = crateProbe->collisions[0];
  EXPECT_EQ(c.gameObject, ground);
  EXPECT_EQ(c.rigidbody, nullptr);
  // Dropped 5 m: about 9.9 m/s at impact; the ground's velocity minus the crate's points up.
  EXPECT_NEAR(c.relativeVelocity.y, 9.9f, 0.4f);
  EXPECT_GE(c.contacts.size(), 3u);
  for (const auto& p : c.contacts) EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);
  // Each side gets the other's velocity minus its own, so the ground sees the same speed with the
  // opposite sign.
  EXPECT_NEAR(groundProbe->collisions[0].relativeVelocity.y, -9.9f, 0.4f);
  EXPECT_EQ(groundProbe->collisions[0].rigidbody, crate);
}

TEST_F(PhysicsWorldTest, FastBodyDoesNotTunnelThroughAThinMeshFloor) {
  auto mesh = std::make_shared<Mesh>();
  mesh->vertices = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
  mesh->triangles = {0, 2, 1, 0, 3, 2};
  GameObject* road = CreateObject("Road");
  road->AddComponent<MeshCollider>()->mesh = mesh;
  Rigidbody* ball = Crate({0, 20, 0}, "Ball", {0.3f, 0.3f, 0.3f});
  driver.RunFrames(1);
  ball->SetVelocity({0, -150, 0});  // 3 m per step against a zero-thickness floor
  driver.RunSeconds(1.0);
  // A ball that got through would keep falling, so any height above the floor means it was
  // stopped.
  EXPECT_GT(ball->transform().Position().y, 0.0f);
}

// A zero-thickness wall across the path of a 2 m bar at 30 m/s (0.6 m a step): lengthwise the
// contacts see the wall inside the bar, sideways (0.2 m thick) only the swept test does.
TEST_F(PhysicsWorldTest, FastBarStopsAtAThinWallLengthwiseAndSideways) {
  auto mesh = std::make_shared<Mesh>();
  mesh->vertices = {{0, -20, -20}, {0, 20, -20}, {0, 20, 20}, {0, -20, 20}};
  mesh->triangles = {0, 1, 2, 0, 2, 3};
  CreateObject("Wall")->AddComponent<MeshCollider>()->mesh = mesh;
  const struct {
    const char* name;
    glm::vec3 size;
  } cases[] = {{"Lengthwise", {2.0f, 0.2f, 0.2f}}, {"Sideways", {0.2f, 0.2f, 2.0f}}};
  float z = -10.0f;
  for (const auto& c : cases) {
    // Steps of 0.6 m from -3.3 put the centre at -0.3 and then 0.3. Sideways the bar spans -0.4 to
    // -0.2 and then 0.2 to 0.4, missing the wall both times; lengthwise it spans -1.3 to 0.7 and
    // contains it.
    Rigidbody* bar = Crate({-3.3f, 0, z}, c.name, c.size);  // never at the wall after a step
    bar->useGravity = false;
    bar->SetVelocity({30, 0, 0});
    z += 10.0f;
  }
  driver.RunSeconds(0.5);  // 15 m of travel if nothing stopped it
  for (const auto& c : cases) EXPECT_LT(Find(c.name)->transform().Position().x, 0.0f) << c.name;
}

TEST_F(PhysicsWorldTest, HeightfieldTerrainCarriesBodiesAtItsHeight) {
  auto data = std::make_shared<TerrainData>();
  data->size = {64, 10, 64};
  // 33 samples make 32 gaps of 2 m over 64 m, so x / 32 runs from exactly 0 to 1, a fraction of
  // the 10 m height.
  data->SetHeightmapResolution(33);
  for (int z = 0; z < 33; ++z)
    for (int x = 0; x < 33; ++x) data->SetHeight(x, z, x / 32.0f);  // ramps up along +x to 10 m
  GameObject* t = CreateObject("Terrain");
  // Terrain extends from its corner, so this shift centres it on the origin: world x = 16 is 48 m
  // in, and 48 / 64 * 10 = 7.5 m high.
  t->transform().SetPosition({-32, 0, -32});
  t->AddComponent<Terrain>()->terrainData = data;
  t->AddComponent<TerrainCollider>()->terrainData = data;
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({16, 50, 0}, {0, -1, 0}, hit));  // x = 48 m of 64 from the corner
  EXPECT_NEAR(hit.point.y, 7.5f, 0.01f);
  EXPECT_EQ(hit.collider->kind(), Collider::Kind::Terrain);
  EXPECT_NEAR(Terrain::activeTerrain()->SampleHeight({16, 0, 0}), 7.5f, 0.01f);
}

TEST_F(PhysicsWorldTest, NonFiniteBodyIsLoggedOnceAndPutBackAtRest) {
  Ground();
  Rigidbody* rb = Crate({0, 0.5f, 0}, "Broken");
  // Lets the crate settle first, so there is a finite resting position to be put back to.
  driver.RunSeconds(0.5);
  const glm::vec3 before = rb->transform().Position();
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    rb->SetVelocity({NAN, 0, 0});
    driver.RunFrames(1);
  }
  EXPECT_EQ(log.Count("'Broken'"), 1);
  // Every bad step is counted although only the first is logged, so the statistic reaches 3.
  EXPECT_EQ(Physics::Stats().nonFinite, 3);
  EXPECT_TRUE(Maths::IsFinite(rb->transform().Position()));
  EXPECT_NEAR(glm::distance(rb->transform().Position(), before), 0.0f, 0.01f);
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
}

TEST_F(PhysicsWorldTest, SeededPileOfBodiesStaysFinite) {
  Ground();
  // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
  Random::Seed(7);
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 30; ++i) {
    // Centres rise by 0.8 m while sides reach 1.5 m, so neighbours may start out overlapping and
    // the solver has to push them apart.
    Rigidbody* rb = Crate({Random::Range(-3.0f, 3.0f), 1.0f + i * 0.8f, Random::Range(-3.0f, 3.0f)}, "C",
                          {Random::Range(0.2f, 1.5f), Random::Range(0.2f, 1.5f), Random::Range(0.2f, 1.5f)});
    rb->transform().SetRotation(Maths::Euler(Random::Range(0.0f, 360.0f), Random::Range(0.0f, 360.0f), 0));
    bodies.push_back(rb);
  }
  driver.RunSeconds(20.0);
  for (Rigidbody* rb : bodies) {
    EXPECT_TRUE(Maths::IsFinite(rb->transform().Position()));
    EXPECT_GT(rb->transform().Position().y, 0.0f);
  }
  // A body put back after going non-finite would pass the checks above; only this count shows that
  // it never happened.
  EXPECT_EQ(Physics::Stats().nonFinite, 0);
}

}  // namespace
