#include "platform/bullet/mesh_grid.h"

#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Queries spanning more cells than this go to the tree.
constexpr std::uint32_t kMaxQueryCells = 16;

std::uint32_t Key(std::uint32_t u, std::uint32_t v) { return (u << 16) | v; }

std::uint32_t Hash(std::uint32_t k) {
  k ^= k >> 16;
  k *= 0x7feb352du;
  k ^= k >> 15;
  k *= 0x846ca68bu;
  k ^= k >> 16;
  return k;
}

constexpr std::uint32_t kEmpty = 0xffffffffu;

}  // namespace

std::unique_ptr<MeshGrid> MeshGrid::Build(const btBvhTriangleMeshShape& constShape) {
  auto& shape = const_cast<btBvhTriangleMeshShape&>(constShape);
  btOptimizedBvh* bvh = shape.getOptimizedBvh();
  if (!bvh || !bvh->isQuantized()) return nullptr;
  auto& nodes = bvh->getQuantizedNodeArray();
  if (nodes.size() == 0) return nullptr;
  // The root's escape index is the size of the whole tree.
  const int used = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
  if (used <= 0 || used > nodes.size()) return nullptr;

  std::unique_ptr<MeshGrid> grid(new MeshGrid());
  grid->shape_ = &constShape;
  grid->bvh_ = bvh;
  if (!grid->ReadLeaves(*shape.getMeshInterface(), used)) return nullptr;
  grid->marks_.assign((grid->leaves_.size() + 63) / 64, 0);
  grid->scratch_.reserve(grid->leaves_.size());

  // Cells on the tree's two widest axes, about half a leaf across, in both tables. One quantized
  // unit is taken from the width of the whole range: the difference of two neighbouring values
  // would be rounded to the precision of the coordinates.
  const std::uint16_t q0[3] = {0, 0, 0}, q1[3] = {0xfffe, 0xfffe, 0xfffe};
  const btVector3 origin = bvh->unQuantize(q0);
  const btVector3 quantum = (bvh->unQuantize(q1) - origin) / static_cast<btScalar>(0xfffe);
  const btQuantizedBvhNode& root = nodes[0];
  btVector3 extent, mean(0, 0, 0);
  for (int k = 0; k < 3; ++k) extent[k] = (root.m_quantizedAabbMax[k] - root.m_quantizedAabbMin[k]) * quantum[k];
  for (const Leaf& l : grid->leaves_)
    for (int k = 0; k < 3; ++k) mean[k] += (l.qmax[k] - l.qmin[k]) * quantum[k];
  mean /= static_cast<btScalar>(grid->leaves_.size());
  const int minor = extent.minAxis();
  grid->axisU_ = (minor + 1) % 3;
  grid->axisV_ = (minor + 2) % 3;
  grid->axisMinor_ = minor;
  auto shiftFor = [&](int axis, float fraction) {
    const float cell = std::max(fraction * mean[axis], extent[axis] / 4096.0f);
    const float units = cell / std::max(quantum[axis], 1e-9f);
    int s = 0;
    while (s < 15 && static_cast<float>(1u << (s + 1)) <= units) ++s;
    return s;
  };

  std::vector<std::uint64_t> pairs;
  grid->boxCells_.shiftU = shiftFor(grid->axisU_, 0.5f);
  grid->boxCells_.shiftV = shiftFor(grid->axisV_, 0.5f);
  grid->FileBoxes(grid->boxCells_, pairs);
  grid->hitCells_.shiftU = grid->boxCells_.shiftU;
  grid->hitCells_.shiftV = grid->boxCells_.shiftV;
  pairs.clear();
  grid->FileOutlines(grid->hitCells_, origin, quantum, pairs);
  return grid;
}

