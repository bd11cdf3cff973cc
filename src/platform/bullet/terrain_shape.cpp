#include "platform/bullet/terrain_shape.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Heights a query must clear: far above the rounding of Bullet's triangle tests.
constexpr float kClearance = 0.01f;
}  // namespace

TerrainShape::TerrainShape(int resolution, const float* heights, float minHeight, float maxHeight)
    : btHeightfieldTerrainShape(resolution, resolution, heights, 1.0f, minHeight, maxHeight, 1, PHY_FLOAT, false),
      heights_(heights),
      resolution_(resolution) {
  // Block b holds the vertices kBlock·b .. kBlock·(b + 1): the corners of its cells.
  const int last = resolution - 1;
  blocks_ = std::max(1, (last + kBlock - 1) / kBlock);
  blockMax_.assign(static_cast<size_t>(blocks_) * blocks_, -INFINITY);
  for (int bz = 0; bz < blocks_; ++bz)
    for (int bx = 0; bx < blocks_; ++bx) {
      float m = -INFINITY;
      for (int z = bz * kBlock; z <= std::min((bz + 1) * kBlock, last); ++z)
        for (int x = bx * kBlock; x <= std::min((bx + 1) * kBlock, last); ++x)
          m = std::max(m, heights[static_cast<size_t>(z) * resolution + x]);
      blockMax_[static_cast<size_t>(bz) * blocks_ + bx] = m;
    }
}

bool TerrainShape::Above(const btVector3& lo, const btVector3& hi) const {
  // Into grid units as Bullet's own walk does: unscale, then shift by the local origin.
  const btVector3& s = m_localScaling;
  const float x0 = lo.x() / s.x() + m_localOrigin.x(), x1 = hi.x() / s.x() + m_localOrigin.x();
  const float z0 = lo.z() / s.z() + m_localOrigin.z(), z1 = hi.z() / s.z() + m_localOrigin.z();
  const float bottom = lo.y() / s.y() + m_localOrigin.y();
  if (!(x0 <= x1 && z0 <= z1) || !std::isfinite(bottom)) return false;
  // Vertices within one cell of the box, as Bullet widens its range.
  const int last = resolution_ - 1;
  const int vx0 = std::clamp(static_cast<int>(std::floor(x0)) - 1, 0, last);
  const int vx1 = std::clamp(static_cast<int>(std::ceil(x1)) + 1, 0, last);
  const int vz0 = std::clamp(static_cast<int>(std::floor(z0)) - 1, 0, last);
  const int vz1 = std::clamp(static_cast<int>(std::ceil(z1)) + 1, 0, last);
  if ((vx1 - vx0 + 1) * (vz1 - vz0 + 1) <= 25) {  // a short query (a wheel's ray): vertex by vertex
    for (int z = vz0; z <= vz1; ++z)
      for (int x = vx0; x <= vx1; ++x)
        if (!(bottom > heights_[static_cast<size_t>(z) * resolution_ + x] + kClearance)) return false;
    return true;
  }
  const int bx0 = std::min(vx0 / kBlock, blocks_ - 1), bx1 = std::min(vx1 / kBlock, blocks_ - 1);
  const int bz0 = std::min(vz0 / kBlock, blocks_ - 1), bz1 = std::min(vz1 / kBlock, blocks_ - 1);
  if ((bx1 - bx0 + 1) * (bz1 - bz0 + 1) > 64) return false;  // a long query: let Bullet walk it
  for (int bz = bz0; bz <= bz1; ++bz)
    for (int bx = bx0; bx <= bx1; ++bx)
      if (!(bottom > blockMax_[static_cast<size_t>(bz) * blocks_ + bx] + kClearance)) return false;
  return true;
}

void TerrainShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                       const btVector3& aabbMax) const {
  if (Above(aabbMin, aabbMax)) return;
  btHeightfieldTerrainShape::processAllTriangles(callback, aabbMin, aabbMax);
}

}  // namespace platform
