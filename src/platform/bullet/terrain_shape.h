#pragma once
// A heightfield that knows the highest point of each block of cells, so that queries passing
// above the ground (a bike's box over the terrain beside the road, wheel and sensor rays) skip the
// cell walk. Bullet's own walk would visit every cell under the query and reject each triangle.
//
// Coordinates are the shape's own, as Bullet hands them to processAllTriangles: centred on the
// bounds, scaled. Heights are in metres; the shape's up axis is y.
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

namespace platform {

class TerrainShape final : public btHeightfieldTerrainShape {
 public:
  // `heights` (resolution² values, row by row along z) must outlive the shape.
  TerrainShape(int resolution, const float* heights, float minHeight, float maxHeight);

  // True when the box [lo, hi] (shape coordinates, after setLocalScaling) lies wholly above every
  // triangle under it: no contact and no ray crossing is possible there.
  bool Above(const btVector3& lo, const btVector3& hi) const;

  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                           const btVector3& aabbMax) const override;

  // The ray from `from` to `to` (shape coordinates) against the ground: hands `callback` the same
  // triangles, in the same order and with the same part and index, as Bullet's performRaycast,
  // except those of cells the ray passes wholly above or below (they cannot be crossed there).
  // Each cell's height range is read from its four corners, so a ray over open ground costs a
  // few comparisons a cell instead of two triangle tests.
  void Raycast(btTriangleCallback* callback, const btVector3& from, const btVector3& to) const;

 private:
  static constexpr int kBlock = 8;  // cells a block spans on each side
  const float* heights_;
  int resolution_;
  int blocks_;                      // per side
  std::vector<float> blockMax_;     // highest vertex of each block, blocks_² values
};

}  // namespace platform
