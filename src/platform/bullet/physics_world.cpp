// The Bullet world: structure, stepping, write-back and ray casts. Wheels are in wheel_sim.cpp,
// contact and trigger events in physics_events.cpp.
#include "platform/bullet/physics_world.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/bullet/convert.h"
#include "platform/bullet/contact_shortcuts.h"
#include "platform/bullet/terrain_shape.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/terrain.h"
#include "platform/time.h"

namespace platform {

namespace {

enum ObjectKind { kBodyObject = 1, kStaticObject = 2, kTriggerObject = 3 };

struct LayerFilter final : btOverlapFilterCallback {
  const PhysicsWorld* world;
  explicit LayerFilter(const PhysicsWorld* w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    return world->PairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                              static_cast<const btCollisionObject*>(p1->m_clientObject));
  }
};

// Average friction, larger bounciness (see PhysicMaterial).
bool CombineCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                     const btCollisionObjectWrapper* b, int, int) {
  cp.m_combinedFriction = 0.5f * (a->getCollisionObject()->getFriction() + b->getCollisionObject()->getFriction());
  cp.m_combinedRestitution =
      std::max(a->getCollisionObject()->getRestitution(), b->getCollisionObject()->getRestitution());
  return true;
}

int LayerOf(const btCollisionObject* o) {
  switch (o->getUserIndex()) {
    case kBodyObject: return static_cast<const PhysicsWorld::BodyRec*>(o->getUserPointer())->layer;
    case kStaticObject:
    case kTriggerObject: return static_cast<const PhysicsWorld::ColliderRec*>(o->getUserPointer())->layer;
    default: return 0;
  }
}

btTransform PoseOf(const Transform& t) { return btTransform(ToBt(t.Rotation()), ToBt(t.Position())); }

float MaxAbs(const glm::vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

}  // namespace

// Wheels run at the start of each Bullet step, on the poses the game saw, before gravity and the
// contact solver: their impulses are integrated in the same step.
void PhysicsWorld::PreTick(btDynamicsWorld* world, btScalar dt) {
  static_cast<PhysicsWorld*>(world->getWorldUserInfo())->SimulateWheels(dt);
}

PhysicsWorld::PhysicsWorld() {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  RegisterContactShortcuts(*dispatcher_);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  // A moving body's broadphase box is stretched ahead along its motion by its own size, so it is
  // re-filed in the tree every few steps instead of every step (bikes cross their own box in
  // three or four). Pairs are then found a little earlier; contacts come from the narrow phase,
  // as before.
  broadphase_->m_prediction = 2.0f;
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(ToBt(gravity_));
  // The contact solver stops iterating once no row changes its velocity by more than 1 mm/s
  // (the threshold is on the square); Bullet's default of 0 runs all ten iterations even when
  // the rows settled after two, as bodies riding side by side do.
  world_->getSolverInfo().m_leastSquaresResidualThreshold = 1e-6f;
  world_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<LayerFilter>(this);
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  world_->setInternalTickCallback(&PhysicsWorld::PreTick, this, true);
  gContactAddedCallback = CombineCallback;
  SetIgnore(Layers::kIgnoreCollision, Layers::kIgnoreCollision, true);
  SetIgnore(Layers::kIgnoreCollision, Layers::kVehicle, true);
  matrixDirty_ = false;
}

PhysicsWorld::~PhysicsWorld() {
  for (auto& [rb, body] : bodies_) {
    if (body->bt && body->inWorld) world_->removeRigidBody(body->bt.get());
    rb->world_ = nullptr;
  }
  for (auto& [c, rec] : colliders_) {
    if (rec->object) world_->removeCollisionObject(rec->object.get());
    c->world_ = nullptr;
  }
  for (WheelCollider* w : wheels_) w->world_ = nullptr;
  bodies_.clear();
  colliders_.clear();
}

PhysicsWorld* PhysicsWorld::Of(Engine& engine) { return dynamic_cast<PhysicsWorld*>(&engine.physics()); }
PhysicsWorld* PhysicsWorld::Current() { return Engine::HasCurrent() ? Of(Engine::Current()) : nullptr; }

// ---------------------------------------------------------------- registration

void PhysicsWorld::Add(Rigidbody* rb) {
  if (rb->world_ == this) return;
  rb->world_ = this;
  auto rec = std::make_unique<BodyRec>();
  rec->rb = rb;
  bodyOrder_.push_back(rec.get());
  bodies_[rb] = std::move(rec);
  structureDirty_ = true;
}

void PhysicsWorld::Remove(Rigidbody* rb) {
  if (rb->world_ != this) return;
  rb->world_ = nullptr;
  auto it = bodies_.find(rb);
  if (it == bodies_.end()) return;
  BodyRec* body = it->second.get();
  if (body->bt && body->inWorld) world_->removeRigidBody(body->bt.get());
  for (auto& [c, rec] : colliders_)
    if (rec->body == body) {
      if (rec->object) {
        world_->removeCollisionObject(rec->object.get());
        rec->object.reset();
      }
      rec->body = nullptr;
      rec->childIndex = -1;
      rec->transformVersion = ~0ull;
    }
  std::erase(bodyOrder_, body);
  bodies_.erase(it);
  structureDirty_ = true;
}

void PhysicsWorld::Add(Collider* c) {
  if (c->world_ == this) return;
  c->world_ = this;
  auto rec = std::make_unique<ColliderRec>();
  rec->c = c;
  rec->shapeVersion = ~0ull;
  colliderOrder_.push_back(c);
  colliders_[c] = std::move(rec);
  structureDirty_ = true;
}

void PhysicsWorld::Remove(Collider* c) {
  if (c->world_ != this) return;
  c->world_ = nullptr;
  auto it = colliders_.find(c);
  if (it == colliders_.end()) return;
  DetachCollider(*it->second);
  std::erase(colliderOrder_, c);
  std::erase(triggerList_, it->second.get());
  std::erase(staticList_, it->second.get());
  // Pairs that mention it go quietly: the object may be on its way out.
  std::erase_if(touching_, [&](const auto& p) { return p.first == c || p.second == c; });
  std::erase_if(overlaps_, [&](const auto& p) { return p.first == c || p.second == c; });
  colliders_.erase(it);
  structureDirty_ = true;
}

