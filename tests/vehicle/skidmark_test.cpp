// The skid-mark ring: sections, quads, intensity, the distance skip and the wrap.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/scene.h"
#include "vehicle/skidmark.h"

using namespace platform;

namespace {

struct SkidmarkTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  Skidmark* marks = nullptr;
  void SetUp() override { marks = CreateObject("Skidmarks")->AddComponent<Skidmark>(); }
  static constexpr glm::vec3 kUp{0, 1, 0};
};

TEST_F(SkidmarkTest, SetUpAllocatesFullArraysAndAnUnshadowedRenderer) {
  EXPECT_EQ(marks->skidmarks.size(), 1024u);
  EXPECT_EQ(marks->vertices.size(), 4096u);
  EXPECT_EQ(marks->colors.size(), 4096u);
  EXPECT_EQ(marks->triangles.size(), 6144u);
  ASSERT_NE(marks->mf, nullptr);
  ASSERT_NE(marks->mr, nullptr);
  EXPECT_EQ(marks->mf->mesh, marks->marksMesh);
  EXPECT_TRUE(marks->marksMesh->dynamic);
  EXPECT_EQ(marks->mr->castShadows, ShadowCasting::Off);
  EXPECT_FALSE(marks->mr->receiveShadows);
}

TEST_F(SkidmarkTest, IntensityIsClampedAndNegativeAddsNothing) {
  struct Case {
    float intensity;
    int stored;  // -1: nothing added
  } cases[] = {{1.7f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.1f, -1}};
  for (const Case& c : cases) {
    const int before = marks->markIndex;
    const int index = marks->AddSkidMark({0, 0, 10.0f * before}, kUp, c.intensity, -1);
    if (c.stored < 0) {
      EXPECT_EQ(index, -1);
      EXPECT_EQ(marks->markIndex, before);
    } else {
      EXPECT_EQ(index, before);
      EXPECT_EQ(marks->skidmarks[index].Intensity, c.stored);
    }
  }
}

TEST_F(SkidmarkTest, FirstSectionAddsNoQuadAndTheSecondJoinsBothEdges) {
  const int a = marks->AddSkidMark({0, 0, 0}, kUp, 1.0f, -1);
  EXPECT_FALSE(marks->updated);
  EXPECT_FLOAT_EQ(marks->skidmarks[a].Pos.y, Skidmark::GROUND_OFFSET);
  const int b = marks->AddSkidMark({0, 0, 2}, kUp, 0.5f, a);
  EXPECT_TRUE(marks->updated);
  const auto& first = marks->skidmarks[a];
  const auto& second = marks->skidmarks[b];
  // Driving along +z on flat ground: d x up points to -x, so the "left" edge lies at -x.
  EXPECT_NEAR(second.Posl.x, -Skidmark::MARK_WIDTH * 0.5f, 1e-5f);
  EXPECT_NEAR(second.Posr.x, Skidmark::MARK_WIDTH * 0.5f, 1e-5f);
  EXPECT_NEAR(first.Posl.x, -Skidmark::MARK_WIDTH * 0.5f, 1e-5f);  // set from the mark's start
  EXPECT_EQ(first.Tangent, second.Tangent);
  const int i = b;
  EXPECT_EQ(marks->vertices[4 * i], first.Posl);
  EXPECT_EQ(marks->vertices[4 * i + 3], second.Posr);
  EXPECT_EQ(marks->colors[4 * i].a, 255);
  EXPECT_EQ(marks->colors[4 * i + 2].a, 127);
  const int expected[6] = {4 * i, 4 * i + 2, 4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(marks->triangles[6 * i + k], expected[k]);

  driver.RunFrames(1);  // late update uploads once
  EXPECT_FALSE(marks->updated);
  EXPECT_EQ(marks->marksMesh->vertices.size(), 4096u);
  EXPECT_NEAR(marks->marksMesh->colors[4 * i + 2].a, 127.0f / 255.0f, 1e-6f);
  EXPECT_TRUE(marks->haveSetBounds);
}

TEST_F(SkidmarkTest, CloseSectionContinuingAMarkIsSkippedButIndexZeroIsNotTested) {
  marks->AddSkidMark({0, 0, 0}, kUp, 1.0f, -1);       // index 0
  const int one = marks->AddSkidMark({0, 0, 5}, kUp, 1.0f, -1);
  EXPECT_EQ(marks->AddSkidMark({0, 0, 5.5f}, kUp, 1.0f, one), one);  // 0.5 m: skipped
  EXPECT_EQ(marks->markIndex, 2);
  // A lastIndex of 0 skips the distance test, even for a point on top of section 0: its edges
  // must still come out finite.
  const int k = marks->AddSkidMark({0, 0, 0}, kUp, 1.0f, 0);
  EXPECT_EQ(k, 2);
  EXPECT_TRUE(Maths::IsFinite(marks->skidmarks[k].Posl));
  EXPECT_TRUE(Maths::IsFinite(marks->vertices[4 * k]));
}

TEST_F(SkidmarkTest, RingWrapsAfter1024SectionsAndClearKeepsTheRing) {
  int last = -1;
  for (int n = 0; n < 1024; ++n) last = marks->AddSkidMark({0, 0, 2.0f * n}, kUp, 1.0f, last);
  EXPECT_EQ(last, 1023);
  EXPECT_EQ(marks->markIndex, 0);
  EXPECT_EQ(marks->AddSkidMark({0, 0, 5000}, kUp, 1.0f, last), 0);  // overwrites the oldest
  EXPECT_EQ(marks->skidmarks[0].LastIndex, 1023);
  // An index from outside the ring starts a new mark rather than reading past it.
  EXPECT_EQ(marks->skidmarks[marks->AddSkidMark({9, 0, 0}, kUp, 1.0f, 5000)].LastIndex, -1);

  marks->ClearSkidmarks();
  EXPECT_EQ(marks->markIndex, 2);
  EXPECT_EQ(marks->skidmarks[0].LastIndex, 1023);
  EXPECT_EQ(marks->vertices.size(), 4096u);
  EXPECT_EQ(marks->vertices[4], glm::vec3(0.0f));
  EXPECT_TRUE(marks->marksMesh->vertices.empty());
}

}  // namespace
