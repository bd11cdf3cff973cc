#include "platform/bullet/contact_shortcuts.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include <typeinfo>

#include "platform/bullet/mesh_grid.h"
#include "platform/bullet/terrain_shape.h"

namespace platform {

namespace {

// A millimetre plus a few parts in a million of the largest coordinate: far more than the rounding
// between two computations of the same box.
btVector3 Slack(const btVector3& lo, const btVector3& hi) {
  btVector3 m = lo.absolute();
  m.setMax(hi.absolute());
  const btScalar s = btScalar(1e-3) + btScalar(4e-6) * btMax(m.x(), btMax(m.y(), m.z()));
  return btVector3(s, s, s);
}

// Whether `algorithm` holds any contact point. Physics steps on one thread.
bool HoldsContacts(btCollisionAlgorithm& algorithm) {
  static thread_local btManifoldArray manifolds;
  manifolds.resize(0);
  algorithm.getAllContactManifolds(manifolds);
  for (int k = 0; k < manifolds.size(); ++k)
    if (manifolds[k]->getNumContacts() > 0) return true;
  return false;
}

// A compound against a concave static shape (a mesh with a grid, a terrain) that skips Bullet's
// step of the pair when that step would leave everything as it is.
class CompoundConcaveAlgorithm final : public btCompoundCollisionAlgorithm {
 public:
  using btCompoundCollisionAlgorithm::btCompoundCollisionAlgorithm;

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override {
    if (!Idle(body0, body1, result)) btCompoundCollisionAlgorithm::processCollision(body0, body1, info, result);
  }

 private:
  // Whether Bullet's step of this pair would leave everything as it is. It would refresh the
  // children's contact points (there are none), rebuild the children if the compound changed,
  // create a missing child's algorithm (and with it a manifold), drop a child whose bounds no
  // longer meet the other shape's, and hand each child's query box to the other shape, which
  // does nothing with it: a mesh's contact callback rejects at once every triangle whose bounds
  // miss that box, and a terrain returns at once from a box above all its ground.
  bool Idle(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
            const btManifoldResult* result) const {
    const btCollisionObjectWrapper* compoundWrap = m_isSwapped ? body1 : body0;
    const btCollisionObjectWrapper* otherWrap = m_isSwapped ? body0 : body1;
    const btCollisionShape* otherShape = otherWrap->getCollisionShape();
    const MeshGrid* grid = nullptr;
    const TerrainShape* terrain = nullptr;
    if (typeid(*otherShape) == typeid(GridMeshShape)) grid = static_cast<const GridMeshShape*>(otherShape)->grid();
    else if (typeid(*otherShape) == typeid(TerrainShape)) terrain = static_cast<const TerrainShape*>(otherShape);
    if (!grid && !terrain) return false;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    if (compound->getUpdateRevision() != m_compoundShapeRevision) return false;
    // Another threshold sends Bullet down a path of algorithms made for the call.
    if (result->m_closestPointDistanceThreshold != btScalar(0.0)) return false;
    const int n = m_childCollisionAlgorithms.size();
    if (n == 0 || n != compound->getNumChildShapes()) return false;

    const btTransform& otherPose = otherWrap->getWorldTransform();
    btVector3 otherMin, otherMax;
    otherShape->getAabb(otherPose, otherMin, otherMax);
    const bool otherAtOrigin = otherPose.getOrigin().isZero() && otherPose.getBasis() == btMatrix3x3::getIdentity();
    const btTransform otherInverse = otherPose.inverse();
    const btScalar extra = otherShape->getMargin();  // as the convex-concave algorithm grows its query box
    for (int i = 0; i < n; ++i) {
      btCollisionAlgorithm* child = m_childCollisionAlgorithms[i];
      const btCollisionShape* shape = compound->getChildShape(i);
      if (!child || !shape->isConvex() || HoldsContacts(*child)) return false;
      const btTransform pose = compoundWrap->getWorldTransform() * compound->getChildTransform(i);
      btVector3 lo, hi;
      shape->getAabb(pose, lo, hi);
      btVector3 slack = Slack(lo, hi);
      if (!TestAabbAgainstAabb2(lo + slack, hi - slack, otherMin, otherMax)) return false;
      // Bullet asks with the bounds of the child turned into the other shape's frame; the bounds
      // of its world bounds so turned hold them.
      if (!otherAtOrigin) {
        const btVector3 centre = otherInverse(0.5f * (lo + hi));
        const btVector3 half = 0.5f * (hi - lo);
        const btMatrix3x3 turn = otherInverse.getBasis().absolute();
        const btVector3 reach(turn[0].dot(half), turn[1].dot(half), turn[2].dot(half));
        lo = centre - reach;
        hi = centre + reach;
        slack = Slack(lo, hi);
      }
      const btVector3 grow = slack + btVector3(extra, extra, extra);
      if (grid ? grid->AnyTriangleMeets(lo - grow, hi + grow) : !terrain->Above(lo - grow, hi + grow)) return false;
    }
    return true;
  }
};

static_assert(sizeof(CompoundConcaveAlgorithm) == sizeof(btCompoundCollisionAlgorithm),
              "the dispatcher's pool holds algorithms of Bullet's sizes: add no members");

template <class Algorithm>
struct CreateFunc final : btCollisionAlgorithmCreateFunc {
  bool swapped;
  explicit CreateFunc(bool s) : swapped(s) {}
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm));
    return new (mem) Algorithm(ci, body0, body1, swapped);
  }
};

}  // namespace

void RegisterContactShortcuts(btCollisionDispatcher& dispatcher) {
  static CreateFunc<CompoundConcaveAlgorithm> direct(false), swapped(true);
  for (const int concave : {TRIANGLE_MESH_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE}) {
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, concave, &direct);
    dispatcher.registerCollisionCreateFunc(concave, COMPOUND_SHAPE_PROXYTYPE, &swapped);
  }
}

}  // namespace platform