// Every leaf of the tree's first `used` nodes with its triangle; false when a triangle cannot be
// read (a vertex or index type we do not handle, an index out of range) or there is none.
bool MeshGrid::ReadLeaves(const btStridingMeshInterface& mesh, int used) {
  auto& nodes = const_cast<btQuantizedBvh*>(bvh_)->getQuantizedNodeArray();
  for (int i = 0; i < used; ++i) {
    const btQuantizedBvhNode& n = nodes[i];
    if (!n.isLeafNode()) continue;
    Leaf leaf;
    for (int k = 0; k < 3; ++k) {
      leaf.qmin[k] = n.m_quantizedAabbMin[k];
      leaf.qmax[k] = n.m_quantizedAabbMax[k];
    }
    leaf.lo = bvh_->unQuantize(leaf.qmin);
    leaf.hi = bvh_->unQuantize(leaf.qmax);
    leaf.part = n.getPartId();
    leaf.triangle = n.getTriangleIndex();
    if (!ReadTriangle(mesh, leaf)) return false;
    leaf.tlo = leaf.thi = leaf.v[0];
    for (int j = 1; j < 3; ++j) {
      leaf.tlo.setMin(leaf.v[j]);
      leaf.thi.setMax(leaf.v[j]);
    }
    SetEdgePlanes(leaf);
    leaves_.push_back(leaf);
  }
  return !leaves_.empty();
}

// The leaf's triangle, scaled as the mesh is.
bool MeshGrid::ReadTriangle(const btStridingMeshInterface& mesh, Leaf& leaf) {
  const btVector3 scaling = mesh.getScaling();
  const unsigned char* vertexBase;
  int numVerts, vertexStride, indexStride, numFaces;
  PHY_ScalarType vertexType, indexType;
  const unsigned char* indexBase;
  mesh.getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase, indexStride,
                                        numFaces, indexType, leaf.part);
  bool ok = vertexType == PHY_FLOAT && leaf.triangle >= 0 && leaf.triangle < numFaces &&
            (indexType == PHY_INTEGER || indexType == PHY_SHORT);
  if (ok) {
    for (int j = 0; j < 3; ++j) {
      const unsigned char* idx = indexBase + static_cast<size_t>(leaf.triangle) * indexStride;
      const int vi = indexType == PHY_INTEGER ? static_cast<int>(reinterpret_cast<const unsigned int*>(idx)[j])
                                              : reinterpret_cast<const unsigned short*>(idx)[j];
      if (vi < 0 || vi >= numVerts) {
        ok = false;
        break;
      }
      const float* p = reinterpret_cast<const float*>(vertexBase + static_cast<size_t>(vi) * vertexStride);
      leaf.v[j] = btVector3(p[0] * scaling.getX(), p[1] * scaling.getY(), p[2] * scaling.getZ());
    }
  }
  mesh.unLockReadOnlyVertexBase(leaf.part);
  return ok;
}

void MeshGrid::SetEdgePlanes(Leaf& leaf) {
  const btVector3 normal = (leaf.v[1] - leaf.v[0]).cross(leaf.v[2] - leaf.v[0]);
  btScalar size = 1.0f;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) size = std::max(size, std::fabs(leaf.v[j][k]));
  for (int j = 0; j < 3; ++j) {
    leaf.edge[j] = normal.cross(leaf.v[(j + 1) % 3] - leaf.v[j]);
    // The callback accepts down to -1e-4·|n|²; a hundred times that, plus a term for
    // rounding in coordinates of this size, keeps every triangle it could accept.
    leaf.edgeMargin[j] = 0.01f * normal.length2() + 1e-5f * leaf.edge[j].length() * size;
  }
}

// The box table: (cell, leaf) pairs, leaf by leaf, for every cell a leaf's box reaches; sorted by
// cell, each cell's leaves come out in tree order.
void MeshGrid::FileBoxes(Cells& cells, std::vector<std::uint64_t>& pairs) const {
  const int U = axisU_, V = axisV_;
  for (std::uint32_t i = 0; i < leaves_.size(); ++i) {
    const Leaf& l = leaves_[i];
    const std::uint32_t u0 = l.qmin[U] >> cells.shiftU, u1 = l.qmax[U] >> cells.shiftU;
    const std::uint32_t v0 = l.qmin[V] >> cells.shiftV, v1 = l.qmax[V] >> cells.shiftV;
    for (std::uint32_t u = u0; u <= u1; ++u)
      for (std::uint32_t v = v0; v <= v1; ++v) pairs.push_back((static_cast<std::uint64_t>(Key(u, v)) << 32) | i);
  }
  Fill(cells, pairs);
}

