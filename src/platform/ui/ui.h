#pragma once
// The retained UI toolkit: canvases of elements on scene objects, laid out on a 1280 x 720
// reference design, hit-tested, navigated by keyboard and pad, and drawn by the renderer after the
// 3D views. Everything here works headless (layout, events, snapshots); only drawing needs GL.
//
// How a screen is built (every element is a component on its own scene object, so SetActive,
// handles, scene lifetime and Transform::Find work as for any object):
//
//   using namespace platform::ui;
//   GameObject* hud = CreateCanvas("hud", /*sortingOrder=*/0);
//   auto* panel = Add<Panel>(hud, "racePanel");
//   panel->Stretch();                                    // fills the canvas
//   auto* rank = Add<Text>(panel, "rank");
//   rank->Place(Anchors::TopLeft, {24, -24}, {320, 44}); // anchor, pivot offset (y up), size
//   rank->text = "排名 1/5";
//   rank->fontSize = 34;
//   auto* pause = Add<Button>(panel, "PauseResume");
//   pause->text = "暂停";
//   auto id = pause->onClick.Add([] { /* ... */ });      // returns an id ...
//   pause->onClick.Remove(id);                           // ... to remove that handler again
//   pause->onClick.Clear();                              // or every handler
//   panel->SetActive(false);                             // the object and all it holds
//
// Finding: FindElement("rank") is the active element whose object is named "rank"; a path walks
// children by name from the first object found: FindElement("raceResults/0/position").
// FindElement<Text>(...) casts (null when the element is of another kind).
// Scripts (`click NAME`) and UI snapshots use the same names, so name objects after what they are.
//
// Coordinates. Canvas units are pixels of the reference design: the canvas is always 720 units
// tall and (screen width / screen height * 720) wide, scaled by the screen height. Inside the
// toolkit the origin is bottom-left with y up (as the engine's screen and input pixels); snapshot
// rectangles and script pointer positions use the top-left origin of a picture (y down) instead.
//
// Rect transform. An element's rectangle is placed in its parent element's rectangle (or the
// canvas): anchorMin / anchorMax are fractions of the parent (0,0 bottom-left .. 1,1 top-right);
// `size` is added to the anchors' box (with equal anchors it is the plain size); the pivot (a
// fraction of the element's own rectangle) sits at the anchor point moved by the object's
// Transform local position (x, y). The Transform's local scale (x, y) and local z angle (degrees,
// counter-clockwise) scale and turn the element and its children about the pivot, so the engine's
// tweens (MoveTo, ScaleTo, RotateTo) animate UI elements too.
//
// Input. Once a frame, after the input sample and before the components' Update, the UI system
// lays out every canvas and delivers pointer and navigation events. A press that lands on an element
// with raycastTarget is the UI's: the game then reads that pointer (mouse buttons and axes, the
// touch) as absent until it is released, so a click on a button does not also orbit the camera.
// Keys: arrows / WASD / d-pad / left stick move the focus between navigable selectables, Return or
// pad A presses the focused one, Escape or pad B runs the `onBack` of the topmost active panel that
// has one. A key the UI used is consumed (GetKeyDown reads false for game code that frame); with
// nothing focusable on screen the keys stay the game's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services.h"

namespace platform::ui {

inline constexpr float kReferenceWidth = 1280.0f;
inline constexpr float kReferenceHeight = 720.0f;

// Anchor points (also used as pivots): fractions of the parent's rectangle.
namespace Anchors {
inline constexpr glm::vec2 BottomLeft{0.0f, 0.0f}, Bottom{0.5f, 0.0f}, BottomRight{1.0f, 0.0f};
inline constexpr glm::vec2 Left{0.0f, 0.5f}, Centre{0.5f, 0.5f}, Right{1.0f, 0.5f};
inline constexpr glm::vec2 TopLeft{0.0f, 1.0f}, Top{0.5f, 1.0f}, TopRight{1.0f, 1.0f};
}  // namespace Anchors

// A rectangle in canvas units, origin bottom-left.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  glm::vec2 Centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
  bool Contains(glm::vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// A list of handlers. Invoke runs a copy of the list, so handlers may add or remove handlers.
template <typename... A>
class Signal {
 public:
  using Id = unsigned;
  Id Add(std::function<void(A...)> f) {
    handlers_.emplace_back(++last_, std::move(f));
    return last_;
  }
  bool Remove(Id id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == id) {
        handlers_.erase(it);
        return true;
      }
    return false;
  }
  void Clear() { handlers_.clear(); }
  int Count() const { return static_cast<int>(handlers_.size()); }
  void Invoke(A... a) const {
    auto copy = handlers_;
    for (auto& [id, f] : copy)
      if (f) f(a...);
  }

 private:
  std::vector<std::pair<Id, std::function<void(A...)>>> handlers_;
  Id last_ = 0;
};

enum class Kind { Panel, Text, Image, Button, Slider, Toggle, Dropdown, Input };
const char* KindName(Kind kind);  // "panel", "text", ..., "input" (the snapshot's names)

struct PointerEvent {
  int pointerId = -1;       // InputEvents::kMousePointer or a touch's finger id
  glm::vec2 position{0};    // canvas units, origin bottom-left
  glm::vec2 delta{0};       // drag: movement since the last event, canvas units
};

class Canvas;

// Base of every element: the rect transform, colour and pointer events.
class Element : public Component {
 public:
  glm::vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f};
  glm::vec2 size{100.0f, 30.0f};
  glm::vec4 color{1.0f};     // tint (alpha multiplies the whole element, not its children)
  bool raycastTarget = false;  // pointers hit it (and not what lies behind)

