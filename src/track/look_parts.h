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

// How much of a scenery model to build: all of it for what is seen close, a few triangles of the
// same outline and colour for what is seen from beyond SceneryLod's switching distance.
enum class Detail { Near = 0, Far = 1 };

// Scenery builders bucketed by ground cell, so that each cell draws as one mesh; each cell has
// a far twin that SceneryLod shows in its place at a distance. Landmarks (the few big things:
// cranes, ships, the lighthouse, hangars, mesas) have buckets of their own, drawn on the default
// layer at one detail: mirrors and overview cameras show them, not the small scenery.
struct Cells {
  std::map<std::pair<int, int>, platform::MeshRef> meshes;
  std::map<std::pair<int, int>, platform::MeshRef> far;
  std::map<std::pair<int, int>, platform::MeshRef> landmarks;
  platform::MeshBuilder At(glm::vec3 p) { return In(meshes, p); }
  platform::MeshBuilder Far(glm::vec3 p) { return In(far, p); }
  platform::MeshBuilder Landmark(glm::vec3 p) { return In(landmarks, p); }
  // build(builder, detail) once into the near cell at p, once into its far twin.
  template <typename Build>
  void Both(glm::vec3 p, Build&& build) {
    build(At(p), Detail::Near);
    build(Far(p), Detail::Far);
  }

 private:
  static platform::MeshBuilder In(std::map<std::pair<int, int>, platform::MeshRef>& buckets, glm::vec3 p);
};

// Ground height of the terrain under a world point.
float Ground(const TrackGeometry& geo, float x, float z);
// The lowest ground under a footprint of `radius` metres round p (x/z): a model stood there shows
// no gap under its downhill side.
float Seat(const TrackGeometry& geo, glm::vec2 p, float radius);
// Distance in x/z from a point to the route's centre line (coarse, every 3rd sample).
float RouteDistance(const TrackGeometry& geo, glm::vec2 p);
// A level frame at a route point, on the ground: z along the route, x to its right.
glm::mat4 Frame(const RouteFrame& f, float groundY);

// Scenery models (in the builder's current frame unless a base is given), standing on `base`:
// faces that sit on the ground are left out.
void Tree(platform::MeshBuilder b, glm::vec3 base, float s, float hue, Detail d = Detail::Near);
void RoundTree(platform::MeshBuilder b, glm::vec3 base, float s, float hue, Detail d = Detail::Near);
void Pine(platform::MeshBuilder b, glm::vec3 base, float s, float hue, Detail d = Detail::Near);
void Rock(platform::MeshBuilder b, glm::vec3 base, float s, float yaw,
          glm::vec4 colour = glm::vec4(0.50f, 0.47f, 0.44f, 1.0f), Detail d = Detail::Near);
void Building(platform::MeshBuilder b, glm::vec3 base, glm::vec3 size, float yaw, float tint, Detail d = Detail::Near);
void Cactus(platform::MeshBuilder b, glm::vec3 base, float s, float hue, Detail d = Detail::Near);
void Spire(platform::MeshBuilder b, glm::vec3 base, float s, float hue, Detail d = Detail::Near);
// `stacks` stacks of two or three shipping containers side by side, turned by `yaw` (radians).
void Containers(platform::MeshBuilder b, glm::vec3 base, float yaw, int stacks, int seed);

// Open shapes for scenery: a prism of `sides` from radius r at `base` to topR at h above it, with
// its top capped when `top` (and topR > 0), never its bottom; a cone with its base capped when
// `underside` (seen from below when it stands above the eye).
void Prism(platform::MeshBuilder& b, glm::vec3 base, float r, float h, int sides, float topR, bool top);
void Cone(platform::MeshBuilder& b, glm::vec3 base, float r, float h, int sides, bool underside);
// A box with no bottom face.
void OpenBox(platform::MeshBuilder& b, glm::vec3 centre, glm::vec3 size);

// The layout's own landmarks and fill (harbour cranes and containers, the lighthouse, dunes'
// cacti, hangars and the runway, hedges, ...), added to `cells`; `root` takes anything that is
// not merged scenery (water, text).
void DressLand(platform::GameObject& root, const TrackGeometry& geo, Cells& cells, Rng& rng);

}  // namespace tracklook::detail
