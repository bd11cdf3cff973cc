// The component lifecycle and object model, recorded by a probe component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"

using namespace platform;

namespace {

// Runs an engine by hand, a few frames at a time, and checks the lifecycle by what its components
// leave behind. Probes append an entry of the form id:event to this one list, so comparing the
// whole list proves the order of callbacks as well as their presence. Most tests build objects,
// run frames through the fixture's driver and then read the list, handles or searches. Several
// empty the list midway, so that the next check sees only what happened after that point.
std::vector<std::string> g_calls;

struct Probe : Component {
  std::string id;
  // The default id lets a test with a single probe add it without arguments; tests with several
  // probes pass ids to tell their entries apart.
  explicit Probe(std::string i = "p") : id(std::move(i)) {}
  void Log(const char* what) { g_calls.push_back(id + ":" + what); }
  void OnCreate() override { Log("create"); }
  void OnEnable() override { Log("enable"); }
  void Start() override { Log("start"); }
  void FixedUpdate() override { Log("fixed"); }
  void Update() override { Log("update"); }
  void LateUpdate() override { Log("late"); }
  void OnDisable() override { Log("disable"); }
  void OnDestroy() override { Log("destroy"); }
};

struct LifecycleTest : ::testing::Test {
  Engine engine;
  // Built from the engine, so it must stay declared after it: members are initialised in
  // declaration order.
  HeadlessDriver driver{engine, 0.02};
  // GoogleTest makes a new fixture, and so a new engine, for each test, but the list is global and
  // would carry entries over.
  void SetUp() override { g_calls.clear(); }
};

}  // namespace

TEST_F(LifecycleTest, OneFrameRunsEveryStageInOrderAndDestroyEndsIt) {
  GameObject* g = CreateObject("a");
  g->AddComponent<Probe>();
  driver.RunFrames(1);
  Destroy(g);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p:create", "p:enable", "p:start", "p:fixed", "p:update",
                                               "p:late"}));
  g_calls.clear();
  Handle<GameObject> h(g);
  EXPECT_TRUE(h);  // destroy is deferred to the end of the frame; a doomed component gets no more updates
  // The doomed object goes through one more frame, yet only disable and destroy may appear, with
  // no fixed, update or late entry.
  driver.RunFrames(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p:disable", "p:destroy"}));
  EXPECT_FALSE(h);
}

TEST_F(LifecycleTest, InactiveContainerCreatesItsComponentsWhenSwitchedOn) {
  GameObject* container = CreateObject("container");
  container->SetActive(false);
  // The child itself is never switched off; it is inactive only through its parent.
  GameObject* child = CreateObject("child", &container->transform());
  child->AddComponent<Probe>("c");
  driver.RunFrames(2);
  EXPECT_TRUE(g_calls.empty());
  container->SetActive(true);
  // No frame has run since the switch, so SetActive itself must make these calls. Start is left to
  // the next frame.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c:create", "c:enable"}));
  driver.RunFrames(1);
  // Switching off and on between two frames must add a disable and an enable, but no second create
  // or start.
  container->SetActive(false);
  container->SetActive(true);
  driver.RunFrames(1);
  int starts = 0, creates = 0;
  for (auto& c : g_calls) {
    starts += c == "c:start";
    creates += c == "c:create";
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(creates, 1);
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "c:disable"), g_calls.end());
}

