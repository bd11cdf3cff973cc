/*
 * Implements the scene tree: transforms that hold local values and derive world values on demand,
 * objects that own components, and the call-backs that follow activity. A setter stores local
 * values and marks the whole subtree changed; the next reader rebuilds its matrix or rotation
 * through its parents. Activity flows down the same tree: SetActive, SetParent and Attach lead to
 * OnCreate once, then to OnEnable and OnDisable in pairs. Call-backs can alter the tree while it
 * is being walked, so the loops that run them work on copied lists and test the state again after
 * each step.
 */
#include "platform/object.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/maths.h"

namespace platform {

// ---------------------------------------------------------------- Transform

void Transform::MarkChanged() {
  worldDirty_ = true;
  rotationDirty_ = true;
  ++version_;
  ++changeCount_;
  if (watched_) ++watchedChangeCount_;
  // Goes on even below a child that is already dirty: stopping there would leave the version
  // counters of its descendants behind.
  for (Transform* c : children_) c->MarkChanged();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
  localPosition_ = p;
  MarkChanged();
}
void Transform::SetLocalRotation(const glm::quat& q) {
  localRotation_ = glm::normalize(q);
  MarkChanged();
}
void Transform::SetLocalScale(const glm::vec3& s) {
  localScale_ = s;
  MarkChanged();
}
void Transform::SetLocalPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  localPosition_ = p;
  localRotation_ = glm::normalize(q);
  MarkChanged();
}

const glm::mat4& Transform::LocalToWorld() const {
  if (worldDirty_) {
    // Scale applies first, then rotation, then translation. With scale 2, a heading of 90 and
    // position (10, 0, 0), the local point (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), then (12,
    // 0, 0).
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(glm::mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->LocalToWorld() * local : local;
    worldDirty_ = false;
  }
  return world_;
}

glm::vec3 Transform::Position() const {
  const glm::quat& q = localRotation_;
  // The shortcut below serves only a root whose matrix is stale, and leaves it stale, so moving
  // and reading a root repeatedly builds no matrix. A non-finite rotation takes the full product,
  // where NaN spreads into the translation.
  if (parent_ || !worldDirty_ || !(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)))
    return glm::vec3(LocalToWorld()[3]);
  // A root's translation column as the matrix product above makes it, without the product: the
  // translation's own column (glm::translate of the identity, term by term), which a finite
  // rotation and the scale, both with (0, 0, 0, 1) there, pass on unchanged.
  const glm::vec3& p = localPosition_;
  // The zero terms matter for odd input: an infinite p.y makes 0 * p.y NaN, and so x as well, just
  // as the matrix would.
  return {((p.x + 0.0f * p.y) + 0.0f * p.z) + 0.0f, ((0.0f * p.x + p.y) + 0.0f * p.z) + 0.0f,
          ((0.0f * p.x + 0.0f * p.y) + p.z) + 0.0f};
}
glm::quat Transform::Rotation() const {
  if (rotationDirty_) {
    // Normalising at each level keeps rounding errors from growing with the depth of the tree.
    worldRotation_ = parent_ ? glm::normalize(parent_->Rotation() * localRotation_) : localRotation_;
    rotationDirty_ = false;
  }
  return worldRotation_;
}
// Multiplies scales axis by axis and ignores rotations between levels, so under a turned, unevenly
// scaled parent it only approximates the true world scale.
glm::vec3 Transform::LossyScale() const {
  glm::vec3 s = localScale_;
  for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

void Transform::SetPosition(const glm::vec3& p) {
  if (parent_) {
    // Needs a parent matrix that can be inverted, so no ancestor may have a zero scale on an axis.
    localPosition_ = glm::vec3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(p, 1.0f));
  } else {
    localPosition_ = p;
  }
  MarkChanged();
}
void Transform::SetRotation(const glm::quat& q) {
  // Solves parent * local = q for the local rotation.
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
  MarkChanged();
}
void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  // Either order gives the same result, since the local position depends on the parent's matrix
  // and not on this rotation. The subtree is marked twice.
  SetRotation(q);
  SetPosition(p);
}

glm::vec3 Transform::EulerAngles() const { return Maths::ToEuler(Rotation()); }
glm::vec3 Transform::LocalEulerAngles() const { return Maths::ToEuler(localRotation_); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(Maths::Euler(d)); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(Maths::Euler(d)); }

glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0, 1, 0); }
void Transform::SetForward(const glm::vec3& f) { SetRotation(Maths::LookRotation(f, {0, 1, 0})); }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(LocalToWorld() * glm::vec4(p, 1.0f)); }
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(p, 1.0f));
}
// Directions turn only, keeping their length; TransformVector also applies scale, and its w of 0
// leaves out the translation.
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return Rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(Rotation()) * d; }
glm::vec3 Transform::TransformVector(const glm::vec3& v) const { return glm::vec3(LocalToWorld() * glm::vec4(v, 0.0f)); }

