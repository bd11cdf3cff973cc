#pragma once
// A flat grid over a BVH triangle mesh, for the short queries that dominate a step (wheel rays,
// swept spheres). Bullet's tree walk costs a few thousand instructions for a one-metre ray on a
// long road; the grid finds the same few leaves in a couple of hundred.
//
// The grid works in the tree's own quantized coordinates and keeps, per cell, the leaves whose
// boxes reach into it. A query tests each candidate leaf exactly as the tree walk tests it and
// hands the survivors to the triangle callback in the tree's leaf order, so a grid query reports
// the same triangles, in the same order, with the same numbers as performRaycast/performConvexcast.
// Queries spanning too many cells fall back to the tree.
#include <cstdint>
#include <memory>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

namespace platform {

class MeshGrid {
 public:
  // Null when the shape has no quantized tree we can read.
  static std::unique_ptr<MeshGrid> Build(const btBvhTriangleMeshShape& shape);

  // As shape.performRaycast(cb, from, to), in the shape's local frame.
  void Raycast(btTriangleCallback& cb, const btVector3& from, const btVector3& to) const;
  // As Raycast for a ray callback: triangles that the callback would reject because the whole
  // segment passes outside one of their edges are skipped before it sees them, so it reports
  // the same hits in the same order.
  void RaycastHits(btTriangleRaycastCallback& cb, const btVector3& from, const btVector3& to) const;
  // As shape.processAllTriangles(cb, aabbMin, aabbMax) (the contact query).
  void Overlap(btTriangleCallback& cb, const btVector3& aabbMin, const btVector3& aabbMax) const;
  // As shape.performConvexcast(cb, from, to, boxMin, boxMax), in the shape's local frame.
  void Convexcast(btTriangleCallback& cb, const btVector3& from, const btVector3& to, const btVector3& boxMin,
                  const btVector3& boxMax) const;

  size_t cellCount() const { return keys_.size(); }
  size_t entryCount() const { return entries_.size(); }
  std::uint64_t fallbacks() const { return fallbacks_; }  // queries handed to the tree

 private:
  struct Leaf {
    std::uint16_t qmin[3], qmax[3];
    int part;
    int triangle;
    btVector3 lo, hi;  // the quantized box, unquantized
    btVector3 v[3];
    // Edge planes: (p - v[i])·edge[i] < -edgeMargin[i] puts p clearly outside edge i (past the
    // ray callback's own edge tolerance and any rounding), that is
    // ((v[i] - p) × (v[i+1] - p))·normal below it.
    btVector3 edge[3];
    btScalar edgeMargin[3];
  };

  MeshGrid() = default;
  void Query(btTriangleCallback& cb, const btVector3& from, const btVector3& to, const btVector3& boxMin,
             const btVector3& boxMax, bool cullOutside = false) const;
  int Find(std::uint32_t key) const;  // slot in keys_, or -1

  const btBvhTriangleMeshShape* shape_ = nullptr;
  const btQuantizedBvh* bvh_ = nullptr;
  int axisU_ = 0, axisV_ = 2;   // the two widest axes of the tree
  int shiftU_ = 0, shiftV_ = 0; // quantized units to cells
  std::vector<Leaf> leaves_;    // in the tree's leaf order
  // Open-addressed table of the non-empty cells; each holds a range of entries_ (leaf indices,
  // ascending).
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> begin_;
  std::vector<std::uint32_t> count_;
  std::uint32_t mask_ = 0;
  std::vector<std::uint32_t> entries_;
  mutable std::vector<std::uint32_t> scratch_;
  mutable std::vector<std::uint64_t> marks_;
  mutable std::uint64_t fallbacks_ = 0;  // one bit per leaf, all clear between queries

  // The candidate leaves of the cells [u0, u1] x [v0, v1], ascending; false: too many cells.
  bool Candidates(const unsigned short* qlo, const unsigned short* qhi, const std::uint32_t*& list, size_t& count) const;
};

// A BVH mesh whose contact queries go through a grid (see MeshGrid).
class GridMeshShape final : public btBvhTriangleMeshShape {
 public:
  explicit GridMeshShape(btStridingMeshInterface* mesh) : btBvhTriangleMeshShape(mesh, true) { grid_ = MeshGrid::Build(*this); }
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override;
  const MeshGrid* grid() const { return grid_.get(); }

 private:
  std::unique_ptr<MeshGrid> grid_;
};

}  // namespace platform
