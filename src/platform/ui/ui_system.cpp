// Layout, finding, focus and the delivery of pointer and navigation events.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui/ui.h"

namespace platform::ui {

namespace {

// glm matrices are stored by column, so the offset goes into the third column.
glm::mat3 Translate(glm::vec2 t) {
  glm::mat3 m(1.0f);
  m[2] = glm::vec3(t, 1.0f);
  return m;
}

// The local turn and scale of an element's object as a 2D matrix.
glm::mat3 TurnAndScale(const Transform& t) {
  // The angle is read off the turned x axis as seen in the xy plane, since a flat element needs
  // one angle and not a quaternion.
  const glm::vec3 x = t.LocalRotation() * glm::vec3(1, 0, 0);
  const float a = std::atan2(x.y, x.x);
  const glm::vec3 s = t.LocalScale();
  glm::mat3 m(1.0f);
  const float c = std::cos(a), sn = std::sin(a);
  m[0] = glm::vec3(c * s.x, sn * s.x, 0);
  m[1] = glm::vec3(-sn * s.y, c * s.y, 0);
  return m;
}

// The upright box around the four transformed corners. For a turned element it is larger than the
// element itself, so it tells where the element lies but not its exact shape.
Rect Bounds(const glm::mat3& m, const Rect& r) {
  const glm::vec2 corners[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (const glm::vec2& c : corners) {
    const glm::vec3 p = m * glm::vec3(c, 1.0f);
    lo = glm::min(lo, glm::vec2(p));
    hi = glm::max(hi, glm::vec2(p));
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace

// ------------------------------------------------------------------ canvas

float Canvas::ScaleFactor() { return static_cast<float>(Screen::Height()) / kReferenceHeight; }

// The height is fixed at kReferenceHeight and the width follows the screen's shape, so a wider
// window gains canvas width while sizes given in canvas units keep their share of the height.
glm::vec2 Canvas::Size() {
  return {static_cast<float>(Screen::Width()) / ScaleFactor(), kReferenceHeight};
}

glm::vec2 Canvas::ScreenToCanvas(glm::vec2 p) { return p / ScaleFactor(); }
glm::vec2 Canvas::CanvasToScreen(glm::vec2 p) { return p * ScaleFactor(); }

std::vector<Canvas*> Canvas::All() {
  std::vector<Canvas*> all;
  for (Canvas* c : FindObjectsOfType<Canvas>())
    if (c->enabled()) all.push_back(c);
  // The sort is stable, so canvases with equal sortingOrder stay in the order in which they were
  // found. Later ones are drawn above and are hit first.
  std::stable_sort(all.begin(), all.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return all;
}

GameObject* CreateCanvas(std::string name, int sortingOrder) {
  GameObject* g = CreateObject(std::move(name));
  g->AddComponent<Canvas>()->sortingOrder = sortingOrder;
  return g;
}

// ------------------------------------------------------------------ the system's state

struct PointerState {
  // Handles rather than raw pointers, as these outlive the frame. Get() is tested for null before
  // the element is used.
  Handle<Element> hover, press;
  glm::vec2 last{0.0f};
  bool owned = false;         // the press is the UI's
  bool unblockNext = false;   // released: hand the pointer back to the game next frame
};

struct UiSystem::State {
  std::vector<Element*> order;  // the last layout's active elements, drawing order
  std::map<int, PointerState> pointers;
  Handle<Selectable> focus;
  // Navigation: which direction is held (0 up, 1 down, 2 left, 3 right) and when it repeats.
  int heldDirection = -1;
  // Seconds since the direction was pressed, and the value of heldFor at which it next repeats.
  double heldFor = 0.0, nextRepeat = 0.0;
  bool stick[4] = {};
};

UiSystem::UiSystem() : state_(std::make_unique<State>()) {}
UiSystem::~UiSystem() = default;

UiSystem* UiSystem::Current() {
  if (!Engine::HasCurrent()) return nullptr;
  // Null also when the engine's UI is some other implementation, so callers must test the result
  // and not just whether an engine exists.
  return dynamic_cast<UiSystem*>(&Engine::Current().ui());
}

// ------------------------------------------------------------------ layout

namespace {
void Walk(GameObject& g, const glm::mat3& parentToCanvas, const Rect& parentRect, std::vector<Element*>& out);

void LayOutElement(Element& e, const glm::mat3& parentToCanvas, const Rect& p, glm::mat3& toCanvas, Rect& local,
                   Rect& world) {
  const glm::vec2 pmin(p.x, p.y), psize(p.w, p.h);
  const glm::vec2 amin = pmin + psize * e.anchorMin, amax = pmin + psize * e.anchorMax;
  // A negative size may exceed the anchored span. Clamping at zero keeps the rectangle from
  // turning inside out.
  const glm::vec2 size = glm::max(amax - amin + e.size, glm::vec2(0.0f));
  const glm::vec2 pivotAt = amin + (amax - amin) * e.pivot + e.Position();
  toCanvas = parentToCanvas * Translate(pivotAt) * TurnAndScale(e.transform());
  // The origin of the local rectangle is the pivot, which makes the turn and scale act about the
  // pivot.
  local = {-size.x * e.pivot.x, -size.y * e.pivot.y, size.x, size.y};
  world = Bounds(toCanvas, local);
}
}  // namespace

// Lets Walk, a free function, store a layout result in an element. The three values belong
// together and are written at once.
struct LayoutAccess {
  static void Set(Element& e, const glm::mat3& m, const Rect& local, const Rect& world) {
    e.toCanvas_ = m;
    e.local_ = local;
    e.world_ = world;
  }
};

namespace {
// Goes depth first and adds a parent before its children, and siblings by child index. This order
// is the drawing order, and the hit test and the modal search depend on it by reading the list
// backwards.
void Walk(GameObject& g, const glm::mat3& parentToCanvas, const Rect& parentRect, std::vector<Element*>& out) {
  Transform& t = g.transform();
  for (int i = 0; i < t.ChildCount(); ++i) {
    GameObject* child = t.GetChild(i)->gameObject();
    // Skipping here drops the whole subtree, so children of an inactive object are not laid out,
    // drawn in order or hit.
    if (!child->ActiveSelf() || child->IsDestroying()) continue;
    Element* e = child->GetComponent<Element>();
    if (!e || !e->enabled()) {
      Walk(*child, parentToCanvas, parentRect, out);  // plain objects pass their parent's frame on
      continue;
    }
    glm::mat3 m;
    Rect local, world;
    LayOutElement(*e, parentToCanvas, parentRect, m, local, world);
    LayoutAccess::Set(*e, m, local, world);
    out.push_back(e);
    // Children are placed inside this element's local rectangle and through its matrix, so its
    // turn and scale carry down to them.
    Walk(*child, m, local, out);
  }
}
}  // namespace

// Rebuilds the list from nothing. Each canvas starts with the full canvas rectangle and an
// identity matrix, and lower sortingOrder goes first, so one list covers the stacking of all the
// canvases.
void UiSystem::LayoutAll() {
  auto t0 = std::chrono::steady_clock::now();
  state_->order.clear();
  const glm::vec2 size = Canvas::Size();
  for (Canvas* c : Canvas::All()) Walk(*c->gameObject(), glm::mat3(1.0f), Rect{0, 0, size.x, size.y}, state_->order);
  stats_.elements = static_cast<int>(state_->order.size());
  stats_.layoutMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Layout() {
  if (UiSystem* s = UiSystem::Current()) s->LayoutAll();
}

// Lays out before answering, so a caller sees changes made since the last frame. The list is a
// copy, but its pointers are plain ones and should not be kept across frames.
std::vector<Element*> ActiveElements() {
  UiSystem* s = UiSystem::Current();
  if (!s) return {};
  s->LayoutAll();
  return s->Elements();
}

const std::vector<Element*>& UiSystem::Elements() const { return state_->order; }

// ------------------------------------------------------------------ finding

Element* FindElement(std::string_view path) {
  if (path.empty()) return nullptr;
  // For "Menu/Play/Label" the object Menu is looked for by name and the rest, "Play/Label", is
  // passed to Transform::Find from there. A path without a slash names the element's own object.
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  Element* found = nullptr;
  ForEachObject(false, [&](GameObject& g) {
    // Objects outside a canvas don't count. The first match that yields an element wins; an object
    // with the right name but without the wanted child or element does not end the search, so
    // another of the same name may still answer.
    if (found || g.name != first || g.IsDestroying() || !g.GetComponentInParent<Canvas>()) return;
    if (rest.empty()) {
      if (Element* e = g.GetComponent<Element>()) found = e;
      return;
    }
    Transform* t = g.transform().Find(rest);
    if (t && t->gameObject()->ActiveInHierarchy())
      if (Element* e = t->gameObject()->GetComponent<Element>()) found = e;
  });
  return found;
}

// ------------------------------------------------------------------ focus

Selectable* Focused() {
  UiSystem* s = UiSystem::Current();
  return s ? s->state_->focus.Get() : nullptr;
}

void SetFocus(Selectable* selectable) {
  UiSystem* s = UiSystem::Current();
  if (!s) return;
  Selectable* old = s->state_->focus.Get();
  // Returning early matters for a click into the field being edited: it is already the focus, and
  // its edit must go on.
  if (old == selectable) return;
  // The old control is closed down while it is still the focus; the new one takes over only after
  // that.
  if (auto* f = dynamic_cast<InputField*>(old)) f->EndEdit();
  if (auto* d = dynamic_cast<Dropdown*>(old)) d->Close();
  s->state_->focus = Handle<Selectable>(selectable);
}

// A press that began on the UI still counts after the pointer has been dragged off it, until the
// release. An id that was never seen gives false, and find() avoids creating an entry for it.
bool PointerOverUi(int pointerId) {
  UiSystem* s = UiSystem::Current();
  if (!s) return false;
  auto it = s->state_->pointers.find(pointerId);
  if (it == s->state_->pointers.end()) return false;
  return it->second.owned || static_cast<bool>(it->second.hover);
}

// ------------------------------------------------------------------ events

namespace {

// The topmost active modal panel, or null.
Panel* ModalScope(const std::vector<Element*>& order) {
  // Read from the back, so that of several open modal panels the one drawn last takes the input.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (auto* p = dynamic_cast<Panel*>(*it); p && p->modal) return p;
  return nullptr;
}

bool InScope(const Element* e, const Panel* scope) {
  return !scope || e->transform().IsChildOf(&scope->transform());
}

Element* HitTest(const std::vector<Element*>& order, glm::vec2 p, const Panel* scope) {
  // From the last drawn to the first, so the element on top gets the pointer. One with
  // raycastTarget off lets it through to what lies beneath.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Element* e = *it;
    if (e->raycastTarget && InScope(e, scope) && e->Contains(p)) return e;
  }
  return nullptr;
}

std::vector<Selectable*> Navigable(const std::vector<Element*>& order, const Panel* scope) {
  std::vector<Selectable*> out;
  for (Element* e : order)
    if (auto* s = dynamic_cast<Selectable*>(e); s && s->interactable && s->navigable && InScope(s, scope))
      out.push_back(s);
  return out;
}

// The nearest candidate in direction d from `from`: among those within 45 degrees of d first (so
// a control straight to the right wins over a nearer one up and to the right), scored by the
// distance along d plus twice the sideways distance; only when none lies in that cone, any
// candidate ahead.
Selectable* Neighbour(const std::vector<Selectable*>& candidates, const Selectable* from, glm::vec2 d) {
  // With d pointing right, a control at offset (100, 0) scores 100 and one at (60, 30) scores 60 +
  // 2 x 30 = 120, so the straight one wins. One at (40, 50) scores 140 but lies outside the cone,
  // as 50 > 40, and is used only if the cone is empty.
  const glm::vec2 c = from->Centre();
  Selectable* best[2] = {nullptr, nullptr};  // in the cone, ahead at all
  float bestScore[2] = {1e30f, 1e30f};
  for (Selectable* s : candidates) {
    if (s == from) continue;
    const glm::vec2 v = s->Centre() - c;
    const float along = glm::dot(v, d);
    // Skips what is behind, and what is level to within one unit, so rounding in the layout can't
    // make a control of the same row count as above or below.
    if (along <= 1.0f) continue;
    const float side = std::fabs(v.x * d.y - v.y * d.x);
    const float score = along + 2.0f * side;
    const int k = side <= along ? 0 : 1;
    if (score < bestScore[k]) {
      bestScore[k] = score;
      best[k] = s;
    }
  }
  return best[0] ? best[0] : best[1];
}

// The first to focus: the topmost, then leftmost.
Selectable* FirstOf(const std::vector<Selectable*>& candidates) {
  Selectable* best = nullptr;
  for (Selectable* s : candidates) {
    if (!best) {
      best = s;
      continue;
    }
    // Centres within one unit of height count as one row. At (300, 500) and (100, 500.5) the
    // second wins by its smaller x; y grows upwards, so the larger y is the higher.
    const glm::vec2 a = s->Centre(), b = best->Centre();
    if (a.y > b.y + 1.0f || (std::fabs(a.y - b.y) <= 1.0f && a.x < b.x)) best = s;
  }
  return best;
}

// PadDown reads slot 0, but the same button can also be read through the other slots, so it is
// consumed in each of them.
void ConsumePadButton(InputSystem& in, PadButton b) {
  for (int slot = 0; slot <= kMaxPads; ++slot) in.ConsumeKey(JoystickButton(slot, static_cast<int>(b)));
}

// The raw state is read here, not the state the game sees.
bool PadDown(const InputSystem& in, PadButton b) { return in.RawKeyDown(JoystickButton(0, static_cast<int>(b))); }
bool PadHeld(const InputSystem& in, PadButton b) { return in.RawKey(JoystickButton(0, static_cast<int>(b))); }

}  // namespace

// The order is the same for each event: the element's own flag if there is one, then its handler,
// then the listeners. A listener thus finds the element already changed by the event.
struct EventAccess {
  static void Down(Element& e, const PointerEvent& ev) {
    e.pressed_ = true;
    e.HandlePointerDown(ev);
    e.onPointerDown.Invoke(ev);
  }
  static void Up(Element& e, const PointerEvent& ev, bool over) {
    e.pressed_ = false;
    e.HandlePointerUp(ev, over);
    e.onPointerUp.Invoke(ev);
  }
  static void Drag(Element& e, const PointerEvent& ev) {
    e.HandleDrag(ev);
    e.onDrag.Invoke(ev);
  }
  static void Hover(Element& e, const PointerEvent& ev, bool on) {
    e.hovered_ = on;
    (on ? e.onPointerEnter : e.onPointerLeave).Invoke(ev);
  }
};

// Layout must come first: Deliver tests pointers against the list and rectangles it leaves behind
// and does not lay out again.
void UiSystem::Process(float unscaledDeltaTime) {
  LayoutAll();
  auto t0 = std::chrono::steady_clock::now();
  Deliver(unscaledDeltaTime);
  stats_.eventsMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Handles one pointer for one frame, in the order hover, press or drag, release. The position of
// the previous call gives the delta, so ps.last is written at the very end.
void UiSystem::Pointer(int id, glm::vec2 screen, bool down, bool up, bool held) {
  InputSystem* in = Input::System();
  State& st = *state_;
  const glm::vec2 pos = Canvas::ScreenToCanvas(screen);
  PointerState& ps = st.pointers[id];
  // This comes before the press below, so a new press in the same call can block the pointer
  // again.
  if (ps.unblockNext) {
    ps.unblockNext = false;
    if (in) in->BlockPointer(id, false);
  }
  const Panel* scope = ModalScope(st.order);
  Element* hit = HitTest(st.order, pos, scope);
  PointerEvent ev{id, pos, pos - ps.last};

  Dropdown* open = dynamic_cast<Dropdown*>(st.focus.Get());
  if (open && !open->expanded()) open = nullptr;
  // The options of an open list are tested by their own rectangles and not through the hit test,
  // because they are not entries of the element list.
  if (open)
    for (int i = 0; i < static_cast<int>(open->options.size()); ++i)
      if (open->OptionRect(i).Contains(pos)) open->highlighted_ = i;

  if (hit != ps.hover.Get()) {
    // The old element is told of the leave before the new one hears of the enter, so the two are
    // not both hovered during a change.
    if (Element* old = ps.hover.Get()) EventAccess::Hover(*old, ev, false);
    ps.hover = Handle<Element>(hit);
    if (hit) EventAccess::Hover(*hit, ev, true);
  }

  if (down) {
    bool picked = false;
    // An open list gets the press first. A picked option swallows it, so the element that lies
    // under the list is not pressed too.
    if (open) {
      for (int i = 0; i < static_cast<int>(open->options.size()); ++i)
        if (open->OptionRect(i).Contains(pos)) {
          open->SetValue(i);
          open->Close();
          picked = true;
        }
      // A press on the dropdown itself doesn't close the list here; that is left to the dropdown's
      // own handler, which gets the press below.
      if (!picked && hit != open) open->Close();
    }
    if (!picked && hit) {
      // The press is remembered and the focus moved before the handler runs, so the handler and
      // its listeners see the new focus. An element that is no interactable control still gets the
      // press, but clears the focus.
      ps.press = Handle<Element>(hit);
      if (auto* s = dynamic_cast<Selectable*>(hit); s && s->interactable) SetFocus(s);
      else SetFocus(nullptr);
      EventAccess::Down(*hit, ev);
    } else if (!picked) {
      SetFocus(nullptr);  // a click on nothing ends an edit and closes a list
    }
    // With a modal panel open, even a press beside it belongs to the UI, or the game behind the
    // panel would react to it.
    if (picked || hit || scope) {
      ps.owned = true;
      if (in) in->BlockPointer(id, true);
    }
  } else if (held && ps.press && pos != ps.last) {
    // The drag goes to the element that was pressed, even when the pointer has left it, which lets
    // a slider be dragged past its end.
    EventAccess::Drag(*ps.press.Get(), ev);
  }

  if (up) {
    // The last argument tells whether the release is over the pressed element, so a press that is
    // dragged away can be told from a click.
    if (Element* p = ps.press.Get()) EventAccess::Up(*p, ev, hit == p);
    ps.press.Reset();
    if (ps.owned) {
      ps.owned = false;
      ps.unblockNext = true;  // the game must not see this release either
    }
  }
  ps.last = pos;
}

void UiSystem::Deliver(float dt) {
  InputSystem* in = Input::System();
  if (!in) return;
  State& st = *state_;

  // A focus that went away (hidden, destroyed, switched off) is dropped.
  if (Selectable* f = st.focus.Get()) {
    // The check against the list catches a control that is active but was not laid out this frame,
    // for example one no longer under an enabled canvas.
    if (!f->ActiveInHierarchy() || !f->enabled() || !f->interactable ||
        std::find(st.order.begin(), st.order.end(), f) == st.order.end())
      SetFocus(nullptr);
  }

  // Pointers: the mouse, then every touch.
  const bool mDown = in->RawKeyDown(KeyCode::Mouse0), mUp = in->RawKeyUp(KeyCode::Mouse0);
  Pointer(InputEvents::kMousePointer, in->MousePosition(), mDown, mUp && !mDown, in->RawKey(KeyCode::Mouse0));
  // A click shorter than a frame has both edges at once. It is delivered as two calls, a press and
  // then a release, so neither is lost.
  if (mDown && mUp) Pointer(InputEvents::kMousePointer, in->MousePosition(), false, true, false);
  for (const Touch& t : in->AllTouches()) {
    const bool down = t.phase == TouchPhase::Began;
    const bool up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    Pointer(t.fingerId, t.position, down, up, !up);
  }

  // Text editing takes every key.
  if (auto* field = dynamic_cast<InputField*>(st.focus.Get()); field && field->editing()) {
    if (!in->TypedText().empty()) field->Type(in->TypedText());
    if (in->RawKeyDown(KeyCode::Backspace)) field->Backspace();
    if (in->RawKeyDown(KeyCode::Return) || in->RawKeyDown(KeyCode::Escape) || PadDown(*in, PadButton::A) ||
        PadDown(*in, PadButton::B))
      field->EndEdit();
    // Runs also on the frame that ends the edit. The Return that closes the field therefore does
    // not submit anything below or reach the game.
    in->ConsumeAllKeys();
    return;
  }

  // Directions: arrows, d-pad, left stick; held ones repeat.
  const KeyCode keys[4] = {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::RightArrow};
  const PadButton pads[4] = {PadButton::DPadUp, PadButton::DPadDown, PadButton::DPadLeft, PadButton::DPadRight};
  const float sx = in->RawPadAxis(PadAxis::LeftX), sy = in->RawPadAxis(PadAxis::LeftY);
  // Past half deflection the stick counts as a direction key. Comparing with st.stick of the last
  // frame turns that into a single press. The order matches keys and pads.
  const bool stickNow[4] = {sy > 0.5f, sy < -0.5f, sx < -0.5f, sx > 0.5f};
  int pressed = -1;
  int held = -1;
  for (int d = 0; d < 4; ++d) {
    const bool edge = in->RawKeyDown(keys[d]) || PadDown(*in, pads[d]) || (stickNow[d] && !st.stick[d]);
    if (edge) pressed = d;
    // With several directions held, the lowest index is taken. It repeats only if it is also the
    // one pressed last, so holding up and then adding right moves right once and does not repeat.
    if (in->RawKey(keys[d]) || PadHeld(*in, pads[d]) || stickNow[d]) held = held < 0 ? d : held;
    st.stick[d] = stickNow[d];
  }
  if (pressed >= 0) {
    st.heldDirection = pressed;
    st.heldFor = 0.0;
    // A press acts at once, and repeats follow at 0.45, 0.57, 0.69 seconds and so on. The 0.12 is
    // added to the threshold and not to the current time, so uneven frames don't slow the rate;
    // one call gives at most one repeat.
    st.nextRepeat = 0.45;
  } else if (held >= 0 && held == st.heldDirection) {
    st.heldFor += dt;
    if (st.heldFor >= st.nextRepeat) {
      pressed = held;
      st.nextRepeat += 0.12;
    }
  } else {
    st.heldDirection = -1;
  }
  const bool submit = in->RawKeyDown(KeyCode::Return) || PadDown(*in, PadButton::A);
  const bool back = in->RawKeyDown(KeyCode::Escape) || PadDown(*in, PadButton::B);
  auto consumeDirection = [&](int d) {
    in->ConsumeKey(keys[d]);
    ConsumePadButton(*in, pads[d]);
  };
  auto consumeSubmit = [&] {
    in->ConsumeKey(KeyCode::Return);
    ConsumePadButton(*in, PadButton::A);
  };

  const Panel* scope = ModalScope(st.order);
  // Read after the pointers were handled, as a click in this frame may have moved the focus.
  Selectable* focus = st.focus.Get();

  if (back) {
    // The focused control may use the key first. After it comes the topmost panel in scope that
    // has an onBack listener. If neither uses it, the key is not consumed and stays the game's.
    bool used = focus && focus->Cancel();
    if (!used)
      for (auto it = st.order.rbegin(); it != st.order.rend() && !used; ++it)
        if (auto* p = dynamic_cast<Panel*>(*it); p && p->onBack.Count() > 0 && InScope(p, scope)) {
          p->onBack.Invoke();
          used = true;
        }
    if (used) {
      in->ConsumeKey(KeyCode::Escape);
      ConsumePadButton(*in, PadButton::B);
    }
    return;
  }

  if (pressed < 0 && !submit) return;
  if (!focus) {
    // The first key only shows where the focus is.
    std::vector<Selectable*> candidates = Navigable(st.order, scope);
    if (candidates.empty()) return;  // nothing to navigate: the keys stay the game's
    SetFocus(FirstOf(candidates));
    if (pressed >= 0) consumeDirection(pressed);
    if (submit) consumeSubmit();
    return;
  }
  if (submit) {
    // Submit wins over a direction pressed in the same frame, because of the return below.
    focus->Submit();
    consumeSubmit();
    return;
  }
  bool used = false;
  // The control may use the direction itself, with left and down as -1 and right and up as +1. The
  // focus moves only if it declines.
  if (pressed >= 2) used = focus->Adjust(pressed == 2 ? -1 : 1);
  else used = focus->AdjustVertical(pressed == 0 ? 1 : -1);
  if (!used) {
    static const glm::vec2 dirs[4] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
    if (Selectable* next = Neighbour(Navigable(st.order, scope), focus, dirs[pressed])) SetFocus(next);
  }
  // Consumed even when there is no neighbour to move to, so that a key pressed at the edge of a
  // menu doesn't act in the game.
  consumeDirection(pressed);
}

}  // namespace platform::ui
