#pragma once
// Scene objects, transforms and components.
//
// A GameObject has a name, a tag, a layer, an active-self flag, a Transform and components. It is
// active in the hierarchy when it and all its ancestors are active. Component lifecycle (each call at
// most once unless noted):
//   OnCreate   when its object is first active in the hierarchy (at AddComponent if it already is)
//   OnEnable / OnDisable   every time (enabled && active in hierarchy) turns true / false
//   Start      before its first FixedUpdate or Update, only while enabled
//   FixedUpdate, Update, LateUpdate   see the frame order in engine.h
//   OnDestroy  when the object or the component is destroyed (after OnDisable)
// Destroy is deferred to the end of the frame; handles read as missing from then on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/handle.h"

namespace platform {

class Engine;
class Scene;
class GameObject;

// Changes whenever a component joins or leaves any object (searches by type cache on it).
std::uint64_t ComponentEpoch();
class Component;
class Collider;
struct Collision;
struct Sequence;
using SequenceId = unsigned long long;

// Base of everything a Handle can point at.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }
  const std::shared_ptr<Life>& LifeRecord() const { return life_; }

 private:
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

// Position, rotation and scale relative to the parent, with ordered children. World values are
// computed from the chain of parents and cached until something in the chain changes.
class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  GameObject* gameObject() const { return owner_; }

  glm::vec3 LocalPosition() const { return localPosition_; }
  glm::quat LocalRotation() const { return localRotation_; }
  glm::vec3 LocalScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p);
  void SetLocalRotation(const glm::quat& q);
  void SetLocalScale(const glm::vec3& s);
  void SetLocalPositionAndRotation(const glm::vec3& p, const glm::quat& q);

  glm::vec3 Position() const;
  glm::quat Rotation() const;
  glm::vec3 LossyScale() const;
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& q);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

  // Euler angles in degrees, (pitch, heading, roll), read back in [0, 360).
  glm::vec3 EulerAngles() const;
  glm::vec3 LocalEulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  void SetLocalEulerAngles(const glm::vec3& degrees);

  glm::vec3 Forward() const;  // world +z of this object
  glm::vec3 Right() const;    // world +x
  glm::vec3 Up() const;       // world +y
  void SetForward(const glm::vec3& forward);  // look rotation with world up

  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 TransformDirection(const glm::vec3& local) const;   // rotation only
  glm::vec3 InverseTransformDirection(const glm::vec3& world) const;
  glm::vec3 TransformVector(const glm::vec3& local) const;      // rotation and scale
  const glm::mat4& LocalToWorld() const;
  glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }

  void Translate(const glm::vec3& worldDelta) { SetPosition(Position() + worldDelta); }
  void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
  void LookAt(const glm::vec3& target, const glm::vec3& up = {0, 1, 0});

  Transform* Parent() const;
  Transform* Root();
  const Transform* Root() const;
  // Keeps the world pose by default; with worldPositionStays false the local values are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  Transform* Find(std::string_view childName) const;  // direct child; "a/b" walks a path
  bool IsChildOf(const Transform* other) const;       // true for itself too

  // Bumped on every change to this transform or an ancestor. Physics uses it to notice teleports.
  unsigned long long Version() const { return version_; }
  // Bumped on every change to any transform: while it holds, no transform has moved.
  static unsigned long long ChangeCount() { return changeCount_; }
  // Watched transforms (those of static colliders, which the physics world copies) bump a count
  // of their own: while it holds, none of them has moved, whatever else did. A watch stays for
  // the transform's life (a stale one only costs a needless look).
  void Watch() { watched_ = true; }
  static unsigned long long WatchedChangeCount() { return watchedChangeCount_; }

 private:
  static inline unsigned long long changeCount_ = 0;
  static inline unsigned long long watchedChangeCount_ = 0;
  friend class GameObject;
  friend class Scene;
  friend class Engine;
  void MarkChanged();

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  mutable glm::mat4 world_{1.0f};
  mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable bool worldDirty_ = true;     // world_ is stale
  mutable bool rotationDirty_ = true;  // worldRotation_ is stale (kept apart: most readers want only it)
  bool watched_ = false;
  unsigned long long version_ = 0;
};

// An object's layer: reads and writes as an int; every write is counted, so that what copies the
// layers of many objects (the physics world's static colliders) looks at them again only after
// one may have changed.
class LayerIndex {
 public:
  LayerIndex(int value = 0) : value_(value) {}  // NOLINT: an int in all but the count
  LayerIndex(const LayerIndex& other) : value_(other.value_) {}
  LayerIndex& operator=(int value) {
    value_ = value;
    ++writes_;
    return *this;
  }
  LayerIndex& operator=(const LayerIndex& other) { return *this = other.value_; }
  operator int() const { return value_; }  // NOLINT
  // Bumped by every write to any object's layer.
  static unsigned long long Writes() { return writes_; }

 private:
  int value_;
  static inline unsigned long long writes_ = 0;
};

class GameObject final : public Object {
 public:
  std::string name;
  std::string tag = "Untagged";
  LayerIndex layer = 0;  // index into the layer table of layers.h