void PhysicsWorld::Add(WheelCollider* w) {
  if (w->world_ == this) return;
  w->world_ = this;
  wheels_.push_back(w);
  structureDirty_ = true;
}

void PhysicsWorld::Remove(WheelCollider* w) {
  if (w->world_ != this) return;
  w->world_ = nullptr;
  std::erase(wheels_, w);
  for (BodyRec* b : bodyOrder_) {
    std::erase_if(b->wheels, [&](const BodyRec::WheelRec& r) { return r.w == w; });
    b->sprungKey.clear();
  }
  structureDirty_ = true;
}

void PhysicsWorld::DetachCollider(ColliderRec& rec) {
  if (rec.object) {
    world_->removeCollisionObject(rec.object.get());
    rec.object.reset();
  }
  if (rec.body) {
    rec.body->needsRebuild = true;
    std::erase(rec.body->colliders, &rec);
    std::erase(rec.body->triggers, &rec);
  }
  rec.body = nullptr;
  rec.childIndex = -1;
  rec.transformVersion = ~0ull;
}

PhysicsWorld::BodyRec* PhysicsWorld::OwnerOf(Collider* c) {
  for (Transform* t = &c->transform(); t; t = t->Parent())
    for (Rigidbody* rb : t->gameObject()->GetComponents<Rigidbody>())
      if (rb->world_ == this) return bodies_[rb].get();
  return nullptr;
}

// ---------------------------------------------------------------- structure

void PhysicsWorld::BuildShape(ColliderRec& rec) {
  Collider* c = rec.c;
  rec.grid = nullptr;
  rec.shape.reset();
  rec.mesh.reset();
  rec.heights.clear();
  rec.shapeOffset.setIdentity();
  const glm::vec3 scale = glm::abs(c->transform().LossyScale());
  glm::vec3 lo, hi;
  c->LocalBounds(lo, hi);
  rec.boxCenter = (lo + hi) * 0.5f * scale;
  rec.boxHalf = glm::max((hi - lo) * 0.5f * scale, glm::vec3(1e-3f));
  rec.volume = 8.0f * rec.boxHalf.x * rec.boxHalf.y * rec.boxHalf.z;
  rec.trigger = c->isTrigger;

  switch (c->kind()) {
    case Collider::Kind::Box: {
      auto* b = static_cast<BoxCollider*>(c);
      rec.shape = std::make_unique<btBoxShape>(ToBt(glm::max(glm::abs(b->size) * 0.5f * scale, glm::vec3(1e-3f))));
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
      const int o1 = (dir + 1) % 3, o2 = (dir + 2) % 3;
      const float r = std::max(k->radius * std::max(scale[o1], scale[o2]), 1e-3f);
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
      if (pts.empty()) break;
      auto hull = std::make_unique<btConvexHullShape>();
      for (const auto& p : pts) hull->addPoint(ToBt(p * scale), false);
      hull->recalcLocalAabb();
      hull->setMargin(0.01f);
      rec.shape = std::move(hull);
      rec.volume *= 0.5f;
      break;
    }
    case Collider::Kind::Mesh: {
      const Mesh* m = static_cast<MeshCollider*>(c)->ResolvedMesh();
      if (!m || m->triangles.size() < 3) break;
      rec.mesh = std::make_unique<btTriangleMesh>(true, false);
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
      rec.grid = bvh->grid();
      rec.shape = std::move(bvh);
      break;
    }
    case Collider::Kind::Terrain: {
      auto& td = static_cast<TerrainCollider*>(c)->terrainData;
      if (!td || td->heightmapResolution() < 2) break;
      const int res = td->heightmapResolution();
      rec.heights.resize(td->heights().size());
      float lo2 = INFINITY, hi2 = -INFINITY;
      for (size_t i = 0; i < rec.heights.size(); ++i) {
        rec.heights[i] = td->heights()[i] * td->size.y;
        lo2 = std::min(lo2, rec.heights[i]);
        hi2 = std::max(hi2, rec.heights[i]);
      }
      if (hi2 - lo2 < 1e-3f) hi2 = lo2 + 1e-3f;
      auto hf = std::make_unique<TerrainShape>(res, rec.heights.data(), lo2, hi2);
      hf->setLocalScaling(btVector3(td->size.x / (res - 1), 1.0f, td->size.z / (res - 1)));
      // Bullet centres a heightfield on its bounds; our origin is the corner.
      rec.shapeOffset.setOrigin(btVector3(td->size.x * 0.5f, (lo2 + hi2) * 0.5f, td->size.z * 0.5f));
      // Height ranges per block of cells: rays skip the blocks they pass above or below.
      hf->buildAccelerator();
      rec.shape = std::move(hf);
      break;
    }
  }
  rec.shapeVersion = c->shapeVersion();
}

