// Contact and trigger events: collected after each step, delivered by DeliverEvents.
//
// Triggers are not contact-tested by Bullet (manifolds miss thin triggers crossed fast). Instead
// each solid collider of each body is treated as its box swept from its pose at the start of the
// step to its pose at the end, and tested against each trigger's box by separating axes.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/bullet/convert.h"
#include "platform/bullet/physics_world.h"

namespace platform {

namespace {

struct Box {
  glm::vec3 center;
  glm::vec3 axis[3];
  glm::vec3 half;
};

Box WorldBox(const btTransform& frame, const glm::vec3& center, const glm::vec3& half) {
  Box b;
  b.center = ToGlm(frame * ToBt(center));
  const btMatrix3x3& m = frame.getBasis();
  for (int i = 0; i < 3; ++i) b.axis[i] = ToGlm(m.getColumn(i));
  b.half = half;
  return b;
}

float Radius(const Box& b, const glm::vec3& L) {
  return b.half.x * std::fabs(glm::dot(b.axis[0], L)) + b.half.y * std::fabs(glm::dot(b.axis[1], L)) +
         b.half.z * std::fabs(glm::dot(b.axis[2], L));
}

// Box `a` moved by `d` over the step (its end orientation held) against box `t`.
bool SweptOverlap(const Box& aEnd, const glm::vec3& d, const Box& t) {
  // A body inside a trigger (riding through a long zone): its end centre lies a centimetre or
  // more inside `t`, a point of both shapes, so no axis can separate them; no test below could
  // say otherwise, its rounding being far smaller than that centimetre.
  const glm::vec3 c = aEnd.center - t.center;
  constexpr float kInside = 0.01f;
  if (std::fabs(glm::dot(c, t.axis[0])) <= t.half.x - kInside && std::fabs(glm::dot(c, t.axis[1])) <= t.half.y - kInside &&
      std::fabs(glm::dot(c, t.axis[2])) <= t.half.z - kInside)
    return true;
  const glm::vec3 mid = aEnd.center - d * 0.5f;
  const glm::vec3 T = t.center - mid;
  auto separated = [&](glm::vec3 L) {
    const float len2 = glm::dot(L, L);
    if (len2 < 1e-10f) return false;
    L /= std::sqrt(len2);
    return std::fabs(glm::dot(T, L)) > Radius(aEnd, L) + 0.5f * std::fabs(glm::dot(d, L)) + Radius(t, L);
  };
  for (int i = 0; i < 3; ++i)
    if (separated(aEnd.axis[i]) || separated(t.axis[i]) || separated(glm::cross(d, t.axis[i])) ||
        separated(glm::cross(d, aEnd.axis[i])))
      return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separated(glm::cross(aEnd.axis[i], t.axis[j]))) return false;
  return true;
}

struct AabbCollector final : btBroadphaseAabbCallback {
  std::vector<PhysicsWorld::ColliderRec*> found;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj->getUserIndex() == 3) found.push_back(static_cast<PhysicsWorld::ColliderRec*>(obj->getUserPointer()));
    return true;
  }
};

glm::vec3 PointVelocity(const PhysicsWorld::BodyRec* body, const glm::vec3& p) {
  if (!body) return glm::vec3(0.0f);
  return body->velBefore + glm::cross(body->angBefore, p - ToGlm(body->before.getOrigin()));
}

}  // namespace

