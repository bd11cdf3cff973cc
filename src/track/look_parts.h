#pragma once
// Shared by the track look's files: the deterministic generator, the ground-cell buckets the
// scenery is merged into, and ground queries. Internal to the track look.
#include <cstdint>
#include <map>
#include <utility>

#include <glm/glm.hpp>

#include "platform/render_shapes.h"
#include "track/track_builder.h"

namespace tracklook::detail {

inline constexpr float kSceneryCell = 60.0f;

// A small deterministic generator: the same layout always gets the same forest.
struct Rng {
  std::uint64_t s;
  float Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(s >> 40) / static_cast<float>(1ull << 24);
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

// Scenery builders bucketed by ground cell, so that each cell draws as one mesh. Landmarks (the
// few big things: cranes, ships, the lighthouse, hangars, mesas) have buckets of their own, drawn
// on the default layer: mirrors and overview cameras show them, not the small scenery.
struct Cells {
  std::map<std::pair<int, int>, platform::MeshRef> meshes;
  std::map<std::pair<int, int>, platform::MeshRef> landmarks;
  platform::MeshBuilder At(glm::vec3 p) { return In(meshes, p); }
  platform::MeshBuilder Landmark(glm::vec3 p) { return In(landmarks, p); }

 private:
  static platform::MeshBuilder In(std::map<std::pair<int, int>, platform::MeshRef>& buckets, glm::vec3 p);
};

// Ground height of the terrain under a world point.
float Ground(const TrackGeometry& geo, float x, float z);
// Distance in x/z from a point to the route's centre line (coarse, every 3rd sample).
float RouteDistance(const TrackGeometry& geo, glm::vec2 p);
// A level frame at a route point, on the ground: z along the route, x to its right.
glm::mat4 Frame(const RouteFrame& f, float groundY);

// Scenery models (in the builder's current frame unless a base is given).
void Tree(platform::MeshBuilder& b, glm::vec3 base, float s, float hue);
void RoundTree(platform::MeshBuilder& b, glm::vec3 base, float s, float hue);
void Rock(platform::MeshBuilder b, glm::vec3 base, float s, float yaw,
          glm::vec4 colour = glm::vec4(0.50f, 0.47f, 0.44f, 1.0f));
void Building(platform::MeshBuilder& b, glm::vec3 base, glm::vec3 size, float yaw, float tint);
void Cactus(platform::MeshBuilder b, glm::vec3 base, float s, float hue);
void Spire(platform::MeshBuilder b, glm::vec3 base, float s, float hue);
// `stacks` stacks of two or three shipping containers side by side, turned by `yaw` (radians).
void Containers(platform::MeshBuilder b, glm::vec3 base, float yaw, int stacks, int seed);

// The layout's own landmarks and fill (harbour cranes and containers, the lighthouse, dunes'
// cacti, hangars and the runway, hedges, ...), added to `cells`; `root` takes anything that is
// not merged scenery (water, text).
void DressLand(platform::GameObject& root, const TrackGeometry& geo, Cells& cells, Rng& rng);

}  // namespace tracklook::detail
