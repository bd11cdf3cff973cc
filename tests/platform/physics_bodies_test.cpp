// What a body is made of: every collider shape comes to rest where its shape says, materials
// decide bounce and slide, drag and the spin cap follow their documented rules, and bodies fall
// asleep and wake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"

using namespace platform;

namespace {

struct PhysicsBodiesTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  void SetUp() override { InstallPhysics(engine); }

  BoxCollider* Ground(PhysicMaterialRef material = nullptr) {
    GameObject* g = CreateObject("Ground");
    g->transform().SetPosition({0, -0.5f, 0});
    auto* box = g->AddComponent<BoxCollider>();
    box->size = {400, 1, 400};
    box->material = std::move(material);
    return box;
  }
};

TEST_F(PhysicsBodiesTest, EveryShapeRestsOnTheGroundAtItsOwnHeight) {
  Ground();
  struct Case {
    const char* name;
    float restHeight;  // of the object's origin
  };
  const std::vector<Case> cases = {
      {"Box", 0.5f}, {"Sphere", 0.4f}, {"UprightCapsule", 1.0f}, {"LyingCapsule", 0.3f}, {"Hull", 0.25f},
  };
  std::vector<Rigidbody*> bodies;
  for (size_t i = 0; i < cases.size(); ++i) {
    GameObject* g = CreateObject(cases[i].name);
    g->transform().SetPosition({6.0f * static_cast<float>(i), 3.0f, 0});
    const std::string n = cases[i].name;
    if (n == "Box") {
      g->AddComponent<BoxCollider>();
    } else if (n == "Sphere") {
      g->AddComponent<SphereCollider>()->radius = 0.4f;
    } else if (n == "UprightCapsule" || n == "LyingCapsule") {
      auto* c = g->AddComponent<CapsuleCollider>();
      c->radius = 0.3f;
      c->height = 2.0f;
      c->direction = n == "UprightCapsule" ? 1 : 2;
    } else {
      // A flat slab given as points: its hull is 2 x 0.5 x 1.
      auto* c = g->AddComponent<ConvexCollider>();
      for (float x : {-1.0f, 1.0f})
        for (float y : {-0.25f, 0.25f})
          for (float z : {-0.5f, 0.5f}) c->points.push_back({x, y, z});
    }
    auto* rb = g->AddComponent<Rigidbody>();
    // The upright capsule would topple; hold it up so its rest height is its half length.
    if (n == "UprightCapsule") rb->constraints = kFreezeRotation;
    bodies.push_back(rb);
  }
  driver.RunSeconds(4.0);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(bodies[i]->position().y, cases[i].restHeight, 0.04f);
    EXPECT_LT(glm::length(bodies[i]->velocity()), 0.05f);
    EXPECT_NEAR(bodies[i]->position().x, 6.0f * static_cast<float>(i), 0.05f);  // fell straight
  }
}

TEST_F(PhysicsBodiesTest, TheBouncierMaterialOfThePairDecidesTheBounce) {
  // Bounce: the larger bounciness of the pair counts, so the ground stays dead and the ball decides.
  Ground(PhysicMaterial::Create("Dead", 0.6f, 0.0f));
  struct Drop {
    float bounciness;
    Rigidbody* body = nullptr;
    float peakAfterBounce = 0.0f;
    bool bounced = false;
  };
  std::vector<Drop> drops = {{0.0f}, {0.8f}};
  for (size_t i = 0; i < drops.size(); ++i) {
    GameObject* g = CreateObject("Ball");
    g->transform().SetPosition({10.0f * static_cast<float>(i), 5.0f, 0});
    auto* s = g->AddComponent<SphereCollider>();
    s->radius = 0.5f;
    s->material = PhysicMaterial::Create("Ball", 0.6f, drops[i].bounciness);
    drops[i].body = g->AddComponent<Rigidbody>();
  }
  for (int step = 0; step < 200; ++step) {
    driver.RunFrames(1);
    for (Drop& d : drops) {
      if (d.body->velocity().y > 0.5f) d.bounced = true;
      if (d.bounced) d.peakAfterBounce = std::max(d.peakAfterBounce, d.body->position().y - 0.5f);
    }
  }
  EXPECT_LT(drops[0].peakAfterBounce, 0.05f) << "a dead ball bounced";
  // Dropped 4.5 m: a restitution of 0.8 sends it back up about 0.64 of that.
  EXPECT_GT(drops[1].peakAfterBounce, 1.8f);
  EXPECT_LT(drops[1].peakAfterBounce, 4.5f);
}

