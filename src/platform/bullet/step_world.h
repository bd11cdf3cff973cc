#pragma once
// Bullet's dynamics world, minus its per-step walks over the objects that never move by
// themselves. A track files hundreds of static colliders and triggers (barrier blocks, scenery,
// checkpoints); Bullet's step visits every one of them four times (the broadphase box pass, the
// kinematic save, and twice for the islands), only to find each again asleep and static.
//
// Here those walks cover the "moving" objects alone: every rigid body, and any object that is not
// a static one. A static object (CF_STATIC_OBJECT, not a body) is given once, when added, the
// state the skipped walks would have given it every step (island tag -1, companion -2, hit
// fraction 1), and nothing else ever changes those fields on it, so the step's results are the
// same to the bit. The contract: a static object is added asleep and is never woken (its box is
// refreshed by updateSingleAabb when it moves, as before).
#include <btBulletDynamicsCommon.h>

namespace platform {

class StepWorld final : public btDiscreteDynamicsWorld {
 public:
  StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
            btCollisionConfiguration* config);

  void addCollisionObject(btCollisionObject* object, int group, int mask) override;
  void addRigidBody(btRigidBody* body) override;
  void addRigidBody(btRigidBody* body, int group, int mask) override;
  void removeRigidBody(btRigidBody* body) override;
  void removeCollisionObject(btCollisionObject* object) override;

  void updateAabbs() override;

  // The moving objects in the order of the world's object array.
  const btAlignedObjectArray<btCollisionObject*>& Moving();

 protected:
  void saveKinematicState(btScalar timeStep) override;

 private:
  static bool Still(const btCollisionObject* o);
  btAlignedObjectArray<btCollisionObject*> moving_;
  bool movingValid_ = false;
};

}  // namespace platform