TEST_F(LifecycleTest, DisabledBeforeFirstFrameStartsOnlyWhenEnabled) {
  GameObject* g = CreateObject("a");
  Probe* p = g->AddComponent<Probe>();
  // AddComponent has already run create and enable by now, which is why the list below holds both
  // before the disable. Start has not run, and the two frames must not bring it.
  p->SetEnabled(false);
  driver.RunFrames(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p:create", "p:enable", "p:disable"}));
  g_calls.clear();
  p->SetEnabled(true);
  driver.RunFrames(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p:enable", "p:start", "p:fixed", "p:update", "p:late"}));
}

namespace {
// Creates an object during its update and destroys another.
struct Spawner : Component {
  // A handle rather than a plain pointer, so Update can ask whether the object still exists before
  // destroying it.
  Handle<GameObject> victim;
  bool done = false;
  void Update() override {
    // Update runs every frame. Without this guard the second frame would spawn another probe, and
    // its s:create would break the exact list the test expects.
    if (done) return;
    done = true;
    CreateObject("spawned")->AddComponent<Probe>("s");
    if (victim) Destroy(victim.Get());
  }
};
}  // namespace

TEST_F(LifecycleTest, ObjectsCreatedAndDestroyedDuringAnUpdate) {
  GameObject* victim = CreateObject("victim");
  victim->AddComponent<Probe>("v");
  GameObject* s = CreateObject("spawner");
  s->AddComponent<Spawner>()->victim = victim;
  driver.RunFrames(1);
  // The spawned probe is created at once but starts next frame, before its first fixed step.
  std::vector<std::string> frame1 = g_calls;
  EXPECT_NE(std::find(frame1.begin(), frame1.end(), "s:create"), frame1.end());
  EXPECT_EQ(std::find(frame1.begin(), frame1.end(), "s:start"), frame1.end());
  // The victim was destroyed in the middle of the frame, and its destroy entry must be there by
  // the end of that same frame.
  EXPECT_NE(std::find(frame1.begin(), frame1.end(), "v:destroy"), frame1.end());
  g_calls.clear();
  driver.RunFrames(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"s:start", "s:fixed", "s:update", "s:late"}));
  EXPECT_EQ(Find("victim"), nullptr);
}

TEST_F(LifecycleTest, HandlesToDestroyedComponentsAndChildrenReadMissing) {
  GameObject* parent = CreateObject("parent");
  GameObject* child = CreateObject("child", &parent->transform());
  Handle<Probe> comp(child->AddComponent<Probe>());
  Handle<GameObject> childHandle(child);
  Probe* other = parent->AddComponent<Probe>("other");
  Handle<Probe> otherHandle(other);
  // Destroying a component takes away only that component; its object and the child's probe live
  // on, as the checks after the frame show.
  Destroy(other);
  driver.RunFrames(1);
  EXPECT_FALSE(otherHandle);
  EXPECT_EQ(parent->GetComponent<Probe>(), nullptr);
  EXPECT_TRUE(comp);
  // Only the parent is named here, but the child and the child's component must go with it.
  Destroy(parent);
  driver.RunFrames(1);
  EXPECT_FALSE(comp);
  EXPECT_FALSE(childHandle);
}

TEST_F(LifecycleTest, TransformHierarchyKeepsOrResetsTheWorldPose) {
  GameObject* a = CreateObject("a");
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetEulerAngles({0, 90, 0});
  GameObject* b = CreateObject("b");
  b->transform().SetPosition({10, 0, 5});
  // With true the world position stays put and the local one is worked out anew.
  b->transform().SetParent(&a->transform(), true);
  EXPECT_NEAR(glm::distance(b->transform().Position(), glm::vec3(10, 0, 5)), 0.0f, 1e-4f);
  // +90 heading turns +z to +x, so the child's local position is (-5, 0, 0).
  EXPECT_NEAR(glm::distance(b->transform().LocalPosition(), glm::vec3(-5, 0, 0)), 0.0f, 1e-4f);
  GameObject* c = CreateObject("c");
  c->transform().SetLocalPosition({0, 0, 1});
  // With false the local position (0, 0, 1) is kept and read in a's frame: the heading turns it to
  // (1, 0, 0), and a's position (10, 0, 0) makes it (11, 0, 0).
  c->transform().SetParent(&a->transform(), false);
  EXPECT_NEAR(glm::distance(c->transform().Position(), glm::vec3(11, 0, 0)), 0.0f, 1e-4f);
  EXPECT_EQ(a->transform().ChildCount(), 2);
  EXPECT_EQ(a->transform().GetChild(0)->gameObject(), b);
  // Children are listed in the order they were attached, b then c; this moves c to the front.
  c->transform().SetSiblingIndex(0);
  EXPECT_EQ(a->transform().GetChild(0)->gameObject(), c);
  EXPECT_EQ(a->transform().Find("b")->gameObject(), b);
}