// The hit table. A hit the ray callback accepts lies on the segment and within its edge
// tolerance (1e-4 of the triangle's size) plus rounding of the triangle's outline, so it is
// within `margin` of the outline seen along the third axis: a triangle is filed under each
// cell that outline, grown by the margin, reaches. Slivers, whose rounding is not bounded that
// way, are filed under their whole box, as in the box table.
void MeshGrid::FileOutlines(Cells& cells, const btVector3& origin, const btVector3& quantum,
                            std::vector<std::uint64_t>& pairs) const {
  const int U = axisU_, V = axisV_;
  const double cellU = std::ldexp(static_cast<double>(quantum[U]), cells.shiftU);
  const double cellV = std::ldexp(static_cast<double>(quantum[V]), cells.shiftV);
  const double lastU = 65535 >> cells.shiftU, lastV = 65535 >> cells.shiftV;
  for (std::uint32_t i = 0; i < leaves_.size(); ++i) {
    const Leaf& l = leaves_[i];
    double a[3][2];
    double size = 1.0, longest = 0.0;
    for (int j = 0; j < 3; ++j) {
      a[j][0] = l.v[j][U];
      a[j][1] = l.v[j][V];
      for (int k = 0; k < 3; ++k) size = std::max(size, static_cast<double>(std::fabs(l.v[j][k])));
      longest = std::max(longest, static_cast<double>((l.v[(j + 1) % 3] - l.v[j]).length()));
    }
    const double twiceArea = (l.v[1] - l.v[0]).cross(l.v[2] - l.v[0]).length();
    const bool sliver = !(twiceArea > 0.02 * longest * longest);
    if (sliver) {
      const std::uint32_t u0 = l.qmin[U] >> cells.shiftU, u1 = l.qmax[U] >> cells.shiftU;
      const std::uint32_t v0 = l.qmin[V] >> cells.shiftV, v1 = l.qmax[V] >> cells.shiftV;
      for (std::uint32_t u = u0; u <= u1; ++u)
        for (std::uint32_t v = v0; v <= v1; ++v) pairs.push_back((static_cast<std::uint64_t>(Key(u, v)) << 32) | i);
      continue;
    }
    // Cells are grown by the margin and two quanta of rounding; row by row, the outline's
    // span across the row's strip gives the row's cells.
    const double margin = 0.01 * longest + 1e-4 * size + 1e-3;
    const double gu = margin + 2.0 * quantum[U], gv = margin + 2.0 * quantum[V];
    auto cellOf = [](double x, double cell, double last) {
      return static_cast<std::uint32_t>(std::clamp(std::floor(x / cell), 0.0, last));
    };
    double ulo = INFINITY, uhi = -INFINITY;
    for (int j = 0; j < 3; ++j) ulo = std::min(ulo, a[j][0]), uhi = std::max(uhi, a[j][0]);
    const std::uint32_t u0 = cellOf(ulo - origin[U] - gu, cellU, lastU), u1 = cellOf(uhi - origin[U] + gu, cellU, lastU);
    for (std::uint32_t u = u0; u <= u1; ++u) {
      const double s0 = origin[U] + u * cellU - gu, s1 = origin[U] + (u + 1) * cellU + gu;
      double vlo = INFINITY, vhi = -INFINITY;
      auto take = [&](double v) { vlo = std::min(vlo, v), vhi = std::max(vhi, v); };
      for (int j = 0; j < 3; ++j) {
        const double* p = a[j];
        const double* q = a[(j + 1) % 3];
        if (p[0] >= s0 && p[0] <= s1) take(p[1]);
        if (p[0] == q[0]) continue;
        for (const double x : {s0, s1})
          if ((x - p[0]) * (x - q[0]) <= 0.0) take(p[1] + (x - p[0]) / (q[0] - p[0]) * (q[1] - p[1]));
      }
      if (!(vlo <= vhi)) continue;
      const std::uint32_t v0 = cellOf(vlo - origin[V] - gv, cellV, lastV), v1 = cellOf(vhi - origin[V] + gv, cellV, lastV);
      for (std::uint32_t v = v0; v <= v1; ++v) pairs.push_back((static_cast<std::uint64_t>(Key(u, v)) << 32) | i);
    }
  }
  Fill(cells, pairs);
}

