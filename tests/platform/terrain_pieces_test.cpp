// The terrain's chunks split by the layers their triangles show: every triangle drawn once, each
// with a program that samples every layer weighing anything on it and no other.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "platform/gl/gl_terrain.h"

using namespace platform;
using namespace platform::gl;

namespace {

using Corner = std::tuple<float, float, float>;
using Triangle = std::tuple<Corner, Corner, Corner>;

Corner At(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// A 65 x 65 ground of two chunks by two: asphalt (layer 0) west of x = 40 m, grass (layer 1) east
// of it, a sand (layer 2) patch in the north-east, and one faint wisp of gravel (layer 3) too light
// to be drawn.
TerrainData Ground() {
  TerrainData td;
  td.size = {128.0f, 10.0f, 128.0f};
  td.splatPrototypes.resize(4);
  td.SetHeightmapResolution(65);
  for (int z = 0; z < 65; ++z)
    for (int x = 0; x < 65; ++x) td.SetHeight(x, z, 0.5f + 0.3f * std::sin(x * 0.3f) * std::cos(z * 0.2f));
  td.SetAlphamapResolution(64, 64);
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x) {
      glm::vec4 w(x < 20 ? 1.0f : 0.0f, x < 20 ? 0.0f : 1.0f, 0.0f, 0.0f);
      if (x >= 44 && z >= 44) w = {0.0f, 0.3f, 0.7f, 0.0f};
      if (x == 10 && z == 10) w = {0.999f, 0.0f, 0.0f, 0.001f};
      for (int l = 0; l < 4; ++l) td.SetAlphamap(x, z, l, w[l]);
    }
  return td;
}

}  // namespace

TEST(TerrainPieces, EveryTriangleOnceWithExactlyTheLayersItShows) {
  const TerrainData td = Ground();
  TerrainMeshes tm;
  BuildTerrainMeshes(td, tm);
  ASSERT_EQ(tm.chunks.size(), 4u);

  std::set<unsigned> seen;
  for (const TerrainChunk& c : tm.chunks)
    for (int lod = 0; lod < 4; ++lod) {
      // Each level's grid of 32 >> lod cells a side, two triangles a cell, and its four skirts.
      const int side = 32 >> lod;
      size_t triangles = 0;
      std::set<Triangle> distinct;
      for (const TerrainPiece& piece : c.lods[lod]) {
        ASSERT_TRUE(piece.mesh);
        const Mesh& m = *piece.mesh;
        ASSERT_EQ(m.vertices.size(), m.colors.size());
        ASSERT_EQ(m.triangles.size() % 3, 0u);
        unsigned needed = 0;
        for (size_t t = 0; t < m.triangles.size(); t += 3) {
          unsigned corners = 0;
          for (int k = 0; k < 3; ++k) {
            const glm::vec3& v = m.vertices[m.triangles[t + k]];
            corners |= LayersShown(m.colors[m.triangles[t + k]]);
            EXPECT_TRUE(glm::all(glm::greaterThanEqual(v, piece.min)) && glm::all(glm::lessThanEqual(v, piece.max)));
          }
          // A program with fewer layers would leave one out; with more, it samples for nothing.
          EXPECT_EQ(corners, piece.layers);
          needed |= corners;
          distinct.insert({At(m.vertices[m.triangles[t]]), At(m.vertices[m.triangles[t + 1]]),
                           At(m.vertices[m.triangles[t + 2]])});
        }
        EXPECT_EQ(needed, piece.layers);
        triangles += m.triangles.size() / 3;
        seen.insert(piece.layers);
      }
      EXPECT_EQ(triangles, static_cast<size_t>(side * side * 2 + 4 * side * 2)) << "lod " << lod;
      EXPECT_EQ(distinct.size(), triangles) << "a triangle drawn twice, lod " << lod;
    }
  // Asphalt alone, grass alone, their border, grass with sand; the gravel wisp is too faint.
  EXPECT_TRUE(seen.count(0b0001u));
  EXPECT_TRUE(seen.count(0b0010u));
  EXPECT_TRUE(seen.count(0b0011u));
  EXPECT_TRUE(seen.count(0b0110u));
  for (unsigned layers : seen) EXPECT_EQ(layers & 0b1000u, 0u);
  EXPECT_EQ(std::set<unsigned>(tm.layerSets.begin(), tm.layerSets.end()), seen);
}
