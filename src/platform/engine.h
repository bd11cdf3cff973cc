#pragma once
// The engine: owns the scenes and their objects, the clock, the scheduler of sequences, delayed
// calls and tweens, and the services plugged into the loop. One Engine is "current" at a time (the
// last one constructed); the static helpers of time.h, scene.h and tween.h act on it. Tests make a
// fresh Engine per test.
#include <cassert>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/services.h"
#include "platform/tween.h"

namespace platform {

class NativeService;

struct TimeState {
  static constexpr std::int64_t kTickMicros = 20000;  // one fixed step, 50 Hz
  static constexpr int kMaxFixedStepsPerFrame = 8;

  float deltaTime = 0.0f;
  float unscaledDeltaTime = 0.0f;
  float timeScale = 1.0f;
  float maximumDeltaTime = 0.1f;
  double gameTime = 0.0;
  double unscaledTime = 0.0;
  std::int64_t accumulatorMicros = 0;
  std::int64_t fixedTicks = 0;
  std::int64_t frameCount = 0;
  bool inFixedStep = false;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current() {
    assert(current_ && "No engine: construct a platform::Engine first");
    return *current_;
  }
  static bool HasCurrent() { return current_ != nullptr; }

  // One frame of `realSeconds` of wall time. The whole order:
  //  1. pending Start calls (repeated while Start creates new components)
  //  2. fixed steps due from the accumulator of scaled time, each:
  //       FixedUpdate of every component -> physics step -> trigger/collision call-backs
  //       -> sequences waiting for the next fixed step
  //  3. input sampled, then the UI laid out and its pointer and key events delivered
  //  4. Update of every component -> sequences waiting for the next frame, for seconds or a
  //     condition -> delayed calls due -> tweens -> animators play their poses, then their IK
  //     pass (OnAnimatorIK)
  //  5. LateUpdate (cameras)
  //  6. rendering (with before-draw hooks)
  //  7. audio update
  //  8. sequences waiting for the end of the frame
  //  9. deferred destroys; a scene load requested during the frame happens here
  void RunFrame(double realSeconds);

  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }

  void SetPhysics(std::unique_ptr<PhysicsService> s) { physics_ = std::move(s); }
  void SetInput(std::unique_ptr<InputService> s) { input_ = std::move(s); }
  void SetRender(std::unique_ptr<RenderService> s) { render_ = std::move(s); }
  void SetAudio(std::unique_ptr<AudioService> s) { audio_ = std::move(s); }
  // The UI (ui/ui.h): an engine starts with the real one, which costs nothing without canvases.
  void SetUi(std::unique_ptr<UiService> s) { ui_ = std::move(s); }
  UiService& ui() { return *ui_; }
  // The phone-side calls (native.h); a fresh engine has the null one.
  void SetNative(std::unique_ptr<NativeService> s);
  NativeService& native() { return *native_; }
  PhysicsService& physics() { return *physics_; }
  InputService& input() { return *input_; }
  RenderService& render() { return *render_; }
  // Whether the current engine draws anything: false headless and without an engine.
  static bool Drawing() { return current_ && current_->render_->Draws(); }
  AudioService& audio() { return *audio_; }

  // Called after a scene has been built and before its first frame (services index new objects).
  std::vector<std::function<void(Scene&)>> onSceneLoaded;
  // Called for every object just before it is freed.
  std::vector<std::function<void(GameObject&)>> onObjectFreed;

  // Race-wide state of the game's modules (a scene's hooks, links and factories): one object of
  // each type, made on first use and destroyed with this engine, after its objects. A new engine
  // (every test makes one) starts with fresh state; nothing is reset by hand.
  template <typename T>
  T& State();

  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // --- used by object.cpp / scene.cpp; not for game code ---
  Scene& activeScene() { return *active_; }
  Scene& survivorScene() { return *survivors_; }
  GameObject* NewObject(Scene& scene, std::string name);
  void ComponentCreated(Component* c);
  // A component was enabled: one waiting for its Start may now be due.
  void ComponentEnabled() { startsDue_ = true; }
  void QueueDestroy(GameObject* g);
  void QueueDestroy(Component* c);
  void QueueDestroyAfter(GameObject* g, float seconds);
  void MoveToSurvivors(GameObject* g);
  void RegisterScene(const std::string& name, SceneBuilder builder);
  int SceneCount() const { return static_cast<int>(registry_.size()); }
  std::string SceneNameAt(int index) const;
  bool RequestLoad(const std::string& name, std::shared_ptr<AsyncLoad> async);
  // Sequences, delayed calls and tweens.
  SequenceId AddSequence(Component* owner, std::coroutine_handle<Sequence::promise_type> h);
  void StopSequence(Component* owner, SequenceId id);
  void StopSequences(Component* owner);
  void AddInvoke(Component* owner, const std::string& op, double delay, double interval);
  void CancelInvoke(Component* owner, const std::string* op);
  bool IsInvoking(const Component* owner, const std::string& op) const;
  // `begin` runs once when the delay has passed (captures start values); `apply` gets the eased
  // fraction (it may overshoot 1 for spring and back easing).
  TweenId AddTween(GameObject* owner, TweenOptions options, std::function<void()> begin,
                   std::function<void(float)> apply);
  void StopTween(TweenId id);
  void StopTweens(GameObject* owner);
  int TweenCount(GameObject* owner) const;

