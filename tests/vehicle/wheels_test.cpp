// Wheels: collider tuning, surface detection on terrain and materials, skid effects.
#include <gtest/gtest.h>

#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/terrain.h"
#include "platform/wheel_collider.h"
#include "vehicle/skidmark.h"
#include "vehicle/surface_manager.h"
#include "vehicle/wheel_effects.h"
#include "vehicle/wheels.h"

using namespace platform;

namespace {

// Gives each test a fresh engine stepped by hand in 0.02 s frames: nothing moves, lands or plays
// until a test calls the driver. The engine is declared first because the driver is constructed
// from it, and members are built in declaration order. MakeTerrain and MakeWheel are optional
// building blocks, so a test without a terrain or a surface table simply leaves them out.
struct WheelsTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  TerrainDataRef data = std::make_shared<TerrainData>();
  TextureRef grass = Texture::Create("Grass", 1, 1);
  TextureRef sand = Texture::Create("Sand", 1, 1);
  GameObject* terrainObject = nullptr;

  // Runs before each test body, WheelEffectsTest included, so physics is installed before a
  // collider or body is added.
  void SetUp() override { InstallPhysics(engine); }

  // A flat 40 x 40 m terrain at the origin, 8 x 8 alpha cells: grass on the left half, sand on
  // the right half, and an even mix in the cell (4, 4).
  void MakeTerrain() {
    data->size = {40, 10, 40};
    data->SetHeightmapResolution(9);
    // The order of this list fixes the layer numbers used below: 0 is grass, 1 is sand.
    data->splatPrototypes = {{"grass", grass}, {"sand", sand}};
    // 40 m over 8 cells makes each cell 5 m wide, so x = 39 falls in cell 7 (39 / 40 * 8 = 7.8).
    data->SetAlphamapResolution(8, 8);
    for (int z = 0; z < 8; ++z)
      for (int x = 0; x < 8; ++x) {
        data->SetAlphamap(x, z, 0, x < 4 ? 1.0f : 0.0f);
        data->SetAlphamap(x, z, 1, x < 4 ? 0.0f : 1.0f);
      }
    // Has to come after the loop, which paints this cell pure sand.
    data->SetAlphamap(4, 4, 0, 0.5f);
    data->SetAlphamap(4, 4, 1, 0.5f);
    terrainObject = CreateObject("Terrain");
    terrainObject->AddComponent<Terrain>()->terrainData = data;
    // The Terrain and its collider share one data object with the fixture, so a test that repaints
    // `data` later changes what the wheels look up.
    terrainObject->AddComponent<TerrainCollider>()->terrainData = data;
  }

  struct Wheel {
    Rigidbody* body;
    WheelCollider* collider;
    Wheels* wheels;
    AudioSource* audio;
  };
  // Builds a body with a single wheel as its child at the same point, so moving the body moves the
  // wheel with it. `at` is therefore also the wheel's centre: with a 0.3 m radius, y = 0.6 leaves
  // it just above ground at y = 0, and y = 5 keeps it clear of the ground.
  Wheel MakeWheel(glm::vec3 at) {
    GameObject* root = CreateObject("Bike");
    root->transform().SetPosition(at);
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = 50;
    GameObject* w = CreateObject("Wheel", &root->transform());
    auto* wc = w->AddComponent<WheelCollider>();
    wc->radius = 0.3f;
    auto* audio = w->AddComponent<AudioSource>();
    audio->clip = AudioClip::Silent("skid", 1.0f);
    auto* wheels = w->AddComponent<Wheels>();
    return {rb, wc, wheels, audio};
  }
};

