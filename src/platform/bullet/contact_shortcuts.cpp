#include "platform/bullet/contact_shortcuts.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include <typeinfo>

#include "platform/bullet/mesh_grid.h"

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

class CompoundMeshAlgorithm final : public btCompoundCollisionAlgorithm {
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
  // longer meet the mesh's, and hand each child's query box to the mesh, whose contact callback
  // rejects at once every triangle whose bounds miss that box.
  bool Idle(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
            const btManifoldResult* result) const {
    const btCollisionObjectWrapper* compoundWrap = m_isSwapped ? body1 : body0;
    const btCollisionObjectWrapper* meshWrap = m_isSwapped ? body0 : body1;
    const btCollisionShape* meshShape = meshWrap->getCollisionShape();
    if (typeid(*meshShape) != typeid(GridMeshShape)) return false;
    const auto* mesh = static_cast<const GridMeshShape*>(meshShape);
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    if (!mesh->grid() || compound->getUpdateRevision() != m_compoundShapeRevision) return false;
    // Another threshold sends Bullet down a path of algorithms made for the call.
    if (result->m_closestPointDistanceThreshold != btScalar(0.0)) return false;
    const int n = m_childCollisionAlgorithms.size();
    if (n == 0 || n != compound->getNumChildShapes()) return false;

    const btTransform& meshPose = meshWrap->getWorldTransform();
    btVector3 meshMin, meshMax;
    mesh->getAabb(meshPose, meshMin, meshMax);
    const bool meshAtOrigin = meshPose.getOrigin().isZero() && meshPose.getBasis() == btMatrix3x3::getIdentity();
    const btTransform meshInverse = meshPose.inverse();
    const btScalar extra = mesh->getMargin();  // as the convex-mesh algorithm grows its query box
    for (int i = 0; i < n; ++i) {
      btCollisionAlgorithm* child = m_childCollisionAlgorithms[i];
      const btCollisionShape* shape = compound->getChildShape(i);
      if (!child || !shape->isConvex() || HoldsContacts(*child)) return false;
      const btTransform pose = compoundWrap->getWorldTransform() * compound->getChildTransform(i);
      btVector3 lo, hi;
      shape->getAabb(pose, lo, hi);
      btVector3 slack = Slack(lo, hi);
      if (!TestAabbAgainstAabb2(lo + slack, hi - slack, meshMin, meshMax)) return false;
      // Bullet asks with the bounds of the child turned into the mesh's frame; the bounds of
      // its world bounds so turned hold them.
      if (!meshAtOrigin) {
        const btVector3 centre = meshInverse(0.5f * (lo + hi));
        const btVector3 half = 0.5f * (hi - lo);
        const btMatrix3x3 turn = meshInverse.getBasis().absolute();
        const btVector3 reach(turn[0].dot(half), turn[1].dot(half), turn[2].dot(half));
        lo = centre - reach;
        hi = centre + reach;
        slack = Slack(lo, hi);
      }
      const btVector3 grow = slack + btVector3(extra, extra, extra);
      if (mesh->grid()->AnyTriangleMeets(lo - grow, hi + grow)) return false;
    }
    return true;
  }
};

static_assert(sizeof(CompoundMeshAlgorithm) == sizeof(btCompoundCollisionAlgorithm),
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
  static CreateFunc<CompoundMeshAlgorithm> meshDirect(false), meshSwapped(true);
  dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE, &meshDirect);
  dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &meshSwapped);
}

}  // namespace platform
