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
#include "../support/offscreen_gl.h"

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

// The sun high in the south-east, looking down at 50 degrees, green ground and a red box 10 m
// ahead of a camera at (0, 3, 0) looking north; returns the box.
GameObject* SunlitGroundAndBox() {
  GameObject* sun = CreateObject("Sun");
  sun->transform().SetRotation(Maths::Euler(50.0f, -30.0f, 0.0f));
  sun->AddComponent<Light>()->shadowStrength = 0.8f;
  MakeBox("Ground", {0, -0.5f, 20}, {60, 1, 60}, {0.3f, 0.7f, 0.3f, 1});
  return MakeBox("Red", {0, 1, 10}, {2, 2, 2}, {0.9f, 0.1f, 0.1f, 1});
}

// The sun shines from behind the camera's right shoulder, so the box's shadow falls ahead-left of
// it: a ground pixel there well darker than the lit ground in the lower left.
bool ShadowBesideBox(const Picture& pic) {
  int darkest = 1000;
  for (float x = 0.30f; x < 0.5f; x += 0.01f)
    for (float y = 0.45f; y < 0.7f; y += 0.01f)
      if (Rgb p = pic.At(x, y); p.g > p.r) darkest = std::min(darkest, p.Sum());
  return darkest < pic.At(0.2f, 0.9f).Sum() * 3 / 4;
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
  Engine engine;
  OffscreenGl gl;
  if (!gl.Open(engine, 320, 180)) GTEST_SKIP() << "no off-screen OpenGL here: " << gl.why;
  gl::GlRenderer* renderer = gl.renderer;
  ASSERT_TRUE(renderer->ok()) << renderer->error();

  GameObject* red = SunlitGroundAndBox();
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
  EXPECT_TRUE(ShadowBesideBox(pic)) << "a shadow next to the box";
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

// A frame is shown once the next has begun (so that the rasteriser finishes it while the game
// updates): with its own picture, before the next draws a view; at once on Present(), before a
// resize and before a scene load.
TEST(RenderOffscreen, AFrameIsShownWhenTheNextBeginsWithItsOwnPicture) {
  Engine engine;
  OffscreenGl gl;
  if (!gl.Open(engine, 64, 36)) GTEST_SKIP() << "no off-screen OpenGL here: " << gl.why;
  gl::GlRenderer* renderer = gl.renderer;
  ASSERT_TRUE(renderer->ok()) << renderer->error();
  Camera* cam = CreateObject("Main Camera")->AddComponent<Camera>();
  cam->clearFlags = CameraClearFlags::SolidColor;
  int shown = 0;
  Rgb picture;
  renderer->onFrameDrawn = [&] {
    ++shown;
    Picture pic;
    ASSERT_TRUE(renderer->ReadPixels(pic.w, pic.h, pic.px));
    picture = pic.At(0.5f, 0.5f);
  };
  auto frame = [&](glm::vec4 colour) {
    cam->backgroundColor = colour;
    HeadlessDriver(engine).RunFrames(1);
  };
  frame({1, 0, 0, 1});
  EXPECT_EQ(shown, 0) << "waits for the next frame";
  frame({0, 1, 0, 1});
  EXPECT_EQ(shown, 1);
  EXPECT_GT(picture.r, 200) << "the red frame, shown before the green one was drawn over it";
  EXPECT_LT(picture.g, 50);
  renderer->Present();
  EXPECT_EQ(shown, 2);
  EXPECT_GT(picture.g, 200) << "the green frame, at once";
  renderer->Present();
  EXPECT_EQ(shown, 2) << "nothing waiting";
  frame({0, 0, 1, 1});
  renderer->Resize(80, 45);
  EXPECT_EQ(shown, 3);
  EXPECT_GT(picture.b, 200) << "the blue frame, before the output was made anew";
  SceneManager::Register("PresentTestEmpty", [](Scene&) {});
  frame({1, 1, 0, 1});
  SceneManager::LoadScene("PresentTestEmpty");
  HeadlessDriver(engine).RunFrames(1);  // draws (the camera is still there), then loads
  EXPECT_EQ(shown, 5) << "the yellow frame when the next began, that one before the load";
  // A frame with no camera at all (a black one) shows the frame before it first.
  cam = CreateObject("Main Camera")->AddComponent<Camera>();  // the load took the last one away
  cam->clearFlags = CameraClearFlags::SolidColor;
  frame({1, 0, 1, 1});
  Destroy(cam->gameObject());
  HeadlessDriver(engine).RunFrames(1);
  EXPECT_EQ(shown, 6);
  EXPECT_GT(picture.r + picture.b, 400) << "the magenta frame, not the black one after it";
}

// The shadow map is drawn at the start of the frame for the first screen camera that wants it,
// before the cameras with pictures of their own; that camera uses it, and a camera drawn earlier
// that wants shadows of its own still gets them (drawing the map again for the screen's).
TEST(RenderOffscreen, ShadowsDrawnFirstServeTheScreenCameraAndEarlierViewsStillGetTheirOwn) {
  Engine engine;
  OffscreenGl gl;
  if (!gl.Open(engine, 320, 180)) GTEST_SKIP() << "no off-screen OpenGL here: " << gl.why;
  gl::GlRenderer* renderer = gl.renderer;
  ASSERT_TRUE(renderer->ok()) << renderer->error();
  SunlitGroundAndBox();
  GameObject* camObj = CreateObject("Main Camera");
  camObj->transform().SetPosition({0, 3, 0});
  camObj->transform().SetRotation(Maths::Euler(10.0f, 0.0f, 0.0f));
  camObj->AddComponent<Camera>();
  // A view of its own picture (drawn before every screen camera), from the other side.
  GameObject* rearObj = CreateObject("Rear");
  rearObj->transform().SetPosition({0, 3, 20});
  rearObj->transform().SetRotation(Maths::Euler(10.0f, 180.0f, 0.0f));
  Camera* rear = rearObj->AddComponent<Camera>();
  rear->targetTexture = Texture::CreateRenderTarget("Rear", 64, 64);

  auto shadowed = [&](int& shadowDraws) {
    HeadlessDriver(engine).RunFrames(1);
    shadowDraws = renderer->Stats().shadowDrawCalls;
    Picture pic;
    EXPECT_TRUE(renderer->ReadPixels(pic.w, pic.h, pic.px));
    return ShadowBesideBox(pic);
  };
  int alone = 0, both = 0;
  rear->renderShadows = false;
  EXPECT_TRUE(shadowed(alone)) << "the screen camera's shadows, from the map drawn first";
  EXPECT_GT(alone, 0);
  rear->renderShadows = true;
  EXPECT_TRUE(shadowed(both)) << "the screen camera's map, drawn again after the earlier view's";
  EXPECT_EQ(both, 2 * alone) << "one map for each";
}

namespace {

struct Offscreen {
  std::unique_ptr<gl::EglContext> context;
  std::unique_ptr<Engine> engine;
  gl::GlRenderer* renderer = nullptr;
  std::string why;

  explicit Offscreen(int w = 160, int h = 90) {
    context = gl::EglContext::Create(&why);
    if (!context) return;
    engine = std::make_unique<Engine>();
    auto owned = std::make_unique<gl::GlRenderer>(w, h);
    renderer = owned.get();
    engine->SetRender(std::move(owned));
    RenderSettings::Reset();
    RenderSettings::Current().fog = false;
  }
  Picture Frame() {
    HeadlessDriver(*engine).RunFrames(1);
    Picture pic;
    EXPECT_TRUE(renderer->ReadPixels(pic.w, pic.h, pic.px));
    return pic;
  }
};

GameObject* MakeQuad(const char* name, glm::vec3 centre, float half, bool facingCamera, MaterialRef material) {
  GameObject* g = CreateObject(name);
  g->transform().SetPosition(centre);
  auto mesh = std::make_shared<Mesh>();
  glm::vec3 a(-half, -half, 0), b(-half, half, 0), c(half, half, 0), d(half, -half, 0);
  if (facingCamera) MeshBuilder(*mesh).Quad(a, b, c, d);  // clockwise seen from -z
  else MeshBuilder(*mesh).Quad(d, c, b, a);
  g->AddComponent<MeshFilter>()->mesh = mesh;
  g->AddComponent<MeshRenderer>()->SetMaterial(std::move(material));
  return g;
}

}  // namespace

// A window far larger than a render target may be (a window manager's 32767 x 32767): the picture
// is drawn at the largest size the driver holds, in the window's proportions, and still shows.
TEST(RenderOffscreen, OversizedTargetsAreClampedInProportion) {
  Offscreen o;
  if (!o.context) GTEST_SKIP() << "no off-screen OpenGL here: " << o.why;
  const glm::ivec2 most = gl::GlRenderer::MaxTargetSize();
  EXPECT_LE(most.x, 8192);
  GameObject* camObj = CreateObject("Main Camera");
  camObj->AddComponent<Camera>()->backgroundColor = {0.2f, 0.6f, 0.9f, 1};
  camObj->GetComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{32767, 64}, Case{100, 40000}, Case{20000, 20000}}) {
    o.renderer->Resize(c.w, c.h);
    EXPECT_TRUE(o.renderer->ok()) << c.w << "x" << c.h << ": " << o.renderer->error();
    const double scale = std::min(static_cast<double>(most.x) / c.w, static_cast<double>(most.y) / c.h);
    EXPECT_NEAR(o.renderer->width(), c.w * scale, 1.0) << c.w << "x" << c.h;
    EXPECT_NEAR(o.renderer->height(), c.h * scale, 1.0) << c.w << "x" << c.h;
    if (c.w == c.h) continue;  // a whole frame that large is too slow to draw in a test
    Picture pic = o.Frame();
    EXPECT_EQ(pic.w, o.renderer->width());
    EXPECT_GT(pic.At(0.99f, 0.99f).b, 150) << "the far corner is drawn, not left black";
  }
}

