// The physics components' own state; the world (bullet/physics_world.cpp) moves them.
#include <cmath>

#include "platform/bullet/physics_world.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/terrain.h"

namespace platform {

// Keeps the physics state that game code changes on bodies and colliders, and forwards scene
// queries to the PhysicsWorld. Components join the current world when enabled and leave through
// the world_ pointer they hold. Body methods change the velocity fields directly and gather
// forces, kinematic move targets and wake or sleep requests in pending_, from which the world
// takes them. Colliders report local boxes that WorldBounds carries into world space. The
// functions in the Physics namespace work on the current world and return a plain default without
// one, so InstallPhysics has to run before rays can hit anything.
std::shared_ptr<PhysicMaterial> PhysicMaterial::Create(std::string name, float friction, float bounciness) {
  auto m = std::make_shared<PhysicMaterial>();
  m->name = std::move(name);
  m->dynamicFriction = friction;
  m->staticFriction = friction;
  m->bounciness = bounciness;
  return m;
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() {
  if (world_) world_->Remove(this);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->Add(this);
}
// Leaves through world_ rather than PhysicsWorld::Current(), so the body is taken out of the world
// that holds it even if another one is current by then.
void Rigidbody::OnDisable() {
  if (world_) world_->Remove(this);
}
void Rigidbody::OnDestroy() {
  if (world_) world_->Remove(this);
}

// The new value is readable at once; velocityWritten marks it as set from outside the simulation.
// Only a non-zero velocity asks for a wake, so writing zero to a resting body does not rouse it.
void Rigidbody::SetVelocity(const glm::vec3& v) {
  velocity_ = v;
  pending_.velocityWritten = true;
  if (glm::dot(v, v) > 0.0f) pending_.wakeRequested = true;
}
void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
  angularVelocity_ = w;
  pending_.velocityWritten = true;
  if (glm::dot(w, w) > 0.0f) pending_.wakeRequested = true;
}

void Rigidbody::SetCenterOfMass(const glm::vec3& local) {
  centerOfMass_ = local;
  customCom_ = true;
  ++comVersion_;
}
// centerOfMass_ keeps the old custom value until the world next calls WorldSetMassProperties; the
// version bump and MarkDirty announce that a recomputation is due.
void Rigidbody::ResetCenterOfMass() {
  customCom_ = false;
  ++comVersion_;
  if (world_) world_->MarkDirty();
}
// A custom centre of mass survives this call, while the inertia is replaced regardless. AddTorque
// depends on the inertia stored here.
void Rigidbody::WorldSetMassProperties(const glm::vec3& autoCom, const glm::vec3& inertia) {
  if (!customCom_) centerOfMass_ = autoCom;
  inertia_ = inertia;
}
glm::vec3 Rigidbody::worldCenterOfMass() const { return transform().TransformPoint(centerOfMass_); }

glm::vec3 Rigidbody::position() const { return transform().Position(); }
glm::quat Rigidbody::rotation() const { return transform().Rotation(); }
void Rigidbody::SetPosition(const glm::vec3& p) { transform().SetPosition(p); }
void Rigidbody::SetRotation(const glm::quat& q) { transform().SetRotation(q); }

// A dynamic body is moved immediately. A kinematic one only records a target, leaving the
// transform untouched here; a second call before the target is consumed replaces the first.
void Rigidbody::MovePosition(const glm::vec3& p) {
  if (!isKinematic) {
    transform().SetPosition(p);
    return;
  }
  pending_.hasMoveTarget = true;
  pending_.movePosition = p;
}
void Rigidbody::MoveRotation(const glm::quat& q) {
  if (!isKinematic) {
    transform().SetRotation(q);
    return;
  }
  pending_.hasMoveRotation = true;
  pending_.moveRotation = q;
}

// Force and Acceleration accumulate in pending_ and leave velocity_ alone, whereas Impulse and
// VelocityChange alter velocity_ at once, so GetPointVelocity reflects them straight away. With
// mass 2, an Impulse of (0, 10, 0) adds (0, 5, 0) to the velocity. Kinematic bodies ignore all
// modes and are not woken.
void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force: pending_.force += force; break;
    // Multiplying by mass lets both continuous modes share one accumulator measured as force.
    case ForceMode::Acceleration: pending_.force += force * mass; break;
    case ForceMode::Impulse: velocity_ += force / mass; pending_.velocityWritten = true; break;
    case ForceMode::VelocityChange: velocity_ += force; pending_.velocityWritten = true; break;
  }
  pending_.wakeRequested = true;
}
void Rigidbody::AddRelativeForce(const glm::vec3& localForce, ForceMode mode) {
  AddForce(rotation() * localForce, mode);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  if (isKinematic) return;
  // Through the world inverse inertia R · I⁻¹ · Rᵀ, as the solver would.
  const glm::quat q = rotation();
  auto applyInverseInertia = [&](const glm::vec3& t) {
    // inertia_ is stored per body axis, so the torque is turned into the body frame, divided there
    // and turned back.
    glm::vec3 local = glm::inverse(q) * t;
    // An axis without positive inertia gets no spin instead of a division by zero: a local torque
    // of (4, 4, 4) with inertia (2, 0, 4) gives (2, 0, 1).
    for (int i = 0; i < 3; ++i) local[i] = inertia_[i] > 0.0f ? local[i] / inertia_[i] : 0.0f;
    return q * local;
  };
  switch (mode) {
    case ForceMode::Force: pending_.torque += torque; break;
    case ForceMode::Acceleration: {
      glm::vec3 local = glm::inverse(q) * torque;
      // The reverse of applyInverseInertia: scaling by inertia yields the torque that produces the
      // requested angular acceleration, so it can join the torque accumulator.
      pending_.torque += q * (local * inertia_);
      break;
    }
    case ForceMode::Impulse: angularVelocity_ += applyInverseInertia(torque); pending_.velocityWritten = true; break;
    case ForceMode::VelocityChange: angularVelocity_ += torque; pending_.velocityWritten = true; break;
  }
  pending_.wakeRequested = true;
}
void Rigidbody::AddRelativeTorque(const glm::vec3& localTorque, ForceMode mode) {
  AddTorque(rotation() * localTorque, mode);
}