void Transform::Rotate(const glm::vec3& euler, bool worldSpace) {
  glm::quat r = Maths::Euler(euler);
  if (worldSpace) {
    // A world turn multiplies on the left, about the world's axes; a local one on the right, about
    // the object's own.
    SetRotation(r * Rotation());
  } else {
    SetLocalRotation(localRotation_ * r);
  }
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
  glm::vec3 d = target - Position();
  // Compares a squared length: a target closer than 1e-6 units gives no usable direction, and the
  // rotation stays as it was.
  if (glm::dot(d, d) < 1e-12f) return;
  SetRotation(Maths::LookRotation(d, up));
}

Transform* Transform::Parent() const { return parent_; }
Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}
const Transform* Transform::Root() const { return const_cast<Transform*>(this)->Root(); }

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // A cycle would make Root() and MarkChanged() run forever. IsChildOf counts the object itself,
  // so parenting to itself is refused too.
  if (parent && parent->IsChildOf(this)) {
    Log::Errorf("SetParent: '{}' cannot become a child of its own descendant '{}'", owner_->name,
                parent->owner_->name);
    return;
  }
  // Activity and world values are read before unlinking, because all of them depend on the old
  // parent.
  bool wasActive = owner_->ActiveInHierarchy();
  glm::vec3 p = Position();
  glm::quat q = Rotation();
  glm::vec3 s = LossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1.0f);
    // Undoes the new parent's scale axis by axis: a world scale of 6 under a parent of scale 2
    // becomes a local 3.
    localScale_ = s / ps;
    SetRotation(q);
    SetPosition(p);
  } else {
    // The local values are untouched, but the world values now follow another parent.
    MarkChanged();
  }
  bool nowActive = owner_->ActiveInHierarchy();
  // Moving between an active and an inactive parent counts as switching the object, so its subtree
  // gets the matching call-backs.
  if (wasActive != nowActive) owner_->PropagateActivation(nowActive);
}

Transform* Transform::GetChild(int index) const {
  // The range is a precondition: with assertions compiled out, a bad index reads outside the list.
  assert(index >= 0 && index < ChildCount() && "GetChild: index out of range, check ChildCount()");
  return children_[static_cast<size_t>(index)];
}

int Transform::SiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  // The object is already out of the list here, so size() is the last slot. Among three siblings,
  // index 9 clamps to 2 and puts it at the end.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

// Follows "a/b" one level of direct children at a time, inactive ones included. The first child
// with a matching name is taken without going back, so a later twin is not searched. An empty path
// gives this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->owner_->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine* engine, Scene* scene, std::string n)
    : name(std::move(n)), engine_(engine), scene_(scene) {}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent_)
    if (!t->owner_->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  // Under an inactive parent only the flag changes; the call-backs come when the parent's own
  // activation passes down.
  bool parentActive = !transform_.parent_ || transform_.parent_->owner_->ActiveInHierarchy();
  activeSelf_ = active;
  if (parentActive) PropagateActivation(active);
}

// Delivers create/enable (or disable) to the subtree whose active-in-hierarchy just changed.
// Children that are themselves inactive were not affected and are skipped.
void GameObject::PropagateActivation(bool nowActive) {
  // Copy the component list: call-backs may add components or children.
  std::vector<Component*> comps;
  for (auto& c : components_) comps.push_back(c.get());
  for (Component* c : comps) {
    if (c->destroying_) continue;
    if (nowActive) {
      if (!ActiveInHierarchy()) return;  // a call-back switched us off again
      if (!c->created_) {
        // Set before OnCreate, so that a nested activation from inside the call-back cannot create
        // the component again.
        c->created_ = true;
        engine_->ComponentCreated(c);
        c->OnCreate();
      }
      // Tested again because OnCreate may have disabled the component or switched the object off.
      // enableNotified_ records that OnEnable was sent, so OnDisable goes only to components that
      // had it.
      if (c->enabled_ && !c->enableNotified_ && ActiveInHierarchy()) {
        c->enableNotified_ = true;
        engine_->ComponentEnabled();
        c->OnEnable();
      }
    } else {
      if (c->enableNotified_) {
        c->enableNotified_ = false;
        c->OnDisable();
      }
      engine_->StopSequences(c);  // sequences die with their object's activity
    }
  }
  std::vector<Transform*> kids = transform_.children_;
  for (Transform* k : kids)
    if (k->owner_->activeSelf_ && !k->owner_->destroying_) k->owner_->PropagateActivation(nowActive);
}

