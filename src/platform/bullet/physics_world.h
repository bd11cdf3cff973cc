#pragma once
// The Bullet world behind physics.h and wheel_collider.h. Internal to the platform module: game
// code sees only the component headers.
//
// One step (Step):
//   1. Sync: structural changes (bodies, colliders, wheels joining or leaving), teleports, layer
//      changes, pending forces, velocity writes, kinematic targets, drag and constraints.
//   2. Bullet steps once by dt. Its pre-tick callback runs the wheels on the poses the game saw
//      and applies their impulses; gravity, forces and contacts follow in the same step.
//   3. Write-back: poses to transforms, velocities to the components; non-finite bodies are put
//      back to their last finite state at rest.
//   4. Contacts and swept trigger overlaps are turned into events, delivered by DeliverEvents.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/bullet/mesh_grid.h"
#include "platform/bullet/step_world.h"
#include "platform/handle.h"
#include "platform/physics.h"
#include "platform/services.h"
#include "platform/wheel_collider.h"

namespace platform {

class TerrainShape;

class PhysicsWorld final : public PhysicsService {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;

  static PhysicsWorld* Of(Engine& engine);
  static PhysicsWorld* Current();  // of the current engine, or null

  void Step(float dt) override;
  void DeliverEvents() override;
  PhysicsWorld* AsWorld() override { return this; }

  // Registration from the components.
  void Add(Rigidbody* rb);
  void Remove(Rigidbody* rb);
  void Add(Collider* c);
  void Remove(Collider* c);
  void Add(WheelCollider* w);
  void Remove(WheelCollider* w);
  void MarkDirty() { structureDirty_ = true; }

  struct RayFilter {
    std::uint32_t layerMask = 0xffffffffu;
    bool includeTriggers = false;
    const btCollisionObject* exclude = nullptr;
    int asLayer = -1;           // >= 0: only what this layer collides with
    bool asIgnoreCollisionBody = false;  // also skip every body
  };
  bool RayClosest(const glm::vec3& from, const glm::vec3& to, const RayFilter& filter, RaycastHit& hit);
  // What every query does first (see Physics::SyncTransforms).
  void SyncTransforms() { SyncForQuery(); }
  bool RayClosestRaw(const glm::vec3& from, const glm::vec3& to, const RayFilter& filter, RaycastHit& hit);
  std::vector<RaycastHit> RayAll(const glm::vec3& from, const glm::vec3& to, const RayFilter& filter);
  // As btCollisionWorld::rayTest, with meshes queried through their grids. With exactPrimitives,
  // the boxes and spheres of bodies are hit exactly, not by Bullet's iterative convex cast; a ray
  // starting inside one does not hit it.
  void RayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb,
               bool exactPrimitives = false) const;
  // As btCollisionWorld::convexSweepTest, with meshes swept through their grids.
  void SweepTest(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                 btCollisionWorld::ConvexResultCallback& cb, btScalar allowedPenetration = 0.0f) const;
  btCollisionWorld& collisionWorld() { return *world_; }
  // The body a hit object belongs to; null for static colliders.
  Rigidbody* BodyOfHit(const btCollisionObject* obj) const;

  // Layer matrix.
  void SetIgnore(int a, int b, bool ignore);
  bool Collides(int a, int b) const {
    if (a < 0 || b < 0 || a >= 32 || b >= 32) return true;
    return !ignore_[a][b];
  }

  glm::vec3 gravity() const { return gravity_; }
  void SetGravity(const glm::vec3& g);
  PhysicsStats Stats() const;

  // Used by the overlap filter.
  struct ColliderRec;
  struct BodyRec;
  bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;

  struct ColliderRec {
    Collider* c = nullptr;
    BodyRec* body = nullptr;        // null: static
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;
    const MeshGrid* grid = nullptr;  // of a mesh shape: short queries
    const TerrainShape* terrain = nullptr;  // of a terrain: its own ray walk
    std::vector<float> heights;     // terrain heights in metres
    std::unique_ptr<btCollisionObject> object;  // static solid or any trigger
    int childIndex = -1;            // in the body's compound
    btTransform relPose;            // collider object frame in the body object frame (unscaled)
    btTransform shapeOffset;        // shape frame in the collider object frame (centre, capsule axis)
    glm::vec3 boxCenter{0.0f};      // collider-frame box for trigger sweeps (scaled)
    glm::vec3 boxHalf{0.0f};
    float volume = 0.0f;
    std::uint64_t shapeVersion = 0;
    std::uint64_t transformVersion = ~0ull;
    int layer = 0;
    bool trigger = false;
  };

