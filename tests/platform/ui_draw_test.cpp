// What the UI draws, headless: the shapes of fills and the batches of a screen.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/gl/gl_ui_pass.h"
#include "platform/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_font.h"

using namespace platform;
using namespace platform::ui;

namespace {

struct Area {
  float area = 0;
  glm::vec2 lo{1e9f}, hi{-1e9f};
};

Area Measure(const std::vector<glm::vec2>& tris) {
  Area a;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const glm::vec2 u = tris[i + 1] - tris[i], v = tris[i + 2] - tris[i];
    a.area += std::fabs(u.x * v.y - u.y * v.x) * 0.5f;
  }
  for (const glm::vec2& p : tris) {
    a.lo = glm::min(a.lo, p);
    a.hi = glm::max(a.hi, p);
  }
  return a;
}

}  // namespace

TEST(UiDrawTest, FillsCoverTheRightShareOfTheRightPart) {
  const Rect r{0, 0, 200, 100};  // area 20000
  const float pi = 3.14159265f;
  struct Case {
    const char* what;
    FillShape shape;
    float area;
    glm::vec2 lo, hi;  // bounds of what is drawn
  };
  const Case cases[] = {
      {"whole", {FillMethod::None, 0.3f}, 20000, {0, 0}, {200, 100}},
      {"left 30%", {FillMethod::Horizontal, 0.3f}, 6000, {0, 0}, {60, 100}},
      {"right 30%", {FillMethod::Horizontal, 0.3f, true}, 6000, {140, 0}, {200, 100}},
      {"top half", {FillMethod::Vertical, 0.5f, true}, 10000, {0, 50}, {200, 100}},
      {"radial quarter: top right", {FillMethod::Radial, 0.25f}, 5000, {100, 50}, {200, 100}},
      {"radial quarter reversed: top left", {FillMethod::Radial, 0.25f, true}, 5000, {0, 50}, {100, 100}},
      {"radial three quarters", {FillMethod::Radial, 0.75f}, 15000, {0, 0}, {200, 100}},
      {"over-full is full", {FillMethod::Radial, 1.5f}, 20000, {0, 0}, {200, 100}},
      {"ellipse", {FillMethod::None, 1, false, true}, pi * 100 * 50, {0, 0}, {200, 100}},
      {"ring half, radial", {FillMethod::Radial, 0.5f, false, true, 0.5f}, pi * 100 * 50 * 0.75f * 0.5f, {100, 0},
       {200, 100}},
      {"ellipse, left half", {FillMethod::Horizontal, 0.5f, false, true}, pi * 100 * 50 * 0.5f, {0, 0}, {100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Area a = Measure(FillTriangles(r, c.shape));
    EXPECT_NEAR(a.area, c.area, c.area * 0.01f);
    EXPECT_NEAR(a.lo.x, c.lo.x, 0.5f);
    EXPECT_NEAR(a.lo.y, c.lo.y, 0.5f);
    EXPECT_NEAR(a.hi.x, c.hi.x, 0.5f);
    EXPECT_NEAR(a.hi.y, c.hi.y, 0.5f);
  }
  for (float empty : {0.0f, -1.0f, std::nanf("")}) {
    EXPECT_TRUE(FillTriangles(r, {FillMethod::Radial, empty}).empty());
    EXPECT_TRUE(FillTriangles(r, {FillMethod::Horizontal, empty}).empty());
  }
}

TEST(UiDrawTest, AScreenOfTextsPanelsAndControlsIsOneBatchTexturedImagesAddTheirOwnRunsKeepTheOrder) {
  Engine engine;
  Screen::SetSize(1280, 720);
  GameObject* canvas = CreateCanvas("hud");
  auto* panel = Add<Panel>(canvas, "racePanel");
  panel->Stretch();
  panel->color = {0, 0, 0, 0.3f};
  for (int i = 0; i < 6; ++i) {
    auto* t = Add<Text>(panel, "row" + std::to_string(i));
    t->Place(Anchors::TopLeft, {20, -20 - 40.0f * i}, {300, 36});
    t->text = "排名 " + std::to_string(i + 1) + "/6";
    t->outlineColor = {0, 0, 0, 1};
  }
  Add<Button>(panel, "PauseResume")->text = "暂停";
  auto* nitro = Add<Image>(panel, "nitroBar");
  nitro->fillMethod = FillMethod::Horizontal;
  nitro->fillAmount = 0.5f;
  Add<Slider>(panel, "volume");
  HeadlessDriver(engine).RunFrames(1);

  UiDrawList list;
  BuildDrawList(list, 0.0);
  ASSERT_EQ(list.batches.size(), 1u);
  // One quad per glyph, its outline colour on its vertices: six lines of five glyphs, and the
  // button's two (labels are outlined too).
  int outlined = 0;
  for (const UiVertex& v : list.vertices) outlined += (!IsSolid(v) && (v.outline >> 24) > 0) ? 1 : 0;
  EXPECT_EQ(outlined, (6 * 5 + 2) * 4);
  for (std::uint32_t i : list.indices) ASSERT_LT(i, list.vertices.size());

  auto* picture = Add<Image>(panel, "trackImage");
  picture->texture = Texture::Create("track", 4, 4, {1, 0, 0, 1});
  picture->uvRect = {-3.25f, 0.0f, 8.0f, 1.0f};  // scrolled to the left: its coordinates start below 0
  Add<Text>(panel, "after")->text = "上";
  BuildDrawList(list, 0.0);
  ASSERT_EQ(list.batches.size(), 3u);  // atlas, the picture, atlas again for what lies above it
  EXPECT_EQ(list.batches[1].texture, picture->texture);

  // The GL pass draws runs of one kind each, with the program for that kind: together they are
  // the list's triangles in their order, and each holds only triangles of its kind.
  const std::vector<gl::UiRun> runs = gl::SplitRuns(list);
  ASSERT_FALSE(runs.empty());
  int next = 0;
  std::vector<gl::UiRun::Kind> kinds;
  for (const gl::UiRun& r : runs) {
    EXPECT_EQ(r.firstIndex, next);
    next = r.firstIndex + r.indexCount;
    if (kinds.empty() || kinds.back() != r.kind) kinds.push_back(r.kind);
    for (int i = r.firstIndex; i < next; ++i) {
      const UiVertex& v = list.vertices[list.indices[static_cast<size_t>(i)]];
      EXPECT_EQ(IsSolid(v), r.kind == gl::UiRun::Solid) << i;
    }
    EXPECT_EQ(r.texture, r.kind == gl::UiRun::Image ? picture->texture : nullptr);
  }
  EXPECT_EQ(next, static_cast<int>(list.indices.size()));
  // The panel beneath everything, its texts over it, ..., the picture, the text above it.
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], gl::UiRun::Solid);
  EXPECT_EQ(kinds[1], gl::UiRun::Atlas);
  EXPECT_EQ(kinds[kinds.size() - 2], gl::UiRun::Image);
  EXPECT_EQ(kinds.back(), gl::UiRun::Atlas);

  // A turned element is drawn turned: the needle's quad follows its rotation.
  panel->SetActive(false);
  auto* needle = Add<Image>(canvas, "needle");
  needle->Place(Anchors::BottomLeft, {400, 300}, {100, 10});
  needle->pivot = {0.0f, 0.5f};
  needle->SetRotation(90.0f);
  BuildDrawList(list, 0.0);
  ASSERT_EQ(list.vertices.size(), 6u);  // a triangle list of one quad
  for (const UiVertex& v : list.vertices) {
    EXPECT_NEAR(v.position.x, v.position.x < 400 ? 395 : 405, 0.01f);
    EXPECT_GE(v.position.y, 300 - 0.01f);
    EXPECT_LE(v.position.y, 400 + 0.01f);
  }
}

TEST(UiDrawTest, TheFontHasEveryCharacterOfTheGamesTexts) {
  // Every character of the game's Chinese texts (HUD, menu, prompts, pop-ups, log lines shown).
  const std::string texts =
      "个中为买了事会你佳关出分制前千卡名向吗回圈够客对局巡已币当总您想拥择持排数时最有服束查检次此比汰没测淘漂点的"
      "真秒移空箱米结续置藏行被计订设话象货购赛超足车辆输过这进逆选速邮长间隐：？！，。";
  GlyphAtlas& atlas = GlyphAtlas::Shared();
  ASSERT_TRUE(atlas.ok());
  std::string missing;
  for (char32_t c : DecodeUtf8(texts))
    if (!atlas.Get(c)) missing += EncodeUtf8(c);
  EXPECT_EQ(missing, "");
}
