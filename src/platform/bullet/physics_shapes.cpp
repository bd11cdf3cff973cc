// The physics world's structure: Bullet shapes from colliders, bodies from rigidbodies, inertia.
#include "platform/bullet/physics_world.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

#include "platform/bullet/convert.h"
#include "platform/bullet/physics_world_internal.h"
#include "platform/bullet/terrain_shape.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/terrain.h"

namespace platform {

using namespace bullet_detail;

// ---------------------------------------------------------------- structure

void PhysicsWorld::BuildShape(ColliderRec& rec) {
  Collider* c = rec.c;
  // Both raw pointers point into rec.shape, so they are cleared along with it. The shape goes
  // before the mesh and heights, whose memory it reads through pointers.
  rec.grid = nullptr;
  rec.terrain = nullptr;
  rec.shape.reset();
  rec.mesh.reset();
  rec.heights.clear();
  rec.shapeOffset.setIdentity();
  // Scale is baked into the dimensions and points of these shapes. Terrain is the exception: it
  // takes its size from the terrain data alone.
  const glm::vec3 scale = glm::abs(c->transform().LossyScale());
  glm::vec3 lo, hi;
  c->LocalBounds(lo, hi);
  rec.boxCenter = (lo + hi) * 0.5f * scale;
  // The half extents have a floor of 1e-3, so a flat collider keeps some thickness. RebuildBody
  // and ContinuousCollision use them as the collider's thickness.
  rec.boxHalf = glm::max((hi - lo) * 0.5f * scale, glm::vec3(1e-3f));
  // This box volume is the default weight for the centre of mass: half extents (1, 0.5, 0.5) give
  // 8 * 0.25 = 2. Some of the cases below refine it.
  rec.volume = 8.0f * rec.boxHalf.x * rec.boxHalf.y * rec.boxHalf.z;
  rec.trigger = c->isTrigger;

  switch (c->kind()) {
    case Collider::Kind::Box: {
      auto* b = static_cast<BoxCollider*>(c);
      rec.shape = std::make_unique<btBoxShape>(ToBt(glm::max(glm::abs(b->size) * 0.5f * scale, glm::vec3(1e-3f))));
      // Bullet builds the box around its own origin, so the collider's centre is kept in
      // shapeOffset and applied wherever the shape is placed.
      rec.shapeOffset.setOrigin(ToBt(b->center * scale));
      break;
    }
    case Collider::Kind::Sphere: {
      auto* s = static_cast<SphereCollider*>(c);
      const float r = std::max(s->radius * MaxAbs(scale), 1e-3f);
      rec.shape = std::make_unique<btSphereShape>(r);
      rec.shapeOffset.setOrigin(ToBt(s->center * scale));
      rec.volume = 4.18879f * r * r * r;
      break;
    }
    case Collider::Kind::Capsule: {
      auto* k = static_cast<CapsuleCollider*>(c);
      const int dir = Maths::Clamp(k->direction, 0, 2);
      // The other two axes follow by wrapping round: for dir 2 they are 0 and 1. The radius takes
      // the larger of their scales, because a capsule's cross-section must stay round.
      const int o1 = (dir + 1) % 3, o2 = (dir + 2) % 3;
      const float r = std::max(k->radius * std::max(scale[o1], scale[o2]), 1e-3f);
      // Bullet measures a capsule between the centres of its caps, so two radii come off: height 2
      // with radius 0.5 leaves 1. A height below the diameter leaves 0, which is a sphere.
      const float h = std::max(k->height * scale[dir] - 2.0f * r, 0.0f);
      if (dir == 0) rec.shape = std::make_unique<btCapsuleShapeX>(r, h);
      else if (dir == 1) rec.shape = std::make_unique<btCapsuleShape>(r, h);
      else rec.shape = std::make_unique<btCapsuleShapeZ>(r, h);
      rec.shapeOffset.setOrigin(ToBt(k->center * scale));
      rec.volume = 3.14159f * r * r * (h + 1.33333f * r);
      break;
    }
    case Collider::Kind::Convex: {
      auto* k = static_cast<ConvexCollider*>(c);
      const auto& pts = k->mesh ? k->mesh->vertices : k->points;
      // Breaking out here leaves rec.shape null, and RebuildStructure then keeps the collider out
      // of the world. The mesh and terrain cases refuse bad input the same way.
      if (pts.empty()) break;
      auto hull = std::make_unique<btConvexHullShape>();
      // Passing false puts off the bounds update for each point; recalcLocalAabb does it once
      // after the loop.
      for (const auto& p : pts) hull->addPoint(ToBt(p * scale), false);
      hull->recalcLocalAabb();
      hull->setMargin(0.01f);
      rec.shape = std::move(hull);
      // Half the bounding box is a rough estimate of the hull's volume, used only as a weight
      // against the body's other colliders.
      rec.volume *= 0.5f;
      break;
    }
    case Collider::Kind::Mesh: {
      const Mesh* m = static_cast<MeshCollider*>(c)->ResolvedMesh();
      if (!m || m->triangles.size() < 3) break;
      rec.mesh = std::make_unique<btTriangleMesh>(true, false);
      // Leftover indices that don't make up a full triangle are ignored, and a triangle with an
      // index past the vertices is dropped without rejecting the rest.
      for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
        const auto a = m->triangles[i], b = m->triangles[i + 1], d = m->triangles[i + 2];
        if (a >= m->vertices.size() || b >= m->vertices.size() || d >= m->vertices.size()) continue;
        rec.mesh->addTriangle(ToBt(m->vertices[a] * scale), ToBt(m->vertices[b] * scale), ToBt(m->vertices[d] * scale), false);
      }
      if (rec.mesh->getNumTriangles() == 0) {
        rec.mesh.reset();
        break;
      }
      auto bvh = std::make_unique<GridMeshShape>(rec.mesh.get());
      // The grid pointer has to be read before the move below, which leaves bvh null.
      rec.grid = bvh->grid();
      rec.shape = std::move(bvh);
      break;
    }
    case Collider::Kind::Terrain: {
      auto& td = static_cast<TerrainCollider*>(c)->terrainData;
      // At least two samples a side are needed, since the spacing below divides by res - 1.
      if (!td || td->heightmapResolution() < 2) break;
      const int res = td->heightmapResolution();
      rec.heights.resize(td->heights().size());
      float lo2 = INFINITY, hi2 = -INFINITY;
      for (size_t i = 0; i < rec.heights.size(); ++i) {
        // Heights are stored already multiplied by size.y, which is why the vertical local scaling
        // below is 1.
        rec.heights[i] = td->heights()[i] * td->size.y;
        lo2 = std::min(lo2, rec.heights[i]);
        hi2 = std::max(hi2, rec.heights[i]);
      }
      if (hi2 - lo2 < 1e-3f) hi2 = lo2 + 1e-3f;
      // The heightfield keeps the pointer to rec.heights and copies nothing, so that vector must
      // not be resized while the shape exists.
      auto hf = std::make_unique<TerrainShape>(res, rec.heights.data(), lo2, hi2);
      // A side of res samples has res - 1 cells: 5 samples over a size of 8 are 2 apart.
      hf->setLocalScaling(btVector3(td->size.x / (res - 1), 1.0f, td->size.z / (res - 1)));
      // Bullet centres a heightfield on its bounds; our origin is the corner.
      rec.shapeOffset.setOrigin(btVector3(td->size.x * 0.5f, (lo2 + hi2) * 0.5f, td->size.z * 0.5f));
      // (No accelerator of Bullet's: rays take TerrainShape::Raycast, which never reads it.)
      rec.terrain = hf.get();
      rec.shape = std::move(hf);
      break;
    }
  }
  // The version is recorded even when no shape was made. RebuildStructure tests for a null shape
  // separately, so such a collider is still tried again.
  rec.shapeVersion = c->shapeVersion();
}