  struct BodyRec {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> bt;
    std::unique_ptr<btCollisionShape> shape;  // compound, or empty
    std::vector<ColliderRec*> colliders;      // solid children, index = compound child
    std::vector<ColliderRec*> triggers;       // trigger colliders moving with the body
    struct WheelRec {
      WheelCollider* w = nullptr;
      glm::vec3 relPos{0.0f};  // wheel object in the body object's frame
      glm::quat relRot{1.0f, 0.0f, 0.0f, 0.0f};
    };
    std::vector<WheelRec> wheels;
    std::vector<float> sprungKey;  // mass and wheel positions the wheels' sprung masses were split for
    glm::vec3 com{0.0f};           // local, in the object frame
    std::uint64_t writtenVersion = ~0ull;
    std::uint64_t comVersion = ~0ull;
    float mass = -1.0f;
    bool kinematic = false;
    bool useGravity = true;
    int layer = 0;
    bool needsRebuild = true;
    btTransform before;            // pose at the start of the step
    glm::vec3 velBefore{0.0f};
    glm::vec3 angBefore{0.0f};
    btTransform lastFinite;
    bool nonFiniteLogged = false;
    std::uint32_t constraints = 0;
    bool inWorld = false;
  };

 private:
  static void PreTick(btDynamicsWorld* world, btScalar dt);
  void Sync(float dt);
  void RebuildStructure();
  void BuildShape(ColliderRec& rec);
  void RebuildBody(BodyRec& body);
  void DetachCollider(ColliderRec& rec);
  BodyRec* OwnerOf(Collider* c);
  void SyncBodies(float dt);
  void SyncStatics();
  void SyncStatic(ColliderRec& rec);
  void SyncForQuery();
  void WriteBack();
  void ContinuousCollision(BodyRec& body, btTransform& t);
  // A body's pose as its wheels see it at the start of the step.
  struct BodyPose {
    glm::quat rotation;
    glm::vec3 com;     // world centre of mass
    glm::vec3 origin;  // world position of the body's object
  };
  void SimulateWheels(float dt);
  void SimulateWheel(BodyRec& body, BodyRec::WheelRec& w, const BodyPose& pose, float dt);
  void ComputeSprungMasses(BodyRec& body);
  void CollectContacts();
  void CollectTriggers();
  void FreezeBodyRotation(BodyRec& body);
  Collider* ColliderOfHit(const btCollisionObject* obj, int part) const;
  void UpdateInertia(BodyRec& body);

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<StepWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> filter_;