void PhysicsWorld::CollectContacts() {
  // Every touching point, keyed by its collider pair (a < b) and seen from the first; grouped by
  // pair below, in the order of the manifolds and their points.
  std::vector<ContactRec>& found = contactScratch_;
  found.clear();
  const int count = dispatcher_->getNumManifolds();
  for (int i = 0; i < count; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    BodyRec* ba = a->getUserIndex() == 1 ? static_cast<BodyRec*>(a->getUserPointer()) : nullptr;
    BodyRec* bb = b->getUserIndex() == 1 ? static_cast<BodyRec*>(b->getUserPointer()) : nullptr;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > 0.005f) continue;
      Collider* ca = ColliderOfHit(a, pt.m_index0);
      Collider* cb = ColliderOfHit(b, pt.m_index1);
      if (!ca || !cb || ca == cb) continue;
      const bool swap = cb < ca;
      ContactRec& r = found.emplace_back();
      r.key = swap ? std::make_pair(cb, ca) : std::make_pair(ca, cb);
      r.bodyA = swap ? bb : ba;
      r.bodyB = swap ? ba : bb;
      ContactPoint& cp = r.point;
      cp.point = ToGlm(pt.getPositionWorldOnB());
      // Bullet's normal points from body1 to body0; ours from the other collider to this one.
      const glm::vec3 nB = ToGlm(pt.m_normalWorldOnB);
      cp.normal = swap ? -nB : nB;
      cp.separation = pt.getDistance();
      cp.thisCollider = swap ? cb : ca;
      cp.otherCollider = swap ? ca : cb;
      r.impulse = cp.normal * pt.getAppliedImpulse();
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const ContactRec& x, const ContactRec& y) { return x.key < y.key; });

  touchingNext_.clear();
  for (size_t i = 0; i < found.size();) {
    const std::pair<Collider*, Collider*> key = found[i].key;
    size_t end = i + 1;
    while (end < found.size() && found[end].key == key) ++end;
    touchingNext_.push_back(key);
    const bool wasTouching = std::binary_search(touching_.begin(), touching_.end(), key);
    const size_t first = i;
    i = end;
    if (wasTouching) continue;
    glm::vec3 impulse(0.0f), at(0.0f);  // on `key.first`; the mean contact point
    for (size_t k = first; k < end; ++k) {
      impulse += found[k].impulse;
      at += found[k].point.point;
    }
    at /= static_cast<float>(end - first);
    BodyRec* bodyA = found[end - 1].bodyA;
    BodyRec* bodyB = found[end - 1].bodyB;
    // Seen from each side in turn.
    for (int side = 0; side < 2; ++side) {
      Collider* self = side == 0 ? key.first : key.second;
      Collider* other = side == 0 ? key.second : key.first;
      BodyRec* selfBody = side == 0 ? bodyA : bodyB;
      BodyRec* otherBody = side == 0 ? bodyB : bodyA;
      Event e{EventKind::CollisionEnter, Handle<Collider>(self), Handle<Collider>(other), {}};
      e.collision.collider = other;
      e.collision.rigidbody = otherBody ? otherBody->rb : nullptr;
      e.collision.gameObject = other->gameObject();
      e.collision.relativeVelocity = PointVelocity(otherBody, at) - PointVelocity(selfBody, at);
      e.collision.impulse = side == 0 ? impulse : -impulse;
      e.collision.contacts.reserve(end - first);
      for (size_t k = first; k < end; ++k) {
        ContactPoint cp = found[k].point;
        if (side == 1) {
          cp.normal = -cp.normal;
          std::swap(cp.thisCollider, cp.otherCollider);
        }
        e.collision.contacts.push_back(cp);
      }
      events_.push_back(std::move(e));
    }
  }
  std::swap(touching_, touchingNext_);
}