void MeshGrid::Fill(Cells& cells, std::vector<std::uint64_t>& pairs) const {
  // The pairs come in ascending leaf order, so a stable sort on the cell key alone (two passes
  // of sixteen bits) orders them by cell, then leaf.
  {
    std::vector<std::uint64_t> sorted(pairs.size());
    std::vector<std::uint32_t> start(65537);
    for (const int shift : {32, 48}) {
      std::fill(start.begin(), start.end(), 0u);
      for (const std::uint64_t p : pairs) ++start[((p >> shift) & 0xffffu) + 1];
      for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
      for (const std::uint64_t p : pairs) sorted[start[(p >> shift) & 0xffffu]++] = p;
      pairs.swap(sorted);
    }
  }
  cells.entries.resize(pairs.size());
  cells.cells = 0;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (i == 0 || (pairs[i] >> 32) != (pairs[i - 1] >> 32)) ++cells.cells;
  const std::uint32_t slots = std::bit_ceil(static_cast<std::uint32_t>(cells.cells * 2 + 1));
  cells.mask = slots - 1;
  cells.keys.assign(slots, kEmpty);
  cells.begin.assign(slots, 0);
  cells.count.assign(slots, 0);
  cells.minorLo.assign(slots, 0xffff);
  cells.minorHi.assign(slots, 0);
  std::uint32_t s = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::uint32_t key = static_cast<std::uint32_t>(pairs[i] >> 32);
    const std::uint32_t leaf = static_cast<std::uint32_t>(pairs[i] & 0xffffffffu);
    cells.entries[i] = leaf;
    if (i == 0 || (pairs[i - 1] >> 32) != key) {
      s = Hash(key) & cells.mask;
      while (cells.keys[s] != kEmpty) s = (s + 1) & cells.mask;
      cells.keys[s] = key;
      cells.begin[s] = static_cast<std::uint32_t>(i);
    }
    ++cells.count[s];
    cells.minorLo[s] = std::min(cells.minorLo[s], leaves_[leaf].qmin[axisMinor_]);
    cells.minorHi[s] = std::max(cells.minorHi[s], leaves_[leaf].qmax[axisMinor_]);
  }
}

int MeshGrid::Cells::Find(std::uint32_t key) const {
  std::uint32_t s = Hash(key) & mask;
  while (keys[s] != kEmpty) {
    if (keys[s] == key) return static_cast<int>(s);
    s = (s + 1) & mask;
  }
  return -1;
}

void MeshGrid::Raycast(btTriangleCallback& cb, const btVector3& from, const btVector3& to) const {
  const btVector3 zero(0, 0, 0);
  Query(boxCells_, cb, from, to, zero, zero, false);
}

void MeshGrid::RaycastHits(btTriangleRaycastCallback& cb, const btVector3& from, const btVector3& to) const {
  const btVector3 zero(0, 0, 0);
  Query(hitCells_, cb, from, to, zero, zero, true);
}

void MeshGrid::Convexcast(btTriangleCallback& cb, const btVector3& from, const btVector3& to, const btVector3& boxMin,
                          const btVector3& boxMax) const {
  Query(boxCells_, cb, from, to, boxMin, boxMax, false);
}