  ~GameObject() override;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }
  // Marked for the end-of-frame destroy; handles still resolve until then.
  bool IsDestroying() const { return destroying_; }

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // First component of type T on this object, or null. Destroyed components leave at the flush.
  // Answers are remembered per type until the component list changes: racers look up their
  // companions many times a frame, and a failed dynamic_cast walks the whole class tree.
  template <typename T>
  T* GetComponent() const {
    const void* key = &LookupKey<T>::id;
    for (const Lookup& l : lookups_)
      if (l.key == key) return static_cast<T*>(l.found);
    T* found = nullptr;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(c.get())) {
        found = t;
        break;
      }
    lookups_.push_back({key, found});
    return found;
  }
  // The first live component of type T that satisfies `pred`, without building a list.
  template <typename T, typename Pred>
  T* FindComponent(Pred&& pred) const {
    // The remembered first T answers most calls: none means none (adding a component forgets
    // the answers, and a gone one never comes back), and a live one that passes is the first.
    T* first = GetComponent<T>();
    if (!first) return nullptr;
    if (!IsGone(first) && pred(*first)) return first;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(c.get()) && pred(*t)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(c.get())) out.push_back(t);
    return out;
  }
  // Depth-first from this object; inactive descendants are skipped unless includeInactive.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) {
    T* found = nullptr;
    VisitTree(includeInactive, [&](GameObject& g) {
      if (!found) found = g.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
    std::vector<T*> out;
    VisitTree(includeInactive, [&](GameObject& g) {
      for (T* t : g.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object, then its ancestors.
  template <typename T>
  T* GetComponentInParent() {
    for (Transform* t = &transform_; t; t = t->Parent())
      if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Calls the named operation on every component of this object that defines it (see
  // Component::DefineOperation). Returns false when none does.
  bool SendMessage(std::string_view operation, std::string_view argument = {});

  // Pre-order walk; `visit` returns false to stop descending into that object's children.
  void VisitTree(bool includeInactive, const std::function<bool(GameObject&)>& visit);

 private:
  friend class Engine;
  friend class Scene;
  friend class Component;
  friend class Transform;
  GameObject(Engine* engine, Scene* scene, std::string name);
  void Attach(std::unique_ptr<Component> c);
  static bool IsGone(const Component* c);
  void PropagateActivation(bool nowActive);
  // Call whenever components_ changes.
  void ForgetLookups();

  template <typename T>
  struct LookupKey {
    static constexpr char id = 0;
  };
  struct Lookup {
    const void* key;  // &LookupKey<T>::id
    void* found;      // the T* answer (null: none)
  };

  Engine* engine_;
  Scene* scene_;
  Transform transform_{this};
  mutable std::vector<Lookup> lookups_;  // outlives components_ at destruction
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool destroying_ = false;
};

// A handle to an object's transform: it reads as missing once the object is gone (a transform
// lives and dies with its object).
template <>
class Handle<Transform> {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(Transform* t) : object_(t ? t->gameObject() : nullptr) {}

  Transform* Get() const {
    GameObject* g = object_.Get();
    return g ? &g->transform() : nullptr;
  }
  Transform* operator->() const {
    Transform* t = Get();
    assert(t && "Handle dereferenced after its object was destroyed: test the handle first");
    return t;
  }
  Transform& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Handle& o) const { return Get() == o.Get(); }
  bool operator==(const Transform* p) const { return Get() == p; }

 private:
  Handle<GameObject> object_;
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform& transform() const { return gameObject_->transform(); }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on an object active in the hierarchy.
  bool IsActiveAndEnabled() const;
  bool IsDestroying() const { return destroying_; }

  // Lifecycle; see the top of this file.
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions only note that the class leaves the step empty: the engine then stops
  // calling it for that step.
  virtual void FixedUpdate() { emptySteps_ |= kEmptyFixed; }
  virtual void Update() { emptySteps_ |= kEmptyUpdate; }
  virtual void LateUpdate() { emptySteps_ |= kEmptyLate; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Physics events, delivered after the step to the components of the collider's object and of
  // its body's object.
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerStay(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
  virtual void OnCollisionEnter(const Collision& collision) {}

  // Named operations, for delayed calls and messages from outside (the native side's call-backs).
  void DefineOperation(std::string name, std::function<void(std::string_view)> op);
  void DefineOperation(std::string name, std::function<void()> op);
  bool HasOperation(std::string_view name) const;
  bool CallOperation(std::string_view name, std::string_view argument = {});

  // Delayed calls in scaled seconds; they do not run while the object is inactive. Cancelled by
  // name. Calling an undefined operation logs an error when it comes due.
  void Invoke(const std::string& operation, float delaySeconds);
  void InvokeRepeating(const std::string& operation, float delaySeconds, float intervalSeconds);
  void CancelInvoke(const std::string& operation);
  void CancelInvoke();
  bool IsInvoking(const std::string& operation) const;

  // Timed sequences owned by this component (see sequence.h). They stop when the object is
  // destroyed or switched off, or the component destroyed.
  SequenceId StartSequence(Sequence sequence);
  void StopSequence(SequenceId id);
  void StopAllSequences();

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
  Engine* engine_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool enableNotified_ = false;
  bool destroying_ = false;
  static constexpr unsigned char kEmptyFixed = 1, kEmptyUpdate = 2, kEmptyLate = 4;
  unsigned char emptySteps_ = 0;
  std::unordered_map<std::string, std::function<void(std::string_view)>> operations_;
};

}  // namespace platform
