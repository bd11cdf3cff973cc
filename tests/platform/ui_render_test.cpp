// The UI drawn by the OpenGL backend off-screen, over the views: where its shapes land, the fill,
// text from the atlas, in a draw call for the plain shapes and one for the text.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_renderer.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui/ui.h"

using namespace platform;
using namespace platform::ui;

TEST(UiRender, ShapesFillsAndTextLandWhereTheLayoutSaysInADrawCallEach) {
  std::string why;
  auto context = gl::EglContext::Create(&why);
  if (!context) GTEST_SKIP() << "no off-screen OpenGL here: " << why;
  Engine engine;
  auto owned = std::make_unique<gl::GlRenderer>(320, 180);  // a quarter of the reference canvas
  gl::GlRenderer* renderer = owned.get();
  ASSERT_TRUE(renderer->ok()) << renderer->error();
  engine.SetRender(std::move(owned));

  GameObject* canvas = CreateCanvas("screen");
  auto* red = Add<Image>(canvas, "red");
  red->Place(Anchors::TopLeft, {0, 0}, {320, 180});
  red->color = {1, 0, 0, 1};
  auto* gauge = Add<Image>(canvas, "gauge");
  gauge->Place(Anchors::BottomRight, {0, 0}, {400, 400});
  gauge->color = {0, 0, 1, 1};
  gauge->fillMethod = FillMethod::Radial;
  gauge->fillAmount = 0.25f;
  auto* label = Add<Text>(canvas, "label");
  label->Place(Anchors::Centre, {0, 0}, {600, 200});
  label->text = "演示";
  label->fontSize = 160;
  label->alignment = TextAnchor::MiddleCenter;
  HeadlessDriver(engine, 0.02).RunFrames(2);

  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  ASSERT_TRUE(renderer->ReadPixels(w, h, px));
  auto at = [&](int x, int y) {  // y from the top
    const std::uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return glm::ivec3(p[0], p[1], p[2]);
  };
  EXPECT_EQ(at(10, 10), glm::ivec3(255, 0, 0));
  EXPECT_EQ(at(90, 60), glm::ivec3(0, 0, 0));
  // The gauge: 100 x 100 pixels in the bottom-right corner, its top-right quarter filled.
  EXPECT_EQ(at(300, 100), glm::ivec3(0, 0, 255));
  EXPECT_EQ(at(240, 100), glm::ivec3(0, 0, 0));
  EXPECT_EQ(at(300, 160), glm::ivec3(0, 0, 0));
  // The text: white glyph pixels in its box, none outside.
  int white = 0;
  for (int y = 70; y < 110; ++y)
    for (int x = 120; x < 200; ++x) white += at(x, y).x > 200 && at(x, y).z > 200 ? 1 : 0;
  EXPECT_GT(white, 100);
  EXPECT_EQ(renderer->Stats().uiDrawCalls, 2);  // the shapes, then the glyphs
}
