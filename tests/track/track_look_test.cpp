// The track look's geometry shortcuts: the drawn strips' rows stay on the driven road, and the
// scenery's near and far cells (and near cells' shadows) switch by distance with slack, surviving
// destroyed renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/scene.h"
#include "track/scenery_lod.h"
#include "track/track_builder.h"
#include "track/track_data.h"

using namespace platform;

namespace {

// Distance in x/z/y from p to the segment a-b.
float ToSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
  const glm::vec3 ab = b - a;
  const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
  return glm::length(p - (a + ab * t));
}

TEST(TrackLookTest, DrawnStripsLeaveOutRowsOnlyWhereTheRoadRunsStraightBetweenTheKeptOnes) {
  for (const char* layout : {"airfield", "canyon"}) {
    auto data = trackdata::LoadTrack(layout);
    ASSERT_TRUE(data.value) << layout;
    const auto geo = BuildTrackGeometry(*data.value);
    const float edge = geo->SurfaceEdge(), barrier = geo->BarrierOffset();
    const std::vector<glm::vec3> across{{-barrier, 1, 0}, {-edge, 0, 0}, {edge, 0, 0}, {barrier, 1, 0}};
    const std::vector<int> rows = KeptSampleRows(*geo, across, 0.04f, 12);
    const int n = static_cast<int>(geo->samples.size());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 0);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    if (std::string(layout) == "airfield") {
      EXPECT_LT(rows.size() * 3, static_cast<size_t>(n)) << "long straights need few rows";
    }
    // Every sample's edges lie within the tolerance of the span drawn over them, and no span is
    // longer than asked.
    auto point = [&](int row, const glm::vec3& a) {
      const RouteFrame& f = geo->samples[static_cast<size_t>(row % n)];
      return f.position + f.right * a.x + glm::vec3(0, a.y, 0);
    };
    for (size_t k = 0; k < rows.size(); ++k) {
      const int from = rows[k], to = k + 1 < rows.size() ? rows[k + 1] : n;
      EXPECT_LE(to - from, 12) << layout << " row " << from;
      for (int m = from + 1; m < to; ++m)
        for (const glm::vec3& a : across)
          EXPECT_LT(ToSegment(point(m, a), point(from, a), point(to, a)), 0.041f) << layout << " row " << m;
    }
  }
}

struct SceneryLodTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  tracklook::SceneryLod* lod = nullptr;

  MeshRenderer* Renderer(const char* name) {
    GameObject* g = CreateObject(name);
    g->AddComponent<MeshFilter>()->mesh = std::make_shared<Mesh>();
    return g->AddComponent<MeshRenderer>();
  }
  void SetUp() override {
    lod = CreateObject("SceneryLook")->AddComponent<tracklook::SceneryLod>();
    for (float x : {0.0f, 200.0f}) {
      tracklook::SceneryLod::Cell c;
      c.min = {x, 0.0f};
      c.max = {x + 60.0f, 60.0f};
      c.near = Renderer("Cell");
      c.far = Renderer("FarCell");
      lod->cells.push_back(c);
    }
  }
  bool Near(size_t i) const {
    const auto& c = lod->cells[i];
    EXPECT_NE(c.near->enabled(), c.far->enabled()) << "cell " << i << " draws exactly one of its meshes";
    return c.near->enabled();
  }
};

TEST_F(SceneryLodTest, CellsSwitchToTheFarMeshPastTheDistanceWithSlackBothWays) {
  // nearMetres 110, slack 8: a far cell comes near under 102 m, a near one goes far past 118 m.
  struct Step {
    float eyeX;
    bool firstNear, secondNear;
  };
  const Step steps[] = {
      {30.0f, true, false},   // 170 m from the second cell
      {95.0f, true, false},   // 105 m: not yet
      {100.0f, true, true},   // 100 m: near
      {84.0f, true, true},    // 116 m: still near
      {80.0f, true, false},   // 120 m: far again
      {-60.0f, true, false},  // 60 m from the first cell
      {-125.0f, false, false},
  };
  for (const Step& s : steps) {
    lod->Apply({s.eyeX, 30.0f});
    EXPECT_EQ(Near(0), s.firstNear) << "eye at " << s.eyeX;
    EXPECT_EQ(Near(1), s.secondNear) << "eye at " << s.eyeX;
  }
  // Near cells cast shadows only close by (shadowMetres 40, the same slack).
  auto casts = [&](size_t i) { return lod->cells[i].near->castShadows == ShadowCasting::On; };
  lod->Apply({30.0f, 30.0f});
  EXPECT_TRUE(casts(0));
  lod->Apply({-45.0f, 30.0f});
  EXPECT_TRUE(casts(0)) << "45 m: within the slack";
  lod->Apply({-50.0f, 30.0f});
  EXPECT_FALSE(casts(0));
  EXPECT_TRUE(Near(0));
}

TEST_F(SceneryLodTest, ACellWhoseMeshIsGoneStillSwitchesItsOtherOne) {
  Destroy(lod->cells[1].near->gameObject());
  driver.RunFrames(1);
  ASSERT_FALSE(lod->cells[1].near);
  lod->Apply({230.0f, 30.0f});
  lod->Apply({-500.0f, 30.0f});
  EXPECT_TRUE(lod->cells[1].far->enabled());
  lod->Apply({230.0f, 30.0f});
  EXPECT_FALSE(lod->cells[1].far->enabled());
  EXPECT_FALSE(Near(0));  // 170 m away
}

}  // namespace
