#pragma once
// What makes each layout its own place: how the land beyond the barriers is shaped (sea and
// quays, cliffs, dunes, canyon walls, flat airfield, rolling farmland), the colours it is painted
// in, its sky, and what stands on it. The geometry builder shapes and paints the terrain by it
// (terrain is solid everywhere, so nothing a bike can reach changes); the track look dresses the
// land by it. Layouts the table does not know get the meadow.
#include <string_view>

#include <glm/glm.hpp>

namespace track {

enum class Land {
  Meadow = 0,    // gentle noise hills
  Harbour = 1,   // quays at road level around the route, then a dock basin and the sea
  Coast = 2,     // hills inland, cliffs dropping into the sea on one side
  Dunes = 3,     // ridged sand dunes
  Canyon = 4,    // rock walls rising steeply a few metres past the run-off
  Airfield = 5,  // flat to the horizon
  Farmland = 6,  // rolling hills painted in fields
  Forest = 7,    // gentle hills under dense woods
};

enum class Mood { Clear = 0, Warm = 1, Hazy = 2, Bright = 3, Overcast = 4 };

struct LayoutStyle {
  Land land = Land::Meadow;
  Mood mood = Mood::Clear;
  // Terrain paint: the land's main layer (layer 1), the run-off sand (layer 2), fields (layer 3).
  glm::vec3 ground{0.30f, 0.55f, 0.22f};
  glm::vec3 sand{0.82f, 0.72f, 0.50f};
  glm::vec3 field{0.78f, 0.68f, 0.30f};
  float hillMetres = 30.0f;   // height range of the natural ground's noise
  float hillScale = 170.0f;   // metres per noise cell
  float blendMetres = 60.0f;  // from the run-off out to the natural ground
  // Water: its level below the lowest point of the road, metres; < 0 means none.
  float waterDepth = -1.0f;
  // Scenery fill beyond the barriers: how many trees, and how close to the barrier they start.
  int trees = 650;
  float treesFrom = 12.0f;
  float treeClumping = 0.42f;  // noise threshold: higher leaves more open ground
};

const LayoutStyle& StyleOf(std::string_view layoutName);

// The frame the land is shaped in: the route's centre and half extent (x/z), its lowest and mean
// road height, and which way the sea lies (x/z unit vector).
struct LandFrame {
  glm::vec2 centre{0.0f};
  glm::vec2 halfExtent{100.0f};
  float lowRoad = 0.0f;
  float meanRoad = 0.0f;
  glm::vec2 seaward{0.0f, 1.0f};
};

// The water's level, or a very low value when the layout has none.
float WaterLevel(const LayoutStyle& style, const LandFrame& frame);
// True where the open sea (or a dock basin) lies; d is the distance to the route's centre line.
bool IsSea(const LayoutStyle& style, const LandFrame& frame, glm::vec2 p, float d, float barrier);
// The ground height the land tends to away from the road at world (p.x, p.y), d metres from the
// route's centre line, with the road's run-off at `runoffY` nearby.
float NaturalGround(const LayoutStyle& style, const LandFrame& frame, glm::vec2 p, float d, float barrier,
                    float runoffY);

}  // namespace track