// The arguments are mass, spring and damper, in that order. The target position is set beforehand
// to show that changing the other two spring values leaves it alone, and the damping rate is
// expected to be 1 although no argument supplies it.
TEST_F(WheelsTest, SetupWheelColliderKeepsTheTargetPositionEvenWithoutASurfaceTable) {
  Wheel w = MakeWheel({0, 5, 0});
  w.collider->suspensionSpring.targetPosition = 0.3f;
  w.wheels->SetupWheelCollider(150, 60000, 4500);
  EXPECT_EQ(w.collider->suspensionSpring.spring, 60000.0f);
  EXPECT_EQ(w.collider->suspensionSpring.damper, 4500.0f);
  EXPECT_EQ(w.collider->suspensionSpring.targetPosition, 0.3f);
  EXPECT_EQ(w.collider->mass, 150.0f);
  EXPECT_EQ(w.collider->wheelDampingRate, 1.0f);
  driver.RunFrames(2);
  EXPECT_EQ(w.wheels->surfaceManager, nullptr);
  EXPECT_FALSE(w.audio->isPlaying());  // no surface table: no skid sound
}

// The queries take a world position, so the wheel itself can hang in the air, and no frame is run
// before them.
TEST_F(WheelsTest, TerrainTextureIsTheHeaviestLayerWithTiesToTheLowerIndex) {
  MakeTerrain();
  Wheel w = MakeWheel({0, 5, 0});
  struct Case {
    glm::vec3 at;
    int layer;
  } cases[] = {
      {{2, 0, 2}, 0},    // cell (0, 0): grass
      {{39, 0, 2}, 1},   // cell (7, 0): sand
      {{20, 0, 20}, 0},  // cell (4, 4): 0.5 / 0.5, the first wins
      {{24.9f, 0, 20}, 0},  // 24.9 / 40 * 8 = 4.98 truncates to the mixed cell 4
      {{25.1f, 0, 20}, 1},  // cell 5: sand
  };
  for (const Case& c : cases) EXPECT_EQ(w.wheels->GetTerrainTexture(c.at), c.layer) << c.at.x;
  const auto mix = w.wheels->GetTextureMix({20, 0, 20});
  ASSERT_EQ(mix.size(), 2u);
  EXPECT_FLOAT_EQ(mix[0], 0.5f);
  // Wipes both layers everywhere, so that no weight stands out and the answer has to fall back to
  // layer 0.
  for (int z = 0; z < 8; ++z)
    for (int x = 0; x < 8; ++x) data->SetAlphamap(x, z, 0, 0.0f), data->SetAlphamap(x, z, 1, 0.0f);
  EXPECT_EQ(w.wheels->GetTerrainTexture({30, 0, 30}), 0);  // nothing painted
}

// Walks one wheel from terrain to a box collider and then into the air. Texture and physic
// material exclude each other: a terrain contact sets the first and nulls the second, a box
// contact does the reverse, and losing contact changes neither.
TEST_F(WheelsTest, CurrentSurfaceFollowsTheContact) {
  MakeTerrain();
  CreateObject("Surfaces")->AddComponent<SurfaceManager>();
  auto asphalt = PhysicMaterial::Create("Asphalt");
  GameObject* road = CreateObject("Road");
  // The box is 1 m tall and centred at y = -0.5, so its top is at 0, level with the terrain. It
  // spans x from -35 to -25, clear of the terrain, which starts at x = 0.
  road->transform().SetPosition({-30, -0.5f, 10});
  auto* roadBox = road->AddComponent<BoxCollider>();
  roadBox->size = {10, 1, 10};
  roadBox->material = asphalt;

  // 30 / 40 * 8 = 6 and 10 / 40 * 8 = 2, so this is cell (6, 2), painted sand.
  Wheel w = MakeWheel({30, 0.6f, 10});  // over sand
  driver.RunFrames(3);
  ASSERT_TRUE(w.collider->isGrounded());
  EXPECT_EQ(w.wheels->currentTexture, sand);
  EXPECT_EQ(w.wheels->currentPhysicMaterial, nullptr);
  EXPECT_TRUE(w.audio->isPlaying());
  EXPECT_EQ(w.audio->spatialBlend(), 1.0f);
  EXPECT_TRUE(w.audio->loop);

  w.body->transform().SetPosition({-30, 0.6f, 10});  // onto the road box
  driver.RunFrames(2);
  EXPECT_EQ(w.wheels->currentTexture, nullptr);
  EXPECT_EQ(w.wheels->currentPhysicMaterial, asphalt);

  w.body->transform().SetPosition({-30, 30.0f, 10});  // airborne: no collider, both kept
  driver.RunFrames(2);
  EXPECT_FALSE(w.collider->isGrounded());
  EXPECT_EQ(w.wheels->currentPhysicMaterial, asphalt);
}