bool MeshGrid::Candidates(const Cells& cells, const unsigned short* qlo, const unsigned short* qhi,
                          const std::uint32_t*& list, size_t& count) const {
  const std::uint32_t u0 = qlo[axisU_] >> cells.shiftU, u1 = qhi[axisU_] >> cells.shiftU;
  const std::uint32_t v0 = qlo[axisV_] >> cells.shiftV, v1 = qhi[axisV_] >> cells.shiftV;
  if ((u1 - u0 + 1) * (v1 - v0 + 1) > kMaxQueryCells) return false;
  list = nullptr;
  count = 0;
  const unsigned short mlo = qlo[axisMinor_], mhi = qhi[axisMinor_];
  // A cell whose leaves all lie above or below the box along the third axis has none that
  // meets it.
  auto reaches = [&](int s) { return cells.minorLo[s] <= mhi && cells.minorHi[s] >= mlo; };
  if (u0 == u1 && v0 == v1) {
    if (const int s = cells.Find(Key(u0, v0)); s >= 0 && reaches(s)) {
      list = cells.entries.data() + cells.begin[s];
      count = cells.count[s];
    }
    return true;
  }
  // Several cells: mark their leaves in a bit set, read it back in ascending order.
  std::uint32_t lo = ~0u, hi = 0;
  for (std::uint32_t u = u0; u <= u1; ++u)
    for (std::uint32_t v = v0; v <= v1; ++v) {
      const int s = cells.Find(Key(u, v));
      if (s < 0 || !reaches(s)) continue;
      const std::uint32_t* e = cells.entries.data() + cells.begin[s];
      const std::uint32_t n = cells.count[s];
      for (std::uint32_t k = 0; k < n; ++k) marks_[e[k] >> 6] |= 1ull << (e[k] & 63);
      lo = std::min(lo, e[0] >> 6);
      hi = std::max(hi, e[n - 1] >> 6);
    }
  if (lo == ~0u) return true;
  scratch_.clear();
  for (std::uint32_t w = lo; w <= hi; ++w) {
    std::uint64_t bits = marks_[w];
    marks_[w] = 0;
    while (bits) {
      scratch_.push_back((w << 6) | static_cast<std::uint32_t>(std::countr_zero(bits)));
      bits &= bits - 1;
    }
  }
  list = scratch_.data();
  count = scratch_.size();
  return true;
}

namespace {
bool QuantizedOverlap(const unsigned short* alo, const unsigned short* ahi, const std::uint16_t* blo, const std::uint16_t* bhi) {
  return alo[0] <= bhi[0] && ahi[0] >= blo[0] && alo[1] <= bhi[1] && ahi[1] >= blo[1] && alo[2] <= bhi[2] &&
         ahi[2] >= blo[2];
}
}  // namespace