  std::vector<Rigidbody*> pendingBodies_;
  std::unordered_map<Rigidbody*, std::unique_ptr<BodyRec>> bodies_;
  std::vector<BodyRec*> bodyOrder_;  // creation order: deterministic stepping
  std::unordered_map<Collider*, std::unique_ptr<ColliderRec>> colliders_;
  std::vector<Collider*> colliderOrder_;
  std::vector<WheelCollider*> wheels_;
  std::vector<ColliderRec*> triggerList_;
  std::vector<ColliderRec*> staticList_;  // colliders with an object of their own and no body
  unsigned long long staticsSyncedAt_ = ~0ull;  // Transform::WatchedChangeCount() at the last SyncStatics
  // The static colliders in the world, with where their objects' layers are kept and the layer
  // each was filed under; rebuilt by every full pass of SyncStatics, dropped with staticList_.
  struct StaticLayer {
    ColliderRec* rec;
    const LayerIndex* layer;
    int seen;
  };
  std::vector<StaticLayer> staticLayers_;
  bool staticLayersValid_ = false;
  unsigned long long layersSeenAt_ = ~0ull;  // LayerIndex::Writes() when the layers were last looked over
  // The objects' broadphase boxes in the world's order, copied for the wheel rays of one step
  // (nothing moves while they are cast); RayTest walks them while rayBoxesValid_.
  struct ObjectBox {
    btVector3 lo, hi;
    btCollisionObject* object;
    btBroadphaseProxy* proxy;
  };
  std::vector<ObjectBox> rayBoxes_;
  bool rayBoxesValid_ = false;
  // Rays in a world of many objects (a track's scenery): the objects without a body filed by
  // their broadphase boxes in a grid over x and z, built on first use after any of them was
  // added, removed or moved. The cells' records lie side by side in one array, so a ray reads
  // one short run of memory per cell. Rays test each object's broadphase box of the moment.
  // Bodies, and objects too large for the grid (road, terrain), are tested by every ray.
  struct RayGrid {
    static constexpr float kCell = 16.0f;  // metres
    static constexpr int kMaxSpan = 8;     // cells along x or z; larger objects are tested always
    static constexpr int kMaxQueryCells = 36;
    // One record a cell entry with the object's own box as it was filed (a filed object that
    // moves or leaves the world makes the grid invalid), so a cell is read without visiting the
    // objects it names. A ray that misses the box misses the object: the box holds its shape
    // and the contact margin.
    struct Record {
      btVector3 lo, hi;
      btCollisionObject* object;
      btBroadphaseProxy* proxy;
      std::uint32_t id;  // the object's number in the grid: a ray over several cells tests it once
    };
    int x0 = 0, z0 = 0, nx = 0, nz = 0;  // first cell and cells along x and z
    std::vector<std::uint32_t> first;    // cell (x, z) holds records first[i] .. first[i + 1], i = z·nx + x
    std::vector<Record> records;
    std::vector<std::uint32_t> seen;     // per id: the last ray that tested it
    std::uint32_t ray = 0;
    std::vector<btCollisionObject*> always;
    bool valid = false;
  };
  mutable RayGrid rayGrid_;
  void BuildRayGrid() const;
  // The ray against the grid's objects; false when the segment's bounds span too many cells (the
  // broadphase tree is cheaper then) and nothing was tested.
  template <class Test>
  bool RayGridWalk(const btVector3& lo, const btVector3& hi, Test&& test) const;
  std::vector<glm::vec2> sprungPos_;   // ComputeSprungMasses' buffers
  std::vector<float> sprungMass_;
  bool structureDirty_ = false;
  bool matrixDirty_ = false;
  bool ignore_[32][32] = {};
  glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
  PhysicsStats stats_;

  // Events of the last step, with handles so that a receiver destroyed meanwhile is skipped.
  enum class EventKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };
  struct Event {
    EventKind kind;
    Handle<Collider> self;   // the receiving side's collider
    Handle<Collider> other;
    Collision collision;     // CollisionEnter only, seen from `self`
  };
  std::vector<Event> events_;
  std::vector<Event> deliveredEvents_;  // the list DeliverEvents walks, kept for its capacity
  std::vector<Handle<Component>> eventReceivers_;
  // A touching point of the last step, seen from the first of its collider pair (a < b).
  struct ContactRec {
    std::pair<Collider*, Collider*> key;
    ContactPoint point;
    glm::vec3 impulse{0.0f};  // on key.first, N·s
    BodyRec* bodyA = nullptr;
    BodyRec* bodyB = nullptr;
  };
  std::vector<ContactRec> contactScratch_;
  std::vector<std::pair<Collider*, Collider*>> touching_;      // contact pairs (a < b) of the last step, sorted
  std::vector<std::pair<Collider*, Collider*>> touchingNext_;
  // (trigger, other) of the last step, sorted and unique (the order a set of them would keep),
  // and the list the next step fills; with the triggers' boxes and the candidates of one body,
  // kept between steps so that a step allocates nothing.
  std::vector<std::pair<Collider*, Collider*>> overlaps_, overlapsNext_;
  struct TriggerBox {
    btVector3 lo, hi;
    ColliderRec* rec;
  };
  std::vector<TriggerBox> triggerBoxes_;
  std::vector<ColliderRec*> triggersFound_;
};

}  // namespace platform
