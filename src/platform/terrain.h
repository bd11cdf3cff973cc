#pragma once
// Heightfield terrain with painted texture layers.
//
// TerrainData is the asset: a square grid of heights and a grid of layer weights (the alpha maps),
// both laid over `size` metres in x and z from the terrain object's position (its corner; the
// terrain is not rotated). Row index is z, column index is x, both growing away from the corner.
// The Terrain component draws it (render backends read it) and is what "the active terrain" means;
// the TerrainCollider (physics.h) makes it solid.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace platform {

// One painted texture layer ("splat prototype").
struct SplatPrototype {
  std::string name;
  TextureRef texture;      // identity keys the game's surface table
  float tileMetres = 8.0f;
};

class TerrainData {
 public:
  // size.x, size.z: extent in metres; size.y: the height that a sample of 1 stands for.
  glm::vec3 size{100.0f, 20.0f, 100.0f};
  std::vector<SplatPrototype> splatPrototypes;

  // Heights: resolution x resolution samples, normalised 0..1 (times size.y gives metres).
  void SetHeightmapResolution(int resolution);  // >= 2; heights reset to 0
  int heightmapResolution() const { return heightRes_; }
  float GetHeight(int x, int z) const;             // normalised; clamped indices
  void SetHeight(int x, int z, float normalised);  // clamped to 0..1
  const std::vector<float>& heights() const { return heights_; }  // row-major [z][x]
  // Height in metres above the terrain's corner at local (x, z) metres, bilinear.
  float GetInterpolatedHeight(float localX, float localZ) const;

  // Alpha maps: width x height cells, one weight per layer (number of layers = splatPrototypes).
  // A new map puts all weight on layer 0.
  void SetAlphamapResolution(int width, int height);
  int alphamapWidth() const { return alphaW_; }
  int alphamapHeight() const { return alphaH_; }
  int alphamapLayers() const { return static_cast<int>(splatPrototypes.size()); }
  // The weights of cells [x, x+w) x [z, z+h), as [row z][column x][layer], flattened. Indices are
  // clamped to the map.
  std::vector<float> GetAlphamaps(int x, int z, int w, int h) const;
  float GetAlphamap(int x, int z, int layer) const;  // 0 outside
  void SetAlphamap(int x, int z, int layer, float weight);
  // The cell all in `layer` (weight 1, every other layer 0), as SetAlphamap layer by layer.
  void SetAlphamapLayer(int x, int z, int layer);

  std::uint64_t version() const { return version_; }  // bumped on every edit

 private:
  void EnsureAlpha() const;
  int heightRes_ = 0;
  std::vector<float> heights_;
  int alphaW_ = 0;
  int alphaH_ = 0;
  mutable std::vector<float> alpha_;  // [z][x][layer]
  mutable int alphaLayers_ = 0;
  std::uint64_t version_ = 0;
};

class Terrain final : public Component {
 public:
  TerrainDataRef terrainData;
  MaterialRef materialTemplate;
  // World height under which nothing of the terrain shows (opaque water over it): pieces lying
  // wholly below it are not drawn. Drawing only; the collider keeps all of it.
  float hiddenBelow = -1e30f;

  // World position of the terrain's corner (its object's position).
  glm::vec3 GetPosition() const { return transform().Position(); }
  // World height of the surface under a world point (no physics needed).
  float SampleHeight(const glm::vec3& worldPos) const;

  // The most recently enabled active Terrain, or null.
  static Terrain* activeTerrain();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace platform