// Smoke appears in both lists and Kerb has no template, so four surfaces yield two children, in
// order of first appearance with the terrain list ahead. The second wheel must get its own pair,
// so sharing stops at the wheel. The tables are filled before the first frame, and the instances
// start with emission off.
TEST_F(WheelsTest, SurfacesSharingAParticleTemplateGetOneInstancePerWheel) {
  auto smoke = MakeTemplate("Smoke", [](GameObject& g) { g.AddComponent<ParticleSystem>(); });
  auto dust = MakeTemplate("Dust", [](GameObject& g) { g.AddComponent<ParticleSystem>(); });
  auto* sm = CreateObject("Surfaces")->AddComponent<SurfaceManager>();
  sm->terrainSurfaceTypes.push_back({"Grass", SurfaceManager::SurfaceType::OffRoad, grass, smoke, nullptr, false, false});
  sm->terrainSurfaceTypes.push_back({"Sand", SurfaceManager::SurfaceType::OffRoad, sand, dust, nullptr, false, false});
  sm->physicMaterialSurface.push_back({"Road", SurfaceManager::SurfaceType::OnRoad, nullptr, smoke, nullptr, true, false});
  sm->physicMaterialSurface.push_back({"Kerb", SurfaceManager::SurfaceType::OnRoad, nullptr, nullptr, nullptr, true, true});
  Wheel a = MakeWheel({0, 5, 0});
  Wheel b = MakeWheel({5, 5, 0});
  driver.RunFrames(1);
  for (const Wheel* w : {&a, &b}) {
    EXPECT_EQ(w->wheels->wheelParticleChildren, (std::vector<std::string>{"Smoke(Clone)", "Dust(Clone)"}));
    Transform& t = w->wheels->transform();
    ASSERT_EQ(t.ChildCount(), 2);
    auto* ps = t.GetChild(0)->gameObject()->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FALSE(ps->emissionEnabled);
  }
}

// Sets the emit flags directly and calls Emit by hand, so no surface entry or real slip is needed.
// Three placements at z = 0, 2 and 4 give sections 0, 1 and 2, each pointing back to the one
// before, and the first to -1.
TEST_F(WheelsTest, EmitLaysChainedMarksWhileSlippingAndEndsTheMarkWhenNot) {
  CreateObject("Surfaces")->AddComponent<SurfaceManager>();
  auto* marks = CreateObject("Skidmarks")->AddComponent<Skidmark>();
  GameObject* ground = CreateObject("Ground");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {500, 1, 500};
  Wheel w = MakeWheel({0, 0.6f, 0});
  driver.RunFrames(5);
  ASSERT_TRUE(w.collider->isGrounded());
  w.wheels->shouldEmit = true;
  w.wheels->useSkidmarks = true;
  w.wheels->lastSkid = -1;
  for (int i = 0; i < 3; ++i) {
    // Steps of 2 m are long enough not to be dropped by the distance skip in AddSkidMark. The
    // frame that follows refreshes the ground contact before Emit uses it.
    w.body->transform().SetPosition({0, 0.6f, 2.0f * i});
    driver.RunFrames(1);
    w.wheels->Emit();
  }
  EXPECT_EQ(w.wheels->lastSkid, 2);
  EXPECT_EQ(marks->skidmarks[2].LastIndex, 1);
  EXPECT_EQ(marks->skidmarks[0].LastIndex, -1);
  EXPECT_GE(w.audio->volume(), 0.5f);
  w.wheels->shouldEmit = false;
  // A known starting level, so the check below proves that Emit lowers the volume when the wheel
  // stops slipping.
  w.audio->SetVolume(0.8f);
  w.wheels->Emit();
  EXPECT_EQ(w.wheels->lastSkid, -1);
  EXPECT_LT(w.audio->volume(), 0.8f);
}


