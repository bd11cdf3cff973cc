/*
 * Turns a heightmap terrain into drawable chunk meshes. BuildTerrainMeshes walks the sample grid
 * chunk by chunk and, for each detail level, fills one temporary mesh with positions, normals and
 * layer weights, adds the skirts and passes it to SplitByLayers. That groups the triangles by the
 * masks LayersShown gives their corners, and the distinct masks are gathered in layerSets.
 * TerrainLod stands apart and maps a distance to one of the four levels built.
 */
#include "platform/gl/gl_terrain.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace platform::gl {

namespace {
constexpr int kChunkCells = 32;
constexpr float kSkirtDepth = 3.0f;
}  // namespace

// Each limit belongs to the coarser level: 109.9 gives 0, 110 gives 1, and 480 or more gives 3,
// the last index of TerrainChunk::lods.
int TerrainLod(float d) { return d < 110.0f ? 0 : d < 240.0f ? 1 : d < 480.0f ? 2 : 3; }

unsigned LayersShown(const glm::vec4& w) {
  // The floor keeps all-zero weights from dividing by zero; such a vertex shows no layer and
  // yields mask 0.
  const float sum = std::max(w.r + w.g + w.b + w.a, 1e-4f);
  unsigned layers = 0;
  for (int l = 0; l < 4; ++l)
    if (w[l] / sum > kLayerWeightShown) layers |= 1u << l;
  return layers;
}