// Light is worked out per vertex and the texture per pixel: a texture still shows its texels
// across a face, and a lit two-sided face seen from behind is lit as the side that faces us.
TEST(RenderOffscreen, TexturesShowAndTwoSidedFacesAreLitFromBehind) {
  Offscreen o;
  if (!o.context) GTEST_SKIP() << "no off-screen OpenGL here: " << o.why;
  ASSERT_TRUE(o.renderer->ok()) << o.renderer->error();
  GameObject* sun = CreateObject("Sun");  // shining along +z, straight onto faces turned to -z
  sun->AddComponent<Light>()->shadows = LightShadows::None;

  auto halves = Texture::Create("Halves", 2, 1);
  halves->SetPixel(0, 0, {0.9f, 0.1f, 0.1f, 1});
  halves->SetPixel(1, 0, {0.1f, 0.1f, 0.9f, 1});
  halves->filter = TextureFilter::Point;
  auto textured = Material::Create("Textured", "Standard");
  textured->mainTexture = halves;
  auto litShader = std::make_shared<Shader>(*Shader::Find("Standard"));
  litShader->twoSided = true;
  auto twoSided = std::make_shared<Material>("TwoSided", litShader, glm::vec4(0.8f, 0.8f, 0.8f, 1));
  MakeQuad("Textured", {-5, 0, 0}, 2, true, textured);
  MakeQuad("Front", {0, 0, 0}, 2, true, Material::Create("Front", "Standard", {0.8f, 0.8f, 0.8f, 1}));
  MakeQuad("Back", {5, 0, 0}, 2, false, twoSided);

  GameObject* camObj = CreateObject("Main Camera");
  camObj->tag = "MainCamera";
  camObj->transform().SetPosition({0, 0, -10});
  camObj->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
  camObj->GetComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;

  Picture pic = o.Frame();
  Rgb left = pic.At(0.21f, 0.5f), right = pic.At(0.30f, 0.5f);
  EXPECT_NE(left.r > left.b, right.r > right.b) << "one half of the textured face red, the other blue";
  EXPECT_GT(std::abs(left.r - right.r), 80);
  Rgb front = pic.At(0.5f, 0.5f), back = pic.At(0.744f, 0.5f);
  EXPECT_GT(front.Sum(), 450) << "the face turned to the sun is in full light";
  EXPECT_NEAR(back.Sum(), front.Sum(), front.Sum() / 10) << "the two-sided face's back catches the same light";
}

