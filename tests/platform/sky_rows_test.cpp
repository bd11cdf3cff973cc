// The rows the sky is drawn in over a terrain: below the returned row every view ray must meet the
// ground before the far plane (or a pixel of sky would be left out), and above the horizon the sky
// must be drawn.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gl/gl_sky.h"

using namespace platform::gl;

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kFar = 500.0f;

struct Pose {
  const char* name;
  float height;  // above the floor at 0
  float pitch;   // degrees, up positive
  float roll;    // degrees
};

struct View {
  glm::mat4 viewProj;
  glm::vec3 eye, up;
};

View Look(const Pose& p) {
  const glm::vec3 eye(0.0f, p.height, 0.0f);
  const float pitch = glm::radians(p.pitch), roll = glm::radians(p.roll);
  const glm::vec3 forward(0.0f, std::sin(pitch), std::cos(pitch));
  glm::vec3 up = glm::normalize(glm::cross(glm::cross(forward, glm::vec3(0, 1, 0)), forward));
  up = glm::vec3(glm::rotate(glm::mat4(1.0f), roll, forward) * glm::vec4(up, 0.0f));
  const glm::mat4 proj = glm::perspective(glm::radians(60.0f), static_cast<float>(kW) / kH, 0.3f, kFar);
  return {proj * glm::lookAt(eye, eye + forward, up), eye, up};
}

// Whether the ray through pixel (x, y) (y from the bottom) reaches the far plane above the floor.
bool MissesTheFloor(const View& v, float x, float y) {
  const glm::mat4 inv = glm::inverse(v.viewProj);
  const glm::vec2 ndc(2.0f * x / kW - 1.0f, 2.0f * y / kH - 1.0f);
  const glm::vec4 n = inv * glm::vec4(ndc, -1.0f, 1.0f), f = inv * glm::vec4(ndc, 1.0f, 1.0f);
  const glm::vec3 d = glm::normalize(glm::vec3(f) / f.w - glm::vec3(n) / n.w);
  return v.eye.y + d.y * kFar > 0.0f;  // the far plane is nearer along the ray than its length here
}

}  // namespace

TEST(SkyRows, EveryRowLeftOutIsCoveredByTheGround) {
  const Pose poses[] = {{"level, rider's eye", 3.0f, 0.0f, 0.0f},   {"chase, a little down", 3.0f, -8.0f, 0.0f},
                        {"leaning 20 degrees", 2.0f, -4.0f, 20.0f}, {"raised view", 40.0f, -20.0f, 0.0f},
                        {"looking up", 3.0f, 25.0f, 0.0f},          {"over a valley", 120.0f, -3.0f, 5.0f}};
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.name);
    const View v = Look(p);
    const int bottom = SkyBottomRow(v.viewProj, v.eye, v.up, kFar, 0.0f, kH);
    ASSERT_GE(bottom, 0);
    ASSERT_LE(bottom, kH);
    for (int y = 0; y < bottom; y += 2)
      for (int x = 0; x <= kW; x += 16) ASSERT_FALSE(MissesTheFloor(v, x, y + 0.5f)) << "pixel " << x << ", " << y;
  }
}

TEST(SkyRows, LeavesOutTheGroundBelowTheHorizonAndNothingAboveIt) {
  // Level at 3 m: the horizon is the middle row; the sky is drawn from a little below it.
  View v = Look({"level", 3.0f, 0.0f, 0.0f});
  int bottom = SkyBottomRow(v.viewProj, v.eye, v.up, kFar, 0.0f, kH);
  EXPECT_LT(bottom, kH / 2);
  EXPECT_GT(bottom, kH / 2 - 40);
  // Pitched down so far that even the top row looks at the ground: no sky at all.
  v = Look({"down", 3.0f, -40.0f, 0.0f});
  EXPECT_EQ(SkyBottomRow(v.viewProj, v.eye, v.up, kFar, 0.0f, kH), kH);
  // Whole views: the bottom row already sees the sky, the camera is rolled over, or it is so
  // high above the floor that no ray is sure to meet it.
  v = Look({"up", 3.0f, 40.0f, 0.0f});
  EXPECT_EQ(SkyBottomRow(v.viewProj, v.eye, v.up, kFar, 0.0f, kH), 0);
  v = Look({"on its side", 3.0f, 0.0f, 90.0f});
  EXPECT_EQ(SkyBottomRow(v.viewProj, v.eye, v.up, kFar, 0.0f, kH), 0);
  v = Look({"far above", 600.0f, -10.0f, 0.0f});
  EXPECT_EQ(SkyBottomRow(v.viewProj, v.eye, v.up, kFar, 0.0f, kH), 0);
}
