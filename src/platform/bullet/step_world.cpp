/*
 * Runs the per-step box refresh, kinematic save and island bookkeeping over a cached list of the
 * objects that can move. Adding or removing an object marks the list stale, and the next walk
 * rebuilds it through Moving(). The island manager borrows the same list: one pass numbers the
 * dynamic objects and joins them, a later one turns the numbers into island roots.
 */
#include "platform/bullet/step_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <new>

namespace platform {

namespace {

// Bullet's island bookkeeping (the variant for static objects kept out of the union-find, the
// one the library is built with), walking the moving objects only.
class MovingIslands final : public btSimulationIslandManager {
 public:
  explicit MovingIslands(StepWorld& world) : world_(world) {}

  void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
    const btAlignedObjectArray<btCollisionObject*>& moving = world_.Moving();
    int index = 0;
    for (int i = 0; i < moving.size(); ++i) {
      btCollisionObject* o = moving[i];
      // The count skips static and kinematic objects, so tags stay dense and match the union-find
      // elements: dynamic, kinematic, dynamic gives tags 0 and 1 and two elements.
      if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
      o->setCompanionId(-1);
      o->setHitFraction(btScalar(1.0));
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
  }

  void storeIslandActivationState(btCollisionWorld*) override {
    const btAlignedObjectArray<btCollisionObject*>& moving = world_.Moving();
    // This walk must meet the dynamic objects in the order that numbered them, so the list may not
    // change between the two passes.
    int index = 0;
    for (int i = 0; i < moving.size(); ++i) {
      btCollisionObject* o = moving[i];
      if (!o->isStaticOrKinematicObject()) {
        o->setIslandTag(getUnionFind().find(index));
        // Bullet reads m_sz back as an index into the world's full array when it builds islands; a
        // position in the shorter moving list would pick another object.
        getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();  // the object's place in the world's array
        o->setCompanionId(-1);
        ++index;
      } else {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
      }
    }
  }

 private:
  StepWorld& world_;
};

}  // namespace

StepWorld::StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
  // Our island manager in place of the one the base made; the base frees it as its own.
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  // The base releases the manager with btAlignedFree, so its memory must come from btAlignedAlloc.
  void* mem = btAlignedAlloc(sizeof(MovingIslands), 16);
  m_islandManager = new (mem) MovingIslands(*this);
  m_ownsIslandManager = true;
}

// A static rigid body still counts as moving. Moving() caches the answer, so a later change of
// flags or activation state shows up at the next rebuild.
bool StepWorld::Still(const btCollisionObject* o) {
  return !btRigidBody::upcast(o) && (o->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) &&
         o->getActivationState() == ISLAND_SLEEPING;
}

void StepWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
  btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
  if (Still(object)) {
    object->setIslandTag(-1);
    object->setCompanionId(-2);
    object->setHitFraction(btScalar(1.0));
  }
  movingValid_ = false;
}

void StepWorld::addRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::addRigidBody(body);
  movingValid_ = false;
}

void StepWorld::addRigidBody(btRigidBody* body, int group, int mask) {
  btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
  movingValid_ = false;
}

void StepWorld::removeRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::removeRigidBody(body);
  movingValid_ = false;
}

// Bullet fills the gap with the last entry of its array, so removing even a still object can
// change the order Moving() promises.
void StepWorld::removeCollisionObject(btCollisionObject* object) {
  btDiscreteDynamicsWorld::removeCollisionObject(object);
  movingValid_ = false;
}

const btAlignedObjectArray<btCollisionObject*>& StepWorld::Moving() {
  if (!movingValid_) {
    moving_.resize(0);
    for (int i = 0; i < m_collisionObjects.size(); ++i)
      if (!Still(m_collisionObjects[i])) moving_.push_back(m_collisionObjects[i]);
    movingValid_ = true;
  }
  return moving_;
}

void StepWorld::updateAabbs() {
  // The short walk needs this flag off; while it is on, the base goes over the full object array.
  if (m_forceUpdateAllAabbs) {
    btDiscreteDynamicsWorld::updateAabbs();
    return;
  }
  const btAlignedObjectArray<btCollisionObject*>& moving = Moving();
  for (int i = 0; i < moving.size(); ++i)
    if (moving[i]->isActive()) updateSingleAabb(moving[i]);
}

void StepWorld::saveKinematicState(btScalar timeStep) {
  const btAlignedObjectArray<btCollisionObject*>& moving = Moving();
  for (int i = 0; i < moving.size(); ++i) {
    btRigidBody* body = btRigidBody::upcast(moving[i]);
    if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
      body->saveKinematicState(timeStep);
  }
}

}  // namespace platform