void PhysicsWorld::RebuildStructure() {
  structureDirty_ = false;
  // Owners first: a collider moves to the nearest body above it, or becomes static.
  for (Collider* c : colliderOrder_) {
    ColliderRec& rec = *colliders_[c];
    BodyRec* owner = OwnerOf(c);
    const bool shapeChanged = rec.shapeVersion != c->shapeVersion() || rec.trigger != c->isTrigger;
    if (owner != rec.body || shapeChanged || (!rec.body && !rec.object)) {
      DetachCollider(rec);
      if (shapeChanged || !rec.shape) BuildShape(rec);
      if (!rec.shape) continue;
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
        rec.layer = c->gameObject()->layer;
        rec.object->setWorldTransform(PoseOf(c->transform()) * rec.shapeOffset);
        rec.transformVersion = c->transform().Version();
        world_->addCollisionObject(rec.object.get(), rec.trigger ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter,
                                   rec.trigger ? 0 : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter));
        world_->updateSingleAabb(rec.object.get());  // with the contact margin, as every update
      }
    }
  }
  triggerList_.clear();
  staticList_.clear();
  for (Collider* c : colliderOrder_) {
    ColliderRec* rec = colliders_[c].get();
    if (rec->trigger && rec->object) triggerList_.push_back(rec);
    if (rec->object && !rec->body) staticList_.push_back(rec);
  }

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
      if (rb && rb->world_ == this) {
        bodies_[rb]->wheels.push_back({w, {}, {}});
        break;
      }
    }
  }
}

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
    weighted += ToGlm(rec->relPose * rec->shapeOffset.getOrigin()) * rec->volume;
    volume += rec->volume;
  }
  for (ColliderRec* rec : body.triggers) rec->relPose = objInv * PoseOf(rec->c->transform());
  const glm::vec3 autoCom = volume > 0.0f ? weighted / volume : glm::vec3(0.0f);
  body.com = rb->HasCustomCenterOfMass() ? rb->centerOfMass() : autoCom;

  btVector3 inertia(1, 1, 1);
  const float mass = std::max(rb->mass, 1e-4f);
  if (body.colliders.empty()) {
    body.shape = std::make_unique<btEmptyShape>();
    inertia = btVector3(1, 1, 1) * (0.4f * mass);
  } else {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(body.colliders.size()));
    btTransform shift;
    shift.setIdentity();
    shift.setOrigin(ToBt(-body.com));
    for (size_t i = 0; i < body.colliders.size(); ++i) {
      ColliderRec* rec = body.colliders[i];
      rec->childIndex = static_cast<int>(i);
      compound->addChildShape(shift * rec->relPose * rec->shapeOffset, rec->shape.get());
    }
    compound->calculateLocalInertia(mass, inertia);
    body.shape = std::move(compound);
  }
  rb->WorldSetMassProperties(autoCom, ToGlm(inertia));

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
  body.bt->setDamping(0.0f, 0.0f);
  const PhysicMaterial* m = body.colliders.empty() ? nullptr : body.colliders[0]->c->material.get();
  body.bt->setFriction(m ? m->dynamicFriction : 0.6f);
  body.bt->setRestitution(m ? m->bounciness : 0.0f);
  body.bt->setCollisionFlags(body.bt->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);

  // Continuous collision: swept spheres for steps longer than half the body's smallest size.
  float smallest = INFINITY;
  for (ColliderRec* rec : body.colliders) smallest = std::min(smallest, 2.0f * std::min({rec->boxHalf.x, rec->boxHalf.y, rec->boxHalf.z}));
  if (std::isfinite(smallest) && rb->collisionDetectionMode == CollisionDetectionMode::Continuous) {
    body.bt->setCcdMotionThreshold(0.5f * smallest);
    body.bt->setCcdSweptSphereRadius(0.4f * smallest);
  } else {
    body.bt->setCcdMotionThreshold(0.0f);
  }
  body.layer = rb->gameObject()->layer;
  body.comVersion = rb->comVersion();
  UpdateInertia(body);
  body.writtenVersion = rb->transform().Version();
}

// Mass, inertia and flags from the component; rotation freezes zero the inverse inertia about the
// body's own axes, so no contact or force can turn it that way.
void PhysicsWorld::UpdateInertia(BodyRec& body) {
  Rigidbody* rb = body.rb;
  btRigidBody& b = *body.bt;
  if (body.inWorld) world_->removeRigidBody(&b);
  body.inWorld = false;
  const float mass = std::max(rb->mass, 1e-4f);
  const btVector3 inertia = ToBt(rb->inertiaTensor());
  body.mass = rb->mass;
  body.kinematic = rb->isKinematic;
  body.constraints = rb->constraints;
  if (rb->isKinematic) {
    b.setMassProps(0.0f, btVector3(0, 0, 0));
    b.setCollisionFlags((b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) & ~btCollisionObject::CF_STATIC_OBJECT);
    b.setActivationState(DISABLE_DEACTIVATION);
  } else {
    b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setMassProps(mass, inertia);
    btVector3 inv = b.getInvInertiaDiagLocal();
    if (rb->constraints & kFreezeRotationX) inv.setX(0);
    if (rb->constraints & kFreezeRotationY) inv.setY(0);
    if (rb->constraints & kFreezeRotationZ) inv.setZ(0);
    b.setInvInertiaDiagLocal(inv);
    b.setLinearFactor(btVector3((rb->constraints & kFreezePositionX) ? 0 : 1, (rb->constraints & kFreezePositionY) ? 0 : 1,
                                (rb->constraints & kFreezePositionZ) ? 0 : 1));
    if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
  }
  b.updateInertiaTensor();
  const int group = rb->isKinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
  const int mask = rb->isKinematic ? (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^ btBroadphaseProxy::KinematicFilter)
                                   : btBroadphaseProxy::AllFilter;
  world_->addRigidBody(&b, group, mask);
  body.inWorld = true;
}

// ---------------------------------------------------------------- the step

void PhysicsWorld::Sync(float dt) {
  if (matrixDirty_) {
    // Re-adding every object re-evaluates every pair against the new matrix.
    matrixDirty_ = false;
    for (BodyRec* b : bodyOrder_)
      if (b->inWorld) {
        world_->removeRigidBody(b->bt.get());
        b->inWorld = false;
        UpdateInertia(*b);
      }
    for (Collider* c : colliderOrder_)
      if (auto& rec = colliders_[c]; rec->object) rec->layer = -1;  // re-added by SyncStatics
  }
  if (structureDirty_) RebuildStructure();
  SyncStatics();
  SyncBodies(dt);
}

// Queries between steps see colliders added since the last step, without touching the bodies'
// pending forces.
void PhysicsWorld::SyncForQuery() {
  if (structureDirty_) RebuildStructure();
  SyncStatics();
}

void PhysicsWorld::SyncStatics() {
  for (ColliderRec* r : staticList_) {
    ColliderRec& rec = *r;
    Collider* c = rec.c;
    if (!rec.object || rec.body) continue;
    const int layer = c->gameObject()->layer;
    const bool moved = c->transform().Version() != rec.transformVersion;
    if (moved) {
      rec.object->setWorldTransform(PoseOf(c->transform()) * rec.shapeOffset);
      rec.transformVersion = c->transform().Version();
    }
    if (layer != rec.layer) {
      world_->removeCollisionObject(rec.object.get());
      rec.layer = layer;
      world_->addCollisionObject(rec.object.get(), rec.trigger ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter,
                                 rec.trigger ? 0 : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter));
      world_->updateSingleAabb(rec.object.get());
    } else if (moved) {
      world_->updateSingleAabb(rec.object.get());
    }
  }
}