void PhysicsWorld::CollectTriggers() {
  std::vector<std::pair<Collider*, Collider*>>& overlaps = overlapsNext_;
  overlaps.clear();
  std::vector<ColliderRec*>& found = triggersFound_;
  // The triggers' broadphase boxes side by side: every body's colliders are held against them.
  std::vector<TriggerBox>& boxes = triggerBoxes_;
  boxes.clear();
  if (!triggerList_.empty() && triggerList_.size() <= 64)
    for (ColliderRec* trig : triggerList_)
      if (const btBroadphaseProxy* proxy = trig->object->getBroadphaseHandle())
        boxes.push_back({proxy->m_aabbMin, proxy->m_aabbMax, trig});
  if (!triggerList_.empty()) {
    for (BodyRec* body : bodyOrder_) {
      btTransform shift;
      shift.setIdentity();
      shift.setOrigin(ToBt(-body->com));
      const btTransform endFrame = body->bt->getWorldTransform() * shift;
      const btTransform startFrame = body->before * shift;
      for (ColliderRec* rec : body->colliders) {
        if (!rec->c->IsActiveAndEnabled()) continue;
        const Box end = WorldBox(endFrame * rec->relPose, rec->boxCenter, rec->boxHalf);
        const glm::vec3 start = ToGlm((startFrame * rec->relPose) * ToBt(rec->boxCenter));
        const glm::vec3 d = end.center - start;
        // Candidates from the broadphase: the swept box's bounds.
        const float reach = Radius(end, {1, 0, 0}), reachY = Radius(end, {0, 1, 0}), reachZ = Radius(end, {0, 0, 1});
        const glm::vec3 ext(reach, reachY, reachZ);
        const glm::vec3 lo = glm::min(start, end.center) - ext, hi = glm::max(start, end.center) + ext;
        // Candidates: the triggers whose bounds the swept box's bounds touch; a list walk beats
        // the broadphase trees for the few triggers a level has.
        found.clear();
        if (triggerList_.size() <= 64) {
          for (const TriggerBox& b : boxes)
            if (lo.x <= b.hi.x() && hi.x >= b.lo.x() && lo.y <= b.hi.y() && hi.y >= b.lo.y() && lo.z <= b.hi.z() &&
                hi.z >= b.lo.z())
              found.push_back(b.rec);
        } else {
          AabbCollector collector;
          broadphase_->aabbTest(ToBt(lo), ToBt(hi), collector);
          found.swap(collector.found);
        }
        for (ColliderRec* trig : found) {
          if (trig->body == body || !trig->c->IsActiveAndEnabled()) continue;
          if (!Collides(trig->layer, body->layer)) continue;
          const Box t = WorldBox(trig->object->getWorldTransform() * trig->shapeOffset.inverse(), trig->boxCenter, trig->boxHalf);
          if (!SweptOverlap(end, d, t)) continue;
          overlaps.push_back({trig->c, rec->c});
        }
      }
    }
  }
  auto push = [&](EventKind kind, Collider* trigger, Collider* other) {
    events_.push_back({kind, Handle<Collider>(trigger), Handle<Collider>(other), {}});
    events_.push_back({kind, Handle<Collider>(other), Handle<Collider>(trigger), {}});
  };
  std::sort(overlaps.begin(), overlaps.end());
  overlaps.erase(std::unique(overlaps.begin(), overlaps.end()), overlaps.end());
  auto held = [](const std::vector<std::pair<Collider*, Collider*>>& list, const std::pair<Collider*, Collider*>& p) {
    return std::binary_search(list.begin(), list.end(), p);
  };
  for (const auto& pair : overlaps) push(held(overlaps_, pair) ? EventKind::TriggerStay : EventKind::TriggerEnter, pair.first, pair.second);
  for (const auto& pair : overlaps_)
    if (!held(overlaps, pair)) push(EventKind::TriggerExit, pair.first, pair.second);
  overlaps_.swap(overlaps);
}

void PhysicsWorld::DeliverEvents() {
  // The step's events change places with the kept (empty) list, so that neither allocates again;
  // the callbacks cannot deliver events themselves (only the engine does, between steps).
  std::vector<Event>& events = deliveredEvents_;
  events.clear();
  events.swap(events_);
  std::vector<Handle<Component>>& receivers = eventReceivers_;
  for (Event& e : events) {
    Collider* self = e.self.Get();
    Collider* other = e.other.Get();
    if (!self || !other) continue;
    receivers.clear();
    auto gather = [&](GameObject* g) {
      for (const auto& c : g->Components()) receivers.emplace_back(c.get());
    };
    gather(self->gameObject());
    if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != self->gameObject()) gather(rb->gameObject());
    for (auto& h : receivers) {
      Component* c = h.Get();
      if (!c || c->IsDestroying() || !c->IsActiveAndEnabled() || !e.other.Get()) continue;
      switch (e.kind) {
        case EventKind::TriggerEnter: c->OnTriggerEnter(*other); break;
        case EventKind::TriggerStay: c->OnTriggerStay(*other); break;
        case EventKind::TriggerExit: c->OnTriggerExit(*other); break;
        case EventKind::CollisionEnter: c->OnCollisionEnter(e.collision); break;
      }
    }
  }
  events.clear();
  receivers.clear();
}

}  // namespace platform
