/*
 * Drives the whole simulation frame by frame: it owns the scenes, the services and the lists of
 * components, coroutines, delayed calls and tweens, and RunFrame steps them in a fixed order.
 * Call-backs may create, stop or destroy things at any point, so stops only mark entries dead and
 * destroys only queue; the memory goes later, at the end of a pass or in FlushDestroys. Scene
 * loads likewise wait for the end of the frame. Scaled game time, unscaled time and a fixed tick
 * counted in whole microseconds run side by side. The drivers at the end only decide how often
 * RunFrame is called and with how much time.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_set>

#include "platform/animator.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/native.h"
#include "platform/ui/ui.h"

namespace platform {

// Owns its coroutine frame, so erasing the entry destroys a coroutine that is still suspended.
// Entries are held by pointer and stay in place when the list grows.
struct Engine::SequenceEntry {
  SequenceId id;
  Handle<Component> owner;
  std::coroutine_handle<Sequence::promise_type> handle;
  WaitKind kind = WaitKind::None;
  // Measured on the game clock for Seconds and on the unscaled clock for Unscaled; the other kinds
  // don't use it.
  double until = 0.0;
  std::function<bool()> condition;
  std::uint64_t suspendedInPass = 0;
  bool dead = false;

  ~SequenceEntry() {
    if (handle) handle.destroy();
  }
};

struct Engine::InvokeEntry {
  Handle<Component> owner;
  std::string op;
  double due;
  double interval;  // < 0: once
  std::uint64_t order;
  bool dead = false;
};

// `begin` runs once when the delay is over, `apply` on each step after that with the eased
// fraction. `elapsed` includes the delay.
struct Engine::TweenEntry {
  TweenId id;
  Handle<GameObject> owner;
  TweenOptions options;
  std::function<void()> begin;
  std::function<void(float)> apply;
  double elapsed = 0.0;
  bool begun = false;
  bool dead = false;
};

namespace {
std::uint64_t g_pass = 1;         // sequence resume passes, for "not in the pass that suspended it"
std::uint64_t g_invokeOrder = 0;  // ties between delayed calls due at the same time
}  // namespace

// Null services stand in from the start, so the frame can call each one without testing for null.
// The engine that was current is remembered and put back by the destructor, so engines can nest.
Engine::Engine()
    : physics_(std::make_unique<NullPhysics>()),
      input_(std::make_unique<NullInput>()),
      render_(std::make_unique<NullRender>()),
      audio_(std::make_unique<NullAudio>()),
      ui_(std::make_unique<ui::UiSystem>()),
      native_(std::make_unique<NullNative>()),
      active_(new Scene("Untitled", -1)),
      survivors_(new Scene("DontDestroyOnLoad", -1)),
      previous_(current_) {
  current_ = this;
}

// Queuing only marks and records, without call-backs, so the object lists don't change while they
// are walked. Roots are enough because QueueDestroy marks the whole subtree.
Engine::~Engine() {
  // Tear down every object with its call-backs, as a scene unload would.
  for (Scene* s : {active_.get(), survivors_.get()})
    for (auto& g : s->objects_)
      if (!g->transform().Parent()) QueueDestroy(g.get());
  FlushDestroys();
  sequences_.clear();
  invokes_.clear();
  tweens_.clear();
  // Services may reference objects; drop them before the scenes.
  physics_.reset();
  input_.reset();
  render_.reset();
  audio_.reset();
  ui_.reset();
  native_.reset();
  current_ = previous_;
}


// Hands out 0 to kMaxStates - 1, counted once for the whole program and not per engine; asking for
// one more aborts.
int Engine::NextStateId() {
  static int next = 0;
  if (next >= kMaxStates) {
    std::fprintf(stderr, "Engine: more than %d kinds of engine state: raise Engine::kMaxStates\n", kMaxStates);
    std::abort();
  }
  return next++;
}

// ---------------------------------------------------------------- objects

GameObject* Engine::NewObject(Scene& scene, std::string name) {
  // The scene owns the object. The raw pointer stays good until FlushDestroys erases it, even
  // across MoveToSurvivors, which moves only the owning pointer.
  scene.objects_.push_back(std::unique_ptr<GameObject>(new GameObject(this, &scene, std::move(name))));
  return scene.objects_.back().get();
}

// Joins all three step lists whatever it implements; RunStep later drops it from those whose step
// turns out empty. Start waits for RunPendingStarts.
void Engine::ComponentCreated(Component* c) {
  fixedUpdaters_.push_back(c);
  updaters_.push_back(c);
  lateUpdaters_.push_back(c);
  pendingStart_.push_back(c);
  startsDue_ = true;
}

// The whole subtree counts as destroying from this moment, so steps and starts skip it, but its
// memory stays valid until the flush.
void Engine::QueueDestroy(GameObject* g) {
  if (g->destroying_) return;
  g->VisitTree(true, [](GameObject& o) {
    o.destroying_ = true;
    for (auto& c : o.components_) c->destroying_ = true;
    return true;
  });
  startsDue_ = true;
  destroyQueue_.push_back(g);
}

void Engine::QueueDestroy(Component* c) {
  if (c->destroying_) return;
  c->destroying_ = true;
  startsDue_ = true;
  componentDestroyQueue_.push_back(c);
}

// Holds a handle, not a pointer, so an object destroyed earlier by other means just lets the entry
// lapse. The wait is in game time and stands still at time scale 0.
void Engine::QueueDestroyAfter(GameObject* g, float seconds) {
  delayedDestroys_.push_back({Handle<GameObject>(g), time_.gameTime + seconds});
}

// Moves the whole tree from its root, even when called on a child, so that parent and children
// stay in the same scene.
void Engine::MoveToSurvivors(GameObject* g) {
  GameObject* root = g->transform().Root()->gameObject();
  if (root->scene_ == survivors_.get()) return;
  Scene* from = root->scene_;
  std::unordered_set<GameObject*> tree;
  root->VisitTree(true, [&](GameObject& o) {
    tree.insert(&o);
    return true;
  });
  auto& src = from->objects_;
  for (auto it = src.begin(); it != src.end();) {
    if (tree.count(it->get())) {
      (*it)->scene_ = survivors_.get();
      survivors_->objects_.push_back(std::move(*it));
      it = src.erase(it);
    } else {
      ++it;
    }
  }
}

// Delivers disable/destroy call-backs to a doomed subtree, then frees it. Call-backs may queue
// more destroys; the caller loops until the queues are empty.
void Engine::FlushDestroys() {
  // The 64 rounds stop call-backs that keep queuing new destroys from holding the frame for ever;
  // what is left stays queued for the next flush.
  for (int guard = 0; guard < 64 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty()); ++guard) {
    std::vector<Component*> comps;
    // Swapped out first, so that destroys queued by the call-backs below go to a fresh list and
    // not into the one being walked.
    comps.swap(componentDestroyQueue_);
    for (Component* c : comps) {
      if (c->enableNotified_) {
        // Cleared before the call, so code reached from OnDisable no longer sees the component as
        // enabled.
        c->enableNotified_ = false;
        c->OnDisable();
      }
      if (c->created_) c->OnDestroy();
      StopSequences(c);
      CancelInvoke(c, nullptr);
    }
    std::vector<GameObject*> objs;
    objs.swap(destroyQueue_);
    std::vector<GameObject*> doomed;
    for (GameObject* g : objs) {
      g->VisitTree(true, [&](GameObject& o) {
        doomed.push_back(&o);
        return true;
      });
    }
    // Every doomed component is disabled before the first OnDestroy of these trees runs, so both
    // kinds of call-back still find the whole tree in memory.
    for (GameObject* o : doomed)
      for (auto& c : o->components_) {
        if (c->enableNotified_) {
          c->enableNotified_ = false;
          c->OnDisable();
        }
      }
    for (GameObject* o : doomed) {
      for (auto& c : o->components_) {
        if (c->created_) c->OnDestroy();
        StopSequences(c.get());
        CancelInvoke(c.get(), nullptr);
      }
      StopTweens(o);
    }
    // Purge references before freeing.
    std::unordered_set<Component*> freedComps(comps.begin(), comps.end());
    // The step lists and the pending starts hold raw pointers, so both kinds of doomed component
    // must leave them before anything is freed.
    for (GameObject* o : doomed)
      for (auto& c : o->components_) freedComps.insert(c.get());
    if (!freedComps.empty())
      for (auto* list : {&fixedUpdaters_, &updaters_, &lateUpdaters_})
        std::erase_if(*list, [&](Component* c) { return freedComps.count(c) > 0; });
    std::erase_if(pendingStart_, [&](Component* c) { return freedComps.count(c) > 0; });
    // Components destroyed on their own.
    for (Component* c : comps) {
      GameObject* g = c->gameObject_;
      if (g->destroying_) continue;  // freed with its object below
      auto& list = g->components_;
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }), list.end());
      g->ForgetLookups();
    }
    // Objects: detach roots of the doomed trees from surviving parents, then free all.
    std::unordered_set<GameObject*> doomedSet(doomed.begin(), doomed.end());
    for (GameObject* o : doomed) {
      // Listeners run while the object is still whole; it is freed only by the erase at the end of
      // the round.
      for (auto& cb : onObjectFreed) cb(*o);
      Transform* p = o->transform_.parent_;
      // Only a parent that lives on needs its child link cut; links inside a doomed tree vanish
      // with it.
      if (p && !doomedSet.count(p->owner_)) {
        auto& sib = p->children_;
        sib.erase(std::find(sib.begin(), sib.end(), &o->transform_));
      }
    }
    // Their components go too: searches by type start afresh.
    if (!doomed.empty()) doomed.front()->ForgetLookups();
    for (Scene* s : {active_.get(), survivors_.get()}) {
      std::erase_if(s->objects_, [&](const std::unique_ptr<GameObject>& g) { return doomedSet.count(g.get()) > 0; });
    }
  }
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
  // A known name gets the new builder in its old place, so scene indices don't shift.
  for (auto& e : registry_)
    if (e.name == name) {
      e.builder = std::move(builder);
      return;
    }
  registry_.push_back({name, std::move(builder)});
}

std::string Engine::SceneNameAt(int index) const {
  if (index < 0 || index >= static_cast<int>(registry_.size())) return "";
  return registry_[static_cast<size_t>(index)].name;
}

// Only records the wish; RunFrame carries it out after its destroys. A second request before then
// replaces the first. An unregistered name returns false and leaves a pending load as it was.
bool Engine::RequestLoad(const std::string& name, std::shared_ptr<AsyncLoad> async) {
  bool known = std::any_of(registry_.begin(), registry_.end(), [&](auto& e) { return e.name == name; });
  if (!known) {
    Log::Errorf("Scene '{}' couldn't be loaded because it is not registered", name);
    return false;
  }
  pendingLoad_ = name;
  loadPending_ = true;
  pendingAsync_ = std::move(async);
  // With an async handle the load waits one more frame end, on which progress reads 0.5; without
  // one it runs at the end of the current frame.
  asyncFramesLeft_ = pendingAsync_ ? 1 : 0;
  return true;
}

void Engine::PerformSceneLoad() {
  // Cleared, and the name copied, before any call-back runs: a builder or listener may then
  // request another load, which is kept for a later frame.
  loadPending_ = false;
  std::string name = pendingLoad_;
  auto async = std::move(pendingAsync_);
  auto it = std::find_if(registry_.begin(), registry_.end(), [&](auto& e) { return e.name == name; });
  int index = static_cast<int>(it - registry_.begin());
  for (auto& g : active_->objects_)
    if (!g->transform().Parent()) QueueDestroy(g.get());
  // Objects get their disable and destroy call-backs while the old scene still exists; only then
  // is the scene replaced.
  FlushDestroys();
  active_->loaded_ = false;
  active_.reset(new Scene(name, index));
  SceneBuilder builder = it->builder;  // copy: the builder may register scenes
  if (builder) builder(*active_);
  for (auto& cb : onSceneLoaded) cb(*active_);
  // Reported last, so whoever sees done_ finds the scene built and the listeners already told.
  if (async) {
    async->progress_ = 1.0f;
    async->done_ = true;
  }
}

// ---------------------------------------------------------------- the frame

void Engine::SetNative(std::unique_ptr<NativeService> s) { native_ = s ? std::move(s) : std::make_unique<NullNative>(); }

// Negative time counts as zero and a long stall is cut to maximumDeltaTime: with a limit of 0.1, a
// frame of 0.5 s advances the clocks by 0.1 s times their scale.
void Engine::RunFrame(double realSeconds) {
  double real = std::clamp(realSeconds, 0.0, static_cast<double>(time_.maximumDeltaTime));
  time_.unscaledDeltaTime = static_cast<float>(real);
  time_.deltaTime = static_cast<float>(real * time_.timeScale);
  time_.unscaledTime += real;
  time_.gameTime += real * time_.timeScale;
  time_.frameCount++;

  // 1. pending starts
  RunPendingStarts();

  // 2. fixed steps
  time_.accumulatorMicros += std::llround(real * 1e6 * time_.timeScale);
  // Whole microseconds add up without drift. With a tick of 20000, for example, a frame of 0.05 s
  // runs two steps and leaves 10000 for the next frame.
  int steps = 0;
  while (time_.accumulatorMicros >= TimeState::kTickMicros) {
    if (steps == TimeState::kMaxFixedStepsPerFrame) {
      // The remainder keeps the part of a tick already gathered, so only whole missed ticks are
      // lost.
      time_.accumulatorMicros %= TimeState::kTickMicros;  // too far behind: drop the surplus
      break;
    }
    time_.accumulatorMicros -= TimeState::kTickMicros;
    FixedStep();
    ++steps;
  }

  // 3. input, then the UI's events
  input_->Sample(time_.unscaledDeltaTime);
  ui_->Process(time_.unscaledDeltaTime);

  // 4. updates, sequences, delayed calls, tweens
  RunPendingStarts();
  RunStep(updaters_, Step::Update);
  // Comes after Update, so sequences, delayed calls and tweens see this frame's changes, and
  // LateUpdate sees theirs.
  ResumeSequences(WaitKind::NextFrame);
  RunInvokes();
  RunTweens();
  Animator::EvaluateAll(time_.deltaTime);

  // 5. late updates
  RunStep(lateUpdaters_, Step::Late);

  // 6-7. rendering and audio
  render_->Render();
  audio_->Update(time_.unscaledDeltaTime);

  // 8. end of frame
  ResumeSequences(WaitKind::EndOfFrame);

  // 9. destroys and scene loads
  for (auto& [h, due] : delayedDestroys_)
    if (h && time_.gameTime >= due) {
      QueueDestroy(h.Get());
      // An empty handle marks the entry for the erase below, which also removes those whose object
      // has already gone.
      h.Reset();
    }
  std::erase_if(delayedDestroys_, [](auto& d) { return !d.first; });
  FlushDestroys();
  if (loadPending_) {
    if (asyncFramesLeft_ > 0) {
      --asyncFramesLeft_;
      if (pendingAsync_) pendingAsync_->progress_ = 0.5f;
    } else {
      render_->Present();  // the frame before the load stays on the screen while it runs
      PerformSceneLoad();
    }
  }
}

void Engine::RunPendingStarts() {
  // Most calls find only components still waiting to be enabled (a race's spare parts): they
  // would all be kept in their order, so nothing is rebuilt for them. Nothing becomes due but by
  // a creation, an enabling or a destroy (each sets startsDue_), so without one nothing is looked at.
  if (!startsDue_) return;
  // Cleared before the Start calls, so that anything they create or destroy raises it again for
  // the next call.
  startsDue_ = false;
  if (std::none_of(pendingStart_.begin(), pendingStart_.end(),
                   [](const Component* c) { return c->destroying_ || c->started_ || c->enableNotified_; }))
    return;
  // A Start may create components, and these start in a further round of the same call. Sixteen
  // rounds bound a chain in which each Start creates another.
  for (int round = 0; round < 16 && !pendingStart_.empty(); ++round) {
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    std::vector<Component*> keep;
    for (Component* c : batch) {
      if (c->destroying_ || c->started_) continue;
      if (c->enableNotified_) {
        c->started_ = true;
        c->Start();
      } else {
        keep.push_back(c);  // disabled or inactive: starts when first enabled and active
      }
    }
    // Without newly created components only those kept are left, and another round would find
    // nothing to start.
    bool grew = !pendingStart_.empty();
    pendingStart_.insert(pendingStart_.end(), keep.begin(), keep.end());
    if (!grew) break;
  }
}

// The order matters to callers: FixedUpdate comes before the physics step, collision events after
// it, and fixed-step sequences last, when they see the new tick count.
void Engine::FixedStep() {
  RunPendingStarts();
  time_.inFixedStep = true;
  RunStep(fixedUpdaters_, Step::Fixed);
  physics_->Step(static_cast<float>(TimeState::kTickMicros) * 1e-6f);
  physics_->DeliverEvents();
  time_.fixedTicks++;
  ResumeSequences(WaitKind::FixedStep);
  time_.inFixedStep = false;
}

// Calls the step on every started, enabled component of `list` in creation order. Components
// created by the calls are appended and run in the same pass; destroys wait for the flush, so
// every pointer stays valid. The list is compacted as it goes.
void Engine::RunStep(std::vector<Component*>& list, Step step) {
  const unsigned char empty = step == Step::Fixed ? Component::kEmptyFixed
                              : step == Step::Update ? Component::kEmptyUpdate
                                                     : Component::kEmptyLate;
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // Copied out because the call may create components, and the list may then move its storage.
    Component* c = list[i];
    if (c->started_ && c->enableNotified_ && !c->destroying_) {
      switch (step) {
        case Step::Fixed: c->FixedUpdate(); break;
        case Step::Update: c->Update(); break;
        case Step::Late: c->LateUpdate(); break;
      }
      // Tested after the call, so the step has run at least once before the component leaves this
      // one list; the other two keep it.
      if (c->emptySteps_ & empty) continue;  // never again
    }
    // Writing never overtakes reading, since kept <= i. Disabled and not yet started components
    // stay too: if only B of A, B, C has an empty step, A, C remain.
    list[kept++] = c;
  }
  list.resize(kept);
}

// ---------------------------------------------------------------- sequences

namespace {
// Reads the wait a coroutine suspended on into its entry.
template <typename Entry>
void Arm(Entry& e, const TimeState& t, std::uint64_t pass) {
  // Moves the condition out and resets the request, so the next suspension can't read this one
  // again.
  WaitRequest& w = e.handle.promise().wait;
  e.kind = w.kind;
  e.suspendedInPass = pass;
  e.condition = std::move(w.condition);
  if (w.kind == WaitKind::Seconds) e.until = t.gameTime + w.seconds;
  if (w.kind == WaitKind::Unscaled) e.until = t.unscaledTime + w.seconds;
  w = WaitRequest{};
}
}  // namespace

// Takes over the coroutine handle on every path. The body runs at once up to its first wait,
// inside the caller; 0 means that nothing was started, while a sequence that ends without waiting
// still returns its id.
SequenceId Engine::AddSequence(Component* owner, std::coroutine_handle<Sequence::promise_type> h) {
  if (!h) return 0;
  if (!owner->gameObject()->ActiveInHierarchy() || owner->destroying_) {
    Log::Warningf("Sequence not started: object '{}' is inactive", owner->gameObject()->name);
    h.destroy();
    return 0;
  }
  auto e = std::make_unique<SequenceEntry>();
  e->id = nextSequenceId_++;
  e->owner = Handle<Component>(owner);
  e->handle = h;
  SequenceId id = e->id;
  h.resume();
  if (h.done()) return id;  // ran to the end without waiting (the entry frees the frame)
  // Armed with the current pass number: a sequence started from within ResumeSequences waits for
  // the next pass, one started outside it can resume in the very next.
  Arm(*e, time_, g_pass);
  sequences_.push_back(std::move(e));
  return id;
}

// Only marks the entry, because a sequence may stop itself, and destroying a coroutine while it
// runs is undefined behaviour.
void Engine::StopSequence(Component* owner, SequenceId id) {
  for (auto& e : sequences_)
    if (e->id == id && e->owner.Get() == owner) e->dead = true;
}

void Engine::StopSequences(Component* owner) {
  for (auto& e : sequences_)
    if (e->owner.Get() == owner || !e->owner) e->dead = true;
}

void Engine::ResumeSequences(WaitKind phase) {
  std::uint64_t pass = ++g_pass;
  // Index loop: resumed sequences may start new ones (appended, armed in this pass).
  for (size_t i = 0; i < sequences_.size(); ++i) {
    SequenceEntry& e = *sequences_[i];
    if (e.dead) continue;
    Component* owner = e.owner.Get();
    // An inactive object ends its sequences for good rather than pausing them; disabling just the
    // component doesn't.
    if (!owner || owner->destroying_ || !owner->gameObject()->ActiveInHierarchy()) {
      e.dead = true;
      continue;
    }
    // Catches entries appended during this loop, which would otherwise run twice in one pass.
    if (e.suspendedInPass >= pass) continue;
    bool due = false;
    switch (e.kind) {
      case WaitKind::FixedStep: due = phase == WaitKind::FixedStep; break;
      case WaitKind::EndOfFrame: due = phase == WaitKind::EndOfFrame; break;
      case WaitKind::NextFrame:
      case WaitKind::None: due = phase == WaitKind::NextFrame; break;
      // The small tolerance absorbs rounding in the summed frame times, which could otherwise cost
      // a whole extra frame.
      case WaitKind::Seconds: due = phase == WaitKind::NextFrame && time_.gameTime >= e.until - 1e-9; break;
      case WaitKind::Unscaled: due = phase == WaitKind::NextFrame && time_.unscaledTime >= e.until - 1e-9; break;
      case WaitKind::Until: due = phase == WaitKind::NextFrame && e.condition && e.condition(); break;
    }
    if (!due) continue;
    auto h = e.handle;
    h.resume();
    // `e` may have moved if the vector grew; look it up again.
    SequenceEntry& again = *sequences_[i];
    if (h.done()) {
      again.dead = true;
    } else {
      // Arming leaves `dead` alone, so a sequence that stopped itself during the resume is still
      // erased below.
      Arm(again, time_, pass);
    }
  }
  std::erase_if(sequences_, [](const auto& e) { return e->dead; });
}

// ---------------------------------------------------------------- delayed calls

void Engine::AddInvoke(Component* owner, const std::string& op, double delay, double interval) {
  auto e = std::make_unique<InvokeEntry>();
  e->owner = Handle<Component>(owner);
  e->op = op;
  // A negative delay counts as none. The call still waits for the next RunInvokes and is never
  // made from here.
  e->due = time_.gameTime + std::max(0.0, delay);
  e->interval = interval;
  e->order = g_invokeOrder++;
  invokes_.push_back(std::move(e));
}

// A null op cancels all of the owner's calls, as FlushDestroys does for doomed components.
void Engine::CancelInvoke(Component* owner, const std::string* op) {
  for (auto& e : invokes_)
    if (e->owner.Get() == owner && (!op || e->op == *op)) e->dead = true;
}

bool Engine::IsInvoking(const Component* owner, const std::string& op) const {
  for (auto& e : invokes_)
    if (!e->dead && e->owner.Get() == owner && e->op == op) return true;
  return false;
}

void Engine::RunInvokes() {
  // Collected first and called afterwards, so a call added meanwhile waits for the next frame. The
  // pointers stay valid since entries are erased only at the end. Calls on an inactive object are
  // held until it is active again.
  std::vector<InvokeEntry*> due;
  for (auto& e : invokes_) {
    if (e->dead) continue;
    if (!e->owner) {
      e->dead = true;
      continue;
    }
    // Delays arrive as floats (0.1f is 0.1000000015), so due times match to a microsecond.
    if (time_.gameTime + 1e-6 >= e->due && e->owner->gameObject()->ActiveInHierarchy()) due.push_back(e.get());
  }
  std::sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->due != b->due ? a->due < b->due : a->order < b->order; });
  for (InvokeEntry* e : due) {
    if (e->dead) continue;  // cancelled by an earlier call this frame
    Component* owner = e->owner.Get();
    if (!owner) continue;
    if (e->interval < 0) {
      // Marked before the call, so the operation can schedule itself again and IsInvoking no
      // longer counts this one.
      e->dead = true;
    } else {
      e->due += e->interval;
      // Missed repeats are dropped, not made up: due at 1.0 with interval 0.1 and the clock at
      // 1.35, the next due time would be 1.1, so it becomes 1.45.
      if (e->due <= time_.gameTime) e->due = time_.gameTime + e->interval;
    }
    std::string op = e->op;  // the entry may be cancelled by the call
    if (!owner->CallOperation(op)) {
      Log::Errorf("Trying to invoke operation '{}' which is not defined on object '{}'", op, owner->gameObject()->name);
    }
  }
  std::erase_if(invokes_, [](const auto& e) { return e->dead; });
}

// ---------------------------------------------------------------- tweens

TweenId Engine::AddTween(GameObject* owner, TweenOptions options, std::function<void()> begin,
                         std::function<void(float)> apply) {
  auto e = std::make_unique<TweenEntry>();
  e->id = nextTweenId_++;
  e->owner = Handle<GameObject>(owner);
  e->options = std::move(options);
  // RunTweens divides by the time, so zero or negative durations are raised to a tiny positive
  // one.
  e->options.time = std::max(e->options.time, 1e-6f);
  e->begin = std::move(begin);
  e->apply = std::move(apply);
  TweenId id = e->id;
  tweens_.push_back(std::move(e));
  return id;
}

void Engine::StopTween(TweenId id) {
  for (auto& t : tweens_)
    if (t->id == id) t->dead = true;
}
void Engine::StopTweens(GameObject* owner) {
  for (auto& t : tweens_)
    if (t->owner.Get() == owner) t->dead = true;
}
int Engine::TweenCount(GameObject* owner) const {
  int n = 0;
  for (auto& t : tweens_)
    if (!t->dead && t->owner.Get() == owner) ++n;
  return n;
}

// The size is read afresh on each turn, so a tween added by a call-back is stepped in this same
// pass and already receives this frame's time.
void Engine::RunTweens() {
  for (size_t i = 0; i < tweens_.size(); ++i) {
    TweenEntry* t = tweens_[i].get();
    if (t->dead) continue;
    GameObject* g = t->owner.Get();
    if (!g || g->IsDestroying()) {
      t->dead = true;
      continue;
    }
    const TweenOptions& o = t->options;
    t->elapsed += o.ignoreTimeScale ? time_.unscaledDeltaTime : time_.deltaTime;
    if (t->elapsed < o.delay) continue;
    if (!t->begun) {
      t->begun = true;
      if (t->begin) t->begin();
    }
    // Time past the delay counts: with delay 0.5, time 1 and elapsed 0.6 the first value applied
    // is at 0.1, not 0.
    double p = (t->elapsed - o.delay) / o.time;
    float frac = 0.0f;
    bool finished = false;
    switch (o.loop) {
      case LoopType::Once:
        frac = static_cast<float>(p);
        // A fraction just under 1 can round to 1.0f: that step delivers the end value, so it is
        // the last one (else the next step would deliver it again).
        if (p >= 1.0 || frac >= 1.0f) {
          frac = 1.0f;
          finished = true;
        }
        break;
      // Only the fraction of the current round is kept, so p = 2.25 gives 0.25. Looping tweens
      // never finish by themselves.
      case LoopType::Loop: frac = static_cast<float>(p - std::floor(p)); break;
      case LoopType::PingPong: frac = Maths::PingPong(static_cast<float>(p), 1.0f); break;
    }
    auto apply = t->apply;  // call-backs may add tweens and move the vector
    apply(Evaluate(o.ease, frac));
    if (finished) {
      TweenEntry* again = tweens_[i].get();
      // Marked before onComplete runs, so TweenCount called from there no longer includes this
      // tween.
      again->dead = true;
      if (again->options.onComplete) {
        auto done = again->options.onComplete;
        done();
      }
    }
  }
  std::erase_if(tweens_, [](const auto& t) { return t->dead; });
}

// ---------------------------------------------------------------- drivers

void HeadlessDriver::RunFrames(int count) {
  for (int i = 0; i < count && !engine_.QuitRequested(); ++i) engine_.RunFrame(frameSeconds_);
}

void HeadlessDriver::RunSeconds(double seconds) {
  // Rounds to the nearest count, since a quotient such as 59.9999 would lose a frame if cut off.
  RunFrames(static_cast<int>(std::llround(seconds / frameSeconds_)));
}

// Runs a frame before it first asks done(), so a condition that already holds still costs one. The
// limit is in unscaled time; false means that it ran out or a quit was requested.
bool HeadlessDriver::RunUntil(const std::function<bool()>& done, double maxSimSeconds) {
  double start = engine_.time().unscaledTime;
  while (engine_.time().unscaledTime - start < maxSimSeconds - 1e-9 && !engine_.QuitRequested()) {
    engine_.RunFrame(frameSeconds_);
    if (done()) return true;
  }
  return false;
}

void RealtimeDriver::Run() {
  using Clock = std::chrono::steady_clock;
  // The first frame gets almost no time, as the clock starts just before the loop. Later stalls
  // are passed on in full and cut in RunFrame.
  auto last = Clock::now();
  while (!engine_.QuitRequested() && pump_()) {
    auto now = Clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    engine_.RunFrame(dt);
  }
}

}  // namespace platform