TEST_F(LifecycleTest, FindingByTypeTagAndNameSkipsInactive) {
  GameObject* a = CreateObject("racer");
  a->tag = "Player";
  a->AddComponent<Probe>();
  GameObject* hidden = CreateObject("hidden");
  hidden->AddComponent<Probe>();
  hidden->SetActive(false);
  EXPECT_EQ(FindWithTag("Player"), a);
  EXPECT_EQ(Find("hidden"), nullptr);
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 1u);
  // Passing true counts components on inactive objects too, so the hidden probe joins the racer's.
  EXPECT_EQ(FindObjectsOfType<Probe>(true).size(), 2u);
}

// Searches by type remember their answers: they must follow every change of the component lists.
TEST_F(LifecycleTest, SearchesByTypeFollowAddedDestroyedAndSwitchedComponents) {
  struct Other : Component {};
  GameObject* a = CreateObject("a");
  // These searches come before any probe exists, so there is an empty answer for the later
  // additions to overturn.
  EXPECT_EQ(a->GetComponent<Probe>(), nullptr);
  EXPECT_TRUE(FindObjectsOfType<Probe>().empty());
  Probe* first = a->AddComponent<Probe>("first");
  EXPECT_EQ(a->GetComponent<Probe>(), first);  // the remembered "none" is gone
  // A search by base class also finds derived components.
  EXPECT_EQ(a->GetComponent<Component>(), first);
  EXPECT_EQ(a->GetComponent<Other>(), nullptr);
  Probe* second = a->AddComponent<Probe>("second");
  EXPECT_EQ(a->GetComponent<Probe>(), first);  // still the first one added
  GameObject* b = CreateObject("b");
  b->AddComponent<Probe>("b");
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 3u);

  b->SetActive(false);
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 2u);
  EXPECT_EQ(FindObjectsOfType<Probe>(true).size(), 3u);
  for (const bool inactive : {false, true}) {  // the same objects, in the same order, with no list
    std::vector<Probe*> visited;
    ForEachObjectOfType<Probe>([&](Probe* p) { visited.push_back(p); }, inactive);
    EXPECT_EQ(visited, FindObjectsOfType<Probe>(inactive));
  }
  b->SetActive(true);
  EXPECT_EQ(FindObjectOfType<Probe>(), first);

  Destroy(first);
  driver.RunFrames(1);
  EXPECT_EQ(a->GetComponent<Probe>(), second);
  Destroy(b);
  driver.RunFrames(1);
  const std::vector<Probe*> left = FindObjectsOfType<Probe>();
  EXPECT_EQ(left, std::vector<Probe*>{second});
  {
    // A fresh engine sees none of the old engine's components.
    Engine other;
    // While this inner engine lives, searches and CreateObject work on it. Once the block ends
    // they must answer from the fixture's engine again, which the last check confirms.
    EXPECT_TRUE(FindObjectsOfType<Probe>(true).empty());
    CreateObject("c")->AddComponent<Probe>("c");
    EXPECT_EQ(FindObjectsOfType<Probe>().size(), 1u);
  }
  EXPECT_EQ(FindObjectsOfType<Probe>(), std::vector<Probe*>{second});
}

