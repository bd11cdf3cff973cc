// Rounding and number forms shown to the player.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/format.h"
#include "platform/maths.h"

using namespace platform;

TEST(Rounding, HalfToEvenByDefaultHalfAwayForN0) {
  struct Case {
    float in;
    int even;
  };
  for (auto c : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{-0.5f, 0}, Case{-1.5f, -2}, Case{2.4f, 2},
                 Case{2.6f, 3}, Case{99.5f, 100}})
    EXPECT_EQ(Maths::RoundToInt(c.in), c.even) << c.in;
  EXPECT_EQ(Maths::RoundHalfAwayFromZero(2.5), 3.0);
  EXPECT_EQ(Maths::RoundHalfAwayFromZero(-2.5), -3.0);
  EXPECT_DOUBLE_EQ(Maths::RoundDigits(0.125, 2), 0.12);
  EXPECT_DOUBLE_EQ(Maths::RoundDigits(0.135, 2), 0.14);
  // The same bits as rounding against pow(10, digits), for every number of digits.
  for (int digits = -1; digits <= 10; ++digits)
    for (const double v : {0.125, 37.4996, -2.71828182845, 12345.678901, 99.995}) {
      const double scale = std::pow(10.0, digits);
      const double expected = std::nearbyint(std::nearbyint(v * scale * 1e6) / 1e6) / scale;
      EXPECT_EQ(Maths::RoundDigits(v, digits), expected) << v << " to " << digits;
    }
}

TEST(Format, Tables) {
  struct P {
    int in;
    const char* out;
  };
  for (auto c : {P{0, "00"}, P{7, "07"}, P{12, "12"}, P{123, "123"}, P{-5, "-05"}}) EXPECT_EQ(Format::Pad2(c.in), c.out);
  struct N {
    double in;
    const char* out;
  };
  for (auto c : {N{0, "0"}, N{999, "999"}, N{1000, "1,000"}, N{1234567.5, "1,234,568"}, N{2.5, "3"}, N{-1234.5, "-1,235"},
                 N{-0.4, "0"}, N{1e9, "1,000,000,000"}})
    EXPECT_EQ(Format::N0(c.in), c.out) << c.in;
  for (auto c : {N{0, "0"}, N{1, "1"}, N{0.1, "0.1"}, N{3.14159265, "3.141593"}, N{1234567, "1234567"},
                 N{12345678, "1.234568E+07"}, N{0.5f, "0.5"}, N{-2.25, "-2.25"}, N{100.0, "100"}, N{0.000012345, "1.2345E-05"}, N{0.0001, "0.0001"}})
    EXPECT_EQ(Format::General(c.in), c.out) << c.in;
}

TEST(Maths, EulerConventionsRoundTrip) {
  // +90 heading turns +z to +x (a right turn seen from above).
  glm::vec3 f = Maths::Euler(0, 90, 0) * glm::vec3(0, 0, 1);
  EXPECT_NEAR(f.x, 1.0f, 1e-5f);
  for (glm::vec3 e : {glm::vec3(10, 20, 30), glm::vec3(350, 181, 5), glm::vec3(0, 270, 0), glm::vec3(45, 0, 300)}) {
    glm::vec3 back = Maths::ToEuler(Maths::Euler(e));
    glm::quat a = Maths::Euler(e), b = Maths::Euler(back);
    EXPECT_LT(Maths::Angle(a, b), 0.01f) << e.x << "," << e.y << "," << e.z;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  glm::quat look = Maths::LookRotation({1, 0, 1});
  EXPECT_NEAR(Maths::ToEuler(look).y, 45.0f, 1e-3f);
  EXPECT_NEAR(Maths::DeltaAngle(350, 10), 20.0f, 1e-5f);
  EXPECT_NEAR(Maths::Angle(glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0)), 180.0f, 1e-4f);
  EXPECT_EQ(Maths::PerlinNoise(3, 4), 0.5f);
  float n = Maths::PerlinNoise(3.3f, 4.7f);
  EXPECT_GE(n, 0.0f);
  EXPECT_LE(n, 1.0f);
}

// The heading and roll alone are ToEuler's to the bit, gimbal lock and unnormalised input included:
// game rules that read only one of them keep their results.
TEST(MathsTest, HeadingAndRollAloneMatchTheFullConversion) {
  std::vector<glm::quat> qs = {Maths::Euler(90, 30, 0), Maths::Euler(-90, 200, 10), glm::quat(2, 0, 0, 0),
                               glm::quat(0.3f, -0.2f, 0.9f, 0.1f)};
  for (int i = 0; i < 500; ++i)
    qs.push_back(Maths::Euler(std::fmod(i * 37.3f, 360.0f), std::fmod(i * 71.9f, 360.0f) - 180.0f, std::fmod(i * 13.7f, 90.0f)));
  for (const glm::quat& q : qs) {
    const glm::vec3 e = Maths::ToEuler(q);
    EXPECT_EQ(Maths::EulerY(q), e.y);
    EXPECT_EQ(Maths::EulerZ(q), e.z);
  }
  // A roll between two angles is what EulerZ says, near level (the quick answer) and far from it,
  // including rolls just either side of the bounds.
  for (int i = 0; i < 720; ++i)
    qs.push_back(Maths::Euler(std::fmod(i * 7.1f, 40.0f) - 20.0f, i * 3.3f, i * 0.5f));
  for (float roll : {79.99f, 80.0f, 80.01f, 279.99f, 280.0f, 280.01f, 26.9f, 27.1f, 333.1f})
    qs.push_back(Maths::Euler(0.0f, 15.0f, roll));
  for (const glm::quat& q : qs) {
    const float z = Maths::EulerZ(q);
    EXPECT_EQ(Maths::RollBetween(q, 80.0f, 280.0f), z > 80.0f && z < 280.0f) << z;
    EXPECT_EQ(Maths::RollBetween(q, 30.0f, 330.0f), z > 30.0f && z < 330.0f) << z;
  }
}