void PhysicsWorld::SyncBodies(float dt) {
  for (BodyRec* body : bodyOrder_) {
    Rigidbody* rb = body->rb;
    btRigidBody& b = *body->bt;
    const int layer = rb->gameObject()->layer;
    if (layer != body->layer) {
      body->layer = layer;
      UpdateInertia(*body);  // re-adds it, so pairs are filtered again
    }
    if (rb->mass != body->mass || rb->comVersion() != body->comVersion) {
      RebuildBody(*body);  // inertia scales with the mass; the compound shifts with the centre
    } else if (rb->isKinematic != body->kinematic || rb->constraints != body->constraints) {
      UpdateInertia(*body);
    }
    b.setGravity(rb->useGravity && !rb->isKinematic ? ToBt(gravity_) : btVector3(0, 0, 0));

    Rigidbody::Pending& p = rb->pending();
    // A transform written by game code since the last step is a teleport.
    if (rb->transform().Version() != body->writtenVersion) {
      const btTransform t(ToBt(rb->rotation()), ToBt(rb->position() + rb->rotation() * body->com));
      b.setWorldTransform(t);
      b.setInterpolationWorldTransform(t);
      body->lastFinite = t;
      body->writtenVersion = rb->transform().Version();
      for (ColliderRec* rec : body->triggers) rec->transformVersion = ~0ull;
      b.activate(true);
    }
    if (rb->isKinematic) {
      btTransform target = b.getWorldTransform();
      const glm::quat q = p.hasMoveRotation ? glm::normalize(p.moveRotation) : ToGlm(target.getRotation());
      const glm::vec3 pos = p.hasMoveTarget ? p.movePosition : ToGlm(target.getOrigin()) - ToGlm(target.getRotation()) * body->com;
      const btTransform next(ToBt(q), ToBt(pos + q * body->com));
      btVector3 lin = (next.getOrigin() - target.getOrigin()) / dt, ang(0, 0, 0);
      btTransformUtil::calculateVelocity(target, next, dt, lin, ang);
      b.setLinearVelocity(lin);
      b.setAngularVelocity(ang);
      b.setInterpolationWorldTransform(target);
      b.setWorldTransform(next);
      p.hasMoveTarget = p.hasMoveRotation = false;
    } else {
      if (p.velocityWritten) {
        b.setLinearVelocity(ToBt(rb->velocity()));
        b.setAngularVelocity(ToBt(rb->angularVelocity()));
      }
      if (p.sleepRequested) {
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        b.forceActivationState(ISLAND_SLEEPING);
      }
      if (p.wakeRequested) b.activate(true);
      if (glm::dot(p.force, p.force) > 0.0f) b.applyCentralForce(ToBt(p.force));
      if (glm::dot(p.torque, p.torque) > 0.0f) b.applyTorque(ToBt(p.torque));
      // Drag, rotation freezes in the body frame, the angular speed cap.
      btVector3 v = b.getLinearVelocity() * (1.0f / (1.0f + dt * std::max(rb->drag, 0.0f)));
      btVector3 w = b.getAngularVelocity() * (1.0f / (1.0f + dt * std::max(rb->angularDrag, 0.0f)));
      if (rb->constraints & kFreezeRotation) {
        const btMatrix3x3& R = b.getWorldTransform().getBasis();
        btVector3 local = R.transpose() * w;
        if (rb->constraints & kFreezeRotationX) local.setX(0);
        if (rb->constraints & kFreezeRotationY) local.setY(0);
        if (rb->constraints & kFreezeRotationZ) local.setZ(0);
        w = R * local;
      }
      const float wl = w.length();
      if (rb->maxAngularVelocity >= 0.0f && wl > rb->maxAngularVelocity) w *= rb->maxAngularVelocity / wl;
      if (rb->constraints & kFreezePositionX) v.setX(0);
      if (rb->constraints & kFreezePositionY) v.setY(0);
      if (rb->constraints & kFreezePositionZ) v.setZ(0);
      b.setLinearVelocity(v);
      b.setAngularVelocity(w);
    }
    p = Rigidbody::Pending{};

    // Wheel mounting points, from the transforms as the game left them: composed from the local
    // poses between the wheel and the body, which the step does not dirty.
    const Transform& bt = rb->transform();
    const glm::vec3 bodyScale = bt.LossyScale();
    for (auto& wr : body->wheels) {
      glm::vec3 p(0.0f);
      glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
      const Transform* t = &wr.w->transform();
      for (; t && t != &bt; t = t->Parent()) {
        p = t->LocalPosition() + t->LocalRotation() * (t->LocalScale() * p);
        q = t->LocalRotation() * q;
      }
      if (t == &bt) {
        wr.relPos = bodyScale * p;
        wr.relRot = glm::normalize(q);
      } else {  // not below the body's object after all: from the world poses
        const glm::quat invRot = glm::inverse(bt.Rotation());
        wr.relPos = invRot * (wr.w->transform().Position() - bt.Position());
        wr.relRot = invRot * wr.w->transform().Rotation();
      }
      if (wr.w->motorTorque != 0.0f && !b.isActive()) b.activate(true);
    }
    if (!body->wheels.empty()) ComputeSprungMasses(*body);

    body->before = b.getWorldTransform();
    body->velBefore = ToGlm(b.getLinearVelocity());
    body->angBefore = ToGlm(b.getAngularVelocity());
  }
}

void PhysicsWorld::Step(float dt) {
  events_.clear();
  Sync(dt);
  world_->stepSimulation(dt, 1, dt);
  WriteBack();
  CollectContacts();
  CollectTriggers();
  ++stats_.steps;
}

