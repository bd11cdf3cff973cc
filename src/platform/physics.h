#pragma once
// Rigid bodies, colliders, triggers, collisions and ray casts.
//
// The components here are plain data plus a thin link to the physics world; the world that moves
// them is installed into an Engine with InstallPhysics() (Bullet, behind physics_world.cpp). With
// the engine's NullPhysics nothing moves, but every field and force accumulator still works.
//
// Units and conventions: metres, seconds, kilograms, newtons; linear velocity in m/s, angular
// velocity in rad/s (world frame; positive about +y turns +z towards +x, i.e. to the right).
// Angles at this interface are degrees except angular velocities. Physics steps at 50 Hz.
//
// Ownership: a Collider belongs to the nearest enabled Rigidbody on its own object or an ancestor
// (attachedRigidbody); without one it is static (the track, the terrain, checkpoints). Bodies and
// colliders join the world when enabled and leave when disabled or destroyed; structural changes
// take effect at the next step (or the next ray cast).
//
// Layers (layers.h) decide what meets what, through a collision matrix that starts all on except:
// "IgnoreCollision" meets neither itself nor "Vehicle". On top of the matrix, a body on
// "IgnoreCollision" meets only static colliders (the track), never another body, whatever that
// body's layer: racers drive through it, it still lands on the road. A layer change on an object
// takes effect at the next step.
//
// Events: contacts and trigger overlaps are collected during the step and delivered after it
// (Engine frame order) to the components of the collider's object and, when different, of its
// body's object. Trigger overlaps are found by a swept test of each body collider's box over the
// step, so a thin trigger crossed at any speed gives exactly one enter and one exit.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/layers.h"
#include "platform/mesh.h"
#include "platform/object.h"

namespace platform {

class Engine;
class PhysicsWorld;
class Rigidbody;
class Collider;
class TerrainData;
using TerrainDataRef = std::shared_ptr<TerrainData>;

// Friction and bounciness of a surface. Shared by pointer: the identity of a material is what the
// game's surface table keys on, so compare PhysicMaterialRef pointers, not names.
// Contacts combine by the average of the two frictions and the larger bounciness.
struct PhysicMaterial {
  std::string name;
  float dynamicFriction = 0.6f;  // 0..
  float staticFriction = 0.6f;   // 0..
  float bounciness = 0.0f;       // 0 (no bounce) .. 1

  static std::shared_ptr<PhysicMaterial> Create(std::string name, float friction = 0.6f, float bounciness = 0.0f);
};
using PhysicMaterialRef = std::shared_ptr<PhysicMaterial>;

enum class ForceMode {
  Force = 0,           // N, continuous: applied over the step, scaled by mass
  Impulse = 1,         // N·s, instant
  VelocityChange = 2,  // m/s, instant, mass ignored
  Acceleration = 5,    // m/s², continuous, mass ignored
};

// Rotation freezes act about the body's own axes (FreezeRotationZ on a motorbike stops its roll
// whichever way it faces); position freezes act along world axes.
enum RigidbodyConstraints : std::uint32_t {
  kConstraintsNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class CollisionDetectionMode {
  Discrete = 0,
  Continuous = 1,  // swept against the world when a step moves the body more than half its
                   // thickness along the motion (so a body running along its length rarely is)
};

// A dynamic or kinematic body. Its pose is its object's transform: the world writes the transform
// after each step, and a transform changed by game code between steps is a teleport.
class Rigidbody final : public Component {
 public:
  float mass = 1.0f;                 // kg, > 0
  float drag = 0.0f;                 // 1/s; each step v *= 1 / (1 + dt * drag)
  float angularDrag = 0.05f;         // 1/s; likewise for the angular velocity
  float maxAngularVelocity = 7.0f;   // rad/s; the angular speed is clamped to this each step
  bool useGravity = true;
  bool isKinematic = false;          // moved only by MovePosition / MoveRotation or teleports
  std::uint32_t constraints = kConstraintsNone;  // RigidbodyConstraints bits
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Continuous;

  Rigidbody();
  ~Rigidbody() override;

  glm::vec3 velocity() const { return velocity_; }
  void SetVelocity(const glm::vec3& v);
  glm::vec3 angularVelocity() const { return angularVelocity_; }  // rad/s, world frame
  void SetAngularVelocity(const glm::vec3& w);

