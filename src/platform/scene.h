#pragma once
// Scenes, object templates and finding objects.
//
// Scenes are registered from code: a name, a build position (registration order) and a builder
// that creates the scene's objects. Loading replaces the current scene at the end of the frame;
// objects marked with DontDestroyOnLoad live in a scene of their own and survive every load.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace platform {

class Scene {
 public:
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  bool isLoaded() const { return loaded_; }
  // Top-level objects in creation order.
  std::vector<GameObject*> RootObjects() const;
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }

 private:
  friend class Engine;
  friend class GameObject;
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  std::string name_;
  int buildIndex_;
  bool loaded_ = true;
  std::vector<std::unique_ptr<GameObject>> objects_;
};

// A recipe for a tree of objects with their component values. Instantiating it builds a fresh
// copy under a root named name + "(Clone)". The builder runs while the root is inactive, so the
// components see their authored values when they are created.
struct ObjectTemplate {
  std::string name;
  std::function<void(GameObject& root)> build;
  bool active = true;

  explicit operator bool() const { return static_cast<bool>(build); }
};
using TemplateRef = std::shared_ptr<const ObjectTemplate>;
TemplateRef MakeTemplate(std::string name, std::function<void(GameObject&)> build, bool active = true);

// Creates an object in the active scene (or under parent, keeping local values zeroed).
GameObject* CreateObject(std::string name, Transform* parent = nullptr);
GameObject* Instantiate(const ObjectTemplate& t, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const ObjectTemplate& t, Transform* parent = nullptr);
void Destroy(GameObject* object);
void Destroy(Component* component);
void Destroy(GameObject* object, float delaySeconds);
void DontDestroyOnLoad(GameObject* object);

// Searches of the loaded scenes (the active one and the survivors). Order is unspecified.
// Only active objects and enabled-or-not components on active objects, unless includeInactive.
GameObject* Find(std::string_view name);
GameObject* FindWithTag(std::string_view tag);
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
void ForEachObject(bool includeInactive, const std::function<void(GameObject&)>& f);

namespace detail {
const void* CurrentEngineKey();
// Every component of type T in the loaded scenes, active or not, in scene order. Kept until a
// component joins or leaves any object (ComponentEpoch), so that per-frame searches for the few
// racers of a scene do not walk its thousands of objects.
template <typename T>
const std::vector<T*>& AllOfType() {
  struct Cache {
    std::uint64_t epoch = 0;
    const void* engine = nullptr;
    bool valid = false;
    std::vector<T*> all;
  };
  static Cache cache;
  const void* engine = CurrentEngineKey();
  if (!cache.valid || cache.epoch != ComponentEpoch() || cache.engine != engine) {
    cache.all.clear();
    ForEachObject(true, [&](GameObject& g) {
      for (T* t : g.GetComponents<T>()) cache.all.push_back(t);
    });
    cache.epoch = ComponentEpoch();
    cache.engine = engine;
    cache.valid = true;
  }
  return cache.all;
}
inline bool Searchable(const GameObject& g, bool includeInactive) {
  return !g.IsDestroying() && (includeInactive || g.ActiveInHierarchy());
}
}  // namespace detail

template <typename T>
T* FindObjectOfType(bool includeInactive = false) {
  for (T* t : detail::AllOfType<T>())
    if (detail::Searchable(*t->gameObject(), includeInactive)) return t;
  return nullptr;
}
// `visit` for each object FindObjectsOfType would list, in its order, with no list made. The
// visit must not add or remove components of type T.
template <typename T, typename Visit>
void ForEachObjectOfType(Visit&& visit, bool includeInactive = false) {
  for (T* t : detail::AllOfType<T>())
    if (detail::Searchable(*t->gameObject(), includeInactive)) visit(t);
}
template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  out.reserve(detail::AllOfType<T>().size());  // one allocation: racers are looked up every step
  for (T* t : detail::AllOfType<T>())
    if (detail::Searchable(*t->gameObject(), includeInactive)) out.push_back(t);
  return out;
}

// Scene management.
using SceneBuilder = std::function<void(Scene&)>;
namespace SceneManager {
void Register(const std::string& name, SceneBuilder builder);  // build position = order
int SceneCount();
std::string NameAt(int buildIndex);  // "" when out of range
Scene& ActiveScene();
// Replaces the active scene at the end of this frame. Unknown names log an error and do nothing.
void LoadScene(const std::string& name);
void LoadScene(int buildIndex);
}  // namespace SceneManager

// An asynchronous load: the new scene is built over the following frames; progress runs 0..1 and
// reaches 1 (isDone) when the scene is active.
class AsyncLoad {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }

 private:
  friend class Engine;
  float progress_ = 0.0f;
  bool done_ = false;
};
namespace SceneManager {
std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name);
}

// Per-scene singletons: `instance` reads as missing once the owning object (and so its scene) is
// gone.   class RaceManager : public Component, public SceneSingleton<RaceManager> {...}
// and in OnCreate: `SetInstance(this);`.
template <typename T>
class SceneSingleton {
 public:
  static T* instance() { return instance_.Get(); }

 protected:
  static void SetInstance(T* self) { instance_ = Handle<T>(self); }

 private:
  static inline Handle<T> instance_;
};

}  // namespace platform