  virtual Kind kind() const = 0;

  // Anchors and pivot at `anchor`, the pivot `position` away from it (y up), plain size.
  Element& Place(glm::vec2 anchor, glm::vec2 position, glm::vec2 size);
  // Anchors to the parent's corners, inset by margins; pivot centred, no offset.
  Element& Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  glm::vec2 Position() const;             // the Transform's local x, y
  void SetPosition(glm::vec2 position);
  float Rotation() const;                 // local z angle, degrees
  void SetRotation(float degrees);
  void SetActive(bool active) { gameObject()->SetActive(active); }
  bool ActiveInHierarchy() const { return gameObject()->ActiveInHierarchy(); }

  // From the last layout (each frame before Update and before drawing; Layout() forces one):
  Rect WorldRect() const;                  // bounds on the canvas (after scale and rotation)
  Rect LocalRect() const;                  // own rectangle, pivot-relative, before scale/rotation
  bool Contains(glm::vec2 canvasPoint) const;  // exact, rotation included
  glm::vec2 Centre() const;
  // The 2D affine map from this element's pivot frame to canvas units (column-major 3x3).
  const glm::mat3& ToCanvas() const { return toCanvas_; }
  Canvas* canvas() const;

  Signal<const PointerEvent&> onPointerDown, onPointerUp, onPointerEnter, onPointerLeave, onDrag;
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }

  // What the snapshot shows besides name, kind, colour and rect; empty strings / NaN are left out.
  virtual std::string SnapshotText() const { return {}; }

 protected:
  // The element's own reactions (Button clicks, Slider drags); run before the public signals.
  virtual void HandlePointerDown(const PointerEvent&) {}
  virtual void HandlePointerUp(const PointerEvent&, bool over) {}
  virtual void HandleDrag(const PointerEvent&) {}

 private:
  friend class UiSystem;
  friend struct LayoutAccess;
  friend struct EventAccess;
  glm::mat3 toCanvas_{1.0f};
  Rect local_{}, world_{};
  bool hovered_ = false, pressed_ = false;
};

// A container; draws its colour when alpha > 0 (default transparent).
class Panel : public Element {
 public:
  Panel() { color = glm::vec4(0.0f); }
  Kind kind() const override { return Kind::Panel; }
  // While active, only elements under the topmost modal panel take pointers and focus.
  bool modal = false;
  // Escape / pad B while this is the topmost active panel with a handler.
  Signal<> onBack;
};

class Text : public Element {
 public:
  Kind kind() const override { return Kind::Text; }
  std::string text;                      // UTF-8
  float fontSize = 24.0f;                // canvas units, line height ~1.2 x
  TextAnchor alignment = TextAnchor::MiddleLeft;
  bool wrap = false;                     // break lines at the rectangle's width
  float lineSpacing = 1.0f;
  glm::vec4 outlineColor{0, 0, 0, 0};    // alpha 0: no outline
  float outlineWidth = 1.5f;             // canvas units
  glm::vec4 shadowColor{0, 0, 0, 0};     // alpha 0: no shadow
  glm::vec2 shadowOffset{2.0f, -2.0f};
  // Size the text needs (unwrapped, or wrapped at `maxWidth` when > 0), canvas units.
  glm::vec2 PreferredSize(float maxWidth = 0.0f) const;
  std::string SnapshotText() const override { return text; }
};

enum class FillMethod { None, Horizontal, Vertical, Radial };

