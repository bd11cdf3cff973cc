// The OpenGL backend drawing a small race-like scene off-screen (EGL surfaceless): sky, lit ground
// with a shadow, a box, layer and frustum culling, a minimap viewport and a before-draw hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_renderer.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "platform/render_shapes.h"
#include "platform/scene.h"

using namespace platform;

namespace {

struct Rgb {
  int r, g, b;
  int Sum() const { return r + g + b; }
};

struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;  // rows top-down
  Rgb At(float fx, float fyFromTop) const {
    int x = static_cast<int>(fx * (w - 1)), y = static_cast<int>(fyFromTop * (h - 1));
    const std::uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

GameObject* MakeBox(const char* name, glm::vec3 pos, glm::vec3 size, glm::vec4 colour) {
  GameObject* g = CreateObject(name);
  g->transform().SetPosition(pos);
  auto mesh = std::make_shared<Mesh>();
  MeshBuilder(*mesh).Box(glm::vec3(0.0f), size);
  g->AddComponent<MeshFilter>()->mesh = mesh;
  g->AddComponent<MeshRenderer>()->SetMaterial(Material::Create(name, "Standard", colour));
  return g;
}

struct CountingHook : RenderHook {
  int calls = 0;
  std::vector<Camera*> cameras;
  void OnBeforeDraw(Camera& camera) override {
    ++calls;
    cameras.push_back(&camera);
  }
};

}  // namespace

TEST(RenderOffscreen, RaceLikeSceneIsLitShadowedAndCulled) {
  std::string why;
  auto context = gl::EglContext::Create(&why);
  if (!context) GTEST_SKIP() << "no off-screen OpenGL here: " << why;

  Engine engine;
  auto owned = std::make_unique<gl::GlRenderer>(320, 180);
  gl::GlRenderer* renderer = owned.get();
  ASSERT_TRUE(renderer->ok()) << renderer->error();
  engine.SetRender(std::move(owned));
  RenderSettings::Reset();
  RenderSettings::Current().fog = false;

  // Sun high in the south-east behind the camera's right shoulder, looking down at 50 degrees.
  GameObject* sun = CreateObject("Sun");
  sun->transform().SetRotation(Maths::Euler(50.0f, -30.0f, 0.0f));
  sun->AddComponent<Light>()->shadowStrength = 0.8f;

  MakeBox("Ground", {0, -0.5f, 20}, {60, 1, 60}, {0.3f, 0.7f, 0.3f, 1});
  GameObject* red = MakeBox("Red", {0, 1, 10}, {2, 2, 2}, {0.9f, 0.1f, 0.1f, 1});
  auto* hook = red->AddComponent<CountingHook>();
  GameObject* behind = MakeBox("Behind", {0, 1, -20}, {2, 2, 2}, {1, 1, 1, 1});
  auto* behindHook = behind->AddComponent<CountingHook>();
  GameObject* hidden = MakeBox("OnMinimapLayer", {3, 1, 10}, {2, 2, 2}, {0, 0, 1, 1});
  hidden->layer = Layers::kMinimap;

  GameObject* camObj = CreateObject("Main Camera");
  camObj->tag = "MainCamera";
  camObj->transform().SetPosition({0, 3, 0});
  camObj->transform().SetRotation(Maths::Euler(10.0f, 0.0f, 0.0f));
  Camera* cam = camObj->AddComponent<Camera>();
  cam->cullingMask = Layers::kAll & ~(1u << Layers::kMinimap);

  // A minimap in the top-right corner, drawn after the main view, clearing to solid magenta.
  GameObject* mapObj = CreateObject("Minimap");
  mapObj->transform().SetPosition({0, 50, 10});
  mapObj->transform().SetRotation(Maths::Euler(90.0f, 0.0f, 0.0f));
  Camera* map = mapObj->AddComponent<Camera>();
  map->orthographic = true;
  map->orthographicSize = 100.0f;
  map->depth = 1;
  map->rect = {0.75f, 0.75f, 0.25f, 0.25f};
  map->clearFlags = CameraClearFlags::SolidColor;
  map->backgroundColor = {1, 0, 1, 1};
  map->cullingMask = 1u << Layers::kMinimap;
  map->renderShadows = false;

  HeadlessDriver(engine).RunFrames(1);

  Picture pic;
  ASSERT_TRUE(renderer->ReadPixels(pic.w, pic.h, pic.px));
  ASSERT_EQ(pic.w, 320);
  ASSERT_EQ(pic.h, 180);
  if (const char* out = std::getenv("SLIP_TEST_SCREENSHOT")) renderer->SaveScreenshot(out);

  Rgb sky = pic.At(0.1f, 0.05f);
  EXPECT_GT(sky.b, sky.r) << "sky gradient at the top";
  EXPECT_GT(sky.Sum(), 300);
  Rgb box = pic.At(0.5f, 0.5f);
  EXPECT_GT(box.r, box.g + 60) << "the red box in the middle of the view";
  Rgb lit = pic.At(0.2f, 0.9f);
  EXPECT_GT(lit.g, lit.r) << "green ground";
  // The sun shines from behind-right, so the box's shadow falls ahead-left of it on the ground.
  int darkest = 1000;
  for (float x = 0.30f; x < 0.5f; x += 0.01f)
    for (float y = 0.45f; y < 0.7f; y += 0.01f) {
      Rgb p = pic.At(x, y);
      if (p.g > p.r) darkest = std::min(darkest, p.Sum());
    }
  EXPECT_LT(darkest, lit.Sum() * 3 / 4) << "a shadow next to the box";
  Rgb corner = pic.At(0.99f, 0.01f);
  EXPECT_GT(corner.r, 200);
  EXPECT_LT(corner.g, 60);
  EXPECT_GT(corner.b, 200) << "the minimap viewport's clear colour";

  const RenderStats& s = renderer->Stats();
  EXPECT_EQ(s.cameras, 2);
  EXPECT_GE(s.culledByFrustum, 1) << "the box behind the camera";
  EXPECT_GE(s.culledByLayer, 1);
  EXPECT_GT(s.shadowDrawCalls, 0);
  EXPECT_EQ(hook->calls, 1) << "the main camera only; the minimap does not draw the default layer";
  EXPECT_EQ(hook->cameras.front(), cam);
  EXPECT_EQ(behindHook->calls, 0) << "culled objects get no before-draw call";
  EXPECT_EQ(Camera::current(), nullptr);
}