void PhysicsWorld::RebuildStructure() {
  structureDirty_ = false;
  // Owners first: a collider moves to the nearest body above it, or becomes static.
  for (Collider* c : colliderOrder_) {
    ColliderRec& rec = *colliders_[c];
    BodyRec* owner = OwnerOf(c);
    // Switching between trigger and solid counts as a shape change, because it decides which list
    // and what kind of object the collider gets.
    const bool shapeChanged = rec.shapeVersion != c->shapeVersion() || rec.trigger != c->isTrigger;
    if (owner != rec.body || shapeChanged || (!rec.body && !rec.object)) {
      // Detaching comes first because BuildShape destroys the shape that the collider's old
      // collision object still points to.
      DetachCollider(rec);
      if (shapeChanged || !rec.shape) BuildShape(rec);
      if (!rec.shape) continue;
      // A solid collider under a body becomes a child of its compound and gets no object of its
      // own. A trigger joins the body's trigger list and also gets an object, which WriteBack
      // moves along with the body.
      if (owner && c->kind() != Collider::Kind::Mesh && c->kind() != Collider::Kind::Terrain) {
        rec.body = owner;
        owner->needsRebuild = true;
        (rec.trigger ? owner->triggers : owner->colliders).push_back(&rec);
      } else if (owner) {
        Log::Errorf("Physics: '{}' has a static-only collider under a Rigidbody; it is ignored", c->gameObject()->name);
        continue;
      }
      if (!rec.body || rec.trigger) {
        rec.object = std::make_unique<btCollisionObject>();
        rec.object->setCollisionShape(rec.shape.get());
        rec.object->setUserIndex(rec.trigger ? kTriggerObject : kStaticObject);
        rec.object->setUserPointer(&rec);
        const PhysicMaterial* m = c->material.get();
        rec.object->setFriction(m ? m->dynamicFriction : 0.6f);
        rec.object->setRestitution(m ? m->bounciness : 0.0f);
        if (rec.trigger) rec.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
        else rec.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                            btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        // Static: its bounds are updated when it moves (SyncStatics, WriteBack), not every step.
        rec.object->setActivationState(ISLAND_SLEEPING);
        // The layer and transform version are what SyncStatic compares against to notice a change,
        // so they must match the state added to the world here.
        rec.layer = c->gameObject()->layer;
        rec.object->setWorldTransform(PoseOf(c->transform()) * rec.shapeOffset);
        rec.transformVersion = c->transform().Version();
        // Static objects pair with everything except other static ones. A trigger's mask of 0
        // matches no group in Bullet's own filter test.
        world_->addCollisionObject(rec.object.get(), rec.trigger ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter,
                                   rec.trigger ? 0 : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter));
        world_->updateSingleAabb(rec.object.get());  // with the contact margin, as every update
        rayGrid_.valid = false;
      }
    }
  }
  triggerList_.clear();
  staticList_.clear();
  // The cached layer list holds pointers to collider records, so SyncStatics has to build it again
  // from the new staticList_.
  staticLayersValid_ = false;
  for (Collider* c : colliderOrder_) {
    ColliderRec* rec = colliders_[c].get();
    if (rec->trigger && rec->object) triggerList_.push_back(rec);
    if (rec->object && !rec->body) {
      staticList_.push_back(rec);
      // Watching makes changes to this transform show in WatchedChangeCount, without which
      // SyncStatics would return early and miss the move.
      c->transform().Watch();
    }
  }

  // Bodies wait until the colliders have found their owners, so a body that gained several is
  // rebuilt once.
  for (BodyRec* body : bodyOrder_)
    if (body->needsRebuild || !body->bt) RebuildBody(*body);

  // Wheels belong to the nearest body above them.
  for (BodyRec* b : bodyOrder_) {
    b->wheels.clear();
    b->sprungKey.clear();  // the shares go to the wheels found now
  }
  for (WheelCollider* w : wheels_) {
    for (Transform* t = &w->transform(); t; t = t->Parent()) {
      Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>();
      // A Rigidbody of another world is passed over and the climb goes on. The wheel's relative
      // pose is left empty here for SyncBodies to fill.
      if (rb && rb->world_ == this) {
        bodies_[rb]->wheels.push_back({w, {}, {}});
        break;
      }
    }
  }
}

