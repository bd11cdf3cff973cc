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

// The triangles of one detail level of a chunk that show the same layers. Weights are
// interpolated across a triangle, so a layer weighing nothing at its three corners weighs nothing
// anywhere on it: drawn apart, each piece samples only the layers it shows (most of the ground
// shows one or two of the four), and the picture is the same.
struct TerrainPiece {
  MeshRef mesh;
  unsigned layers = 0;             // bit i: layer i weighs above kLayerWeightShown at a corner
  glm::vec3 min{0.0f}, max{0.0f};  // local bounds (corner-relative)
};

struct TerrainChunk {
  glm::vec3 min{0.0f}, max{0.0f};  // local bounds (corner-relative)
  std::vector<TerrainPiece> lods[4];
};

// A layer weighing no more than this (of the four's sum) at any corner of a triangle is not drawn
// on it.
inline constexpr float kLayerWeightShown = 0.004f;

// The layers a vertex of these weights shows (as the shader weighs them).
unsigned LayersShown(const glm::vec4& weights);
// Splits a mesh (positions, normals, colours = layer weights) into pieces by the layers each
// triangle shows, each piece with only the vertices it uses; pieces ordered by their layers.
std::vector<TerrainPiece> SplitByLayers(const Mesh& mesh);

struct TerrainMeshes {
  std::weak_ptr<TerrainData> data;
  std::uint64_t version = ~0ull;
  std::vector<TerrainChunk> chunks;
  std::vector<unsigned> layerSets;  // the distinct layers of all pieces, for building their programs
};

// Builds the chunks of `data` (local space: the terrain corner at the origin).
void BuildTerrainMeshes(const TerrainData& data, TerrainMeshes& out);
// The detail level for a chunk `distance` metres from the camera.
int TerrainLod(float distance);

}  // namespace platform::gl
