// The planar reflection: its matrix, where the reflection camera draws from, one reflection
// camera per viewer and one texture, quality changes, disabling, and viewers that go away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "camera/reflection.h"
#include "platform/quality.h"
#include "platform/engine.h"
#include "platform/render_shapes.h"
#include "../support/offscreen_gl.h"
#include "platform/maths.h"
#include "platform/mesh.h"
#include "platform/scene.h"

using namespace platform;

namespace {

// Records every camera drawn through Camera::Render(), with its pose at that moment.
struct Recorder : RenderBackend {
  struct Draw {
    Camera* camera;
    glm::vec3 position, euler;
    bool inverted;
    std::uint32_t mask;
    TextureRef target;
    int pixelLights;
  };
  std::vector<Draw> draws;
  RenderStats stats;
  void Render() override {}
  void RenderCamera(Camera& c) override {
    draws.push_back({&c, c.transform().Position(), c.transform().EulerAngles(), c.invertCulling, c.cullingMask,
                     c.targetTexture, RenderSettings::Current().pixelLightCount});
  }
  const RenderStats& Stats() const override { return stats; }
  bool ReadPixels(int&, int&, std::vector<std::uint8_t>&) override { return false; }
  bool SaveScreenshot(const std::string&) override { return false; }
};

struct ReflectionTest : ::testing::Test {
  Engine engine;
  Recorder* recorder = nullptr;
  GameObject* water = nullptr;
  Reflection* refl = nullptr;
  MeshRenderer* renderer = nullptr;

  void SetUp() override {
    auto r = std::make_unique<Recorder>();
    recorder = r.get();
    engine.SetRender(std::move(r));
    RenderSettings::Reset();
    water = CreateObject("Water");
    water->layer = Layers::kWater;
    water->AddComponent<MeshFilter>()->mesh = std::make_shared<Mesh>();
    renderer = water->AddComponent<MeshRenderer>();
    renderer->SetMaterial(Material::Create("Sea", "Reflective/Planar"));
    refl = water->AddComponent<Reflection>();
  }
  Camera* MakeCamera(const char* name, glm::vec3 at, glm::vec3 euler) {
    GameObject* g = CreateObject(name);
    g->transform().SetPositionAndRotation(at, Maths::Euler(euler));
    return g->AddComponent<Camera>();
  }
  // What the renderer does before `cam` draws the water.
  void DrawWith(Camera* cam) {
    Camera::SetCurrent(cam);
    refl->OnBeforeDraw(*cam);
    Camera::SetCurrent(nullptr);
  }
};

TEST_F(ReflectionTest, TheMatrixMirrorsPointsInThePlane) {
  glm::mat4 m(1.0f);
  Reflection::CalculateReflectionMatrix(m, {0, 1, 0, 0});
  EXPECT_EQ(glm::vec3(m * glm::vec4(1, 3, 2, 1)), glm::vec3(1, -3, 2));
  // A tilted plane through (0, 2, 0): points swap sides at equal distances, the plane stays.
  const glm::vec3 n = glm::normalize(glm::vec3(1, 1, 0));
  Reflection::CalculateReflectionMatrix(m, glm::vec4(n, -glm::dot(n, glm::vec3(0, 2, 0))));
  const glm::vec3 p(3, 1, -1), q = glm::vec3(m * glm::vec4(p, 1));
  const float dp = glm::dot(n, p - glm::vec3(0, 2, 0)), dq = glm::dot(n, q - glm::vec3(0, 2, 0));
  EXPECT_NEAR(dp, -dq, 1e-5f);
  EXPECT_NEAR(glm::length((p - q) - n * (2.0f * dp)), 0.0f, 1e-5f);
}

TEST_F(ReflectionTest, ACameraThreeMetresUpDrawsItsMirrorFromThreeDownLevel) {
  Camera* cam = MakeCamera("Main", {2, 3, -5}, {25, 40, 0});
  RenderSettings::Current().pixelLightCount = 3;
  DrawWith(cam);
  ASSERT_EQ(recorder->draws.size(), 1u);
  const auto& d = recorder->draws[0];
  EXPECT_NE(d.camera, cam);
  EXPECT_NEAR(d.position.y, -3.0f + 2.0f * 0.02f, 1e-4f);  // mirrored in the plane 2 cm up
  EXPECT_NEAR(d.position.x, 2.0f, 1e-4f);
  EXPECT_NEAR(d.euler.x, 0.0f, 1e-3f);                     // pitch dropped
  EXPECT_NEAR(d.euler.y, 40.0f, 1e-3f);
  EXPECT_TRUE(d.inverted);
  EXPECT_EQ(d.mask & (1u << Layers::kWater), 0u);
  EXPECT_EQ(d.target, refl->m_ReflectionTexture);
  EXPECT_EQ(d.pixelLights, 0);
  // Afterwards: back at the viewer's position, culling normal, lights restored, texture handed on.
  EXPECT_EQ(d.camera->transform().Position(), cam->transform().Position());
  EXPECT_FALSE(d.camera->invertCulling);
  EXPECT_EQ(RenderSettings::Current().pixelLightCount, 3);
  EXPECT_EQ(renderer->material()->GetTexture("_ReflectionTex"), refl->m_ReflectionTexture);
  EXPECT_FALSE(Reflection::s_InsideRendering);
  // The mirrored view sees a point above the water where the viewer sees its mirror image.
  const glm::vec3 above(4, 1, 6), below(4, -0.96f, 6);
  const glm::vec4 a = d.camera->ViewProjection() * glm::vec4(above, 1), b = cam->ViewProjection() * glm::vec4(below, 1);
  EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-3f);
  EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-3f);
  // And clips what lies under the surface: below the near plane of the oblique projection.
  const glm::vec4 under = d.camera->ViewProjection() * glm::vec4(4, -0.5f, 6, 1);
  EXPECT_LT(under.z / under.w, -1.0f);
}