std::vector<TerrainPiece> SplitByLayers(const Mesh& mesh) {
  std::vector<unsigned> shown(mesh.vertices.size());
  for (size_t v = 0; v < shown.size(); ++v) shown[v] = LayersShown(mesh.colors[v]);
  std::map<unsigned, std::vector<std::uint32_t>> byLayers;  // layers -> the triangles' indices
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const std::uint32_t a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
    // A triangle takes the union of its corners' masks: corners 1, 1 and 2 give 3, so it goes to
    // the piece showing layers 0 and 1.
    std::vector<std::uint32_t>& piece = byLayers[shown[a] | shown[b] | shown[c]];
    piece.insert(piece.end(), {a, b, c});
  }
  std::vector<TerrainPiece> pieces;
  std::vector<std::uint32_t> remap(mesh.vertices.size());
  for (const auto& [layers, indices] : byLayers) {
    TerrainPiece piece;
    piece.layers = layers;
    piece.min = glm::vec3(1e30f);
    piece.max = glm::vec3(-1e30f);
    auto m = std::make_shared<Mesh>();
    // ~0u marks a vertex not yet copied into this piece. The table is reset for each piece, so a
    // vertex on the border of two pieces is copied into both.
    std::fill(remap.begin(), remap.end(), ~0u);
    for (std::uint32_t v : indices) {
      if (remap[v] == ~0u) {
        remap[v] = static_cast<std::uint32_t>(m->vertices.size());
        m->vertices.push_back(mesh.vertices[v]);
        m->normals.push_back(mesh.normals[v]);
        m->colors.push_back(mesh.colors[v]);
        piece.min = glm::min(piece.min, mesh.vertices[v]);
        piece.max = glm::max(piece.max, mesh.vertices[v]);
      }
      m->triangles.push_back(remap[v]);
    }
    m->MarkChanged();
    piece.mesh = m;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

void BuildTerrainMeshes(const TerrainData& td, TerrainMeshes& out) {
  out.chunks.clear();
  out.layerSets.clear();
  const int res = td.heightmapResolution();
  if (res < 2) return;
  // Samples sit on cell corners, so 65 samples make 64 cells and two chunks along each axis.
  const int cells = res - 1;
  const float cellX = td.size.x / static_cast<float>(cells), cellZ = td.size.z / static_cast<float>(cells);
  const int layers = std::min(td.alphamapLayers(), 4);
  const int aw = td.alphamapWidth(), ah = td.alphamapHeight();
  auto height = [&](int x, int z) { return td.GetHeight(x, z) * td.size.y; };
  auto pos = [&](int x, int z) { return glm::vec3(x * cellX, height(x, z), z * cellZ); };
  // The slope comes from the full-resolution neighbours whatever the detail level, so a sample
  // shared by levels or adjoining chunks gets the same normal in each.
  auto normal = [&](int x, int z) {
    float hl = height(std::max(x - 1, 0), z), hr = height(std::min(x + 1, cells), z);
    float hd = height(x, std::max(z - 1, 0)), hu = height(x, std::min(z + 1, cells));
    return glm::normalize(glm::vec3((hl - hr) / (2 * cellX), 1.0f, (hd - hu) / (2 * cellZ)));
  };
  auto weights = [&](int x, int z) {
    glm::vec4 w(0.0f);
    if (layers == 0 || aw <= 0 || ah <= 0) return glm::vec4(1, 0, 0, 0);
    // Average the (up to four) alpha cells around the sample, for soft layer borders.
    int n = 0;
    for (int dz = -1; dz <= 0; ++dz)
      for (int dx = -1; dx <= 0; ++dx) {
        // With 64 cells and 64 alpha cells, sample 10 reads cells 9 and 10 on that axis; sample 0
        // would read -1, which the clamp turns into a second reading of cell 0, so n still reaches
        // 4.
        int ax = std::clamp((x + dx) * aw / cells, 0, aw - 1), az = std::clamp((z + dz) * ah / cells, 0, ah - 1);
        for (int l = 0; l < layers; ++l) w[l] += td.GetAlphamap(ax, az, l);
        ++n;
      }
    return w / static_cast<float>(n);
  };

  for (int cz = 0; cz < cells; cz += kChunkCells)
    for (int cx = 0; cx < cells; cx += kChunkCells) {
      TerrainChunk chunk;
      const int x1 = std::min(cx + kChunkCells, cells), z1 = std::min(cz + kChunkCells, cells);
      chunk.min = glm::vec3(cx * cellX, 1e9f, cz * cellZ);
      chunk.max = glm::vec3(x1 * cellX, -1e9f, z1 * cellZ);
      // Both ends are included, since adjoining chunks share their border samples. Coarser levels
      // use a subset of these samples, so the bounds hold for all four.
      for (int z = cz; z <= z1; ++z)
        for (int x = cx; x <= x1; ++x) {
          chunk.min.y = std::min(chunk.min.y, height(x, z));
          chunk.max.y = std::max(chunk.max.y, height(x, z));
        }
      chunk.min.y -= kSkirtDepth;
      for (int lod = 0; lod < 4; ++lod) {
        const int step = 1 << lod;
        auto mesh = std::make_shared<Mesh>();
        std::vector<int> xs, zs;
        for (int x = cx; x < x1; x += step) xs.push_back(x);
        // The far edge is added whatever the step, so that each level ends on the chunk's border:
        // a last chunk from 32 to 37 at step 8 gets 32 and 37.
        xs.push_back(x1);
        for (int z = cz; z < z1; z += step) zs.push_back(z);
        zs.push_back(z1);
        const int nx = static_cast<int>(xs.size()), nz = static_cast<int>(zs.size());
        for (int j = 0; j < nz; ++j)
          for (int i = 0; i < nx; ++i) {
            mesh->vertices.push_back(pos(xs[i], zs[j]));
            mesh->normals.push_back(normal(xs[i], zs[j]));
            mesh->colors.push_back(weights(xs[i], zs[j]));
          }
        auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * nx + i); };
        for (int j = 0; j + 1 < nz; ++j)
          for (int i = 0; i + 1 < nx; ++i) {
            std::uint32_t v00 = at(i, j), v10 = at(i + 1, j), v01 = at(i, j + 1), v11 = at(i + 1, j + 1);
            mesh->triangles.insert(mesh->triangles.end(), {v00, v01, v11, v00, v11, v10});
          }
        // Skirts: each edge's vertices copied down, facing outwards.
        auto skirt = [&](std::vector<std::uint32_t> edge, glm::vec3 outward) {
          for (size_t k = 0; k + 1 < edge.size(); ++k) {
            std::uint32_t a = edge[k], b = edge[k + 1];
            auto lower = [&](std::uint32_t v) {
              mesh->vertices.push_back(mesh->vertices[v] - glm::vec3(0, kSkirtDepth, 0));
              mesh->normals.push_back(mesh->normals[v]);
              mesh->colors.push_back(mesh->colors[v]);
              return static_cast<std::uint32_t>(mesh->vertices.size() - 1);
            };
            std::uint32_t la = lower(a), lb = lower(b);
            // On a flat south edge a to b is +x and the drop is -y, so n points to -z, agrees with
            // outward and keeps the order; the north edge has the same n against +z and is
            // flipped.
            glm::vec3 n = glm::cross(mesh->vertices[b] - mesh->vertices[a], mesh->vertices[lb] - mesh->vertices[a]);
            if (glm::dot(n, outward) >= 0)
              mesh->triangles.insert(mesh->triangles.end(), {a, b, lb, a, lb, la});
            else
              mesh->triangles.insert(mesh->triangles.end(), {a, lb, b, a, la, lb});
          }
        };
        std::vector<std::uint32_t> south, north, west, east;
        for (int i = 0; i < nx; ++i) {
          south.push_back(at(i, 0));
          north.push_back(at(i, nz - 1));
        }
        for (int j = 0; j < nz; ++j) {
          west.push_back(at(0, j));
          east.push_back(at(nx - 1, j));
        }
        skirt(south, {0, 0, -1});
        skirt(north, {0, 0, 1});
        skirt(west, {-1, 0, 0});
        skirt(east, {1, 0, 0});
        // The skirts must be in the mesh by now, as the pieces are copied from its triangles.
        chunk.lods[lod] = SplitByLayers(*mesh);
        for (const TerrainPiece& piece : chunk.lods[lod])
          if (std::find(out.layerSets.begin(), out.layerSets.end(), piece.layers) == out.layerSets.end())
            out.layerSets.push_back(piece.layers);
      }
      out.chunks.push_back(std::move(chunk));
    }
  out.version = td.version();
}

}  // namespace platform::gl