class Image : public Element {
 public:
  Kind kind() const override { return Kind::Image; }
  TextureRef texture;                    // null: plain colour
  glm::vec4 uvRect{0, 0, 1, 1};          // u, v, w, h of the texture shown
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1.0f;               // 0..1
  // Horizontal: from the left (false) or right (true); vertical: from the bottom or top; radial:
  // from 12 o'clock, clockwise (false) or counter-clockwise (true).
  bool fillReversed = false;
  // Drawn as the ellipse inside the rectangle instead of the rectangle (gauges, dials, dots);
  // with innerRadius > 0 (a fraction of the radius) as a ring.
  bool circle = false;
  float innerRadius = 0.0f;
};

// Base of what can be focused, pressed and navigated to.
class Selectable : public Element {
 public:
  Selectable() { raycastTarget = true; }
  bool interactable = true;
  bool navigable = true;                 // reachable with keys / pad (touch controls say false)
  glm::vec4 normalColor{0.16f, 0.19f, 0.25f, 0.92f};
  glm::vec4 highlightColor{0.24f, 0.44f, 0.72f, 0.96f};  // hovered or focused
  glm::vec4 pressedColor{0.12f, 0.30f, 0.55f, 1.0f};
  glm::vec4 disabledColor{0.25f, 0.25f, 0.27f, 0.6f};
  glm::vec4 textColor{1.0f};
  float fontSize = 24.0f;
  bool focused() const;
  // The background colour for the current state (times `color`).
  glm::vec4 StateColor() const;
  // Return / pad A while focused.
  virtual void Submit() {}
  // Left / right (-1 / +1) while focused; true when used (sliders), false lets focus move.
  virtual bool Adjust(int direction) { return false; }
  // Up / down while focused; true when used (an open drop-down).
  virtual bool AdjustVertical(int direction) { return false; }
  // Escape / pad B while focused; true when used (an open drop-down, an edit in progress).
  virtual bool Cancel() { return false; }
};

class Button : public Selectable {
 public:
  Kind kind() const override { return Kind::Button; }
  std::string text;                      // label, centred
  Signal<> onClick;
  // Runs the click handlers when interactable (what a tap, Return or pad A does).
  void Click();
  void Submit() override { Click(); }
  std::string SnapshotText() const override { return text; }

 protected:
  void HandlePointerUp(const PointerEvent&, bool over) override;
};

class Slider : public Selectable {
 public:
  Kind kind() const override { return Kind::Slider; }
  float minValue = 0.0f, maxValue = 1.0f;
  bool wholeNumbers = false;
  float keyStep = 0.1f;                  // fraction of the range per arrow press
  glm::vec4 fillColor{0.30f, 0.66f, 1.0f, 1.0f};
  float value() const { return value_; }
  void SetValue(float v);                // clamped (and rounded); onValueChanged when it changed
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  Signal<float> onValueChanged;
  bool Adjust(int direction) override;

 protected:
  void HandlePointerDown(const PointerEvent& e) override;
  void HandleDrag(const PointerEvent& e) override;

 private:
  void SetFromPointer(glm::vec2 canvasPoint);
  float value_ = 0.0f;
};

class Toggle : public Selectable {
 public:
  Kind kind() const override { return Kind::Toggle; }
  std::string text;                      // label right of the box
  bool isOn() const { return on_; }
  void SetIsOn(bool on);                 // onValueChanged when it changed
  void SetIsOnWithoutNotify(bool on) { on_ = on; }
  Signal<bool> onValueChanged;
  void Submit() override;
  std::string SnapshotText() const override { return text; }

 protected:
  void HandlePointerUp(const PointerEvent&, bool over) override;

 private:
  bool on_ = false;
};

// A list of options; clicking opens the list below (above when there is no room), a click on an
// option picks it. Focused: Return opens, up / down choose, Return picks, Escape closes.
class Dropdown : public Selectable {
 public:
  Kind kind() const override { return Kind::Dropdown; }
  std::vector<std::string> options;
  int value() const { return value_; }
  void SetValue(int index);              // clamped; onValueChanged when it changed
  void SetValueWithoutNotify(int index);
  bool expanded() const { return expanded_; }
  void Open();
  void Close();
  int highlighted() const { return highlighted_; }  // option under the pointer / keys while open
  // The rectangle of option i while open, canvas units.
  Rect OptionRect(int index) const;
  Signal<int> onValueChanged;
  void Submit() override;
  bool AdjustVertical(int direction) override;
  bool Cancel() override;
  std::string SnapshotText() const override;

 protected:
  void HandlePointerUp(const PointerEvent&, bool over) override;