TEST_F(ReflectionTest, TwoViewersGetTwoReflectionCamerasAndShareOneTexture) {
  Camera* a = MakeCamera("A", {0, 3, 0}, {10, 0, 0});
  Camera* b = MakeCamera("B", {5, 6, 0}, {30, 90, 0});
  DrawWith(a);
  DrawWith(b);
  DrawWith(a);
  ASSERT_EQ(refl->m_ReflectionCameras.size(), 2u);
  ASSERT_EQ(recorder->draws.size(), 3u);
  EXPECT_NE(recorder->draws[0].camera, recorder->draws[1].camera);
  EXPECT_EQ(recorder->draws[0].camera, recorder->draws[2].camera);
  EXPECT_EQ(recorder->draws[0].target, recorder->draws[1].target);
  EXPECT_EQ(refl->m_ReflectionTexture->width, 256);
  EXPECT_TRUE(refl->m_ReflectionTexture->renderTarget);
  EXPECT_FALSE(recorder->draws[0].camera->enabled());
}

TEST_F(ReflectionTest, QualityDisableAndGoneViewersRemakeOrDropWhatTheyMust) {
  Camera* a = MakeCamera("A", {0, 3, 0}, {10, 0, 0});
  HeadlessDriver driver{engine, 0.02};
  DrawWith(a);
  const TextureRef low = refl->m_ReflectionTexture;
  refl->reflectionQuality = ReflectionQuality::High;
  DrawWith(a);
  EXPECT_NE(refl->m_ReflectionTexture, low);
  EXPECT_EQ(refl->m_ReflectionTexture->width, 1024);
  EXPECT_EQ(refl->m_ReflectionTexture->height, 1024);
  EXPECT_EQ(recorder->draws.back().target, refl->m_ReflectionTexture);

  // Disabling frees the texture and the reflection cameras; the next draw makes them again.
  Handle<Camera> first = refl->m_ReflectionCameras[0].reflection;
  refl->SetEnabled(false);
  driver.RunFrames(1);
  EXPECT_FALSE(first);
  EXPECT_EQ(refl->m_ReflectionTexture, nullptr);
  EXPECT_TRUE(refl->m_ReflectionCameras.empty());
  DrawWith(a);
  EXPECT_TRUE(recorder->draws.size() == 2u);  // disabled: no reflection
  refl->SetEnabled(true);
  DrawWith(a);
  EXPECT_EQ(refl->m_ReflectionCameras.size(), 1u);
  EXPECT_NE(refl->m_ReflectionTexture, nullptr);

  // A viewer that is destroyed takes its reflection camera with it at the next render step.
  Camera* b = MakeCamera("B", {0, 4, 0}, {10, 0, 0});
  DrawWith(b);
  Handle<Camera> bRefl = refl->m_ReflectionCameras.back().reflection;
  Destroy(b->gameObject());
  driver.RunFrames(1);
  DrawWith(a);
  driver.RunFrames(1);
  EXPECT_EQ(refl->m_ReflectionCameras.size(), 1u);
  EXPECT_FALSE(bRefl);
}