// The game's link from the detected surface to the skid effects: a wheel sliding on asphalt lays
// marks and smoke and squeals; one rolling fast over grass throws up dust, lays none and rumbles
// with its speed but never squeals; one rolling gently on asphalt shows and sounds nothing.
struct WheelEffectsTest : WheelsTest {
  PhysicMaterialRef asphalt = PhysicMaterial::Create("Asphalt", 1.0f);
  // Hides the base fixture's `grass` texture: in this fixture and its tests the name means the
  // physic material.
  PhysicMaterialRef grass = PhysicMaterial::Create("Grass", 0.6f);
  TemplateRef smoke = MakeTemplate("Smoke", [](GameObject& g) { g.AddComponent<ParticleSystem>(); });
  TemplateRef dust = MakeTemplate("Dust", [](GameObject& g) { g.AddComponent<ParticleSystem>(); });
  AudioClipRef squeal = AudioClip::Silent("squeal", 1.0f);
  AudioClipRef rumble = AudioClip::Silent("rumble", 1.0f);
  Skidmark* marks = nullptr;
  std::vector<GameObject*> made;  // this case's objects, gone before the next

  // Call it before Ride, which reads `marks`. Each call makes a new Skidmark, so section counts
  // start from 0 for each case. The ground uses the same material object as the table entry, which
  // ties the contact to its effects.
  void MakeScene(const PhysicMaterialRef& ground) {
    made.push_back(CreateObject("Surfaces"));
    auto* sm = made.back()->AddComponent<SurfaceManager>();
    using Type = SurfaceManager::SurfaceType;
    sm->physicMaterialSurface.push_back({"Asphalt", Type::OnRoad, asphalt, smoke, squeal, true, false});
    sm->physicMaterialSurface.push_back({"Grass", Type::OffRoad, grass, dust, rumble, false, false});
    made.push_back(CreateObject("Skidmarks"));
    marks = made.back()->AddComponent<Skidmark>();
    GameObject* g = made.emplace_back(CreateObject("Ground"));
    g->transform().SetPosition({0, -0.5f, 0});
    auto* box = g->AddComponent<BoxCollider>();
    box->size = {500, 1, 500};
    box->material = ground;
  }
  // A two-wheeled body rolling along +z at `speed` with its wheels spinning to match, ridden on
  // for a second with `slide` m/s sideways as well.
  struct Outcome {
    int smoke = 0, dust = 0, sections = 0;
    std::string clip;     // what the front wheel's loop plays
    float volume = 0.0f;  // and how loud
  };
  Outcome Ride(float speed, float slide) {
    GameObject* root = made.emplace_back(CreateObject("Bike"));
    root->transform().SetPosition({0, 0.5f, 0});
    root->AddComponent<BoxCollider>()->size = {0.4f, 0.3f, 1.2f};
    auto* body = root->AddComponent<Rigidbody>();
    body->mass = 150.0f;
    body->constraints = kFreezeRotationZ;
    std::vector<WheelCollider*> colliders;
    // The front wheel comes first, and colliders.front() below relies on that.
    for (float z : {0.75f, -0.65f}) {
      GameObject* w = CreateObject("Wheel", &root->transform());
      w->transform().SetLocalPosition({0, 0, z});
      auto* wc = w->AddComponent<WheelCollider>();
      wc->radius = 0.3f;
      wc->suspensionSpring.spring = 60000.0f;
      wc->suspensionSpring.damper = 4500.0f;
      wc->mass = 20.0f;
      // A placeholder clip: finding "squeal" or "rumble" afterwards shows that the surface
      // replaced it.
      w->AddComponent<AudioSource>()->clip = AudioClip::Silent("skid", 1.0f);
      w->AddComponent<Wheels>();
      w->AddComponent<WheelEffects>();
      colliders.push_back(wc);
    }
    // Lets the bike settle on its suspension before it is set moving.
    driver.RunSeconds(1.0);
    body->SetVelocity({0, 0, speed});
    // Matches spin to road speed, for example 12 / 0.3 = 40 rad/s. Wheels left at rest would slip
    // at the start and could lay marks or smoke even in the rolling cases.
    for (WheelCollider* wc : colliders) wc->WorldSetOmega(speed / wc->radius);
    for (int i = 0; i < 50; ++i) {
      // Renewed each frame because tyre friction would otherwise eat up the slide. The vertical
      // part is kept so that gravity and suspension still act.
      body->SetVelocity({slide, body->velocity().y, speed});
      driver.RunFrames(1);
    }
    Outcome o;
    for (WheelCollider* wc : colliders) {
      EXPECT_TRUE(wc->isGrounded());
      Transform& wheel = wc->transform();
      if (Transform* t = wheel.Find("Smoke(Clone)")) o.smoke += t->gameObject()->GetComponent<ParticleSystem>()->particleCount();
      if (Transform* t = wheel.Find("Dust(Clone)")) o.dust += t->gameObject()->GetComponent<ParticleSystem>()->particleCount();
    }
    // The next free slot equals the number of sections laid as long as the ring of 1024 has not
    // wrapped.
    o.sections = marks->markIndex;
    if (auto* audio = colliders.front()->gameObject()->GetComponent<AudioSource>()) {
      o.clip = audio->clip ? audio->clip->name : "";
      o.volume = audio->volume();
    }
    return o;
  }
};