 private:
  friend class UiSystem;
  friend struct EventAccess;
  int value_ = 0;
  int highlighted_ = 0;
  bool expanded_ = false;
};

// One line of UTF-8 text. A click or Return starts editing; typed text is appended (control
// characters and malformed UTF-8 refused, at most `characterLimit` code points when > 0),
// Backspace deletes the last character, Return or a click elsewhere ends the edit (onEndEdit),
// Escape ends it too.
class InputField : public Selectable {
 public:
  Kind kind() const override { return Kind::Input; }
  std::string placeholder;               // shown greyed while empty
  int characterLimit = 0;
  const std::string& text() const { return text_; }
  void SetText(const std::string& text);  // cleaned and cut as typed text; onValueChanged
  void SetTextWithoutNotify(const std::string& text);
  bool editing() const { return editing_; }
  void BeginEdit();
  void EndEdit();
  // Appends typed UTF-8 the way a key press does; returns how many code points were taken.
  int Type(std::string_view utf8);
  void Backspace();
  Signal<const std::string&> onValueChanged, onEndEdit;
  void Submit() override;
  bool Cancel() override;
  std::string SnapshotText() const override { return text_; }
  // `utf8` with control characters and malformed sequences removed, cut to `limit` code points
  // (0: no limit).
  static std::string Clean(std::string_view utf8, int limit);

 protected:
  void HandlePointerUp(const PointerEvent&, bool over) override;

 private:
  std::string text_;
  bool editing_ = false;
};

// The root of a tree of elements. Canvases draw in ascending sortingOrder (ties: creation order),
// each above the 3D views.
class Canvas : public Component {
 public:
  int sortingOrder = 0;
  // Screen pixels per canvas unit for the current screen (screen height / 720).
  static float ScaleFactor();
  // The canvas size in canvas units for the current screen: (width / scale, 720).
  static glm::vec2 Size();
  static glm::vec2 ScreenToCanvas(glm::vec2 screenPixels);  // both bottom-left
  static glm::vec2 CanvasToScreen(glm::vec2 canvasPoint);
  // Active canvases in drawing order.
  static std::vector<Canvas*> All();
};

// Makes a canvas on a new top-level object of the active scene.
GameObject* CreateCanvas(std::string name, int sortingOrder = 0);

// Adds an element of type T on a new child object named `name`.
template <typename T>
T* Add(GameObject* parent, std::string name) {
  GameObject* g = CreateObject(std::move(name), parent ? &parent->transform() : nullptr);
  return g->AddComponent<T>();
}
template <typename T>
T* Add(Element* parent, std::string name) {
  return Add<T>(parent ? parent->gameObject() : nullptr, std::move(name));
}

// The active element named by `path` (see the top of this file), or null.
Element* FindElement(std::string_view path);
template <typename T>
T* FindElement(std::string_view path) {
  return dynamic_cast<T*>(FindElement(path));
}
// Every element active in the hierarchy, in drawing order (canvas order, then depth first).
std::vector<Element*> ActiveElements();

// Focus for keys and pads. SetFocus(nullptr) clears it.
Selectable* Focused();
void SetFocus(Selectable* selectable);

// True while the pointer (mouse or touch id) is held on the UI, or the mouse hovers an element
// that takes pointers: the game should leave it alone.
bool PointerOverUi(int pointerId = -1);

// One line of the UI snapshot: {"time", "scene", "canvas", "elements": [...]}.
std::string SnapshotJson(double time);

// Lays out every canvas now (the UI system does it once a frame by itself).
void Layout();

// The engine's UI service: layout and event delivery once a frame (after the input sample).
class UiSystem final : public UiService {
 public:
  UiSystem();
  ~UiSystem() override;
  void Process(float unscaledDeltaTime) override;
  static UiSystem* Current();  // of the current engine, or null
  void LayoutAll();
  // The last layout's active elements in drawing order.
  const std::vector<Element*>& Elements() const;

  // Per-frame cost of the UI (for `bench render`).
  struct Stats {
    int elements = 0;
    double layoutMs = 0.0, eventsMs = 0.0;
  };
  const Stats& stats() const { return stats_; }

 private:
  struct State;
  void Deliver(float unscaledDeltaTime);
  void Pointer(int id, glm::vec2 screenPixels, bool down, bool up, bool held);
  std::unique_ptr<State> state_;
  Stats stats_;
  friend Selectable* Focused();
  friend void SetFocus(Selectable*);
  friend bool PointerOverUi(int);
};

}  // namespace platform::ui