  // Centre of mass in the object's local frame. Until set it follows the colliders (the volume
  // centroid of the solid ones; the object's origin when there are none).
  glm::vec3 centerOfMass() const { return centerOfMass_; }
  void SetCenterOfMass(const glm::vec3& local);
  void ResetCenterOfMass();  // back to the automatic one
  bool HasCustomCenterOfMass() const { return customCom_; }
  glm::vec3 worldCenterOfMass() const;
  // Diagonal inertia about the centre of mass in the body frame, kg·m² (valid once in a world).
  glm::vec3 inertiaTensor() const { return inertia_; }

  glm::vec3 position() const;
  glm::quat rotation() const;
  void SetPosition(const glm::vec3& p);  // teleport
  void SetRotation(const glm::quat& q);  // teleport

  // Kinematic bodies travel to the target over the next step (and push dynamic bodies on the
  // way); on a dynamic body these are teleports at the next step.
  void MovePosition(const glm::vec3& p);
  void MoveRotation(const glm::quat& q);

  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
  // Torque in N·m (world axes); with VelocityChange / Acceleration it is in rad/s or rad/s².
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const glm::vec3& localTorque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);

  // Velocity of a world point moving with the body, m/s.
  glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;
  glm::vec3 GetRelativePointVelocity(const glm::vec3& localPoint) const;