TEST_F(WheelEffectsTest, EachSurfaceShowsItsOwnEffects) {
  struct Case {
    const char* what;
    bool onGrass;
    float speed, slide;
    bool smoke, dust, marks;
    const char* clip;
    float volumeLo, volumeHi;
  };
  const Case cases[] = {
      {"sliding on asphalt: marks, smoke, squeal", false, 20.0f, 8.0f, true, false, true, "squeal", 0.5f, 5.0f},
      {"fast over grass: dust, no marks, a rumble", true, 12.0f, 0.0f, false, true, false, "rumble", 0.15f, 0.35f},
      {"rolling gently on asphalt: nothing", false, 3.0f, 0.0f, false, false, false, "squeal", 0.0f, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeScene(c.onGrass ? grass : asphalt);
    const Outcome o = Ride(c.speed, c.slide);
    EXPECT_EQ(o.smoke > 0, c.smoke);
    EXPECT_EQ(o.dust > 0, c.dust);
    // The two checks together leave no middle ground: a case with marks needs more than 5 sections
    // and one without needs exactly 0, so a count of 3 fails either way.
    EXPECT_EQ(o.sections > 5, c.marks);
    EXPECT_EQ(o.sections == 0, !c.marks);
    // The clip follows the surface even when nothing is heard: the gentle ride still ends on
    // "squeal", and only its volume, at most 0.01, makes it silent.
    EXPECT_EQ(o.clip, c.clip);
    EXPECT_GE(o.volume, c.volumeLo);
    EXPECT_LE(o.volume, c.volumeHi);
    for (GameObject* g : made) Destroy(g);
    // The pointers are dead after Destroy and must not be destroyed again by the next case. The
    // extra frame lets the removal take effect before a new scene is built.
    made.clear();
    driver.RunFrames(1);
  }
}

}  // namespace
