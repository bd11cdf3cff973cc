/*
 * Turns queued device events into per-frame input state and answers axis, button, key and touch
 * queries from it. The event methods only append closures to queue_; Sample polls the devices,
 * runs the closures in order and then advances the smoothed axis values. Pad buttons are folded
 * into the same held and edge sets as keyboard keys, so the button queries need one lookup path.
 * UI blocking and key consumption act on that state after a sample, which is why raw copies are
 * kept beside it. ScriptedDevice feeds timed actions through the same event methods, and the Input
 * functions forward to the current engine's system.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"

namespace platform {

namespace {

int Code(KeyCode k) { return static_cast<int>(k); }

float Approach(float v, float target, float step) {
  if (v < target) return std::min(v + step, target);
  if (v > target) return std::max(v - step, target);
  return v;
}

float DeadZoned(float v, float dead) {
  if (std::fabs(v) <= dead) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

AxisDefinition Digital(std::string name, std::vector<KeyCode> pos, std::vector<KeyCode> neg) {
  AxisDefinition d;
  d.name = std::move(name);
  d.positiveKeys = std::move(pos);
  d.negativeKeys = std::move(neg);
  return d;
}

AxisDefinition PadStick(std::string name, PadAxis axis) {
  AxisDefinition d;
  d.name = std::move(name);
  d.analog = AxisDefinition::Analog::PadAxis;
  d.padAxis = axis;
  d.deadZone = kStickDeadZone;
  return d;
}

// Reuses the stick setup and only swaps in the smaller trigger dead zone.
AxisDefinition PadTrigger(std::string name, PadAxis axis) {
  AxisDefinition d = PadStick(std::move(name), axis);
  d.deadZone = kTriggerDeadZone;
  return d;
}

// Has neither keys nor an analogue source, so the axis reads 1 while the button is held on some
// pad and 0 otherwise.
AxisDefinition PadButtonAxis(std::string name, PadButton b) {
  AxisDefinition d;
  d.name = std::move(name);
  d.padButtons = {b};
  return d;
}

// Only the scale limits these axes: they have no dead zone and are not clamped, so a 12 pixel move
// reads as 1.2.
AxisDefinition Mouse(std::string name, AxisDefinition::Analog a) {
  AxisDefinition d;
  d.name = std::move(name);
  d.analog = a;
  d.scale = 0.1f;
  return d;
}

}  // namespace

std::vector<AxisDefinition> InputSystem::DefaultAxes() {
  using K = KeyCode;
  std::vector<AxisDefinition> a;
  a.push_back(Digital("Horizontal", {K::RightArrow, K::D}, {K::LeftArrow, K::A}));
  a.push_back(Digital("Vertical", {K::UpArrow, K::W}, {K::DownArrow, K::S}));
  a.push_back(Digital("Jump", {K::Space}, {}));
  a.push_back(Digital("Submit", {K::Return}, {}));
  a.push_back(Digital("Cancel", {K::Escape}, {}));
  a.push_back(Mouse("Mouse X", AxisDefinition::Analog::MouseX));
  a.push_back(Mouse("Mouse Y", AxisDefinition::Analog::MouseY));
  a.push_back(Mouse("Mouse ScrollWheel", AxisDefinition::Analog::MouseWheel));
  a.push_back(PadStick("LeftAnalogHorizontal", PadAxis::LeftX));
  a.push_back(PadStick("LeftAnalogVertical", PadAxis::LeftY));
  a.push_back(PadStick("RightAnalogHorizontal", PadAxis::RightX));
  a.push_back(PadStick("RightAnalogVertical", PadAxis::RightY));
  a.push_back(PadTrigger("RT", PadAxis::RightTrigger));
  a.push_back(PadTrigger("LT", PadAxis::LeftTrigger));
  // Starts as a right-trigger axis to inherit its dead zone, then becomes a difference: right at
  // 1.0 and left at 0.25 read as 0.75, and both fully pressed cancel to 0.
  AxisDefinition triggers = PadTrigger("Triggers", PadAxis::RightTrigger);
  triggers.analog = AxisDefinition::Analog::PadAxisDifference;
  triggers.padAxisNegative = PadAxis::LeftTrigger;
  a.push_back(triggers);
  a.push_back(PadButtonAxis("A", PadButton::A));
  a.push_back(PadButtonAxis("B", PadButton::B));
  a.push_back(PadButtonAxis("X", PadButton::X));
  a.push_back(PadButtonAxis("Y", PadButton::Y));
  a.push_back(PadButtonAxis("LB", PadButton::LeftShoulder));
  a.push_back(PadButtonAxis("RB", PadButton::RightShoulder));
  a.push_back(PadButtonAxis("Back", PadButton::Back));
  a.push_back(PadButtonAxis("Start", PadButton::Start));
  a.push_back(PadButtonAxis("LeftAnalogueClick", PadButton::LeftStick));
  a.push_back(PadButtonAxis("RightAnalogueClick", PadButton::RightStick));
  return a;
}

InputSystem::InputSystem() : InputSystem(DefaultAxes()) {}

InputSystem::InputSystem(std::vector<AxisDefinition> axes) {
  // Going through DefineAxis keeps names unique: a later entry of the list replaces an earlier one
  // with the same name.
  for (auto& d : axes) DefineAxis(std::move(d));
}

InputSystem::~InputSystem() = default;

void InputSystem::DefineAxis(AxisDefinition axis) {
  for (auto& s : axes_)
    if (s.def.name == axis.name) {
      s.def = std::move(axis);
      // The smoothed value was built up from the old keys, so the new definition starts from rest.
      s.value = 0.0f;
      return;
    }
  axes_.push_back(AxisState{std::move(axis), 0.0f});
}

bool InputSystem::HasAxis(std::string_view name) const { return Axis(name) != nullptr; }

void InputSystem::AddDevice(std::unique_ptr<InputDevice> device) { devices_.push_back(std::move(device)); }

// ---------------------------------------------------------------- events (queued)

void InputSystem::KeyDown(KeyCode key) {
  // The closure holds its arguments by value because it runs later, inside Sample. The tap is
  // called first and at that moment, so it receives events in applied order, including ones that
  // then change nothing, such as a repeated key down.
  queue_.push_back([this, key] {
    if (tap_) tap_->KeyDown(key);
    SetKey(key, true);
  });
}
void InputSystem::KeyUp(KeyCode key) {
  queue_.push_back([this, key] {
    if (tap_) tap_->KeyUp(key);
    SetKey(key, false);
  });
}

void InputSystem::TextInput(const std::string& utf8) {
  queue_.push_back([this, utf8] {
    if (tap_) tap_->TextInput(utf8);
    // Several text events may arrive between two samples; they are joined here and published
    // together by Sample.
    pendingTyped_ += utf8;
  });
}

void InputSystem::PadAdded(int deviceId) {
  queue_.push_back([this, deviceId] {
    if (tap_) tap_->PadAdded(deviceId);
    // A pad that already has a slot keeps it and its state; adding it again does nothing.
    if (SlotOf(deviceId) > 0) return;
    for (int s = 1; s <= kMaxPads; ++s)
      if (!pads_[s].present) {
        pads_[s] = Pad{};
        pads_[s].deviceId = deviceId;
        pads_[s].present = true;
        return;
      }
    Log::Warningf("Input: more than {} game pads; pad {} ignored", kMaxPads, deviceId);
  });
}

void InputSystem::PadRemoved(int deviceId) {
  queue_.push_back([this, deviceId] {
    if (tap_) tap_->PadRemoved(deviceId);
    int s = SlotOf(deviceId);
    if (s <= 0) return;
    // Buttons are released one by one before the slot is wiped, so that their keys leave held_ and
    // report an up edge. Wiping first would lose track of which keys were still down.
    for (int b = 0; b < kPadButtonCount; ++b)
      if (pads_[s].buttons[b]) {
        pads_[s].buttons[b] = false;
        UpdatePadKey(s, b);
      }
    pads_[s] = Pad{};
  });
}

void InputSystem::PadAxisMoved(int deviceId, PadAxis axis, float value) {
  queue_.push_back([this, deviceId, axis, value] {
    if (tap_) tap_->PadAxisMoved(deviceId, axis, value);
    int s = SlotOf(deviceId);
    // Non-finite values are dropped here because std::clamp would let a NaN through, and it would
    // then stay in the slot's axis.
    if (s <= 0 || !std::isfinite(value)) return;
    pads_[s].axes[static_cast<int>(axis)] = std::clamp(value, -1.0f, 1.0f);
  });
}

void InputSystem::PadButtonChanged(int deviceId, PadButton button, bool down) {
  queue_.push_back([this, deviceId, button, down] {
    if (tap_) tap_->PadButtonChanged(deviceId, button, down);
    int s = SlotOf(deviceId);
    int b = static_cast<int>(button);
    // The range check protects the button array and also keeps the key code inside the 20 codes of
    // this slot.
    if (s <= 0 || b < 0 || b >= kPadButtonCount) return;
    if (pads_[s].buttons[b] == down) return;
    pads_[s].buttons[b] = down;
    UpdatePadKey(s, b);
  });
}

void InputSystem::PointerDown(int pointerId, glm::vec2 position) {
  queue_.push_back([this, pointerId, position] {
    if (tap_) tap_->PointerDown(pointerId, position);
    if (pointerId == kMousePointer) {
      mousePosition_ = position;
      SetKey(KeyCode::Mouse0, true);
      return;
    }
    // An id already in the list is ignored, which keeps finger ids unique in touches_.
    for (auto& t : touches_)
      if (t.fingerId == pointerId) return;
    touches_.push_back(Touch{pointerId, position, {0, 0}, TouchPhase::Began});
  });
}

void InputSystem::PointerUp(int pointerId, glm::vec2 position) {
  queue_.push_back([this, pointerId, position] {
    if (tap_) tap_->PointerUp(pointerId, position);
    if (pointerId == kMousePointer) {
      mousePosition_ = position;
      SetKey(KeyCode::Mouse0, false);
      return;
    }
    for (auto& t : touches_)
      if (t.fingerId == pointerId) {
        // The delta adds to moves applied earlier in the same sample. The touch stays in the list
        // as Ended, so the game can see it for this frame, and the next Sample removes it.
        t.deltaPosition += position - t.position;
        t.position = position;
        t.phase = TouchPhase::Ended;
      }
  });
}

void InputSystem::PointerMove(int pointerId, glm::vec2 position) {
  queue_.push_back([this, pointerId, position] {
    if (tap_) tap_->PointerMove(pointerId, position);
    if (pointerId == kMousePointer) {
      mousePosition_ = position;
      return;
    }
    for (auto& t : touches_)
      if (t.fingerId == pointerId && t.phase != TouchPhase::Ended) {
        t.deltaPosition += position - t.position;
        t.position = position;
        // A new touch stays Began even if it moves within its first sample; otherwise the game
        // could miss its start. The movement still shows in deltaPosition.
        if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
      }
  });
}

void InputSystem::MouseMoved(glm::vec2 delta) {
  queue_.push_back([this, delta] {
    if (tap_) tap_->MouseMoved(delta);
    pendingMouseDelta_ += delta;
  });
}

void InputSystem::MouseWheel(float steps) {
  queue_.push_back([this, steps] {
    if (tap_) tap_->MouseWheel(steps);
    pendingWheel_ += steps;
  });
}

void InputSystem::Acceleration(glm::vec3 g) {
  queue_.push_back([this, g] {
    if (tap_) tap_->Acceleration(g);
    acceleration_ = g;
  });
}

void InputSystem::SetKey(KeyCode key, bool down) {
  int c = Code(key);
  bool was = held_.count(c) > 0;
  // Only real changes make edges, so keyboard auto-repeat does not report a second down. A press
  // and release within one sample leaves the key in both down_ and up_ but not in held_.
  if (down == was) return;
  if (down) {
    held_.insert(c);
    down_.insert(c);
  } else {
    held_.erase(c);
    up_.insert(c);
  }
}

// A pad button is held as a key of its slot; the "any pad" key is held while any slot holds it.
void InputSystem::UpdatePadKey(int slot, int button) {
  // Button 3 of slot 2 is code 400 + 2 * 20 + 3 = 443, and its any-pad twin is 403. While another
  // pad still holds the button, the any-pad key sees no change and so gives no edge.
  SetKey(JoystickButton(slot, button), pads_[slot].buttons[button]);
  bool any = false;
  for (int s = 1; s <= kMaxPads; ++s) any = any || (pads_[s].present && pads_[s].buttons[button]);
  SetKey(JoystickButton(0, button), any);
}

// Returns 0 for an unknown device, which is unambiguous because pad slots start at 1.
int InputSystem::SlotOf(int deviceId) const {
  for (int s = 1; s <= kMaxPads; ++s)
    if (pads_[s].present && pads_[s].deviceId == deviceId) return s;
  return 0;
}

std::vector<int> InputSystem::ConnectedPadSlots() const {
  std::vector<int> out;
  for (int s = 1; s <= kMaxPads; ++s)
    if (pads_[s].present) out.push_back(s);
  return out;
}

// ---------------------------------------------------------------- sample

void InputSystem::Sample(float unscaledDeltaTime) {
  // The clock advances before the devices are polled, so they see the time of this sample. The
  // edges of the last frame must be cleared before new events are applied.
  clock_ += unscaledDeltaTime;
  down_.clear();
  up_.clear();
  // Touches that ended last frame leave; the rest are stationary until they move again.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                 touches_.end());
  for (auto& t : touches_) {
    t.deltaPosition = {0, 0};
    t.phase = TouchPhase::Stationary;
  }
  // Polling comes before the queue is taken, so what the devices send now still counts in this
  // sample.
  for (auto& d : devices_) d->Poll(*this, clock_);
  std::vector<Event> events;
  // The queue is swapped out before it runs. An event queued while these are applied waits for the
  // next sample and cannot disturb the loop.
  events.swap(queue_);
  for (const auto& e : events) Apply(e);
  mouseDelta_ = pendingMouseDelta_;
  wheel_ = pendingWheel_;
  pendingMouseDelta_ = {0, 0};
  pendingWheel_ = 0.0f;
  // After the swap pendingTyped_ holds last frame's text, hence the clear.
  typed_.swap(pendingTyped_);
  pendingTyped_.clear();
  // Copied after the events and before the UI can consume keys, so RawKeyDown still reports the
  // full set.
  rawDown_ = down_;
  // Touches the UI held that have gone are forgotten.
  std::erase_if(blockedTouches_, [this](int id) {
    return std::none_of(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
  });
  // Runs after the events and the pruning of blocked ids, since it is built from both lists.
  RefreshGameTouches();

  // A negative frame time would turn the steps round and push values away from their targets, so
  // it counts as 0.
  const float dt = std::max(0.0f, unscaledDeltaTime);
  for (auto& s : axes_) {
    float raw = DigitalRaw(s.def);
    if (raw == 0.0f) {
      s.value = Approach(s.value, 0.0f, kAxisGravity * dt);
    } else {
      // Reversing drops the old value first: at 0.5 with the opposite key held and a 0.1 s frame,
      // the value goes to 0 and then to -0.3 in this one sample.
      if (kAxisSnap && s.value * raw < 0.0f) s.value = 0.0f;
      s.value = Approach(s.value, raw, kAxisSensitivity * dt);
    }
  }
}

// ---------------------------------------------------------------- queries

const InputSystem::AxisState* InputSystem::Axis(std::string_view name) const {
  // The returned pointer goes into axes_, so it must not be kept across a DefineAxis call, which
  // may reallocate the vector.
  for (const auto& s : axes_)
    if (s.def.name == name) return &s;
  return nullptr;
}

// Each side counts once however many of its keys are held, so D and the right arrow together give
// 1. Opposite sides cancel to 0, which Sample treats like a release.
float InputSystem::DigitalRaw(const AxisDefinition& d) const {
  float v = 0.0f;
  for (KeyCode k : d.positiveKeys)
    if (held_.count(Code(k))) { v += 1.0f; break; }
  for (KeyCode k : d.negativeKeys)
    if (held_.count(Code(k))) { v -= 1.0f; break; }
  return v;
}

float InputSystem::AnalogValue(const AxisDefinition& d) const {
  using A = AxisDefinition::Analog;
  switch (d.analog) {
    case A::None: return 0.0f;
    case A::MouseX: return mouseBlocked_ ? 0.0f : mouseDelta_.x * d.scale;
    case A::MouseY: return mouseBlocked_ ? 0.0f : mouseDelta_.y * d.scale;
    case A::MouseWheel: return mouseBlocked_ ? 0.0f : wheel_ * d.scale;
    case A::PadAxis:
    case A::PadAxisDifference: {
      float best = 0.0f;
      for (int s = 1; s <= kMaxPads; ++s) {
        if (!pads_[s].present) continue;
        float v = pads_[s].axes[static_cast<int>(d.padAxis)];
        // The difference is taken before the dead zone, so triggers at 0.60 and 0.58 leave 0.02,
        // which reads as 0.
        if (d.analog == A::PadAxisDifference) v -= pads_[s].axes[static_cast<int>(d.padAxisNegative)];
        v = DeadZoned(v, d.deadZone);
        // The pad with the larger deflection wins, whatever its sign; on a tie the lower slot
        // keeps its value.
        if (std::fabs(v) > std::fabs(best)) best = v;
      }
      return best;
    }
  }
  return 0.0f;
}

// Looks at positive keys and pad buttons only; negative keys move an axis but never count as its
// button. Pads are read through the any-pad codes that UpdatePadKey maintains.
bool InputSystem::ButtonHeld(const AxisDefinition& d) const {
  for (KeyCode k : d.positiveKeys)
    if (held_.count(Code(k))) return true;
  for (PadButton b : d.padButtons)
    if (held_.count(Code(JoystickButton(0, static_cast<int>(b))))) return true;
  return false;
}

// Callers pass down_ or up_. Since pads go through the any-pad code, a second pad pressing a
// button the first one still holds gives no new edge.
bool InputSystem::ButtonEdge(const AxisDefinition& d, const std::unordered_set<int>& edges) const {
  for (KeyCode k : d.positiveKeys)
    if (edges.count(Code(k))) return true;
  for (PadButton b : d.padButtons)
    if (edges.count(Code(JoystickButton(0, static_cast<int>(b))))) return true;
  return false;
}

namespace {
// Compares magnitudes but returns the signed value: 0.4 and -0.7 give -0.7. A tie keeps the first
// argument.
float Strongest(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }
}  // namespace

float InputSystem::GetAxis(std::string_view name) const {
  const AxisState* s = Axis(name);
  if (!s) {
    // insert reports whether the name is new, which limits the log to one error per name even when
    // this is called each frame.
    if (unknownLogged_.insert(std::string(name)).second) Log::Errorf("Input axis '{}' is not defined", name);
    return 0.0f;
  }
  // The smoothed part was computed in Sample, so repeated calls within a frame do not advance it.
  float v = Strongest(s->value, AnalogValue(s->def));
  if (!s->def.padButtons.empty() && ButtonHeld(s->def)) v = Strongest(v, 1.0f);
  return v;
}

float InputSystem::GetAxisRaw(std::string_view name) const {
  const AxisState* s = Axis(name);
  if (!s) {
    if (unknownLogged_.insert(std::string(name)).second) Log::Errorf("Input axis '{}' is not defined", name);
    return 0.0f;
  }
  // Differs from GetAxis only in using the keys' present -1, 0 or 1 instead of the smoothed value.
  float v = Strongest(DigitalRaw(s->def), AnalogValue(s->def));
  if (!s->def.padButtons.empty() && ButtonHeld(s->def)) v = Strongest(v, 1.0f);
  return v;
}

bool InputSystem::GetButton(std::string_view name) const {
  const AxisState* s = Axis(name);
  // An unknown name reads as not pressed and, unlike in GetAxis, logs nothing.
  return s && ButtonHeld(s->def);
}
bool InputSystem::GetButtonDown(std::string_view name) const {
  const AxisState* s = Axis(name);
  return s && ButtonEdge(s->def, down_);
}
bool InputSystem::GetButtonUp(std::string_view name) const {
  const AxisState* s = Axis(name);
  return s && ButtonEdge(s->def, up_);
}
bool InputSystem::GetKey(KeyCode key) const {
  // A blocked mouse hides only the mouse button codes; other keys still read normally.
  return !(mouseBlocked_ && IsMouseKey(Code(key))) && held_.count(Code(key)) > 0;
}
bool InputSystem::GetKeyDown(KeyCode key) const {
  return !(mouseBlocked_ && IsMouseKey(Code(key))) && down_.count(Code(key)) > 0;
}
bool InputSystem::GetKeyUp(KeyCode key) const {
  return !(mouseBlocked_ && IsMouseKey(Code(key))) && up_.count(Code(key)) > 0;
}

void InputSystem::BlockPointer(int pointerId, bool blocked) {
  if (pointerId == kMousePointer) {
    // The mouse block lasts until it is lifted by another call, whereas Sample forgets a touch
    // block once its touch is gone.
    mouseBlocked_ = blocked;
    return;
  }
  if (blocked) blockedTouches_.insert(pointerId);
  else blockedTouches_.erase(pointerId);
  // Rebuilt at once so that Touches() reflects the change within the current frame.
  RefreshGameTouches();
}

bool InputSystem::PointerBlocked(int pointerId) const {
  return pointerId == kMousePointer ? mouseBlocked_ : blockedTouches_.count(pointerId) > 0;
}

void InputSystem::RefreshGameTouches() {
  gameTouches_.clear();
  for (const Touch& t : touches_)
    if (!blockedTouches_.count(t.fingerId)) gameTouches_.push_back(t);
}

// Removes only the down edge. The key stays in held_, so GetKey still reads true, and its later
// release is still reported.
void InputSystem::ConsumeKey(KeyCode key) { down_.erase(Code(key)); }

float InputSystem::RawPadAxis(PadAxis axis) const {
  float best = 0.0f;
  for (int s = 1; s <= kMaxPads; ++s)
    if (pads_[s].present) best = Strongest(best, pads_[s].axes[static_cast<int>(axis)]);
  return best;
}

// ---------------------------------------------------------------- scripted device

void ScriptedDevice::At(double time, Action action) { actions_.emplace_back(time, std::move(action)); }

// Due actions run in the order they were added, not by time. The list is moved out first because
// an action may call At, which would otherwise grow the vector being walked; such additions wait
// for the next poll even if already due.
void ScriptedDevice::Poll(InputEvents& sink, double unscaledTime) {
  std::vector<std::pair<double, Action>> later;
  auto due = std::move(actions_);
  actions_.clear();
  for (auto& [t, a] : due) {
    // The tolerance lets an action set for 1.0 fire when the summed clock stands at 0.9999995
    // instead of a frame later.
    if (t <= unscaledTime + 1e-6) a(sink);  // the clock sums float frame times
    else later.emplace_back(t, std::move(a));
  }
  // Actions added by the ones that ran stay after the ones still waiting.
  later.insert(later.end(), std::make_move_iterator(actions_.begin()), std::make_move_iterator(actions_.end()));
  actions_ = std::move(later);
}

// ---------------------------------------------------------------- statics

namespace Input {
// Looked up on each call, so the helpers follow a change of the current engine. Null is a normal
// result here and the helpers below turn it into neutral values.
InputSystem* System() {
  if (!Engine::HasCurrent()) return nullptr;
  return Engine::Current().input().AsSystem();
}
float GetAxis(std::string_view n) { auto* s = System(); return s ? s->GetAxis(n) : 0.0f; }
float GetAxisRaw(std::string_view n) { auto* s = System(); return s ? s->GetAxisRaw(n) : 0.0f; }
bool GetButton(std::string_view n) { auto* s = System(); return s && s->GetButton(n); }
bool GetButtonDown(std::string_view n) { auto* s = System(); return s && s->GetButtonDown(n); }
bool GetButtonUp(std::string_view n) { auto* s = System(); return s && s->GetButtonUp(n); }
bool GetKey(KeyCode k) { auto* s = System(); return s && s->GetKey(k); }
bool GetKeyDown(KeyCode k) { auto* s = System(); return s && s->GetKeyDown(k); }
bool GetKeyUp(KeyCode k) { auto* s = System(); return s && s->GetKeyUp(k); }
bool AnyKey() { auto* s = System(); return s && s->AnyKey(); }
bool AnyKeyDown() { auto* s = System(); return s && s->AnyKeyDown(); }
int TouchCount() { auto* s = System(); return s ? static_cast<int>(s->Touches().size()) : 0; }
Touch GetTouch(int i) {
  auto* s = System();
  // The index runs over the same list TouchCount measures, which leaves out touches blocked by the
  // UI.
  if (!s || i < 0 || i >= static_cast<int>(s->Touches().size())) return Touch{};
  return s->Touches()[i];
}
// The fallback equals the initial acceleration_ of a system, so without one the device reads as
// lying flat instead of in free fall.
glm::vec3 Acceleration() { auto* s = System(); return s ? s->Acceleration() : glm::vec3(0, 0, -1); }
glm::vec2 MousePosition() { auto* s = System(); return s ? s->MousePosition() : glm::vec2(0); }
}  // namespace Input

}  // namespace platform
