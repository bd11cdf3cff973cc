#include "platform/bullet/mesh_grid.h"

#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <bit>
#include <cmath>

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

  const btStridingMeshInterface* mesh = shape.getMeshInterface();
  const btVector3 scaling = mesh->getScaling();
  for (int i = 0; i < used; ++i) {
    const btQuantizedBvhNode& n = nodes[i];
    if (!n.isLeafNode()) continue;
    Leaf leaf;
    for (int k = 0; k < 3; ++k) {
      leaf.qmin[k] = n.m_quantizedAabbMin[k];
      leaf.qmax[k] = n.m_quantizedAabbMax[k];
    }
    leaf.lo = bvh->unQuantize(leaf.qmin);
    leaf.hi = bvh->unQuantize(leaf.qmax);
    leaf.part = n.getPartId();
    leaf.triangle = n.getTriangleIndex();
    const unsigned char* vertexBase;
    int numVerts, vertexStride, indexStride, numFaces;
    PHY_ScalarType vertexType, indexType;
    const unsigned char* indexBase;
    mesh->getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase, indexStride,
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
    mesh->unLockReadOnlyVertexBase(leaf.part);
    if (!ok) return nullptr;
    {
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
    grid->leaves_.push_back(leaf);
  }
  if (grid->leaves_.empty()) return nullptr;
  grid->marks_.assign((grid->leaves_.size() + 63) / 64, 0);
  grid->scratch_.reserve(grid->leaves_.size());

  // Cells on the tree's two widest axes, about half a leaf across.
  const std::uint16_t q0[3] = {0, 0, 0}, q1[3] = {1, 1, 1};
  const btVector3 quantum = bvh->unQuantize(q1) - bvh->unQuantize(q0);
  const btQuantizedBvhNode& root = nodes[0];
  btVector3 extent, mean(0, 0, 0);
  for (int k = 0; k < 3; ++k) extent[k] = (root.m_quantizedAabbMax[k] - root.m_quantizedAabbMin[k]) * quantum[k];
  for (const Leaf& l : grid->leaves_)
    for (int k = 0; k < 3; ++k) mean[k] += (l.qmax[k] - l.qmin[k]) * quantum[k];
  mean /= static_cast<btScalar>(grid->leaves_.size());
  const int minor = extent.minAxis();
  grid->axisU_ = (minor + 1) % 3;
  grid->axisV_ = (minor + 2) % 3;
  auto shiftFor = [&](int axis) {
    const float cell = std::max(0.5f * mean[axis], extent[axis] / 4096.0f);
    const float units = cell / std::max(quantum[axis], 1e-9f);
    int s = 0;
    while (s < 15 && static_cast<float>(1u << (s + 1)) <= units) ++s;
    return s;
  };
  grid->shiftU_ = shiftFor(grid->axisU_);
  grid->shiftV_ = shiftFor(grid->axisV_);

  // (cell, leaf) pairs, sorted: each cell's leaves come out in tree order.
  std::vector<std::uint64_t> pairs;
  for (std::uint32_t i = 0; i < grid->leaves_.size(); ++i) {
    const Leaf& l = grid->leaves_[i];
    const std::uint32_t u0 = l.qmin[grid->axisU_] >> grid->shiftU_, u1 = l.qmax[grid->axisU_] >> grid->shiftU_;
    const std::uint32_t v0 = l.qmin[grid->axisV_] >> grid->shiftV_, v1 = l.qmax[grid->axisV_] >> grid->shiftV_;
    for (std::uint32_t u = u0; u <= u1; ++u)
      for (std::uint32_t v = v0; v <= v1; ++v) pairs.push_back((static_cast<std::uint64_t>(Key(u, v)) << 32) | i);
  }
  std::sort(pairs.begin(), pairs.end());
  grid->entries_.resize(pairs.size());
  size_t cells = 0;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (i == 0 || (pairs[i] >> 32) != (pairs[i - 1] >> 32)) ++cells;
  const std::uint32_t slots = std::bit_ceil(static_cast<std::uint32_t>(cells * 2 + 1));
  grid->mask_ = slots - 1;
  grid->keys_.assign(slots, kEmpty);
  grid->begin_.assign(slots, 0);
  grid->count_.assign(slots, 0);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::uint32_t key = static_cast<std::uint32_t>(pairs[i] >> 32);
    grid->entries_[i] = static_cast<std::uint32_t>(pairs[i] & 0xffffffffu);
    if (i > 0 && (pairs[i - 1] >> 32) == key) continue;
    std::uint32_t s = Hash(key) & grid->mask_;
    while (grid->keys_[s] != kEmpty) s = (s + 1) & grid->mask_;
    grid->keys_[s] = key;
    grid->begin_[s] = static_cast<std::uint32_t>(i);
    size_t end = i;
    while (end < pairs.size() && (pairs[end] >> 32) == key) ++end;
    grid->count_[s] = static_cast<std::uint32_t>(end - i);
  }
  return grid;
}

