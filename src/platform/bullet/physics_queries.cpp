// The physics world's queries: ray casts (closest, every hit) and convex sweeps.
#include "platform/bullet/physics_world.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/bullet/convert.h"
#include "platform/bullet/physics_world_internal.h"
#include "platform/bullet/terrain_shape.h"
#include "platform/maths.h"
#include "platform/terrain.h"

namespace platform {

using namespace bullet_detail;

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

// Whether the segment (in the terrain's frame) passes above all of its ground under it.
bool PassesAbove(const TerrainShape& terrain, const btVector3& from, const btVector3& to) {
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  return terrain.Above(lo, hi);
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
    const PhysicsWorld::ColliderRec* rec = nullptr;
    if (obj->getUserIndex() == kStaticObject || obj->getUserIndex() == kTriggerObject)
      rec = static_cast<const PhysicsWorld::ColliderRec*>(obj->getUserPointer());
    const MeshGrid* grid = rec && shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE ? rec->grid : nullptr;
    const TerrainShape* terrain = rec && obj->getUserIndex() == kStaticObject ? rec->terrain : nullptr;
    if (!grid && !terrain) {
      if (exact && ExactPrimitives(obj, shape)) return;
      btCollisionWorld::rayTestSingle(fromT, toT, obj, shape, obj->getWorldTransform(), result);
      return;
    }
    const btTransform& xf = obj->getWorldTransform();
    const btTransform inv = xf.inverse();
    const btVector3 fromLocal = inv * from, toLocal = inv * to;
    // Ground is reported only nearer than the nearest hit so far: the ray up to that hit is
    // enough for the test that it passes above all ground.
    if (terrain) {
      const btScalar nearest = result.m_closestHitFraction;
      const btVector3 reach = nearest < btScalar(1.0) ? fromLocal + (toLocal - fromLocal) * nearest : toLocal;
      if (PassesAbove(*terrain, fromLocal, reach)) return;
    }
    MeshRayBridge bridge(fromLocal, toLocal, &result, obj, xf);
    bridge.m_hitFraction = result.m_closestHitFraction;
    if (terrain) terrain->Raycast(&bridge, fromLocal, toLocal);
    else grid->RaycastHits(bridge, fromLocal, toLocal);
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
  btVector3 reachLo = from, reachHi = from;
  reachLo.setMin(to);
  reachHi.setMax(to);
  if (objects.size() > 64) {
    // False ends the walk: the callback has a hit at the ray's start.
    auto test = [&](btCollisionObject* obj, btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi) {
      if (!(reachLo.x() <= hi.x() && reachHi.x() >= lo.x() && reachLo.y() <= hi.y() && reachHi.y() >= lo.y() &&
            reachLo.z() <= hi.z() && reachHi.z() >= lo.z()))
        return true;
      if (!cb.needsCollision(proxy)) return true;
      const btVector3 bounds[2] = {lo, hi};
      btScalar tmin = 1.0f;
      if (!btRayAabb2(from, walk.m_rayDirectionInverse, walk.m_signs, bounds, tmin, 0.0f, walk.m_lambda_max)) return true;
      if (cb.m_closestHitFraction == btScalar(0.0f)) return false;
      walk.Visit(obj);
      return true;
    };
    if (!RayGridWalk(reachLo, reachHi, test)) broadphase_->rayTest(from, to, walk);
    return;
  }
  // A few objects: their broadphase leaves one by one, with the test the tree applies to them
  // (after a cheaper one on the segment's bounds, and the callback's filter, which is pure).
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

namespace {
constexpr btScalar kRayCell = 16.0f;  // PhysicsWorld::RayGrid::kCell
int CellOf(btScalar v) { return static_cast<int>(std::floor(v / kRayCell)); }
}  // namespace

void PhysicsWorld::BuildRayGrid() const {
  static_assert(RayGrid::kCell == kRayCell);
  RayGrid& g = rayGrid_;
  g.records.clear();
  g.always.clear();
  struct Filed {
    btCollisionObject* object;
    btDbvtProxy* proxy;
    int x0, x1, z0, z1;
  };
  std::vector<Filed> filed;
  int lx = INT_MAX, lz = INT_MAX, hx = INT_MIN, hz = INT_MIN;
  const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    btCollisionObject* obj = objects[i];
    if (obj->getUserIndex() == kBodyObject) continue;  // bodies move: tested from bodyOrder_
    auto* proxy = static_cast<btDbvtProxy*>(obj->getBroadphaseHandle());
    if (!proxy || !proxy->leaf) continue;
    // A trigger carried by a body moves with it: tested by every ray, at its box of the moment.
    if (static_cast<const ColliderRec*>(obj->getUserPointer())->body) {
      g.always.push_back(obj);
      continue;
    }
    // The object's own box: its broadphase leaf is a grown copy of it until the broadphase first
    // files it with the objects that do not move.
    const btVector3 lo = proxy->m_aabbMin, hi = proxy->m_aabbMax;
    const Filed f{obj, proxy, CellOf(lo.x()), CellOf(hi.x()), CellOf(lo.z()), CellOf(hi.z())};
    if (f.x1 - f.x0 >= RayGrid::kMaxSpan || f.z1 - f.z0 >= RayGrid::kMaxSpan) {
      g.always.push_back(obj);
      continue;
    }
    filed.push_back(f);
    lx = std::min(lx, f.x0);
    hx = std::max(hx, f.x1);
    lz = std::min(lz, f.z0);
    hz = std::max(hz, f.z1);
  }
  if (filed.empty()) lx = hx = lz = hz = 0;
  g.x0 = lx;
  g.z0 = lz;
  g.nx = hx - lx + 1;
  g.nz = hz - lz + 1;
  // Counted, then placed: each cell's records in the order the objects were filed.
  const size_t cells = static_cast<size_t>(g.nx) * static_cast<size_t>(g.nz);
  g.first.assign(cells + 1, 0);
  for (const Filed& f : filed)
    for (int z = f.z0; z <= f.z1; ++z)
      for (int x = f.x0; x <= f.x1; ++x) ++g.first[static_cast<size_t>(z - lz) * g.nx + (x - lx) + 1];
  for (size_t i = 0; i < cells; ++i) g.first[i + 1] += g.first[i];
  g.records.resize(g.first[cells]);
  std::vector<std::uint32_t> fill(g.first.begin(), g.first.end() - 1);
  for (size_t k = 0; k < filed.size(); ++k) {
    const Filed& f = filed[k];
    const RayGrid::Record r{f.proxy->m_aabbMin, f.proxy->m_aabbMax, f.object, f.proxy, static_cast<std::uint32_t>(k)};
    for (int z = f.z0; z <= f.z1; ++z)
      for (int x = f.x0; x <= f.x1; ++x) g.records[fill[static_cast<size_t>(z - lz) * g.nx + (x - lx)]++] = r;
  }
  g.seen.assign(filed.size(), 0);
  g.ray = 0;
  g.valid = true;
}

template <class Test>
bool PhysicsWorld::RayGridWalk(const btVector3& lo, const btVector3& hi, Test&& test) const {
  const int x0 = CellOf(lo.x()), x1 = CellOf(hi.x()), z0 = CellOf(lo.z()), z1 = CellOf(hi.z());
  if ((x1 - x0 + 1) * (z1 - z0 + 1) > RayGrid::kMaxQueryCells) return false;
  if (!rayGrid_.valid) BuildRayGrid();
  RayGrid& g = rayGrid_;
  auto live = [&](btCollisionObject* obj) {
    auto* proxy = static_cast<btDbvtProxy*>(obj->getBroadphaseHandle());
    return !proxy || !proxy->leaf || test(obj, proxy, proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs());
  };
  // Cells in a fixed order, x outer, each cell's records in the order they were filed, then the
  // bodies, then what is tested always (the ground among it): the same rays test the same
  // objects in the same order on every run, and the ground, under everything else, comes when
  // a nearer hit (the road under a wheel) has already shortened the ray.
  const bool single = x0 == x1 && z0 == z1;
  if (!single && ++g.ray == 0) {  // the stamps wrapped round: start them again
    std::fill(g.seen.begin(), g.seen.end(), 0);
    g.ray = 1;
  }
  for (int x = std::max(x0, g.x0); x <= std::min(x1, g.x0 + g.nx - 1); ++x)
    for (int z = std::max(z0, g.z0); z <= std::min(z1, g.z0 + g.nz - 1); ++z) {
      const size_t cell = static_cast<size_t>(z - g.z0) * g.nx + (x - g.x0);
      for (std::uint32_t i = g.first[cell]; i < g.first[cell + 1]; ++i) {
        const RayGrid::Record& r = g.records[i];
        if (!single) {
          if (g.seen[r.id] == g.ray) continue;
          g.seen[r.id] = g.ray;
        }
        if (!test(r.object, r.proxy, r.lo, r.hi)) return true;
      }
    }
  for (const BodyRec* body : bodyOrder_)
    if (body->bt && body->inWorld && !live(body->bt.get())) return true;
  for (btCollisionObject* obj : g.always)
    if (!live(obj)) return true;
  return true;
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