// An overview camera (the minimap) keeps its picture while nothing it sees changes, draws again
// when something does, and never keeps a picture through which the main view shows.
TEST(RenderOffscreen, OverviewPictureIsKeptUntilWhatItSeesChanges) {
  Offscreen o;
  if (!o.context) GTEST_SKIP() << "no off-screen OpenGL here: " << o.why;
  ASSERT_TRUE(o.renderer->ok()) << o.renderer->error();
  GameObject* sun = CreateObject("Sun");  // straight down
  sun->transform().SetRotation(Maths::Euler(90.0f, 0.0f, 0.0f));
  sun->AddComponent<Light>()->shadows = LightShadows::None;

  GameObject* camObj = CreateObject("Main Camera");
  camObj->tag = "MainCamera";
  Camera* main = camObj->AddComponent<Camera>();
  main->clearFlags = CameraClearFlags::SolidColor;
  main->backgroundColor = {0, 0, 1, 1};
  main->cullingMask = Layers::kAll & ~(1u << Layers::kMinimap);

  // The right half of the screen, looking down on 40 x 40 m; clears only depth, as the race's does.
  GameObject* mapObj = CreateObject("Minimap");
  mapObj->transform().SetPosition({0, 50, 0});
  mapObj->transform().SetRotation(Maths::Euler(90.0f, 0.0f, 0.0f));
  Camera* map = mapObj->AddComponent<Camera>();
  map->orthographic = true;
  map->orthographicSize = 20.0f;
  map->depth = 1;
  map->rect = {0.5f, 0.0f, 0.5f, 1.0f};
  map->clearFlags = CameraClearFlags::Depth;
  map->cullingMask = 1u << Layers::kMinimap;
  map->renderShadows = false;
  GameObject* ground = MakeBox("Ground", {0, -1, 0}, {200, 1, 200}, {0.2f, 0.8f, 0.2f, 1});
  GameObject* marker = MakeBox("Marker", {0, 0, 0}, {8, 1, 8}, {0.9f, 0.1f, 0.1f, 1});
  ground->layer = marker->layer = Layers::kMinimap;

  const Picture drawn = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0);
  const Picture kept = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 1);
  EXPECT_EQ(kept.px, drawn.px) << "the kept picture is the one drawn";
  EXPECT_GT(kept.At(0.75f, 0.5f).r, 200) << "the marker in the middle of the map";

  marker->transform().SetPosition({12, 0, 0});
  Picture moved = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0) << "the marker moved: drawn again";
  EXPECT_GT(moved.At(0.75f, 0.5f).g, 150) << "ground where the marker was";
  o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 1);

  // The map follows in whole pixels of its picture (90 of them over 40 m): it copies out the part
  // it sees now instead of drawing again, and that part is what a fresh draw there shows.
  const float pixel = 40.0f / 90.0f;
  mapObj->transform().SetPosition({6 * pixel, 50, -4 * pixel});
  const Picture scrolled = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 1) << "moved by whole pixels: kept";
  EXPECT_NE(scrolled.px, moved.px) << "the map moved";
  // What comes into the view's margins from outside the picture (which reaches 37.8 m either side
  // of where it was drawn) cannot show before the view leaves the picture: kept. What leaves the
  // picture still shows in it where it was: drawn again.
  GameObject* edge = MakeBox("Edge", {39.0f, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
  edge->layer = Layers::kMinimap;
  o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 1) << "a box in the margins, outside the picture";
  marker->transform().SetPosition({42.5f, 0, 0});  // out of the picture, still in the margins
  o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0) << "the marker left the picture";
  edge->SetActive(false);
  marker->transform().SetPosition({12, 0, 0});
  o.Frame();
  marker->transform().SetPosition({12.5f, 0, 0});
  o.Frame();
  marker->transform().SetPosition({12, 0, 0});
  const Picture fresh = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0) << "the marker moved: drawn again";
  int differ = 0;
  for (size_t i = 0; i < fresh.px.size(); ++i) differ += std::abs(fresh.px[i] - scrolled.px[i]) > 40 ? 1 : 0;
  EXPECT_LT(differ, fresh.w * fresh.h / 100) << "the part copied out is the picture drawn there";
  mapObj->transform().SetPosition({6.5f * pixel, 50, -4 * pixel});
  o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0) << "half a pixel off: drawn again";
  mapObj->transform().SetPosition({0, 50, 0});
  o.Frame();

  // A marker on a live layer is drawn over the kept picture: it moves, the ground is not drawn again.
  marker->layer = Layers::kVehicle;
  map->cullingMask |= 1u << Layers::kVehicle;
  map->liveLayers = 1u << Layers::kVehicle;
  o.Frame();
  o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 1);
  marker->transform().SetPosition({0, 0, 0});
  const Picture live = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 1) << "only a live marker moved: the picture is kept";
  EXPECT_GT(live.At(0.75f, 0.5f).r, 200) << "the live marker where it is now";
  EXPECT_LT(live.At(0.75f, 0.5f).g, 100);
  EXPECT_GT(live.At(0.95f, 0.1f).g, 150) << "and the kept ground around it";
  marker->layer = Layers::kMinimap;
  map->liveLayers = 0;

  // Without the ground the map covers only the marker: the main view shows around it, and that
  // view changes under a map that itself does not.
  ground->SetActive(false);
  o.Frame();
  o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0);
  main->backgroundColor = {1, 1, 0, 1};
  Picture through = o.Frame();
  EXPECT_EQ(o.renderer->Stats().viewsReused, 0);
  Rgb corner = through.At(0.55f, 0.1f);
  EXPECT_GT(corner.r, 200);
  EXPECT_GT(corner.g, 200);
  EXPECT_LT(corner.b, 60) << "the main view's new colour shows through the map";
}