TEST_F(ReflectionTest, FollowingTheQualityLevelSwapsTheTextureWhenTheLevelChanges) {
  Camera* a = MakeCamera("A", {0, 3, 0}, {10, 0, 0});
  refl->followQuality = true;
  // Without the quality service the scene's own choice stands.
  Quality::SetLevel(2);
  DrawWith(a);
  EXPECT_EQ(refl->m_ReflectionTexture->width, 256);
  Quality::Install(engine);
  struct Case {
    int level;
    int side;
  };
  TextureRef last = refl->m_ReflectionTexture;
  for (const Case c : {Case{2, 1024}, Case{0, 256}, Case{2, 1024}, Case{1, 256}}) {
    Quality::SetLevel(c.level);
    DrawWith(a);
    ASSERT_NE(refl->m_ReflectionTexture, nullptr);
    EXPECT_EQ(refl->m_ReflectionTexture->width, c.side) << "level " << c.level;
    EXPECT_NE(refl->m_ReflectionTexture, last) << "level " << c.level << " kept the old texture";
    EXPECT_EQ(recorder->draws.back().target, refl->m_ReflectionTexture);
    EXPECT_EQ(renderer->material()->GetTexture("_ReflectionTex"), refl->m_ReflectionTexture);
    last = refl->m_ReflectionTexture;
  }
  // The same level again keeps the texture; without following, the field wins over the level.
  DrawWith(a);
  EXPECT_EQ(refl->m_ReflectionTexture, last);
  refl->followQuality = false;
  refl->reflectionQuality = ReflectionQuality::High;
  DrawWith(a);
  EXPECT_EQ(refl->m_ReflectionTexture->width, 1024);
}

TEST_F(ReflectionTest, NoMaterialOrADisabledRendererGetsNoReflection) {
  Camera* a = MakeCamera("A", {0, 3, 0}, {10, 0, 0});
  renderer->materials.clear();
  DrawWith(a);
  renderer->SetMaterial(Material::Create("Sea", "Reflective/Planar"));
  renderer->SetEnabled(false);
  DrawWith(a);
  EXPECT_TRUE(recorder->draws.empty());
  EXPECT_EQ(refl->m_ReflectionTexture, nullptr);
  // A viewing camera that clears only depth still gets a cleared texture.
  renderer->SetEnabled(true);
  a->clearFlags = CameraClearFlags::Depth;
  DrawWith(a);
  ASSERT_EQ(recorder->draws.size(), 1u);
  EXPECT_EQ(recorder->draws[0].camera->clearFlags, CameraClearFlags::SolidColor);
}

