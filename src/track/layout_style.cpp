#include "track/layout_style.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/maths.h"

namespace track {

namespace {

namespace Maths = platform::Maths;

// Quays reach this far past the barrier before the water.
constexpr float kQuayMetres = 26.0f;
// The coast keeps this much land between the barrier and the cliff edge.
constexpr float kCliffTopMetres = 32.0f;
// The coast's sea starts this share of the route's half size short of its centre line.
constexpr float kCoastSeaward = -0.1f;

float Smooth(float t) {
  t = Maths::Clamp01(t);
  return t * t * (3.0f - 2.0f * t);
}

// How far p lies to the sea side of the line through the route's centre, metres.
float Seaward(const LandFrame& f, glm::vec2 p) { return glm::dot(p - f.centre, f.seaward); }

}  // namespace

const LayoutStyle& StyleOf(std::string_view name) {
  struct Entry {
    std::string_view name;
    LayoutStyle style;
  };
  static const Entry table[] = {
      {"harbour", {.land = Land::Harbour, .mood = Mood::Bright, .ground = {0.50f, 0.50f, 0.48f}, .sand = {0.62f, 0.60f, 0.55f},
                   .blendMetres = 1.0f, .waterDepth = 2.2f, .trees = 40, .treesFrom = 14.0f}},
      {"coast", {.land = Land::Coast, .ground = {0.36f, 0.56f, 0.26f}, .sand = {0.86f, 0.78f, 0.58f}, .hillMetres = 36.0f,
                 .blendMetres = 45.0f, .waterDepth = 9.0f, .trees = 380}},
      {"desert", {.land = Land::Dunes, .mood = Mood::Warm, .ground = {0.86f, 0.70f, 0.46f}, .sand = {0.90f, 0.78f, 0.55f},
                  .hillMetres = 16.0f, .hillScale = 70.0f, .blendMetres = 40.0f, .trees = 0}},
      {"canyon", {.land = Land::Canyon, .mood = Mood::Warm, .ground = {0.66f, 0.40f, 0.26f}, .sand = {0.78f, 0.58f, 0.40f},
                  .hillMetres = 26.0f, .hillScale = 60.0f, .blendMetres = 26.0f, .trees = 0}},
      {"forest", {.land = Land::Forest, .mood = Mood::Overcast, .ground = {0.20f, 0.40f, 0.17f}, .sand = {0.45f, 0.38f, 0.26f},
                  .trees = 1100, .treesFrom = 7.0f, .treeClumping = 0.25f}},
      {"airfield", {.land = Land::Airfield, .mood = Mood::Hazy, .ground = {0.44f, 0.58f, 0.30f}, .sand = {0.74f, 0.70f, 0.56f},
                    .hillMetres = 2.0f, .trees = 60, .treesFrom = 60.0f}},
      {"hills", {.land = Land::Farmland, .ground = {0.32f, 0.58f, 0.24f}, .sand = {0.80f, 0.70f, 0.48f}, .hillMetres = 55.0f,
                 .hillScale = 230.0f, .trees = 260, .treesFrom = 18.0f, .treeClumping = 0.55f}},
  };
  static const LayoutStyle meadow;
  for (const Entry& e : table)
    if (e.name == name) return e.style;
  return meadow;
}

float WaterLevel(const LayoutStyle& s, const LandFrame& f) {
  return s.waterDepth < 0.0f ? -1e9f : f.lowRoad - s.waterDepth;
}

bool IsSea(const LayoutStyle& s, const LandFrame& f, glm::vec2 p, float d, float barrier) {
  switch (s.land) {
    case Land::Harbour:
      // Everything past the quays, except the town on the landward side.
      return d > barrier + kQuayMetres && Seaward(f, p) > -0.6f * glm::length(f.halfExtent);
    case Land::Coast:
      return d > barrier + kCliffTopMetres && Seaward(f, p) > kCoastSeaward * glm::length(f.halfExtent);
    default:
      return false;
  }
}

float NaturalGround(const LayoutStyle& s, const LandFrame& f, glm::vec2 p, float d, float barrier, float runoffY) {
  const float noise = Maths::PerlinNoise(p.x / s.hillScale, p.y / s.hillScale) - 0.5f;
  const float hills = f.meanRoad + noise * s.hillMetres;
  const float water = WaterLevel(s, f);
  switch (s.land) {
    case Land::Meadow:
    case Land::Forest:
      return hills;
    case Land::Harbour:
      // Flat quays a metre and a half above the water, a sheer wall, then the basin's floor.
      return IsSea(s, f, p, d, barrier) ? water - 6.0f : runoffY;
    case Land::Coast: {
      if (IsSea(s, f, p, d, barrier)) return water - 7.0f;
      // Inland hills; towards the sea the land levels out into a cliff top above the water.
      const float toEdge = Seaward(f, p) - kCoastSeaward * glm::length(f.halfExtent);
      const float cliffTop = std::max(runoffY, water + 12.0f);
      return hills + (cliffTop - hills) * Smooth((toEdge + 120.0f) / 100.0f);
    }
    case Land::Dunes: {
      // Ridges: folded noise, sharp crests, long slopes, across the prevailing wind.
      const float n = Maths::PerlinNoise(p.x / s.hillScale + p.y / (s.hillScale * 3.0f), p.y / (s.hillScale * 0.6f));
      const float ridge = 1.0f - std::abs(2.0f * n - 1.0f);
      return f.meanRoad - 2.0f + ridge * ridge * s.hillMetres + noise * 6.0f;
    }
    case Land::Canyon: {
      // Walls: the terrain's blend makes the steep rise; the rim stands high above the road, broken.
      return runoffY + 22.0f + noise * s.hillMetres;
    }
    case Land::Airfield:
      return f.meanRoad - 0.2f + noise * s.hillMetres;
    case Land::Farmland:
      return hills;
  }
  return hills;
}

}  // namespace track