void PhysicsWorld::WriteBack() {
  for (BodyRec* body : bodyOrder_) {
    btRigidBody& b = *body->bt;
    Rigidbody* rb = body->rb;
    btTransform t = b.getWorldTransform();
    const bool finite = Maths::IsFinite(ToGlm(t.getOrigin())) && Maths::IsFinite(ToGlm(t.getRotation())) &&
                        Maths::IsFinite(ToGlm(b.getLinearVelocity())) && Maths::IsFinite(ToGlm(b.getAngularVelocity()));
    if (!finite) {
      ++stats_.nonFinite;
      if (!body->nonFiniteLogged) {
        body->nonFiniteLogged = true;
        Log::Errorf("Physics: body of '{}' became non-finite; put back to its last finite state at rest",
                    rb->gameObject()->name);
      }
      t = body->lastFinite;
      b.setWorldTransform(t);
      b.setInterpolationWorldTransform(t);
      b.setLinearVelocity(btVector3(0, 0, 0));
      b.setAngularVelocity(btVector3(0, 0, 0));
      b.clearForces();
      for (auto& wr : body->wheels) wr.w->WorldSetOmega(0.0f);
    } else {
      if (!rb->isKinematic) ContinuousCollision(*body, t);
      body->lastFinite = t;
    }
    if (!finite || b.isActive() || rb->isKinematic) {
      const glm::quat q = ToGlm(t.getRotation());
      Transform& pose = rb->transform();
      // A root's local pose is its world pose (the same values, one change mark).
      if (pose.Parent()) pose.SetPositionAndRotation(ToGlm(t.getOrigin()) - q * body->com, q);
      else pose.SetLocalPositionAndRotation(ToGlm(t.getOrigin()) - q * body->com, q);
      body->writtenVersion = rb->transform().Version();
    }
    rb->WorldSetState(ToGlm(b.getLinearVelocity()), ToGlm(b.getAngularVelocity()), !b.isActive() && !rb->isKinematic);
    for (ColliderRec* rec : body->triggers) {
      if (!rec->object) continue;
      btTransform shift;
      shift.setIdentity();
      shift.setOrigin(ToBt(-body->com));
      rec->object->setWorldTransform(t * shift * rec->relPose * rec->shapeOffset);
      world_->updateSingleAabb(rec->object.get());
    }
  }
}

// Bullet sweeps only convex bodies and ours are compounds, so fast bodies are swept here: a sphere
// of the body's smallest size from its pose before the step to after it, against what it collides
// with. A hit stops the body at the surface and takes away the speed into it.
// Only a step longer than half the body's thickness along the motion can carry it through a thin
// surface unseen by the contacts; a bike riding forward is long that way and is not swept.
void PhysicsWorld::ContinuousCollision(BodyRec& body, btTransform& t) {
  btRigidBody& b = *body.bt;
  const float threshold = b.getCcdMotionThreshold();
  if (threshold <= 0.0f) return;
  const btVector3 from = body.before.getOrigin(), to = t.getOrigin();
  const btVector3 motion = to - from;
  const float travel2 = motion.length2();
  if (travel2 < threshold * threshold) return;
  const btVector3 dir = motion / std::sqrt(travel2);
  float thinnest = INFINITY;
  for (const ColliderRec* rec : body.colliders) {
    const btMatrix3x3 axes = t.getBasis() * rec->relPose.getBasis();
    const float width = 2.0f * (rec->boxHalf.x * std::fabs(axes.getColumn(0).dot(dir)) +
                                rec->boxHalf.y * std::fabs(axes.getColumn(1).dot(dir)) +
                                rec->boxHalf.z * std::fabs(axes.getColumn(2).dot(dir)));
    thinnest = std::min(thinnest, width);
  }
  if (std::isfinite(thinnest) && travel2 < 0.25f * thinnest * thinnest) return;

  struct Sweep final : btCollisionWorld::ClosestConvexResultCallback {
    const PhysicsWorld* world;
    const btCollisionObject* self;
    Sweep(const PhysicsWorld* w, const btCollisionObject* me, const btVector3& a, const btVector3& z)
        : ClosestConvexResultCallback(a, z), world(w), self(me) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      return other != self && other->getUserIndex() != kTriggerObject && world->PairAllowed(self, other);
    }
  } sweep(this, &b, from, to);
  btSphereShape sphere(b.getCcdSweptSphereRadius());
  const btTransform a(btQuaternion::getIdentity(), from), z(btQuaternion::getIdentity(), to);
  SweepTest(&sphere, a, z, sweep, 0.0f);
  if (!sweep.hasHit() || sweep.m_closestHitFraction >= 1.0f) return;
  t.setOrigin(from.lerp(to, sweep.m_closestHitFraction));
  b.setWorldTransform(t);
  b.setInterpolationWorldTransform(t);
  const btVector3 n = sweep.m_hitNormalWorld.normalized();
  btVector3 v = b.getLinearVelocity();
  const float into = v.dot(n);
  if (into < 0.0f) b.setLinearVelocity(v - n * into);
}

// ---------------------------------------------------------------- layers

bool PhysicsWorld::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
  const int ka = a->getUserIndex(), kb = b->getUserIndex();
  if (ka == kTriggerObject || kb == kTriggerObject) return false;  // triggers are found by sweeps
  const int la = LayerOf(a), lb = LayerOf(b);
  if (!Collides(la, lb)) return false;
  if (ka == kBodyObject && kb == kBodyObject && (la == Layers::kIgnoreCollision || lb == Layers::kIgnoreCollision))
    return false;
  return true;
}

void PhysicsWorld::SetIgnore(int a, int b, bool ignore) {
  if (a < 0 || b < 0 || a >= 32 || b >= 32) return;
  ignore_[a][b] = ignore_[b][a] = ignore;
  matrixDirty_ = true;
}
bool PhysicsWorld::Collides(int a, int b) const {
  if (a < 0 || b < 0 || a >= 32 || b >= 32) return true;
  return !ignore_[a][b];
}
void PhysicsWorld::SetGravity(const glm::vec3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
}

PhysicsStats PhysicsWorld::Stats() const {
  PhysicsStats s = stats_;
  s.bodies = static_cast<int>(bodyOrder_.size());
  s.staticColliders = 0;
  for (const auto& [c, rec] : colliders_)
    if (!rec->body && rec->object && !rec->trigger) ++s.staticColliders;
  s.triggers = static_cast<int>(triggerList_.size());
  s.wheels = static_cast<int>(wheels_.size());
  return s;
}

// ---------------------------------------------------------------- ray casts

Rigidbody* PhysicsWorld::BodyOfHit(const btCollisionObject* obj) const {
  switch (obj->getUserIndex()) {
    case kBodyObject: return static_cast<const BodyRec*>(obj->getUserPointer())->rb;
    case kStaticObject:
    case kTriggerObject: {
      const BodyRec* body = static_cast<const ColliderRec*>(obj->getUserPointer())->body;
      return body ? body->rb : nullptr;
    }
    default: return nullptr;
  }
}

