/*
 * Creates, destroys and looks up game objects and requests scene loads, passing the work to the
 * current Engine. New objects join their parent's scene, or the active scene when there is no
 * parent. A template holds a build function, which Instantiate runs on a fresh object for every
 * copy. Lookups go through ForEachObject, which walks the active scene and then the survivor
 * scene.
 */
#include "platform/scene.h"

#include "platform/engine.h"
#include "platform/log.h"

namespace platform {

// The pointers are borrowed from objects_ and the vector is a snapshot, so later changes to the
// hierarchy do not show in it.
std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> out;
  for (const auto& g : objects_)
    if (!g->transform().Parent()) out.push_back(g.get());
  return out;
}

TemplateRef MakeTemplate(std::string name, std::function<void(GameObject&)> build, bool active) {
  auto t = std::make_shared<ObjectTemplate>();
  t->name = std::move(name);
  t->build = std::move(build);
  t->active = active;
  return t;
}

GameObject* CreateObject(std::string name, Transform* parent) {
  Engine& e = Engine::Current();
  // A child of an object in the survivor scene is created there too, not in the active scene.
  Scene& scene = parent ? *parent->gameObject()->scene() : e.activeScene();
  GameObject* g = e.NewObject(scene, std::move(name));
  if (parent) g->transform().SetParent(parent, false);
  return g;
}

GameObject* Instantiate(const ObjectTemplate& t, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
  Engine& e = Engine::Current();
  Scene& scene = parent ? *parent->gameObject()->scene() : e.activeScene();
  GameObject* g = e.NewObject(scene, t.name + "(Clone)");
  // Kept inactive while build runs, so that activation, if the template asks for it, comes after
  // the build and the pose.
  g->SetActive(false);
  if (parent) g->transform().SetParent(parent, false);
  if (t.build) t.build(*g);
  // Set after build, so it overrides a root pose that build chose; the overload without a position
  // leaves build's pose alone.
  g->transform().SetPositionAndRotation(position, rotation);
  g->SetActive(t.active);
  return g;
}

GameObject* Instantiate(const ObjectTemplate& t, Transform* parent) {
  Engine& e = Engine::Current();
  Scene& scene = parent ? *parent->gameObject()->scene() : e.activeScene();
  GameObject* g = e.NewObject(scene, t.name + "(Clone)");
  g->SetActive(false);
  if (parent) g->transform().SetParent(parent, false);
  if (t.build) t.build(*g);
  g->SetActive(t.active);
  return g;
}

void Destroy(GameObject* object) {
  if (object) Engine::Current().QueueDestroy(object);
}
void Destroy(Component* component) {
  if (component) Engine::Current().QueueDestroy(component);
}
void Destroy(GameObject* object, float delaySeconds) {
  if (object) Engine::Current().QueueDestroyAfter(object, delaySeconds);
}
void DontDestroyOnLoad(GameObject* object) {
  if (object) Engine::Current().MoveToSurvivors(object);
}

namespace detail {
const void* CurrentEngineKey() { return &Engine::Current(); }
}  // namespace detail

void ForEachObject(bool includeInactive, const std::function<void(GameObject&)>& f) {
  Engine& e = Engine::Current();
  for (Scene* s : {&e.activeScene(), &e.survivorScene()}) {
    // Index loop: f may create objects (they are appended and visited too).
    for (size_t i = 0; i < s->Objects().size(); ++i) {
      GameObject* g = s->Objects()[i].get();
      // Objects being destroyed are skipped even with includeInactive.
      if (g->IsDestroying()) continue;
      if (includeInactive || g->ActiveInHierarchy()) f(*g);
    }
  }
}

GameObject* Find(std::string_view name) {
  GameObject* found = nullptr;
  ForEachObject(false, [&](GameObject& g) {
    // The walk cannot stop early, so the test on found keeps the first match: an object in the
    // active scene wins over a survivor of the same name. Inactive objects are not found.
    if (!found && g.name == name) found = &g;
  });
  return found;
}

GameObject* FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  ForEachObject(false, [&](GameObject& g) {
    if (!found && g.tag == tag) found = &g;
  });
  return found;
}

std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  ForEachObject(false, [&](GameObject& g) {
    if (g.tag == tag) out.push_back(&g);
  });
  return out;
}

namespace SceneManager {
void Register(const std::string& name, SceneBuilder builder) { Engine::Current().RegisterScene(name, std::move(builder)); }
int SceneCount() { return Engine::Current().SceneCount(); }
std::string NameAt(int buildIndex) { return Engine::Current().SceneNameAt(buildIndex); }
Scene& ActiveScene() { return Engine::Current().activeScene(); }
void LoadScene(const std::string& name) { Engine::Current().RequestLoad(name, nullptr); }
void LoadScene(int buildIndex) {
  std::string name = NameAt(buildIndex);
  // An empty name is how an index without a scene is recognised.
  if (name.empty()) {
    Log::Errorf("Scene with build index {} is not registered", buildIndex);
    return;
  }
  LoadScene(name);
}
std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncLoad>();
  // The handle is non-null even on failure, so callers cannot detect a bad name by testing the
  // pointer.
  if (!Engine::Current().RequestLoad(name, op)) return op;  // never completes; error logged
  return op;
}
}  // namespace SceneManager

}  // namespace platform