// Splits an off-centre push into a push through the centre of mass plus a torque. A force of (0,
// 10, 0) applied one unit along x from the centre gives a torque of (0, 0, 10).
void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
  const glm::vec3 arm = worldPoint - worldCenterOfMass();
  AddForce(force, mode);
  AddTorque(glm::cross(arm, force), mode);
}

// Adds the spin's contribution, angular velocity cross arm, to the linear velocity. The arm starts
// at the world centre of mass, not at the transform's origin.
glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
  return velocity_ + glm::cross(angularVelocity_, worldPoint - worldCenterOfMass());
}
glm::vec3 Rigidbody::GetRelativePointVelocity(const glm::vec3& localPoint) const {
  return GetPointVelocity(transform().TransformPoint(localPoint));
}

// Cancels an earlier wake request and zeroes both velocities, flagged as written so that the zeros
// count as a change. sleeping_ flips at once, without waiting for the world.
void Rigidbody::Sleep() {
  pending_.sleepRequested = true;
  pending_.wakeRequested = false;
  velocity_ = glm::vec3(0.0f);
  angularVelocity_ = glm::vec3(0.0f);
  pending_.velocityWritten = true;
  sleeping_ = true;
}
void Rigidbody::WakeUp() {
  pending_.wakeRequested = true;
  pending_.sleepRequested = false;
  sleeping_ = false;
}

// ---------------------------------------------------------------- colliders

Collider::~Collider() {
  if (world_) world_->Remove(this);
}
void Collider::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->Add(this);
}
void Collider::OnDisable() {
  if (world_) world_->Remove(this);
}
void Collider::OnDestroy() {
  if (world_) world_->Remove(this);
}
// Needed after a change to shape data: the raised version tells a changed shape from the one
// already built, and MarkDirty alerts the world if the collider is in one.
void Collider::Refresh() {
  ++shapeVersion_;
  if (world_) world_->MarkDirty();
}

// The nearest enabled body wins, starting with the collider's own object. A disabled body is
// passed over and the climb continues, so the collider may belong to a body further up; null means
// no ancestor has one.
Rigidbody* Collider::attachedRigidbody() const {
  for (Transform* t = &transform(); t; t = t->Parent())
    if (Rigidbody* rb = t->gameObject()->FindComponent<Rigidbody>([](const Rigidbody& r) { return r.enabled(); })) return rb;
  return nullptr;
}

// Transforms all eight corners because rotation can make any of them the extreme one. The result
// encloses the transformed local box, so it can be looser than the shape itself: a unit cube
// turned 45 degrees about y reaches about 0.707 along x and z.
void Collider::WorldBounds(glm::vec3& min, glm::vec3& max) const {
  glm::vec3 lo, hi;
  LocalBounds(lo, hi);
  const glm::mat4& m = transform().LocalToWorld();
  min = glm::vec3(INFINITY);
  max = glm::vec3(-INFINITY);
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks the low or high side of one axis; i = 5 gives (hi.x, lo.y, hi.z).
    glm::vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.0f));
    min = glm::min(min, w);
    max = glm::max(max, w);
  }
}

void BoxCollider::LocalBounds(glm::vec3& min, glm::vec3& max) const {
  min = center - size * 0.5f;
  max = center + size * 0.5f;
}
void SphereCollider::LocalBounds(glm::vec3& min, glm::vec3& max) const {
  min = center - glm::vec3(radius);
  max = center + glm::vec3(radius);
}
void CapsuleCollider::LocalBounds(glm::vec3& min, glm::vec3& max) const {
  glm::vec3 half(radius);
  // height includes the round caps, and the half extent never drops below the radius: radius 0.5
  // with height 2 gives 1, with height 0.6 it stays 0.5. A direction outside 0 to 2 falls back to
  // y.
  half[direction < 0 || direction > 2 ? 1 : direction] = std::max(radius, height * 0.5f);
  min = center - half;
  max = center + half;
}