// Takes ownership and sets the back pointers before any call-back, as OnCreate may use them. On an
// inactive object, creation waits for PropagateActivation.
void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  raw->engine_ = engine_;
  components_.push_back(std::move(c));
  ForgetLookups();
  if (ActiveInHierarchy() && !destroying_) {
    raw->created_ = true;
    engine_->ComponentCreated(raw);
    raw->OnCreate();
    if (raw->enabled_ && !raw->enableNotified_ && ActiveInHierarchy()) {
      raw->enableNotified_ = true;
      engine_->ComponentEnabled();
      raw->OnEnable();
    }
  }
}

namespace {
std::uint64_t g_componentEpoch = 0;
}
// One count for all objects: a caller that kept an earlier value learns that some object's lookups
// were cleared since, but not which.
std::uint64_t ComponentEpoch() { return g_componentEpoch; }

void GameObject::ForgetLookups() {
  lookups_.clear();
  ++g_componentEpoch;
}

// Being marked for destruction is not enough; the life record must have ended as well.
bool GameObject::IsGone(const Component* c) { return c->destroying_ && !c->LifeRecord()->alive; }

// Reaches each component that defines the operation, disabled ones included, and does not stop at
// the first. The copied list lets an operation add components.
bool GameObject::SendMessage(std::string_view operation, std::string_view argument) {
  bool any = false;
  std::vector<Component*> comps;
  for (auto& c : components_) comps.push_back(c.get());
  for (Component* c : comps)
    if (!c->destroying_ && c->CallOperation(operation, argument)) any = true;
  return any;
}

void GameObject::VisitTree(bool includeInactive, const std::function<bool(GameObject&)>& visit) {
  // Ancestors need checking only once, here; further down, each object's own flag is enough.
  if (!includeInactive && !ActiveInHierarchy()) return;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    if (!includeInactive && !g->activeSelf_) continue;
    // False from `visit` skips that object's children, while its siblings are still visited.
    if (!visit(*g)) continue;
    auto& kids = g->transform_.children_;
    // Pushed in reverse so that the first child is popped first: for children B and C, B and its
    // whole subtree come before C.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->owner_);
  }
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Before creation only the flag is kept; PropagateActivation or Attach reads it when the object
  // becomes active.
  if (!created_ || destroying_) return;
  if (enabled && !enableNotified_ && gameObject_->ActiveInHierarchy()) {
    enableNotified_ = true;
    engine_->ComponentEnabled();
    OnEnable();
  } else if (!enabled && enableNotified_) {
    enableNotified_ = false;
    OnDisable();
  }
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && gameObject_ && gameObject_->ActiveInHierarchy() && !destroying_;
}

void Component::DefineOperation(std::string name, std::function<void(std::string_view)> op) {
  operations_[std::move(name)] = std::move(op);
}
void Component::DefineOperation(std::string name, std::function<void()> op) {
  // Wrapped to fit the one-argument table; the argument is dropped. Defining a name again replaces
  // its earlier operation.
  operations_[std::move(name)] = [op = std::move(op)](std::string_view) { op(); };
}
bool Component::HasOperation(std::string_view name) const { return operations_.count(std::string(name)) > 0; }
bool Component::CallOperation(std::string_view name, std::string_view argument) {
  auto it = operations_.find(std::string(name));
  if (it == operations_.end()) return false;
  auto op = it->second;  // the operation may redefine itself
  op(argument);
  return true;
}

void Component::Invoke(const std::string& op, float delay) { engine_->AddInvoke(this, op, delay, -1.0); }
void Component::InvokeRepeating(const std::string& op, float delay, float interval) {
  // Raising the interval to at least 1e-4 keeps a zero or negative one apart from the -1 that
  // Invoke passes for a single call.
  engine_->AddInvoke(this, op, delay, std::max(interval, 1e-4f));
}
void Component::CancelInvoke(const std::string& op) { engine_->CancelInvoke(this, &op); }
void Component::CancelInvoke() { engine_->CancelInvoke(this, nullptr); }
bool Component::IsInvoking(const std::string& op) const { return engine_->IsInvoking(this, op); }

SequenceId Component::StartSequence(Sequence sequence) {
  // Attach sets engine_, so a component's constructor is too early to start a sequence.
  assert(engine_ && "StartSequence: the component must be attached to an object first");
  return engine_->AddSequence(this, sequence.Release());
}
void Component::StopSequence(SequenceId id) { engine_->StopSequence(this, id); }
void Component::StopAllSequences() { engine_->StopSequences(this); }

}  // namespace platform
