/*
 * Stores a terrain's heights and its splat layer weights in flat row-by-row arrays, and answers
 * height queries for the Terrain component. Heights are kept as 0..1 and scaled by size.y only
 * when interpolated. Calls that read or write weights first go through EnsureAlpha(), which fits
 * the array to splatPrototypes, and the setters raise version_ when they change something. Enabled
 * terrains are kept in a shared list from which activeTerrain() picks.
 */
#include "platform/terrain.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"

namespace platform {

// Discards the old heights. The minimum of 2 gives interpolation at least one cell to work in.
void TerrainData::SetHeightmapResolution(int resolution) {
  heightRes_ = std::max(2, resolution);
  heights_.assign(static_cast<size_t>(heightRes_) * heightRes_, 0.0f);
  ++version_;
}

// Coordinates outside the map read the nearest edge sample, whereas SetHeight() ignores them.
float TerrainData::GetHeight(int x, int z) const {
  if (heightRes_ == 0) return 0.0f;
  x = Maths::Clamp(x, 0, heightRes_ - 1);
  z = Maths::Clamp(z, 0, heightRes_ - 1);
  return heights_[static_cast<size_t>(z) * heightRes_ + x];
}

void TerrainData::SetHeight(int x, int z, float normalised) {
  if (x < 0 || z < 0 || x >= heightRes_ || z >= heightRes_) return;
  heights_[static_cast<size_t>(z) * heightRes_ + x] = Maths::Clamp01(normalised);
  ++version_;
}

// Blends the four samples around the point. With 5 samples across a size.x of 100, localX = 30
// gives gx = 1.2, so samples 1 and 2 are mixed 0.8 to 0.2.
float TerrainData::GetInterpolatedHeight(float localX, float localZ) const {
  if (heightRes_ < 2 || size.x <= 0.0f || size.z <= 0.0f) return 0.0f;
  const float gx = Maths::Clamp(localX / size.x, 0.0f, 1.0f) * (heightRes_ - 1);
  const float gz = Maths::Clamp(localZ / size.z, 0.0f, 1.0f) * (heightRes_ - 1);
  // At the far edge gx equals heightRes_ - 1; the point is then put in the last cell with a
  // fraction of 1.
  const int x0 = std::min(static_cast<int>(gx), heightRes_ - 2);
  const int z0 = std::min(static_cast<int>(gz), heightRes_ - 2);
  const float fx = gx - x0, fz = gz - z0;
  const float h = (GetHeight(x0, z0) * (1 - fx) + GetHeight(x0 + 1, z0) * fx) * (1 - fz) +
                  (GetHeight(x0, z0 + 1) * (1 - fx) + GetHeight(x0 + 1, z0 + 1) * fx) * fz;
  return h * size.y;
}

void TerrainData::SetAlphamapResolution(int width, int height) {
  alphaW_ = std::max(1, width);
  alphaH_ = std::max(1, height);
  // Emptying the array and the layer count makes EnsureAlpha() start afresh, with full weight on
  // layer 0.
  alpha_.clear();
  alphaLayers_ = 0;
  EnsureAlpha();
  ++version_;
}

// The layer count follows splatPrototypes; a change of count keeps what it can and gives new
// layers no weight.
void TerrainData::EnsureAlpha() const {
  const int layers = static_cast<int>(splatPrototypes.size());
  if (layers == alphaLayers_ && alpha_.size() == static_cast<size_t>(alphaW_) * alphaH_ * layers) return;
  std::vector<float> fresh(static_cast<size_t>(alphaW_) * alphaH_ * layers, 0.0f);
  for (int z = 0; z < alphaH_; ++z)
    for (int x = 0; x < alphaW_; ++x)
      for (int l = 0; l < layers; ++l) {
        const size_t cell = static_cast<size_t>(z) * alphaW_ + x;
        float v;
        // Old weights are read with the old layer count as stride and written with the new one.
        // Going from 2 to 3 layers, cell 1 moves from indices 2 and 3 to 3 and 4, and index 5
        // becomes 0.
        if (alphaLayers_ > 0 && l < alphaLayers_ && alpha_.size() >= (cell + 1) * alphaLayers_)
          v = alpha_[cell * alphaLayers_ + l];
        else
          v = (alphaLayers_ == 0 && l == 0) ? 1.0f : 0.0f;
        fresh[cell * layers + l] = v;
      }
  alpha_ = std::move(fresh);
  alphaLayers_ = layers;
}

// The result runs row by row with a cell's layers side by side; cells outside the map repeat the
// edge.
std::vector<float> TerrainData::GetAlphamaps(int x, int z, int w, int h) const {
  EnsureAlpha();
  const int layers = alphaLayers_;
  std::vector<float> out;
  if (alphaW_ == 0 || alphaH_ == 0 || w <= 0 || h <= 0) return out;
  out.reserve(static_cast<size_t>(w) * h * layers);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int cx = Maths::Clamp(x + i, 0, alphaW_ - 1);
      const int cz = Maths::Clamp(z + j, 0, alphaH_ - 1);
      const size_t cell = static_cast<size_t>(cz) * alphaW_ + cx;
      for (int l = 0; l < layers; ++l) out.push_back(alpha_[cell * layers + l]);
    }
  return out;
}

