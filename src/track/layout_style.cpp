#include "track/layout_style.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/maths.h"

namespace track {

namespace {

namespace Maths = platform::Maths;

LayoutStyle Make(Land land, Mood mood, glm::vec3 ground, glm::vec3 sand) {
  LayoutStyle s;
  s.land = land;
  s.mood = mood;
  s.ground = ground;
  s.sand = sand;
  return s;
}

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
  static const LayoutStyle meadow;
  static const LayoutStyle harbour = [] {
    LayoutStyle s = Make(Land::Harbour, Mood::Bright, {0.50f, 0.50f, 0.48f}, {0.62f, 0.60f, 0.55f});
    s.waterDepth = 2.2f;
    s.blendMetres = 1.0f;
    s.trees = 40;
    s.treesFrom = 14.0f;
    return s;
  }();
  static const LayoutStyle coast = [] {
    LayoutStyle s = Make(Land::Coast, Mood::Clear, {0.36f, 0.56f, 0.26f}, {0.86f, 0.78f, 0.58f});
    s.waterDepth = 9.0f;
    s.hillMetres = 36.0f;
    s.blendMetres = 45.0f;
    s.trees = 380;
    return s;
  }();
  static const LayoutStyle desert = [] {
    LayoutStyle s = Make(Land::Dunes, Mood::Warm, {0.86f, 0.70f, 0.46f}, {0.90f, 0.78f, 0.55f});
    s.hillMetres = 16.0f;
    s.hillScale = 70.0f;
    s.blendMetres = 40.0f;
    s.trees = 0;
    return s;
  }();
  static const LayoutStyle canyon = [] {
    LayoutStyle s = Make(Land::Canyon, Mood::Warm, {0.66f, 0.40f, 0.26f}, {0.78f, 0.58f, 0.40f});
    s.hillMetres = 26.0f;
    s.hillScale = 60.0f;
    s.blendMetres = 26.0f;
    s.trees = 0;
    return s;
  }();
  static const LayoutStyle forest = [] {
    LayoutStyle s = Make(Land::Meadow, Mood::Overcast, {0.20f, 0.40f, 0.17f}, {0.45f, 0.38f, 0.26f});
    s.trees = 1100;
    s.treesFrom = 7.0f;
    s.treeClumping = 0.25f;
    return s;
  }();
  static const LayoutStyle airfield = [] {
    LayoutStyle s = Make(Land::Airfield, Mood::Hazy, {0.44f, 0.58f, 0.30f}, {0.74f, 0.70f, 0.56f});
    s.hillMetres = 2.0f;
    s.trees = 60;
    s.treesFrom = 60.0f;
    return s;
  }();
  static const LayoutStyle hills = [] {
    LayoutStyle s = Make(Land::Farmland, Mood::Clear, {0.32f, 0.58f, 0.24f}, {0.80f, 0.70f, 0.48f});
    s.hillMetres = 55.0f;
    s.hillScale = 230.0f;
    s.trees = 260;
    s.treesFrom = 18.0f;
    s.treeClumping = 0.55f;
    return s;
  }();
  if (name == "harbour") return harbour;
  if (name == "coast") return coast;
  if (name == "desert") return desert;
  if (name == "canyon") return canyon;
  if (name == "forest") return forest;
  if (name == "airfield") return airfield;
  if (name == "hills") return hills;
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