// A class that leaves a step empty drops out of that step; the others keep their order and a
// component switched off and on again still gets its steps.
TEST_F(LifecycleTest, StepsSkipEmptyOnesAndKeepOrderAcrossDisableAndEnable) {
  struct UpdateOnly : Component {
    std::string id;
    explicit UpdateOnly(std::string i) : id(std::move(i)) {}
    void Update() override { g_calls.push_back(id + ":update"); }
  };
  GameObject* g = CreateObject("g");
  auto* a = g->AddComponent<UpdateOnly>("a");
  g->AddComponent<Probe>("p");
  g->AddComponent<UpdateOnly>("b");
  driver.RunFrames(2);
  g_calls.clear();
  driver.RunFrames(1);
  // Each stage runs over all components before the next begins, so p:fixed comes before a:update
  // although a was added first. Within the update stage the order is that of adding: a, p, b.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p:fixed", "a:update", "p:update", "b:update", "p:late"}));
  a->SetEnabled(false);
  driver.RunFrames(1);
  // After being switched back on, a must return to its old place ahead of p, not to the end.
  a->SetEnabled(true);
  g_calls.clear();
  driver.RunFrames(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p:fixed", "a:update", "p:update", "b:update", "p:late"}));
}

TEST_F(LifecycleTest, TemplatesInstantiateAsClonesWithAuthoredValuesBeforeCreation) {
  struct Valued : Component {
    int value = 0;
    // Starts at -1 to tell the failures apart: -1 means OnCreate never ran, 0 that it ran before
    // the authored value was in place.
    int seenAtCreate = -1;
    void OnCreate() override { seenAtCreate = value; }
  };
  auto t = MakeTemplate("Bike", [](GameObject& root) {
    root.AddComponent<Valued>()->value = 7;
    CreateObject("Wheel", &root.transform());
  });
  // glm::quat takes w first, so this is the identity rotation.
  GameObject* g = Instantiate(*t, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(g->name, "Bike(Clone)");
  // The template sets value only after AddComponent returns, so seeing 7 means creation waited
  // until the clone held it.
  EXPECT_EQ(g->GetComponent<Valued>()->seenAtCreate, 7);
  EXPECT_NE(g->transform().Find("Wheel"), nullptr);
  EXPECT_EQ(g->transform().Position(), glm::vec3(1, 2, 3));
}

namespace {
struct Single : Component, SceneSingleton<Single> {
  void OnCreate() override { SetInstance(this); }
};
}  // namespace

TEST_F(LifecycleTest, ScenesLoadReplaceObjectsExceptSurvivorsAndSingletonsGoMissing) {
  SceneManager::Register("First", [](Scene&) { CreateObject("manager")->AddComponent<Single>(); });
  SceneManager::Register("Second", [](Scene&) { CreateObject("second"); });
  // Indices follow the order of registration from zero: First is 0, Second is 1.
  EXPECT_EQ(SceneManager::NameAt(1), "Second");
  SceneManager::LoadScene("First");
  driver.RunFrames(1);
  ASSERT_NE(Single::instance(), nullptr);
  GameObject* keep = CreateObject("keeper");
  DontDestroyOnLoad(keep);
  auto op = SceneManager::LoadSceneAsync("Second");
  EXPECT_FALSE(op->isDone());
  float lastProgress = op->progress();
  int frames = 0;
  // The limit of ten frames keeps a load that never finishes from hanging the test; the isDone
  // check after the loop then fails.
  while (!op->isDone() && frames < 10) {
    driver.RunFrames(1);
    EXPECT_GE(op->progress(), lastProgress);
    lastProgress = op->progress();
    ++frames;
  }
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  // The singleton's object belonged to the replaced scene, so the instance must read null rather
  // than point to a destroyed component.
  EXPECT_EQ(Single::instance(), nullptr);
  EXPECT_EQ(SceneManager::ActiveScene().name(), "Second");
  EXPECT_NE(Find("keeper"), nullptr);
  EXPECT_NE(Find("second"), nullptr);
  // Must exist before the load, so that the message naming the unknown scene is captured.
  LogCapture log;
  SceneManager::LoadScene("Nowhere");
  EXPECT_TRUE(log.Contains("Nowhere"));
}

TEST_F(LifecycleTest, FixedStepsFollowScaledTimeInWholeTicks) {
  struct Counter : Component {
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
  };
  Counter* c = CreateObject("c")->AddComponent<Counter>();
  // Uneven frames: 0.013 + 0.031 + 0.016 = 0.060 s -> 3 ticks in all, carried across frames.
  for (double dt : {0.013, 0.031, 0.016}) engine.RunFrame(dt);
  EXPECT_EQ(c->fixed, 3);
  EXPECT_EQ(Time::FixedTicks(), 3);
  Time::SetTimeScale(0.0f);
  // At scale zero no game time passes, so the count stays at 3 while unscaled time still reports
  // the real frame length.
  for (int i = 0; i < 5; ++i) engine.RunFrame(0.02);
  EXPECT_EQ(c->fixed, 3);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.02f);
  Time::SetTimeScale(0.5f);
  // Four frames of 0.02 s at half speed give 0.04 s of game time, two ticks on top of 3.
  for (int i = 0; i < 4; ++i) engine.RunFrame(0.02);
  EXPECT_EQ(c->fixed, 5);
  // A huge frame is capped: at most 0.1 s of game time, five ticks.
  Time::SetTimeScale(1.0f);
  // Uncapped, 3 s would be 150 ticks; the cap allows five, taking the count from 5 to 10.
  engine.RunFrame(3.0);
  EXPECT_EQ(c->fixed, 10);
}