float TerrainData::GetAlphamap(int x, int z, int layer) const {
  EnsureAlpha();
  if (x < 0 || z < 0 || x >= alphaW_ || z >= alphaH_ || layer < 0 || layer >= alphaLayers_) return 0.0f;
  return alpha_[(static_cast<size_t>(z) * alphaW_ + x) * alphaLayers_ + layer];
}

// The weight is stored as given, and the cell's other layers are not rescaled.
void TerrainData::SetAlphamap(int x, int z, int layer, float weight) {
  EnsureAlpha();
  if (x < 0 || z < 0 || x >= alphaW_ || z >= alphaH_ || layer < 0 || layer >= alphaLayers_) return;
  alpha_[(static_cast<size_t>(z) * alphaW_ + x) * alphaLayers_ + layer] = weight;
  ++version_;
}

void TerrainData::SetAlphamapLayer(int x, int z, int layer) {
  EnsureAlpha();
  if (x < 0 || z < 0 || x >= alphaW_ || z >= alphaH_) return;
  float* cell = alpha_.data() + (static_cast<size_t>(z) * alphaW_ + x) * alphaLayers_;
  for (int l = 0; l < alphaLayers_; ++l) cell[l] = l == layer ? 1.0f : 0.0f;
  ++version_;
}

// ---------------------------------------------------------------- Terrain

namespace {
std::vector<Handle<Terrain>>& ActiveTerrains() {
  static std::vector<Handle<Terrain>> list;
  return list;
}
}  // namespace

// The height is measured from the terrain's own base; its world y is not added.
float Terrain::SampleHeight(const glm::vec3& worldPos) const {
  if (!terrainData) return 0.0f;
  const glm::vec3 o = GetPosition();
  return terrainData->GetInterpolatedHeight(worldPos.x - o.x, worldPos.z - o.z);
}

// Searches from the back, so the terrain enabled last wins.
Terrain* Terrain::activeTerrain() {
  auto& list = ActiveTerrains();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (Terrain* t = it->Get(); t && t->IsActiveAndEnabled()) return t;
  return nullptr;
}

// Removing the old entry first keeps each terrain listed once and moves it to the end; dead
// handles go too.
void Terrain::OnEnable() {
  auto& list = ActiveTerrains();
  std::erase_if(list, [&](const Handle<Terrain>& h) { return !h || h.Get() == this; });
  list.emplace_back(this);
}
void Terrain::OnDisable() {
  std::erase_if(ActiveTerrains(), [&](const Handle<Terrain>& h) { return !h || h.Get() == this; });
}

}  // namespace platform