TEST_F(PhysicsBodiesTest, FrictionStopsASlidingBoxWithinItsBrakingDistance) {
  struct Slide {
    float friction;  // of box and ground alike, so the average is this
    float minDistance, maxDistance;
  };
  // From 5 m/s, sliding friction mu stops the box after v^2 / (2 mu g).
  const std::vector<Slide> slides = {
      {0.0f, 9.0f, 1e9f},   // two seconds at full speed and more
      {0.5f, 2.0f, 3.1f},   // 2.55 m
      {1.0f, 0.9f, 1.6f},   // 1.27 m
  };
  // Each box on its own strip of ground with the same material as the box.
  std::vector<Rigidbody*> boxes;
  for (size_t i = 0; i < slides.size(); ++i) {
    PhysicMaterialRef m = PhysicMaterial::Create("Slide", slides[i].friction, 0.0f);
    const float z = 10.0f * static_cast<float>(i);
    GameObject* ground = CreateObject("Strip");
    ground->transform().SetPosition({0, -0.5f, z});
    auto* gb = ground->AddComponent<BoxCollider>();
    gb->size = {400, 1, 8};
    gb->material = m;
    GameObject* g = CreateObject("Box");
    g->transform().SetPosition({0, 0.5f, z});
    auto* b = g->AddComponent<BoxCollider>();
    b->material = m;
    auto* rb = g->AddComponent<Rigidbody>();
    rb->constraints = kFreezeRotation;  // slide, don't tumble
    boxes.push_back(rb);
  }
  driver.RunFrames(5);
  for (Rigidbody* rb : boxes) rb->SetVelocity({5, 0, 0});
  driver.RunSeconds(2.0);
  for (size_t i = 0; i < slides.size(); ++i) {
    SCOPED_TRACE(slides[i].friction);
    const float x = boxes[i]->position().x;
    EXPECT_GE(x, slides[i].minDistance);
    EXPECT_LE(x, slides[i].maxDistance);
  }
}

TEST_F(PhysicsBodiesTest, DragAndTheSpinCapFollowTheirRules) {
  GameObject* g = CreateObject("Floating");
  g->AddComponent<SphereCollider>();
  auto* rb = g->AddComponent<Rigidbody>();
  rb->useGravity = false;
  rb->drag = 1.0f;
  rb->angularDrag = 0.0f;
  rb->maxAngularVelocity = 7.0f;
  driver.RunFrames(1);
  rb->SetVelocity({10, 0, 0});
  rb->SetAngularVelocity({0, 50, 0});
  driver.RunFrames(50);
  // Each step v *= 1 / (1 + dt * drag): after 50 steps of 0.02 s, 10 / 1.02^50.
  EXPECT_NEAR(rb->velocity().x, 10.0f / std::pow(1.02f, 50.0f), 0.05f);
  EXPECT_NEAR(glm::length(rb->angularVelocity()), 7.0f, 0.01f);
}

TEST_F(PhysicsBodiesTest, ARestingBodyFallsAsleepAndAForceWakesIt) {
  Ground();
  GameObject* g = CreateObject("Crate");
  g->transform().SetPosition({0, 0.5f, 0});
  g->AddComponent<BoxCollider>();
  auto* rb = g->AddComponent<Rigidbody>();
  driver.RunSeconds(5.0);
  EXPECT_TRUE(rb->IsSleeping()) << "still awake at rest";
  const glm::vec3 before = rb->position();
  rb->AddForce({0, 0, 400.0f}, ForceMode::Impulse);
  driver.RunFrames(5);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_GT(rb->position().z, before.z + 0.5f);

  rb->Sleep();
  driver.RunFrames(1);
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  driver.RunFrames(1);
  EXPECT_FALSE(rb->IsSleeping());
}

}  // namespace
