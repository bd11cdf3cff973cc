#include "platform/gl/gl_sky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform::gl {

GLuint MakeCloudTexture() {
  // Value noise on a 64-texel period: a hash per lattice point, smoothed once.
  constexpr int n = 64;
  auto hash = [](int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x & (n - 1)) * 374761393u + static_cast<std::uint32_t>(y & (n - 1)) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
  };
  std::vector<float> lattice(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float v = 0.0f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) v += hash(x + dx, y + dy) * ((dx == 0 ? 2.0f : 1.0f) * (dy == 0 ? 2.0f : 1.0f));
      lattice[static_cast<size_t>(y) * n + x] = std::clamp((v / 16.0f - 0.5f) * 2.2f + 0.5f, 0.0f, 1.0f);
    }
  // Bilinear, wrapping; (u, v) in periods.
  auto noise = [&](float u, float v) {
    const float fx = u * n - 0.5f, fy = v * n - 0.5f;
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    auto at = [&](int x, int y) { return lattice[static_cast<size_t>(y & (n - 1)) * n + (x & (n - 1))]; };
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    const float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
  };
  auto smoothstep = [](float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  };
  constexpr int size = 3 * n;  // a texel per lattice step of the finer octave
  std::vector<std::uint8_t> px(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / size, v = (static_cast<float>(y) + 0.5f) / size;
      const float coarse = noise(u, v), fine = noise(u * 3.0f + 0.05f, v * 3.0f + 0.05f);
      const float cover = smoothstep(0.52f, 0.8f, coarse * 0.62f + fine * 0.38f);
      std::fill_n(&px[(static_cast<size_t>(y) * size + x) * 4], 4, static_cast<std::uint8_t>(cover * 255.0f + 0.5f));
    }
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

int SkyBottomRow(const glm::mat4& viewProj, const glm::vec3& eye, const glm::vec3& up, float far, float floorY, int height) {
  // Sine of the steepest downward ray that may still miss everything.
  const float sinDown = (eye.y - floorY) / std::max(far, 1e-3f) + 0.02f;
  if (!(up.y > 0.3f) || !(sinDown < 0.9f) || height <= 0) return 0;
  const glm::mat4 inv = glm::inverse(viewProj);
  auto rises = [&](float x, float y) {  // whether the ray through NDC x, y may reach the sky
    const glm::vec4 n = inv * glm::vec4(x, y, -1.0f, 1.0f), f = inv * glm::vec4(x, y, 1.0f, 1.0f);
    const glm::vec3 d = glm::vec3(f) / f.w - glm::vec3(n) / n.w;
    return d.y > -sinDown * glm::length(d);
  };
  // Upright, a ray rises with the row: per column, the row where it starts to reach the sky.
  float lowest = 2.0f;  // NDC
  for (int i = 0; i <= 8; ++i) {
    const float x = -1.0f + 0.25f * static_cast<float>(i);
    if (rises(x, -1.0f)) return 0;  // down to the bottom edge
    if (!rises(x, 1.0f)) continue;  // not even at the top
    float lo = -1.0f, hi = 1.0f;
    for (int k = 0; k < 16; ++k) {
      const float mid = 0.5f * (lo + hi);
      (rises(x, mid) ? hi : lo) = mid;
    }
    lowest = std::min(lowest, lo);
  }
  if (lowest > 1.0f) return height;
  // A few rows more for the curve between the columns.
  return std::clamp(static_cast<int>(std::floor((lowest * 0.5f + 0.5f) * static_cast<float>(height))) - 4, 0, height);
}

}  // namespace platform::gl
