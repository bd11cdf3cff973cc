#include "platform/bullet/mesh_contact.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include <typeinfo>

#include "platform/bullet/mesh_grid.h"

namespace platform {

namespace {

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
  // rejects at once every triangle whose bounds miss that box. The boxes here are grown (and the
  // child's shrunk against the mesh's) by far more than the rounding by which they can differ
  // from Bullet's own.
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

    static thread_local btManifoldArray manifolds;
    const btTransform& meshPose = meshWrap->getWorldTransform();
    btVector3 meshMin, meshMax;
    mesh->getAabb(meshPose, meshMin, meshMax);
    const bool meshAtOrigin = meshPose.getOrigin().isZero() && meshPose.getBasis() == btMatrix3x3::getIdentity();
    const btTransform meshInverse = meshPose.inverse();
    const btScalar extra = mesh->getMargin();  // as the convex-mesh algorithm grows its query box
    for (int i = 0; i < n; ++i) {
      btCollisionAlgorithm* child = m_childCollisionAlgorithms[i];
      const btCollisionShape* shape = compound->getChildShape(i);
      if (!child || !shape->isConvex()) return false;
      manifolds.resize(0);
      child->getAllContactManifolds(manifolds);
      for (int k = 0; k < manifolds.size(); ++k)
        if (manifolds[k]->getNumContacts() > 0) return false;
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

  // A millimetre plus a few parts in a million of the largest coordinate.
  static btVector3 Slack(const btVector3& lo, const btVector3& hi) {
    btVector3 m = lo.absolute();
    m.setMax(hi.absolute());
    const btScalar s = btScalar(1e-3) + btScalar(4e-6) * btMax(m.x(), btMax(m.y(), m.z()));
    return btVector3(s, s, s);
  }
};

static_assert(sizeof(CompoundMeshAlgorithm) == sizeof(btCompoundCollisionAlgorithm),
              "the dispatcher's pool holds algorithms of Bullet's sizes: add no members");

struct CreateFunc final : btCollisionAlgorithmCreateFunc {
  bool swapped;
  explicit CreateFunc(bool s) : swapped(s) {}
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundMeshAlgorithm));
    return new (mem) CompoundMeshAlgorithm(ci, body0, body1, swapped);
  }
};

}  // namespace

void RegisterGridMeshContacts(btCollisionDispatcher& dispatcher) {
  static CreateFunc direct(false), swapped(true);
  dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE, &direct);
  dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &swapped);
}

}  // namespace platform