// Takes the body out of the world, finds its centre of mass, builds the compound around that
// point, and then creates or updates the Bullet body. UpdateInertia, called near the end, puts it
// back in the world.
void PhysicsWorld::RebuildBody(BodyRec& body) {
  body.needsRebuild = false;
  Rigidbody* rb = body.rb;
  if (body.bt && body.inWorld) world_->removeRigidBody(body.bt.get());
  body.inWorld = false;

  const btTransform objPose = PoseOf(rb->transform());
  const btTransform objInv = objPose.inverse();
  glm::vec3 weighted(0.0f);
  float volume = 0.0f;
  for (ColliderRec* rec : body.colliders) {
    rec->relPose = objInv * PoseOf(rec->c->transform());
    // Sums the shape centres weighted by volume: volumes 1 at x = 0 and 3 at x = 4 put the centre
    // at 12 / 4 = 3. Triggers add nothing.
    weighted += ToGlm(rec->relPose * rec->shapeOffset.getOrigin()) * rec->volume;
    volume += rec->volume;
  }
  for (ColliderRec* rec : body.triggers) rec->relPose = objInv * PoseOf(rec->c->transform());
  const glm::vec3 autoCom = volume > 0.0f ? weighted / volume : glm::vec3(0.0f);
  body.com = rb->HasCustomCenterOfMass() ? rb->centerOfMass() : autoCom;

  btVector3 inertia(1, 1, 1);
  // Bullet treats zero mass as static, so a dynamic body needs this floor.
  const float mass = std::max(rb->mass, 1e-4f);
  if (body.colliders.empty()) {
    body.shape = std::make_unique<btEmptyShape>();
    inertia = btVector3(1, 1, 1) * (0.4f * mass);
  } else {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(body.colliders.size()));
    btTransform shift;
    shift.setIdentity();
    // A Bullet body turns about its origin, so the children are shifted to put the centre of mass
    // there.
    shift.setOrigin(ToBt(-body.com));
    for (size_t i = 0; i < body.colliders.size(); ++i) {
      ColliderRec* rec = body.colliders[i];
      rec->childIndex = static_cast<int>(i);
      compound->addChildShape(shift * rec->relPose * rec->shapeOffset, rec->shape.get());
    }
    compound->calculateLocalInertia(mass, inertia);
    body.shape = std::move(compound);
  }
  // This must come before UpdateInertia, which reads the tensor back from the component.
  rb->WorldSetMassProperties(autoCom, ToGlm(inertia));

  // The Bullet pose sits at the centre of mass, not at the object's origin: position y = 1 with
  // com y = 0.5 and no rotation gives 1.5. WriteBack subtracts the same offset.
  const btTransform start(ToBt(rb->rotation()), ToBt(rb->position() + rb->rotation() * body.com));
  if (!body.bt) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body.shape.get(), inertia);
    body.bt = std::make_unique<btRigidBody>(info);
    body.bt->setUserIndex(kBodyObject);
    body.bt->setUserPointer(&body);
    body.bt->setSleepingThresholds(0.05f, 0.05f);
    // The implicit gyroscopic term inverts the inertia, which a rotation freeze makes singular.
    body.bt->setFlags(body.bt->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    body.bt->setWorldTransform(start);
    body.bt->setInterpolationWorldTransform(start);
    body.bt->setLinearVelocity(ToBt(rb->velocity()));
    body.bt->setAngularVelocity(ToBt(rb->angularVelocity()));
    body.lastFinite = start;
  } else {
    body.bt->setCollisionShape(body.shape.get());
    body.bt->setWorldTransform(start);
  }
  // Bullet's damping stays off because SyncBodies applies drag to the velocities itself.
  body.bt->setDamping(0.0f, 0.0f);
  const PhysicMaterial* m = body.colliders.empty() ? nullptr : body.colliders[0]->c->material.get();
  body.bt->setFriction(m ? m->dynamicFriction : 0.6f);
  body.bt->setRestitution(m ? m->bounciness : 0.0f);
  body.bt->setCollisionFlags(body.bt->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);

  // Continuous collision: swept spheres for steps longer than half the body's smallest size.
  float smallest = INFINITY;
  for (ColliderRec* rec : body.colliders) smallest = std::min(smallest, 2.0f * std::min({rec->boxHalf.x, rec->boxHalf.y, rec->boxHalf.z}));
  if (std::isfinite(smallest) && rb->collisionDetectionMode == CollisionDetectionMode::Continuous) {
    // For a smallest thickness of 0.2, the threshold is 0.1 and the swept radius 0.08, so the
    // sphere stays thinner than the body. A threshold of 0 makes ContinuousCollision return at
    // once.
    body.bt->setCcdMotionThreshold(0.5f * smallest);
    body.bt->setCcdSweptSphereRadius(0.4f * smallest);
  } else {
    body.bt->setCcdMotionThreshold(0.0f);
  }
  body.layer = rb->gameObject()->layer;
  body.comVersion = rb->comVersion();
  UpdateInertia(body);
  // The pose was just read from this transform, so its version is recorded to keep SyncBodies from
  // taking it for a teleport.
  body.writtenVersion = rb->transform().Version();
}