Collider* PhysicsWorld::ColliderOfHit(const btCollisionObject* obj, int part) const {
  switch (obj->getUserIndex()) {
    case kBodyObject: {
      auto* body = static_cast<const BodyRec*>(obj->getUserPointer());
      if (body->colliders.empty()) return nullptr;
      if (part >= 0 && part < static_cast<int>(body->colliders.size())) return body->colliders[part]->c;
      return body->colliders[0]->c;
    }
    case kStaticObject:
    case kTriggerObject: return static_cast<const ColliderRec*>(obj->getUserPointer())->c;
    default: return nullptr;
  }
}

namespace {
struct RayCallback final : btCollisionWorld::RayResultCallback {
  struct Result {
    float fraction;
    const btCollisionObject* object;
    btVector3 normal;
    int part;
  };
  const PhysicsWorld* world;
  PhysicsWorld::RayFilter filter;
  bool all;
  Result best{};                // closest mode
  std::vector<Result> results;  // every-hit mode

  RayCallback(const PhysicsWorld* w, const PhysicsWorld::RayFilter& f, bool a) : world(w), filter(f), all(a) {
    // The sub-simplex cast is centimetres off against large boxes (a ground slab of a few km).
    // Boxes and spheres on bodies are tested exactly instead (RayTest's exactPrimitives).
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj == filter.exclude) return false;
    const int kind = obj->getUserIndex();
    if (kind == kTriggerObject && !filter.includeTriggers) return false;
    if (kind == kBodyObject && filter.asIgnoreCollisionBody) return false;
    const int layer = LayerOf(obj);
    if (layer < 0 || layer >= 32 || !(filter.layerMask & (1u << layer))) return false;
    if (filter.asLayer >= 0 && !world->Collides(filter.asLayer, layer)) return false;
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                           : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    const int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    if (all) {
      results.push_back({r.m_hitFraction, r.m_collisionObject, n, part});
      return m_closestHitFraction;
    }
    if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = {r.m_hitFraction, r.m_collisionObject, n, part};
    return r.m_hitFraction;
  }
};

RaycastHit MakeHit(const PhysicsWorld& w, const btCollisionObject* obj, Collider* c, const glm::vec3& from,
                   const glm::vec3& to, float fraction, btVector3 normal) {
  RaycastHit hit;
  hit.collider = c;
  hit.rigidbody = w.BodyOfHit(obj);
  hit.point = from + (to - from) * fraction;
  hit.distance = glm::length(to - from) * fraction;
  glm::vec3 n = Maths::SafeNormalize(ToGlm(normal));
  if (glm::dot(n, to - from) > 0.0f) n = -n;  // back faces of meshes
  hit.normal = n;
  return hit;
}
}  // namespace

namespace {

// A mesh hit handed on to the world-level callback, normal in world space.
struct MeshRayBridge final : btTriangleRaycastCallback {
  btCollisionWorld::RayResultCallback* result;
  const btCollisionObject* object;
  btTransform toWorld;
  MeshRayBridge(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback* r,
                const btCollisionObject* o, const btTransform& xf)
      : btTriangleRaycastCallback(from, to, r->m_flags), result(r), object(o), toWorld(xf) {}
  btScalar reportHit(const btVector3& normalLocal, btScalar fraction, int part, int triangle) override {
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = part;
    info.m_triangleIndex = triangle;
    const btVector3 normalWorld = toWorld.getBasis() * normalLocal;
    btCollisionWorld::LocalRayResult hit(object, &info, normalWorld, fraction);
    return result->addSingleResult(hit, true);
  }
};

// The segment from + t·(to − from), t in [0, 1], against a box centred on the origin of `frame`:
// the entry fraction and the entry face's world normal. A segment starting inside misses.
bool SegmentBox(const btVector3& from, const btVector3& to, const btTransform& frame, const btVector3& half,
                btScalar limit, btScalar& fraction, btVector3& normal) {
  const btMatrix3x3& basis = frame.getBasis();
  const btVector3 a = (from - frame.getOrigin()) * basis;  // into the box frame
  const btVector3 d = (to - from) * basis;
  btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = -1;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(d[k]) < btScalar(1e-12)) {
      if (a[k] < -half[k] || a[k] > half[k]) return false;
      continue;
    }
    const btScalar inv = btScalar(1.0) / d[k];
    btScalar t0 = (-half[k] - a[k]) * inv, t1 = (half[k] - a[k]) * inv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) {
      enter = t0;
      axis = k;
    }
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0 || enter < btScalar(0.0) || enter > limit) return false;
  btVector3 local(0, 0, 0);
  local[axis] = d[axis] > 0 ? btScalar(-1.0) : btScalar(1.0);
  fraction = enter;
  normal = basis * local;
  return true;
}

bool SegmentSphere(const btVector3& from, const btVector3& to, const btVector3& centre, btScalar radius, btScalar limit,
                   btScalar& fraction, btVector3& normal) {
  const btVector3 d = to - from, m = from - centre;
  const btScalar a = d.length2();
  const btScalar c = m.length2() - radius * radius;
  if (c < btScalar(0.0) || a <= btScalar(0.0)) return false;  // starts inside
  const btScalar b = m.dot(d);
  const btScalar disc = b * b - a * c;
  if (b >= btScalar(0.0) || disc < btScalar(0.0)) return false;
  const btScalar t = (-b - std::sqrt(disc)) / a;
  if (t < btScalar(0.0) || t > limit) return false;
  fraction = t;
  normal = (m + d * t) / radius;
  return true;
}

// Exact hits on a box or a sphere, for shapes of those kinds only; false when `shape` is another
// kind (`handled` tells which).
bool PrimitiveHit(const btCollisionShape* shape, const btTransform& frame, const btVector3& from, const btVector3& to,
                  btScalar limit, btScalar& fraction, btVector3& normal, bool& handled) {
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      handled = true;
      return SegmentBox(from, to, frame, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), limit,
                        fraction, normal);
    case SPHERE_SHAPE_PROXYTYPE:
      handled = true;
      return SegmentSphere(from, to, frame.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(), limit,
                           fraction, normal);
    default: handled = false; return false;
  }
}

