// The Bullet world: creation, registration of bodies, colliders and wheels, layers and stats.
// Shapes and bodies are built in physics_shapes.cpp, the step in physics_step.cpp, ray casts and
// sweeps in physics_queries.cpp, wheels in wheel_sim.cpp, contact and trigger events in
// physics_events.cpp.
#include "platform/bullet/physics_world.h"

#include <algorithm>

#include "platform/bullet/contact_shortcuts.h"
#include "platform/bullet/physics_world_internal.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace platform {

using namespace bullet_detail;

namespace {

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
  world_ = std::make_unique<StepWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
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

PhysicsWorld* PhysicsWorld::Of(Engine& engine) { return engine.physics().AsWorld(); }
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
        rayGrid_.valid = false;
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
  staticLayersValid_ = false;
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
    rayGrid_.valid = false;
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

// ---------------------------------------------------------------- layers

void PhysicsWorld::SetIgnore(int a, int b, bool ignore) {
  if (a < 0 || b < 0 || a >= 32 || b >= 32) return;
  ignore_[a][b] = ignore_[b][a] = ignore;
  matrixDirty_ = true;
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

}  // namespace platform
