// The physics world's step: syncing poses in, stepping, writing back, and sweeping fast bodies.
#include "platform/bullet/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/bullet/convert.h"
#include "platform/bullet/physics_world_internal.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/time.h"

namespace platform {

using namespace bullet_detail;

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
    staticsSyncedAt_ = ~0ull;
  }
  if (structureDirty_) {
    RebuildStructure();
    staticsSyncedAt_ = ~0ull;
  }
  SyncStatics();
  SyncBodies(dt);
}

// Queries between steps see colliders added since the last step, without touching the bodies'
// pending forces.
void PhysicsWorld::SyncForQuery() {
  if (structureDirty_) {
    RebuildStructure();
    staticsSyncedAt_ = ~0ull;
  }
  // Queries come in bursts (every rider's sensors): the static colliders are looked over again
  // only when one of their transforms has changed since they last were. (A static collider's
  // layer change alone is picked up by the next step.)
  if (Transform::WatchedChangeCount() != staticsSyncedAt_) SyncStatics();
}

void PhysicsWorld::SyncStatics() {
  // Transforms are looked at only when one that is watched (every static collider's) changed
  // since the last look; otherwise only the layers, read through a compact list of where they
  // are kept (the colliders' records and objects lie all over memory).
  const bool anyMoved = Transform::WatchedChangeCount() != staticsSyncedAt_;
  staticsSyncedAt_ = Transform::WatchedChangeCount();
  // No layer written anywhere since the last look: none of theirs changed either.
  const bool layersWritten = LayerIndex::Writes() != layersSeenAt_;
  layersSeenAt_ = LayerIndex::Writes();
  if (!anyMoved && staticLayersValid_ && !layersWritten) return;
  if (!anyMoved && staticLayersValid_) {
    for (StaticLayer& s : staticLayers_)
      if (*s.layer != s.seen) {
        SyncStatic(*s.rec);
        s.seen = s.rec->layer;
      }
    return;
  }
  staticLayers_.clear();
  for (ColliderRec* r : staticList_) {
    SyncStatic(*r);
    if (r->object && !r->body) staticLayers_.push_back({r, &r->c->gameObject()->layer, r->layer});
  }
  staticLayersValid_ = true;
}

void PhysicsWorld::SyncStatic(ColliderRec& rec) {
  Collider* c = rec.c;
  if (!rec.object || rec.body) return;
  const int layer = c->gameObject()->layer;
  const bool moved = c->transform().Version() != rec.transformVersion;
  if (moved) {
    rec.object->setWorldTransform(PoseOf(c->transform()) * rec.shapeOffset);
    rec.transformVersion = c->transform().Version();
  }
  if (moved || layer != rec.layer) rayGrid_.valid = false;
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

}  // namespace platform