int MeshGrid::Find(std::uint32_t key) const {
  std::uint32_t s = Hash(key) & mask_;
  while (keys_[s] != kEmpty) {
    if (keys_[s] == key) return static_cast<int>(s);
    s = (s + 1) & mask_;
  }
  return -1;
}

void MeshGrid::Raycast(btTriangleCallback& cb, const btVector3& from, const btVector3& to) const {
  const btVector3 zero(0, 0, 0);
  Query(cb, from, to, zero, zero);
}

void MeshGrid::RaycastHits(btTriangleRaycastCallback& cb, const btVector3& from, const btVector3& to) const {
  const btVector3 zero(0, 0, 0);
  Query(cb, from, to, zero, zero, true);
}

void MeshGrid::Convexcast(btTriangleCallback& cb, const btVector3& from, const btVector3& to, const btVector3& boxMin,
                          const btVector3& boxMax) const {
  Query(cb, from, to, boxMin, boxMax);
}

bool MeshGrid::Candidates(const unsigned short* qlo, const unsigned short* qhi, const std::uint32_t*& list,
                          size_t& count) const {
  const std::uint32_t u0 = qlo[axisU_] >> shiftU_, u1 = qhi[axisU_] >> shiftU_;
  const std::uint32_t v0 = qlo[axisV_] >> shiftV_, v1 = qhi[axisV_] >> shiftV_;
  if ((u1 - u0 + 1) * (v1 - v0 + 1) > kMaxQueryCells) {
    ++fallbacks_;
    return false;
  }
  list = nullptr;
  count = 0;
  if (u0 == u1 && v0 == v1) {
    if (const int s = Find(Key(u0, v0)); s >= 0) {
      list = entries_.data() + begin_[s];
      count = count_[s];
    }
    return true;
  }
  // Several cells: mark their leaves in a bit set, read it back in ascending order.
  std::uint32_t lo = ~0u, hi = 0;
  for (std::uint32_t u = u0; u <= u1; ++u)
    for (std::uint32_t v = v0; v <= v1; ++v) {
      const int s = Find(Key(u, v));
      if (s < 0) continue;
      const std::uint32_t* e = entries_.data() + begin_[s];
      for (std::uint32_t k = 0; k < count_[s]; ++k) marks_[e[k] >> 6] |= 1ull << (e[k] & 63);
      if (count_[s] > 0) {
        lo = std::min(lo, e[0] >> 6);
        hi = std::max(hi, e[count_[s] - 1] >> 6);
      }
    }
  scratch_.clear();
  for (std::uint32_t w = lo; w <= hi && lo != ~0u; ++w) {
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
void MeshGrid::Query(btTriangleCallback& cb, const btVector3& from, const btVector3& to, const btVector3& boxMin,
                     const btVector3& boxMax, bool cullOutside) const {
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
  if (!Candidates(qlo, qhi, list, count)) {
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
    if (!QuantizedOverlap(qlo, qhi, l.qmin, l.qmax)) continue;
    const btVector3 bounds[2] = {l.lo - boxMax, l.hi - boxMin};
    btScalar param = 1.0;
    if (!btRayAabb2(from, dir, sign, bounds, param, 0.0f, lambdaMax)) continue;
    if (cullOutside) {
      // The edge function is linear along the segment: both ends outside one edge, every
      // point between is too.
      bool outside = false;
      for (int j = 0; j < 3 && !outside; ++j)
        outside = (from - l.v[j]).dot(l.edge[j]) < -l.edgeMargin[j] && (to - l.v[j]).dot(l.edge[j]) < -l.edgeMargin[j];
      if (outside) continue;
    }
    btVector3 tri[3] = {l.v[0], l.v[1], l.v[2]};
    cb.processTriangle(tri, l.part, l.triangle);
  }
}

void MeshGrid::Overlap(btTriangleCallback& cb, const btVector3& aabbMin, const btVector3& aabbMax) const {
  unsigned short qlo[3], qhi[3];
  bvh_->quantizeWithClamp(qlo, aabbMin, 0);
  bvh_->quantizeWithClamp(qhi, aabbMax, 1);
  const std::uint32_t* list;
  size_t count;
  if (!Candidates(qlo, qhi, list, count)) {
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

void GridMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
  if (grid_) grid_->Overlap(*callback, aabbMin, aabbMax);
  else btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
}

}  // namespace platform