// The tree walk's own tests, leaf by leaf: the quantized box of the query against the leaf's,
// then the ray against the leaf's box grown by the cast extents.
void MeshGrid::Query(const Cells& cells, btTriangleCallback& cb, const btVector3& from, const btVector3& to,
                     const btVector3& boxMin, const btVector3& boxMax, bool cullOutside) const {
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  lo += boxMin;
  hi += boxMax;
  unsigned short qlo[3], qhi[3];
  bvh_->quantizeWithClamp(qlo, lo, 0);
  bvh_->quantizeWithClamp(qhi, hi, 1);
  const std::uint32_t* list;
  size_t count;
  if (!Candidates(cells, qlo, qhi, list, count)) {
    ++fallbacks_;
    auto* shape = const_cast<btBvhTriangleMeshShape*>(shape_);
    if (boxMin.isZero() && boxMax.isZero()) shape->performRaycast(&cb, from, to);
    else shape->performConvexcast(&cb, from, to, boxMin, boxMax);
    return;
  }
  if (count == 0) return;

  btVector3 dir = to - from;
  dir.safeNormalize();
  const btScalar lambdaMax = dir.dot(to - from);
  for (int k = 0; k < 3; ++k) dir[k] = dir[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[k];
  const unsigned int sign[3] = {dir[0] < 0.0, dir[1] < 0.0, dir[2] < 0.0};

  for (size_t i = 0; i < count; ++i) {
    const Leaf& l = leaves_[list[i]];
    if (cullOutside) {
      // The edge function is linear along the segment: both ends outside one edge, every
      // point between is too. The most telling test, so the first.
      bool outside = false;
      for (int j = 0; j < 3 && !outside; ++j)
        outside = (from - l.v[j]).dot(l.edge[j]) < -l.edgeMargin[j] && (to - l.v[j]).dot(l.edge[j]) < -l.edgeMargin[j];
      if (outside) continue;
    }
    if (!QuantizedOverlap(qlo, qhi, l.qmin, l.qmax)) continue;
    const btVector3 bounds[2] = {l.lo - boxMax, l.hi - boxMin};
    btScalar param = 1.0;
    if (!btRayAabb2(from, dir, sign, bounds, param, 0.0f, lambdaMax)) continue;
    btVector3 tri[3] = {l.v[0], l.v[1], l.v[2]};
    cb.processTriangle(tri, l.part, l.triangle);
  }
}

void MeshGrid::Overlap(btTriangleCallback& cb, const btVector3& aabbMin, const btVector3& aabbMax) const {
  ++overlaps_;
  unsigned short qlo[3], qhi[3];
  bvh_->quantizeWithClamp(qlo, aabbMin, 0);
  bvh_->quantizeWithClamp(qhi, aabbMax, 1);
  const std::uint32_t* list;
  size_t count;
  if (!Candidates(boxCells_, qlo, qhi, list, count)) {
    ++fallbacks_;
    shape_->btBvhTriangleMeshShape::processAllTriangles(&cb, aabbMin, aabbMax);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const Leaf& l = leaves_[list[i]];
    if (!QuantizedOverlap(qlo, qhi, l.qmin, l.qmax)) continue;
    btVector3 tri[3] = {l.v[0], l.v[1], l.v[2]};
    cb.processTriangle(tri, l.part, l.triangle);
  }
}

bool MeshGrid::AnyTriangleMeets(const btVector3& aabbMin, const btVector3& aabbMax) const {
  unsigned short qlo[3], qhi[3];
  bvh_->quantizeWithClamp(qlo, aabbMin, 0);
  bvh_->quantizeWithClamp(qhi, aabbMax, 1);
  const Cells& cells = boxCells_;
  const std::uint32_t u0 = qlo[axisU_] >> cells.shiftU, u1 = qhi[axisU_] >> cells.shiftU;
  const std::uint32_t v0 = qlo[axisV_] >> cells.shiftV, v1 = qhi[axisV_] >> cells.shiftV;
  if ((u1 - u0 + 1) * (v1 - v0 + 1) > kMaxQueryCells) return true;
  // Order does not matter here: cell by cell, no merging.
  for (std::uint32_t u = u0; u <= u1; ++u)
    for (std::uint32_t v = v0; v <= v1; ++v) {
      const int s = cells.Find(Key(u, v));
      if (s < 0 || cells.minorLo[s] > qhi[axisMinor_] || cells.minorHi[s] < qlo[axisMinor_]) continue;
      const std::uint32_t* e = cells.entries.data() + cells.begin[s];
      for (std::uint32_t k = 0; k < cells.count[s]; ++k) {
        const Leaf& l = leaves_[e[k]];
        if (l.tlo.x() <= aabbMax.x() && l.thi.x() >= aabbMin.x() && l.tlo.y() <= aabbMax.y() &&
            l.thi.y() >= aabbMin.y() && l.tlo.z() <= aabbMax.z() && l.thi.z() >= aabbMin.z())
          return true;
      }
    }
  return false;
}

void GridMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
  if (grid_) grid_->Overlap(*callback, aabbMin, aabbMax);
  else btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
}

void GridMeshShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  float key[13];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) key[3 * r + c] = t.getBasis()[r][c];
  for (int k = 0; k < 3; ++k) key[9 + k] = t.getOrigin()[k];
  key[12] = getMargin();
  if (!boundsKept_ || std::memcmp(key, boundsKey_, sizeof key) != 0) {
    btBvhTriangleMeshShape::getAabb(t, keptMin_, keptMax_);
    std::memcpy(boundsKey_, key, sizeof key);
    boundsKept_ = true;
  }
  aabbMin = keptMin_;
  aabbMax = keptMax_;
}

}  // namespace platform
