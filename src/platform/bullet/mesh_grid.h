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
  // the same hits in the same order. Looked up in a second table that files each triangle under
  // the cells its own outline reaches, not its box: far fewer candidates where long triangles
  // lie across the axes.
  void RaycastHits(btTriangleRaycastCallback& cb, const btVector3& from, const btVector3& to) const;
  // As shape.processAllTriangles(cb, aabbMin, aabbMax) (the contact query).
  void Overlap(btTriangleCallback& cb, const btVector3& aabbMin, const btVector3& aabbMax) const;
  // Whether any triangle's own bounds meet the box [aabbMin, aabbMax] (true also when unsure).
  // Overlap hands a contact callback no other triangle that it would not reject at once.
  bool AnyTriangleMeets(const btVector3& aabbMin, const btVector3& aabbMax) const;
  // As shape.performConvexcast(cb, from, to, boxMin, boxMax), in the shape's local frame.
  void Convexcast(btTriangleCallback& cb, const btVector3& from, const btVector3& to, const btVector3& boxMin,
                  const btVector3& boxMax) const;

  size_t cellCount() const { return boxCells_.cells; }
  size_t entryCount() const { return boxCells_.entries.size(); }
  std::uint64_t fallbacks() const { return fallbacks_; }  // queries handed to the tree
  std::uint64_t overlaps() const { return overlaps_; }    // contact queries (Overlap calls)

 private:
  struct Leaf {
    std::uint16_t qmin[3], qmax[3];
    int part;
    int triangle;
    btVector3 lo, hi;  // the quantized box, unquantized
    btVector3 v[3];
    btVector3 tlo, thi;  // the triangle's own bounds
    // Edge planes: (p - v[i])·edge[i] < -edgeMargin[i] puts p clearly outside edge i (past the
    // ray callback's own edge tolerance and any rounding), that is
    // ((v[i] - p) × (v[i+1] - p))·normal below it.
    btVector3 edge[3];
    btScalar edgeMargin[3];
  };

  // Open-addressed table of the non-empty cells of one grid over the tree's two widest axes;
  // each cell holds a range of `entries` (leaf indices, ascending) and the span of those
  // leaves' quantized boxes along the third axis.
  struct Cells {
    int shiftU = 0, shiftV = 0;  // quantized units to cells
    size_t cells = 0;
    std::uint32_t mask = 0;
    std::vector<std::uint32_t> keys, begin, count;
    std::vector<std::uint16_t> minorLo, minorHi;
    std::vector<std::uint32_t> entries;
    int Find(std::uint32_t key) const;  // slot in keys, or -1
  };

  MeshGrid() = default;
  // The steps of Build.
  bool ReadLeaves(const btStridingMeshInterface& mesh, int used);
  static bool ReadTriangle(const btStridingMeshInterface& mesh, Leaf& leaf);
  static void SetEdgePlanes(Leaf& leaf);
  void FileBoxes(Cells& cells, std::vector<std::uint64_t>& pairs) const;
  void FileOutlines(Cells& cells, const btVector3& origin, const btVector3& quantum,
                    std::vector<std::uint64_t>& pairs) const;
  // Fills `cells` from (cell key << 32 | leaf) pairs listed in ascending leaf order.
  void Fill(Cells& cells, std::vector<std::uint64_t>& pairs) const;
  void Query(const Cells& cells, btTriangleCallback& cb, const btVector3& from, const btVector3& to,
             const btVector3& boxMin, const btVector3& boxMax, bool cullOutside) const;

  const btBvhTriangleMeshShape* shape_ = nullptr;
  const btQuantizedBvh* bvh_ = nullptr;
  int axisU_ = 0, axisV_ = 2;   // the two widest axes of the tree
  int axisMinor_ = 1;
  std::vector<Leaf> leaves_;    // in the tree's leaf order
  Cells boxCells_;              // leaves under every cell their box reaches
  Cells hitCells_;              // leaves under the cells their outline reaches
  mutable std::vector<std::uint32_t> scratch_;
  mutable std::vector<std::uint64_t> marks_;  // one bit per leaf, all clear between queries
  mutable std::uint64_t fallbacks_ = 0;
  mutable std::uint64_t overlaps_ = 0;

  // The candidate leaves of the cells the quantized box [qlo, qhi] spans, ascending, from cells
  // whose third-axis span meets the box's; false: too many cells.
  bool Candidates(const Cells& cells, const unsigned short* qlo, const unsigned short* qhi, const std::uint32_t*& list,
                  size_t& count) const;
};

// A BVH mesh whose contact queries go through a grid (see MeshGrid).
// Its world bounds are kept for the last pose asked about (a static mesh is asked every step for
// every body over it), and recomputed when the pose or the margin differs in any bit or the
// scaling is set. (The grid itself is built for the scaling at construction.)
class GridMeshShape final : public btBvhTriangleMeshShape {
 public:
  explicit GridMeshShape(btStridingMeshInterface* mesh) : btBvhTriangleMeshShape(mesh, true) { grid_ = MeshGrid::Build(*this); }
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override;
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
  void setLocalScaling(const btVector3& scaling) override {
    boundsKept_ = false;
    btBvhTriangleMeshShape::setLocalScaling(scaling);
  }
  const MeshGrid* grid() const { return grid_.get(); }

 private:
  std::unique_ptr<MeshGrid> grid_;
  mutable float boundsKey_[13] = {};  // pose (basis rows, origin) and margin of the kept bounds
  mutable bool boundsKept_ = false;
  mutable btVector3 keptMin_, keptMax_;
};

}  // namespace platform