// Whether the segment passes above all of a terrain's ground under it.
bool PassesAbove(const btCollisionObject* obj, const btCollisionShape* shape, const btVector3& from, const btVector3& to) {
  if (shape->getShapeType() != TERRAIN_SHAPE_PROXYTYPE || obj->getUserIndex() != kStaticObject) return false;
  const auto* terrain = dynamic_cast<const TerrainShape*>(shape);
  if (!terrain) return false;
  const btTransform inv = obj->getWorldTransform().inverse();
  btVector3 lo = inv * from, hi = lo;
  const btVector3 end = inv * to;
  lo.setMin(end);
  hi.setMax(end);
  return terrain->Above(lo, hi);
}

// The world's ray walk: the broadphase finds the objects, each is tested on its own; meshes go
// through their grid.
struct WorldRay final : btBroadphaseRayCallback {
  btVector3 from, to;
  btTransform fromT, toT;
  btCollisionWorld::RayResultCallback& result;
  bool exact = false;

  // A body's compound of boxes and spheres, tested child by child exactly. False when the object
  // has some other shape. (Static boxes keep Bullet's cast, which also takes a ray ending exactly
  // on the surface as a hit: wheels at full extension rely on it.)
  bool ExactPrimitives(btCollisionObject* obj, const btCollisionShape* shape) {
    if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
    const btTransform& xf = obj->getWorldTransform();
    btScalar fraction;
    btVector3 normal;
    bool handled;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    const int n = compound->getNumChildShapes();
    for (int i = 0; i < n; ++i) {
      const int type = compound->getChildShape(i)->getShapeType();
      if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE) return false;
    }
    for (int i = 0; i < n; ++i) {
      if (!PrimitiveHit(compound->getChildShape(i), xf * compound->getChildTransform(i), from, to,
                        result.m_closestHitFraction, fraction, normal, handled))
        continue;
      btCollisionWorld::LocalShapeInfo info;
      info.m_shapePart = -1;
      info.m_triangleIndex = i;  // the compound child, as Bullet reports it
      btCollisionWorld::LocalRayResult hit(obj, &info, normal, fraction);
      result.addSingleResult(hit, true);
    }
    return true;
  }

  WorldRay(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& r) : from(a), to(b), result(r) {
    fromT.setIdentity();
    fromT.setOrigin(from);
    toT.setIdentity();
    toT.setOrigin(to);
    btVector3 dir = to - from;
    dir.normalize();
    for (int k = 0; k < 3; ++k) m_rayDirectionInverse[k] = dir[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[k];
    m_signs[0] = m_rayDirectionInverse[0] < 0.0;
    m_signs[1] = m_rayDirectionInverse[1] < 0.0;
    m_signs[2] = m_rayDirectionInverse[2] < 0.0;
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (result.m_closestHitFraction == btScalar(0.0f)) return false;
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (result.needsCollision(obj->getBroadphaseHandle())) Visit(obj);
    return true;
  }

  // The ray against one object the callback wants.
  void Visit(btCollisionObject* obj) {
    const btCollisionShape* shape = obj->getCollisionShape();
    const MeshGrid* grid = nullptr;
    if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
        (obj->getUserIndex() == kStaticObject || obj->getUserIndex() == kTriggerObject))
      grid = static_cast<const PhysicsWorld::ColliderRec*>(obj->getUserPointer())->grid;
    if (!grid) {
      if (exact && ExactPrimitives(obj, shape)) return;
      if (PassesAbove(obj, shape, from, to)) return;
      btCollisionWorld::rayTestSingle(fromT, toT, obj, shape, obj->getWorldTransform(), result);
      return;
    }
    const btTransform& xf = obj->getWorldTransform();
    const btTransform inv = xf.inverse();
    const btVector3 fromLocal = inv * from, toLocal = inv * to;
    MeshRayBridge bridge(fromLocal, toLocal, &result, obj, xf);
    bridge.m_hitFraction = result.m_closestHitFraction;
    grid->RaycastHits(bridge, fromLocal, toLocal);
  }
};

// Whether the box [lo, hi] touches a broadphase volume: a segment whose bounds miss a volume
// cannot reach into it.
bool Reaches(const btVector3& lo, const btVector3& hi, const btDbvtVolume& v) {
  const btVector3& a = v.Mins();
  const btVector3& b = v.Maxs();
  return lo.x() <= b.x() && hi.x() >= a.x() && lo.y() <= b.y() && hi.y() >= a.y() && lo.z() <= b.z() && hi.z() >= a.z();
}

// A mesh hit of a sweep handed on to the world-level callback, as Bullet's own bridge does.
struct MeshSweepBridge final : btTriangleConvexcastCallback {
  btCollisionWorld::ConvexResultCallback* result;
  const btCollisionObject* object;
  MeshSweepBridge(const btConvexShape* cast, const btTransform& from, const btTransform& to,
                  btCollisionWorld::ConvexResultCallback* r, const btCollisionObject* o, const btTransform& meshToWorld,
                  btScalar margin)
      : btTriangleConvexcastCallback(cast, from, to, meshToWorld, margin), result(r), object(o) {}
  btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int part, int triangle) override {
    if (fraction > result->m_closestHitFraction) return fraction;
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = part;
    info.m_triangleIndex = triangle;
    btCollisionWorld::LocalConvexResult hit(object, &info, normal, point, fraction);
    return result->addSingleResult(hit, true);
  }
};

// The world's sweep walk: as WorldRay, for a convex shape moved from one pose to another.
struct WorldSweep final : btBroadphaseRayCallback {
  const btConvexShape* cast;
  btTransform fromT, toT;
  btCollisionWorld::ConvexResultCallback& result;
  btScalar allowedPenetration;