namespace {
void PointBounds(const std::vector<glm::vec3>& pts, glm::vec3& min, glm::vec3& max) {
  if (pts.empty()) {
    min = max = glm::vec3(0.0f);
    return;
  }
  min = max = pts[0];
  for (const auto& p : pts) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
}
}  // namespace

void ConvexCollider::LocalBounds(glm::vec3& min, glm::vec3& max) const {
  PointBounds(mesh ? mesh->vertices : points, min, max);
}

// The collider's own mesh takes precedence over the one in a MeshFilter on the same object. The
// pointer is borrowed, and null if neither supplies a mesh.
const Mesh* MeshCollider::ResolvedMesh() const {
  if (mesh) return mesh.get();
  if (auto* mf = gameObject()->GetComponent<MeshFilter>()) return mf->mesh.get();
  return nullptr;
}
void MeshCollider::LocalBounds(glm::vec3& min, glm::vec3& max) const {
  const Mesh* m = ResolvedMesh();
  if (!m) {
    min = max = glm::vec3(0.0f);
    return;
  }
  m->Bounds(min, max);
}

void TerrainCollider::LocalBounds(glm::vec3& min, glm::vec3& max) const {
  // Terrain extends from its local origin towards positive axes; it is not centred like the box.
  min = glm::vec3(0.0f);
  max = terrainData ? terrainData->size : glm::vec3(0.0f);
}

// ---------------------------------------------------------------- Physics::

namespace Physics {

namespace {
PhysicsWorld::RayFilter Filter(std::uint32_t mask, bool triggers) {
  PhysicsWorld::RayFilter f;
  f.layerMask = mask;
  f.includeTriggers = triggers;
  return f;
}
bool Direction(const glm::vec3& dir, float maxDistance, glm::vec3& unit, float& length) {
  const float len = glm::length(dir);
  // Written as a negated comparison so that a NaN length is rejected along with zero.
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  unit = dir / len;
  // Bullet needs a finite segment: "infinite" rays reach 100 km.
  length = std::isfinite(maxDistance) ? maxDistance : 1.0e5f;
  return length > 0.0f;
}
}  // namespace

bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
             std::uint32_t layerMask, bool includeTriggers) {
  PhysicsWorld* w = PhysicsWorld::Current();
  glm::vec3 unit;
  float len;
  if (!w || !Direction(direction, maxDistance, unit, len)) return false;
  return w->RayClosest(origin, origin + unit * len, Filter(layerMask, includeTriggers), hit);
}

bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, std::uint32_t layerMask,
             bool includeTriggers) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, layerMask, includeTriggers);
}

void SyncTransforms() {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SyncTransforms();
}

std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                   std::uint32_t layerMask, bool includeTriggers) {
  PhysicsWorld* w = PhysicsWorld::Current();
  glm::vec3 unit;
  float len;
  if (!w || !Direction(direction, maxDistance, unit, len)) return {};
  return w->RayAll(origin, origin + unit * len, Filter(layerMask, includeTriggers));
}

bool Linecast(const glm::vec3& from, const glm::vec3& to, RaycastHit& hit, std::uint32_t layerMask) {
  // The separation serves as both direction and maximum distance, so the ray ends exactly at the
  // target. Coinciding endpoints have no direction and return false. Triggers are excluded.
  return Raycast(from, to - from, hit, glm::length(to - from), layerMask, false);
}

void IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetIgnore(layer1, layer2, ignore);
}
bool GetIgnoreLayerCollision(int layer1, int layer2) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w && !w->Collides(layer1, layer2);
}
// Without a world every pair collides, which agrees with GetIgnoreLayerCollision reporting nothing
// as ignored.
bool LayersCollide(int layer1, int layer2) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->Collides(layer1, layer2) : true;
}

glm::vec3 gravity() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->gravity() : glm::vec3(0.0f, -9.81f, 0.0f);
}
void SetGravity(const glm::vec3& g) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}

PhysicsStats Stats() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->Stats() : PhysicsStats{};
}

}  // namespace Physics

void InstallPhysics(Engine& engine) {
  // The world must be installed first, since OnEnable does nothing without a current world; the
  // pass below makes up for those skipped registrations.
  engine.SetPhysics(std::make_unique<PhysicsWorld>());
  PhysicsWorld* w = PhysicsWorld::Of(engine);
  // Objects enabled before the world existed join now.
  ForEachObject(false, [&](GameObject& g) {
    for (auto* rb : g.GetComponents<Rigidbody>())
      if (rb->IsActiveAndEnabled()) w->Add(rb);
    for (auto* c : g.GetComponents<Collider>())
      if (c->IsActiveAndEnabled()) w->Add(c);
    for (auto* wc : g.GetComponents<WheelCollider>())
      if (wc->IsActiveAndEnabled()) w->Add(wc);
  });
}

bool HasPhysics(Engine& engine) { return PhysicsWorld::Of(engine) != nullptr; }

}  // namespace platform
