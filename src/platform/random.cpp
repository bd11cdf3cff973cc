#include "platform/random.h"

#include <cmath>

namespace platform::Random {
namespace {
// splitmix64 seeding a xoshiro256** state: small, fast and the same on every platform, unlike
// the standard distributions whose results differ between library versions.
std::uint64_t g_seed = 1;
std::uint64_t s[4];

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct Init {
  Init() { Seed(1); }
} g_init;
}  // namespace

void Seed(std::uint64_t seed) {
  g_seed = seed;
  std::uint64_t x = seed;
  for (auto& v : s) v = SplitMix(x);
}

std::uint64_t CurrentSeed() { return g_seed; }

std::uint64_t Next() {
  std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
  std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

int Range(int lo, int hi) {
  if (hi <= lo) return lo;
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
  // Rejection sampling keeps every value equally likely.
  std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r;
  do r = Next();
  while (r >= limit);
  return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

float Value() { return static_cast<float>((Next() >> 40) * (1.0 / 16777215.0)); }

float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

glm::vec3 InsideUnitSphere() {
  for (;;) {
    glm::vec3 v(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

}  // namespace platform::Random
