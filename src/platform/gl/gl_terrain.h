#pragma once
// Terrain drawing: the heightfield cut into chunks of 32 x 32 cells, each with four levels of
// detail (every 1st, 2nd, 4th, 8th sample) and a skirt hanging down its edges so that the seams
// between neighbours of different detail do not open. Vertex colours carry the painted layer
// weights (r, g, b, a = layers 0..3) for the Terrain shader.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/mesh.h"
#include "platform/terrain.h"

namespace platform::gl {

struct TerrainChunk {
  glm::vec3 min{0.0f}, max{0.0f};  // local bounds (corner-relative)
  MeshRef lods[4];
  unsigned layers = 0;  // bit i: layer i has a weight above kLayerWeightShown somewhere in the chunk
};

// A layer weighing no more than this (of the four's sum) nowhere in a chunk is not drawn there.
inline constexpr float kLayerWeightShown = 0.004f;

struct TerrainMeshes {
  std::weak_ptr<TerrainData> data;
  std::uint64_t version = ~0ull;
  std::vector<TerrainChunk> chunks;
};

// Builds the chunks of `data` (local space: the terrain corner at the origin).
void BuildTerrainMeshes(const TerrainData& data, TerrainMeshes& out);
// The detail level for a chunk `distance` metres from the camera.
int TerrainLod(float distance);

}  // namespace platform::gl