// At a render scale below 1 the views are drawn smaller and stretched: the picture keeps its size,
// every view its place (the corner minimap too), and a scale of 1 draws straight into it again.
TEST(RenderOffscreen, ScaledViewsFillTheWholePicture) {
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
  CreateObject("Sun")->AddComponent<Light>();
  MakeBox("Red", {0, 0, 10}, {4, 4, 1}, {0.9f, 0.1f, 0.1f, 1});
  GameObject* eye = CreateObject("Eye");
  eye->AddComponent<Camera>();
  GameObject* mapObj = CreateObject("Map");
  Camera* map = mapObj->AddComponent<Camera>();
  map->depth = 1;
  map->rect = {0.75f, 0.75f, 0.25f, 0.25f};
  map->clearFlags = CameraClearFlags::SolidColor;
  map->backgroundColor = {1, 0, 1, 1};
  map->cullingMask = 0;

  for (float scale : {0.5f, 0.3f, 1.0f}) {
    SCOPED_TRACE(scale);
    RenderSettings::Current().renderScale = scale;
    HeadlessDriver(engine).RunFrames(1);
    Picture pic;
    ASSERT_TRUE(renderer->ReadPixels(pic.w, pic.h, pic.px));
    ASSERT_EQ(pic.w, 320);
    ASSERT_EQ(pic.h, 180);
    Rgb box = pic.At(0.5f, 0.5f);
    EXPECT_GT(box.r, box.g + 60) << "the red box in the middle";
    Rgb sky = pic.At(0.1f, 0.1f);
    EXPECT_GT(sky.b, sky.r) << "sky in the top left";
    Rgb corner = pic.At(0.95f, 0.05f);
    EXPECT_GT(corner.r, 200);
    EXPECT_GT(corner.b, 200);
    EXPECT_LT(corner.g, 60) << "the minimap's magenta in the top right corner";
    Rgb below = pic.At(0.95f, 0.35f);
    EXPECT_FALSE(below.r > 200 && below.b > 200 && below.g < 60) << "and only there";
  }
}