  // A sleeping body is not simulated until something touches it, a force or velocity is applied,
  // or WakeUp is called. Bodies fall asleep on their own after resting for a while.
  void Sleep();
  void WakeUp();
  bool IsSleeping() const { return sleeping_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // --- kept by the physics world ---
  struct Pending {
    glm::vec3 force{0.0f};    // N, world, through the centre of mass
    glm::vec3 torque{0.0f};   // N·m, world
    bool velocityWritten = false;
    bool sleepRequested = false;
    bool wakeRequested = false;
    bool hasMoveTarget = false;
    bool hasMoveRotation = false;
    glm::vec3 movePosition{0.0f};
    glm::quat moveRotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  Pending& pending() { return pending_; }
  void WorldSetState(const glm::vec3& v, const glm::vec3& w, bool sleeping) {
    velocity_ = v;
    angularVelocity_ = w;
    sleeping_ = sleeping;
  }
  void WorldSetMassProperties(const glm::vec3& autoCom, const glm::vec3& inertia);
  std::uint64_t comVersion() const { return comVersion_; }

 private:
  glm::vec3 velocity_{0.0f};
  glm::vec3 angularVelocity_{0.0f};
  glm::vec3 centerOfMass_{0.0f};
  glm::vec3 inertia_{1.0f};
  bool customCom_ = false;
  bool sleeping_ = false;
  std::uint64_t comVersion_ = 0;
  Pending pending_;
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
};

// Base of every collider. Edit the shape fields before the collider is enabled, or call Refresh()
// after changing them.
class Collider : public Component {
 public:
  enum class Kind { Box, Sphere, Capsule, Convex, Mesh, Terrain };

  bool isTrigger = false;
  PhysicMaterialRef material;  // null: the default material (friction 0.6, no bounce)

  explicit Collider(Kind kind) : kind_(kind) {}
  ~Collider() override;
  Kind kind() const { return kind_; }

  // The nearest enabled Rigidbody on this object or an ancestor; null for a static collider.
  Rigidbody* attachedRigidbody() const;
  // Rebuilds the shape from the current fields at the next step.
  void Refresh();
  std::uint64_t shapeVersion() const { return shapeVersion_; }
  // World-space axis-aligned bounds from the object's current transform.
  void WorldBounds(glm::vec3& min, glm::vec3& max) const;
  // Bounds in the object's local frame (before scale is applied: the world applies lossy scale).
  virtual void LocalBounds(glm::vec3& min, glm::vec3& max) const = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Kind kind_;
  std::uint64_t shapeVersion_ = 0;
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
};

class BoxCollider final : public Collider {
 public:
  glm::vec3 center{0.0f};  // local
  glm::vec3 size{1.0f};    // full edge lengths, local
  BoxCollider() : Collider(Kind::Box) {}
  void LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

class SphereCollider final : public Collider {
 public:
  glm::vec3 center{0.0f};
  float radius = 0.5f;
  SphereCollider() : Collider(Kind::Sphere) {}
  void LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

class CapsuleCollider final : public Collider {
 public:
  glm::vec3 center{0.0f};
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // 0: along x, 1: along y, 2: along z
  CapsuleCollider() : Collider(Kind::Capsule) {}
  void LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

// The convex hull of a mesh's vertices (or of `points` when no mesh is given). On bodies or static.
class ConvexCollider final : public Collider {
 public:
  MeshRef mesh;
  std::vector<glm::vec3> points;
  ConvexCollider() : Collider(Kind::Convex) {}
  void LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

// A static triangle mesh (the road, walls, ramps). When `mesh` is null the MeshFilter's mesh on
// the same object is used. Must not sit under a Rigidbody (it is then ignored, with an error).
// Thin parts are safe: bodies use continuous collision against it.
class MeshCollider final : public Collider {
 public:
  MeshRef mesh;
  MeshCollider() : Collider(Kind::Mesh) {}
  const Mesh* ResolvedMesh() const;
  void LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

// A static heightfield from TerrainData (terrain.h), with its corner at the object's position.
class TerrainCollider final : public Collider {
 public:
  TerrainDataRef terrainData;
  TerrainCollider() : Collider(Kind::Terrain) {}
  void LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

struct ContactPoint {
  glm::vec3 point{0.0f};        // world
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  // unit, pointing from the other collider towards this one
  float separation = 0.0f;      // metres, negative when penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What OnCollisionEnter receives, seen from the receiving side. Valid during the call only.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other's body; null when it is static
  GameObject* gameObject = nullptr;  // the other collider's object
  // The other's velocity minus this one's at the contact points, before the step that touched
  // (for a ball dropped on the road: pointing up, its length the impact speed).
  glm::vec3 relativeVelocity{0.0f};
  glm::vec3 impulse{0.0f};         // total contact impulse on this side over the step, N·s
  std::vector<ContactPoint> contacts;  // every contact point of the pair in that step
  Transform* transform() const { return gameObject ? &gameObject->transform() : nullptr; }
};

struct RaycastHit {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the collider's body; null for a static collider
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  // unit, facing the ray
  float distance = 0.0f;           // metres from the origin along the direction
  GameObject* gameObject() const { return collider ? collider->gameObject() : nullptr; }
  Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

// Raw stepping statistics of the installed world.
struct PhysicsStats {
  std::int64_t steps = 0;
  std::int64_t nonFinite = 0;  // times a body was found non-finite and put back
  int bodies = 0;
  int staticColliders = 0;
  int triggers = 0;
  int wheels = 0;
};

namespace Physics {
// Everything but "Ignore Raycast".
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << Layers::kIgnoreRaycast);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The nearest hit along the ray within maxDistance on the layers of `layerMask`; triggers only
// when includeTriggers. `direction` need not be unit length. False (and hit untouched) without a
// hit or without a physics world.
bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
             float maxDistance = kInfinity, std::uint32_t layerMask = kDefaultRaycastLayers,
             bool includeTriggers = false);
bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = kInfinity,
             std::uint32_t layerMask = kDefaultRaycastLayers, bool includeTriggers = false);
// What every query does first: structural changes and moved static colliders are taken into
// the world. A caller that skips queries it could do without calls this in their place, so that
// the world takes in changes at the same moments as before (the order of those can matter).
void SyncTransforms();
// Every hit along the ray, nearest first.
std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance = kInfinity,
                                   std::uint32_t layerMask = kDefaultRaycastLayers,
                                   bool includeTriggers = false);
bool Linecast(const glm::vec3& from, const glm::vec3& to, RaycastHit& hit,
              std::uint32_t layerMask = kDefaultRaycastLayers);

// The collision matrix of the installed world (symmetric). Takes effect at the next step.
void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
bool GetIgnoreLayerCollision(int layer1, int layer2);
// Whether objects on these layers would collide (matrix only).
bool LayersCollide(int layer1, int layer2);

glm::vec3 gravity();  // m/s², default (0, -9.81, 0)
void SetGravity(const glm::vec3& g);

// Statistics of the installed world; zero without one.
PhysicsStats Stats();
}  // namespace Physics

// Installs the Bullet world as the engine's physics service (replacing the null one). Call before
// building scenes, or at any time: objects already enabled join at the next step.
void InstallPhysics(Engine& engine);
// True when the engine's physics service is the Bullet world.
bool HasPhysics(Engine& engine);

}  // namespace platform