 private:
  struct SequenceEntry;
  struct InvokeEntry;
  struct TweenEntry;
  struct SceneEntry {
    std::string name;
    SceneBuilder builder;
  };

  void RunPendingStarts();
  void FixedStep();
  enum class Step { Fixed, Update, Late };
  void RunStep(std::vector<Component*>& list, Step step);
  void ResumeSequences(WaitKind kind);
  void RunInvokes();
  void RunTweens();
  void FlushDestroys();
  void PerformSceneLoad();
  void FreeObject(GameObject* g);
  template <typename F>
  void ForEachLive(F&& f);

  static constexpr int kMaxStates = 16;
  static int NextStateId();
  template <typename T>
  T& MakeState(int id);

  static inline Engine* current_ = nullptr;

  // Declared first, so that they outlive everything the engine tears down. `states_` is what
  // State() reads (asked for every step of every vehicle); `ownedStates_` frees them.
  void* states_[kMaxStates] = {};
  std::vector<std::shared_ptr<void>> ownedStates_;
  TimeState time_;
  std::unique_ptr<PhysicsService> physics_;
  std::unique_ptr<InputService> input_;
  std::unique_ptr<RenderService> render_;
  std::unique_ptr<AudioService> audio_;
  std::unique_ptr<UiService> ui_;
  std::unique_ptr<NativeService> native_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> survivors_;
  std::vector<SceneEntry> registry_;
  // Created components, in creation order, one list per step; a component whose class leaves a
  // step empty drops out of that list the first time it runs.
  std::vector<Component*> fixedUpdaters_, updaters_, lateUpdaters_;
  std::vector<Component*> pendingStart_;
  bool startsDue_ = false;  // since the last look, a pending component may have become due
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  std::vector<std::pair<Handle<GameObject>, double>> delayedDestroys_;
  std::vector<std::unique_ptr<SequenceEntry>> sequences_;
  std::vector<std::unique_ptr<InvokeEntry>> invokes_;
  std::vector<std::unique_ptr<TweenEntry>> tweens_;
  SequenceId nextSequenceId_ = 1;
  TweenId nextTweenId_ = 1;
  std::string pendingLoad_;
  bool loadPending_ = false;
  std::shared_ptr<AsyncLoad> pendingAsync_;
  int asyncFramesLeft_ = 0;
  bool quitRequested_ = false;
  Engine* previous_ = nullptr;
};

template <typename T>
inline T& Engine::State() {
  static const int id = NextStateId();
  if (void* p = states_[id]) [[likely]]
    return *static_cast<T*>(p);
  return MakeState<T>(id);
}

template <typename T>
[[gnu::noinline]] T& Engine::MakeState(int id) {
  auto made = std::make_shared<T>();
  T* state = made.get();
  states_[id] = state;
  ownedStates_.push_back(std::move(made));
  return *state;
}

// Advances fixed frame times as fast as it can: headless races, tests and benchmarks.
class HeadlessDriver {
 public:
  explicit HeadlessDriver(Engine& engine, double frameSeconds = 0.02) : engine_(engine), frameSeconds_(frameSeconds) {}
  void RunFrames(int count);
  // Runs until `done` returns true (checked after each frame) or `maxSimSeconds` of unscaled time.
  // Returns true when `done` ended the run.
  bool RunUntil(const std::function<bool()>& done, double maxSimSeconds);
  void RunSeconds(double seconds);

 private:
  Engine& engine_;
  double frameSeconds_;
};

// Drives the loop with the wall clock; `pump` handles window events and returns false to quit.
class RealtimeDriver {
 public:
  RealtimeDriver(Engine& engine, std::function<bool()> pump) : engine_(engine), pump_(std::move(pump)) {}
  void Run();

 private:
  Engine& engine_;
  std::function<bool()> pump_;
};

}  // namespace platform