  WorldSweep(const btConvexShape* shape, const btTransform& a, const btTransform& b, btCollisionWorld::ConvexResultCallback& r,
             btScalar allowed)
      : cast(shape), fromT(a), toT(b), result(r), allowedPenetration(allowed) {
    const btVector3 delta = toT.getOrigin() - fromT.getOrigin();
    const btVector3 dir = delta.fuzzyZero() ? btVector3(0, 0, 0) : delta.normalized();
    for (int k = 0; k < 3; ++k) m_rayDirectionInverse[k] = dir[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[k];
    m_signs[0] = m_rayDirectionInverse[0] < 0.0;
    m_signs[1] = m_rayDirectionInverse[1] < 0.0;
    m_signs[2] = m_rayDirectionInverse[2] < 0.0;
    m_lambda_max = dir.dot(delta);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (result.m_closestHitFraction == btScalar(0.0f)) return false;
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!result.needsCollision(obj->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = obj->getCollisionShape();
    const MeshGrid* grid = nullptr;
    if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
        (obj->getUserIndex() == kStaticObject || obj->getUserIndex() == kTriggerObject))
      grid = static_cast<const PhysicsWorld::ColliderRec*>(obj->getUserPointer())->grid;
    const btTransform& xf = obj->getWorldTransform();
    if (!grid) {
      btCollisionWorld::objectQuerySingle(cast, fromT, toT, obj, shape, xf, result, allowedPenetration);
      return true;
    }
    const btTransform inv = xf.inverse();
    const btVector3 fromLocal = inv * fromT.getOrigin(), toLocal = inv * toT.getOrigin();
    const btTransform castRotation(inv.getBasis() * toT.getBasis());
    MeshSweepBridge bridge(cast, fromT, toT, &result, obj, xf, shape->getMargin());
    bridge.m_hitFraction = result.m_closestHitFraction;
    bridge.m_allowedPenetration = allowedPenetration;
    btVector3 boxMin, boxMax;
    cast->getAabb(castRotation, boxMin, boxMax);
    grid->Convexcast(bridge, fromLocal, toLocal, boxMin, boxMax);
    return true;
  }
};

}  // namespace

void PhysicsWorld::SweepTest(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                             btCollisionWorld::ConvexResultCallback& cb, btScalar allowedPenetration) const {
  // The cast shape's bounds over its turn, as Bullet widens the broadphase walk.
  btVector3 linear, angular, castMin, castMax;
  btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
  btTransform turn;
  turn.setIdentity();
  turn.setRotation(from.getRotation());
  shape->calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, castMin, castMax);
  WorldSweep walk(shape, from, to, cb, allowedPenetration);
  const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  if (objects.size() > 64) {
    broadphase_->rayTest(from.getOrigin(), to.getOrigin(), walk, castMin, castMax);
    return;
  }
  btVector3 reachLo = from.getOrigin(), reachHi = from.getOrigin();
  reachLo.setMin(to.getOrigin());
  reachHi.setMax(to.getOrigin());
  reachLo += castMin;
  reachHi += castMax;
  for (int i = 0; i < objects.size(); ++i) {
    const auto* proxy = static_cast<const btDbvtProxy*>(objects[i]->getBroadphaseHandle());
    if (!proxy || !proxy->leaf || !Reaches(reachLo, reachHi, proxy->leaf->volume)) continue;
    const btVector3 bounds[2] = {proxy->leaf->volume.Mins() - castMax, proxy->leaf->volume.Maxs() - castMin};
    btScalar tmin = 1.0f;
    if (!btRayAabb2(from.getOrigin(), walk.m_rayDirectionInverse, walk.m_signs, bounds, tmin, 0.0f, walk.m_lambda_max))
      continue;
    if (!walk.process(proxy)) break;
  }
}

void PhysicsWorld::RayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb,
                           bool exactPrimitives) const {
  WorldRay walk(from, to, cb);
  walk.exact = exactPrimitives;
  const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  if (objects.size() > 64) {
    broadphase_->rayTest(from, to, walk);
    return;
  }
  // A few objects: their broadphase leaves one by one, with the test the tree applies to them
  // (after a cheaper one on the segment's bounds, and the callback's filter, which is pure).
  btVector3 reachLo = from, reachHi = from;
  reachLo.setMin(to);
  reachHi.setMax(to);
  if (rayBoxesValid_) {
    for (const ObjectBox& o : rayBoxes_) {
      if (!(reachLo.x() <= o.hi.x() && reachHi.x() >= o.lo.x() && reachLo.y() <= o.hi.y() && reachHi.y() >= o.lo.y() &&
            reachLo.z() <= o.hi.z() && reachHi.z() >= o.lo.z()))
        continue;
      if (!cb.needsCollision(o.proxy)) continue;
      const btVector3 bounds[2] = {o.lo, o.hi};
      btScalar tmin = 1.0f;
      if (!btRayAabb2(from, walk.m_rayDirectionInverse, walk.m_signs, bounds, tmin, 0.0f, walk.m_lambda_max)) continue;
      if (cb.m_closestHitFraction == btScalar(0.0f)) break;
      walk.Visit(o.object);
    }
    return;
  }
  for (int i = 0; i < objects.size(); ++i) {
    auto* proxy = static_cast<btDbvtProxy*>(objects[i]->getBroadphaseHandle());
    if (!proxy || !proxy->leaf || !Reaches(reachLo, reachHi, proxy->leaf->volume)) continue;
    if (!cb.needsCollision(proxy)) continue;
    const btVector3 bounds[2] = {proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs()};
    btScalar tmin = 1.0f;
    if (!btRayAabb2(from, walk.m_rayDirectionInverse, walk.m_signs, bounds, tmin, 0.0f, walk.m_lambda_max)) continue;
    if (cb.m_closestHitFraction == btScalar(0.0f)) break;
    walk.Visit(objects[i]);
  }
}

bool PhysicsWorld::RayClosest(const glm::vec3& from, const glm::vec3& to, const RayFilter& filter, RaycastHit& hit) {
  SyncForQuery();
  return RayClosestRaw(from, to, filter, hit);
}

bool PhysicsWorld::RayClosestRaw(const glm::vec3& from, const glm::vec3& to, const RayFilter& filter, RaycastHit& hit) {
  RayCallback cb(this, filter, false);
  RayTest(ToBt(from), ToBt(to), cb, true);
  if (!cb.best.object) return false;
  const auto& r = cb.best;
  Collider* c = ColliderOfHit(r.object, r.part);
  if (!c) return false;
  hit = MakeHit(*this, r.object, c, from, to, r.fraction, r.normal);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::RayAll(const glm::vec3& from, const glm::vec3& to, const RayFilter& filter) {
  SyncForQuery();
  RayCallback cb(this, filter, true);
  RayTest(ToBt(from), ToBt(to), cb, true);
  std::sort(cb.results.begin(), cb.results.end(), [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
  std::vector<RaycastHit> out;
  for (const auto& r : cb.results)
    if (Collider* c = ColliderOfHit(r.object, r.part)) out.push_back(MakeHit(*this, r.object, c, from, to, r.fraction, r.normal));
  return out;
}

}  // namespace platform