// Mass, inertia and flags from the component; rotation freezes zero the inverse inertia about the
// body's own axes, so no contact or force can turn it that way.
void PhysicsWorld::UpdateInertia(BodyRec& body) {
  Rigidbody* rb = body.rb;
  btRigidBody& b = *body.bt;
  // Removing and re-adding the body makes Bullet filter its pairs again, which Sync and SyncBodies
  // rely on after matrix and layer changes.
  if (body.inWorld) world_->removeRigidBody(&b);
  body.inWorld = false;
  const float mass = std::max(rb->mass, 1e-4f);
  const btVector3 inertia = ToBt(rb->inertiaTensor());
  // The unclamped mass is stored because SyncBodies compares it with rb->mass; the clamped one
  // would force a rebuild every step for masses below 1e-4.
  body.mass = rb->mass;
  body.kinematic = rb->isKinematic;
  body.constraints = rb->constraints;
  if (rb->isKinematic) {
    b.setMassProps(0.0f, btVector3(0, 0, 0));
    // setMassProps with zero mass marks the body static, so the flags are corrected after it.
    b.setCollisionFlags((b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) & ~btCollisionObject::CF_STATIC_OBJECT);
    b.setActivationState(DISABLE_DEACTIVATION);
  } else {
    b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setMassProps(mass, inertia);
    // The freezes edit the inverse inertia that setMassProps has just computed; done earlier, they
    // would be overwritten.
    btVector3 inv = b.getInvInertiaDiagLocal();
    if (rb->constraints & kFreezeRotationX) inv.setX(0);
    if (rb->constraints & kFreezeRotationY) inv.setY(0);
    if (rb->constraints & kFreezeRotationZ) inv.setZ(0);
    b.setInvInertiaDiagLocal(inv);
    b.setLinearFactor(btVector3((rb->constraints & kFreezePositionX) ? 0 : 1, (rb->constraints & kFreezePositionY) ? 0 : 1,
                                (rb->constraints & kFreezePositionZ) ? 0 : 1));
    // Plain setActivationState can't leave DISABLE_DEACTIVATION, so a body that stops being
    // kinematic is forced back to a state that can sleep.
    if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
  }
  // Recomputes the world-space inverse inertia from the local diagonal, so it has to follow the
  // freezes.
  b.updateInertiaTensor();
  const int group = rb->isKinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
  // Kinematic bodies skip static and other kinematic ones, since neither side could be pushed.
  const int mask = rb->isKinematic ? (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^ btBroadphaseProxy::KinematicFilter)
                                   : btBroadphaseProxy::AllFilter;
  world_->addRigidBody(&b, group, mask);
  body.inWorld = true;
}

}  // namespace platform