// Drawn for real: a red box standing on dark water shows its mirror image below it, and a green
// box under the surface stays out of the mirror (the oblique near plane clips it).
TEST(ReflectionDrawn, TheWaterShowsWhatStandsAboveItAndNothingBelow) {
  Engine engine;
  OffscreenGl gl;
  if (!gl.Open(engine, 320, 180)) GTEST_SKIP() << "no off-screen OpenGL here: " << gl.why;
  gl::GlRenderer* renderer = gl.renderer;
  ASSERT_TRUE(renderer->ok()) << renderer->error();
  CreateObject("Sun")->AddComponent<Light>()->shadows = LightShadows::None;
  auto box = [](const char* name, glm::vec3 at, glm::vec4 colour) {
    GameObject* g = CreateObject(name);
    g->transform().SetPosition(at);
    auto mesh = std::make_shared<Mesh>();
    MeshBuilder(*mesh).Box(glm::vec3(0.0f), {2, 2, 2});
    g->AddComponent<MeshFilter>()->mesh = mesh;
    g->AddComponent<MeshRenderer>()->SetMaterial(Material::Create(name, "Unlit/Color", colour));
  };
  box("Red", {0, 2, 20}, {1, 0, 0, 1});
  box("Green", {-6, -2, 12}, {0, 1, 0, 1});
  GameObject* water = CreateObject("Water");
  water->layer = Layers::kWater;
  auto sheet = std::make_shared<Mesh>();
  MeshBuilder(*sheet).Quad({-60, 0, 0}, {-60, 0, 80}, {60, 0, 80}, {60, 0, 0});
  water->AddComponent<MeshFilter>()->mesh = sheet;
  auto sea = Material::Create("Sea", "Reflective/Planar", {0.05f, 0.05f, 0.1f, 1});
  sea->SetFloat("_ReflectionStrength", 0.8f);
  water->AddComponent<MeshRenderer>()->SetMaterial(sea);
  water->AddComponent<Reflection>();
  GameObject* eye = CreateObject("Main Camera");
  eye->tag = "MainCamera";
  eye->transform().SetPositionAndRotation({0, 2, 0}, Maths::Euler(10, 0, 0));
  eye->AddComponent<Camera>();
  HeadlessDriver(engine).RunFrames(2);
  if (const char* out = std::getenv("SLIP_TEST_SCREENSHOT")) renderer->SaveScreenshot(out);

  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  ASSERT_TRUE(renderer->ReadPixels(w, h, px));
  auto at = [&](float fx, float fy) {  // fy from the top
    const std::uint8_t* p = &px[(static_cast<size_t>(fy * (h - 1)) * w + static_cast<size_t>(fx * (w - 1))) * 4];
    return glm::ivec3(p[0], p[1], p[2]);
  };
  // Straight ahead: the box just above the horizon, its image below it on the water.
  const glm::ivec3 boxSeen = at(0.5f, 0.34f), open = at(0.85f, 0.5f);
  EXPECT_GT(boxSeen.r, 200);
  glm::ivec3 mirrored(0);
  for (float fy = 0.40f; fy < 0.7f; fy += 0.005f)
    if (const glm::ivec3 p = at(0.5f, fy); p.r - p.g > mirrored.r - mirrored.g) mirrored = p;
  EXPECT_GT(mirrored.r, mirrored.g + 80) << "the red box's image in the water";
  EXPECT_LT(open.r, open.b + 10) << "open water mirrors the sky";
  int greenest = 0;
  for (float fx = 0.05f; fx < 0.45f; fx += 0.01f)
    for (float fy = 0.35f; fy < 0.6f; fy += 0.01f) greenest = std::max(greenest, at(fx, fy).g - at(fx, fy).r - at(fx, fy).b / 2);
  EXPECT_LT(greenest, 60) << "the box under the surface shows in the mirror";
  EXPECT_EQ(renderer->Stats().cameras, 2);
  EXPECT_GT(renderer->Stats().targetTriangles, 0);
}

}  // namespace
