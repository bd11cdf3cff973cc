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

void TerrainShape::Raycast(btTriangleCallback* callback, const btVector3& from, const btVector3& to) const {
  // Into grid units: x and z count cells, y is the stored height.
  const btVector3& s = m_localScaling;
  const btVector3 a(from.x() / s.x() + m_localOrigin.x(), from.y() / s.y() + m_localOrigin.y(),
                    from.z() / s.z() + m_localOrigin.z());
  const btVector3 b(to.x() / s.x() + m_localOrigin.x(), to.y() / s.y() + m_localOrigin.y(),
                    to.z() / s.z() + m_localOrigin.z());
  const btVector3 d = b - a;
  if (!std::isfinite(d.x()) || !std::isfinite(d.y()) || !std::isfinite(d.z())) return;
  const int cells = resolution_ - 1;  // per side
  // The part of the segment over the grid.
  float t0 = 0.0f, t1 = 1.0f;
  for (int k : {0, 2}) {
    if (std::fabs(d[k]) < 1e-12f) {
      if (a[k] < 0.0f || a[k] > static_cast<float>(cells)) return;
      continue;
    }
    float e0 = (0.0f - a[k]) / d[k], e1 = (static_cast<float>(cells) - a[k]) / d[k];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
  }
  if (t0 > t1) return;
  // Cell by cell along the ray (the order Bullet walks them in).
  const btVector3 p0 = a + d * t0;
  int ix = std::clamp(static_cast<int>(std::floor(p0.x())), 0, cells - 1);
  int iz = std::clamp(static_cast<int>(std::floor(p0.z())), 0, cells - 1);
  const int stepX = d.x() > 0.0f ? 1 : -1, stepZ = d.z() > 0.0f ? 1 : -1;
  const float dx = std::fabs(d.x()), dz = std::fabs(d.z());
  const float deltaX = dx > 1e-12f ? 1.0f / dx : INFINITY, deltaZ = dz > 1e-12f ? 1.0f / dz : INFINITY;
  float nextX = dx > 1e-12f ? (stepX > 0 ? static_cast<float>(ix + 1) - a.x() : a.x() - static_cast<float>(ix)) * deltaX : INFINITY;
  float nextZ = dz > 1e-12f ? (stepZ > 0 ? static_cast<float>(iz + 1) - a.z() : a.z() - static_cast<float>(iz)) * deltaZ : INFINITY;
  // Heights a cell's range is widened by: the clearance, and the rounding of the crossing times.
  const float margin = kClearance + 1e-4f * std::fabs(d.y());
  float tIn = t0;
  btVector3 v[3];
  for (int guard = 2 * cells + 4; guard > 0; --guard) {
    const float tOut = std::min({nextX, nextZ, t1});
    const float y0 = a.y() + d.y() * tIn, y1 = a.y() + d.y() * tOut;
    const float* row = heights_ + static_cast<size_t>(iz) * resolution_ + ix;
    const float h00 = row[0], h10 = row[1], h01 = row[resolution_], h11 = row[resolution_ + 1];
    const float top = std::max(std::max(h00, h10), std::max(h01, h11));
    const float bottom = std::min(std::min(h00, h10), std::min(h01, h11));
    if (!(std::min(y0, y1) > top + margin) && !(std::max(y0, y1) < bottom - margin)) {
      // The cell's two triangles, corners as Bullet orders them.
      getVertex(ix, iz, v[0]);
      getVertex(ix, iz + 1, v[1]);
      getVertex(ix + 1, iz, v[2]);
      callback->processTriangle(v, ix, iz);
      getVertex(ix + 1, iz, v[0]);
      getVertex(ix, iz + 1, v[1]);
      getVertex(ix + 1, iz + 1, v[2]);
      callback->processTriangle(v, ix, iz);
    }
    if (tOut >= t1) break;
    if (nextX < nextZ) {
      ix += stepX;
      tIn = nextX;
      nextX += deltaX;
    } else {
      iz += stepZ;
      tIn = nextZ;
      nextZ += deltaZ;
    }
    if (ix < 0 || iz < 0 || ix >= cells || iz >= cells) break;
  }
}

void TerrainShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                       const btVector3& aabbMax) const {
  if (Above(aabbMin, aabbMax)) return;
  btHeightfieldTerrainShape::processAllTriangles(callback, aabbMin, aabbMax);
}

}  // namespace platform
