// What each kind of element does by itself: placement helpers, clicks, values, text editing.
#include <algorithm>
#include <cmath>

#include "platform/maths.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_font.h"

namespace platform::ui {

// Falls back to "panel" after the switch, which has no default case, so a compiler that checks
// switches can still point out a Kind added without a name.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Panel: return "panel";
    case Kind::Text: return "text";
    case Kind::Image: return "image";
    case Kind::Button: return "button";
    case Kind::Slider: return "slider";
    case Kind::Toggle: return "toggle";
    case Kind::Dropdown: return "dropdown";
    case Kind::Input: return "input";
  }
  return "panel";
}

// ------------------------------------------------------------------ Element

Element& Element::Place(glm::vec2 anchor, glm::vec2 position, glm::vec2 s) {
  // One point serves as both anchors and the pivot, so anchor {1, 1} ties the element's own upper
  // right corner to that of the reference area.
  anchorMin = anchorMax = pivot = anchor;
  size = s;
  SetPosition(position);
  return *this;
}

// The insets become a negative size plus an offset of the centre by half their difference: left 10
// and right 30 give size.x = -40 and position.x = -10.
Element& Element::Stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  size = {-(left + right), -(bottom + top)};
  SetPosition({(left - right) * 0.5f, (bottom - top) * 0.5f});
  return *this;
}

glm::vec2 Element::Position() const {
  glm::vec3 p = transform().LocalPosition();
  return {p.x, p.y};
}

void Element::SetPosition(glm::vec2 p) { transform().SetLocalPosition({p.x, p.y, 0.0f}); }

// Folds angles above 180 to negative ones, so 350 reads as -10 while 180 stays 180.
float Element::Rotation() const {
  float z = transform().LocalEulerAngles().z;
  return z > 180.0f ? z - 360.0f : z;
}

// Replaces the z angle and writes x and y back as they were read, so a tilt set elsewhere
// survives.
void Element::SetRotation(float degrees) {
  glm::vec3 e = transform().LocalEulerAngles();
  transform().SetLocalEulerAngles({e.x, e.y, degrees});
}

Rect Element::WorldRect() const { return world_; }
Rect Element::LocalRect() const { return local_; }
glm::vec2 Element::Centre() const { return world_.Centre(); }

// Takes the canvas point back through the inverse of toCanvas_ and tests it in the element's own
// frame, so a rotated element is hit by its real shape and not by an upright box around it.
bool Element::Contains(glm::vec2 p) const {
  const glm::mat3 inv = glm::inverse(toCanvas_);
  const glm::vec3 l = inv * glm::vec3(p, 1.0f);
  return local_.Contains({l.x, l.y});
}

Canvas* Element::canvas() const { return gameObject()->GetComponentInParent<Canvas>(); }

// ------------------------------------------------------------------ Text

glm::vec2 Text::PreferredSize(float maxWidth) const {
  return LayoutText(text, fontSize, {maxWidth, 0.0f}, alignment, maxWidth > 0.0f, lineSpacing, nullptr);
}

// ------------------------------------------------------------------ Selectable

bool Selectable::focused() const { return Focused() == this; }

// The first matching state wins: disabled, pressed, hovered or focused, then normal. The result is
// multiplied by color per channel, so a white color leaves the state colour as it is.
glm::vec4 Selectable::StateColor() const {
  glm::vec4 c = !interactable ? disabledColor
                : pressed()   ? pressedColor
                : (hovered() || focused()) ? highlightColor
                                           : normalColor;
  return c * color;
}

// ------------------------------------------------------------------ Button

void Button::Click() {
  if (interactable && ActiveInHierarchy()) onClick.Invoke();
}

// A release outside the button does nothing, which lets the user back out of a press by dragging
// away.
void Button::HandlePointerUp(const PointerEvent&, bool over) {
  if (over) Click();
}

// ------------------------------------------------------------------ Slider

void Slider::SetValueWithoutNotify(float v) {
  // std::clamp would hand a NaN straight through, and value_ would then differ even from itself in
  // SetValue, so non-finite input leaves the old value in place.
  if (!std::isfinite(v)) return;
  // The ends may be given in reverse order; std::clamp needs the lower one first.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value_ = v;
}

// Compares the stored result and not the argument: on a 0 to 1 slider already at 1, SetValue(5)
// clamps to 1 and stays silent.
void Slider::SetValue(float v) {
  const float before = value_;
  SetValueWithoutNotify(v);
  if (value_ != before) onValueChanged.Invoke(value_);
}

// Reversed ends work too: from 10 to 0, a value of 2.5 gives -7.5 / -10 = 0.75. Equal ends would
// divide by zero, so they yield 0.
float Slider::NormalizedValue() const {
  return maxValue == minValue ? 0.0f : Maths::Clamp01((value_ - minValue) / (maxValue - minValue));
}

// Returns true for an interactable slider even when the value is already at its end and does not
// move.
bool Slider::Adjust(int direction) {
  if (!interactable) return false;
  float step = (maxValue - minValue) * keyStep;
  // A short whole-number range would otherwise round its step to nothing: 0 to 4 with keyStep 0.05
  // gives 0.2, which rounds to 0 and is raised to 1.
  if (wholeNumbers) step = std::max(1.0f, std::round(step));
  SetValue(value_ + step * static_cast<float>(direction));
  return true;
}

void Slider::SetFromPointer(glm::vec2 p) {
  if (!interactable) return;
  const glm::vec3 l = glm::inverse(ToCanvas()) * glm::vec3(p, 1.0f);
  const Rect r = LocalRect();
  // Measures along the slider's own x axis: with r.x = -50, r.w = 100 and l.x = 25, t is 0.75.
  // Points beyond the ends clamp, so a drag may leave the slider.
  const float t = r.w > 0 ? Maths::Clamp01((l.x - r.x) / r.w) : 0.0f;
  SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::HandlePointerDown(const PointerEvent& e) { SetFromPointer(e.position); }
void Slider::HandleDrag(const PointerEvent& e) { SetFromPointer(e.position); }

// ------------------------------------------------------------------ Toggle

void Toggle::SetIsOn(bool on) {
  // Stops two toggles that set each other from their callbacks from calling back and forth without
  // end.
  if (on == on_) return;
  on_ = on;
  onValueChanged.Invoke(on_);
}

void Toggle::Submit() {
  if (interactable) SetIsOn(!on_);
}

void Toggle::HandlePointerUp(const PointerEvent&, bool over) {
  if (over) Submit();
}

// ------------------------------------------------------------------ Dropdown

void Dropdown::SetValueWithoutNotify(int index) {
  // With no options the index rests at 0, so 0 does not prove that an option exists; SnapshotText
  // checks the bounds for that reason.
  value_ = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValue(int index) {
  const int before = value_;
  SetValueWithoutNotify(index);
  if (value_ != before) onValueChanged.Invoke(value_);
}

// Opening moves just the highlight; value_ stays as it is until Submit takes the highlighted
// option.
void Dropdown::Open() {
  if (!interactable || options.empty()) return;
  expanded_ = true;
  highlighted_ = value_;
}

void Dropdown::Close() { expanded_ = false; }

// Option 0 is the one next to the box in both directions. With r.y = 100, h = 30 and four options,
// the list would reach -20 below; if the canvas is at least 250 high it goes above, with option 0
// at 130 and option 3 at 220.
Rect Dropdown::OptionRect(int index) const {
  const Rect r = WorldRect();
  const float h = r.h;
  const float n = static_cast<float>(options.size());
  // Below the box, or above it when the list would leave the canvas.
  const bool above = r.y - h * n < 0.0f && r.y + r.h + h * n <= Canvas::Size().y;
  const float y = above ? r.y + r.h + h * static_cast<float>(index) : r.y - h * static_cast<float>(index + 1);
  return {r.x, y, r.w, h};
}

void Dropdown::Submit() {
  if (!expanded_) {
    Open();
    return;
  }
  // The value is set before closing, so onValueChanged listeners run while the list is still
  // expanded.
  SetValue(highlighted_);
  Close();
}

bool Dropdown::AdjustVertical(int direction) {
  if (!expanded_) return false;
  // Up (+1) moves to the option above on screen: the previous one when the list hangs below.
  const int n = static_cast<int>(options.size());
  // Stops at the ends without wrapping. The inner max keeps the clamp bounds in order if options
  // was emptied while the list was open.
  highlighted_ = std::clamp(highlighted_ - direction, 0, std::max(0, n - 1));
  return true;
}

bool Dropdown::Cancel() {
  if (!expanded_) return false;
  Close();
  return true;
}

std::string Dropdown::SnapshotText() const {
  return value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[value_] : std::string();
}

void Dropdown::HandlePointerUp(const PointerEvent&, bool over) {
  if (!over) return;
  if (expanded_) Close();
  else Open();
}

// ------------------------------------------------------------------ InputField

std::string InputField::Clean(std::string_view utf8, int limit) {
  std::string out;
  int count = 0;
  for (char32_t c : DecodeUtf8(utf8)) {
    // Control characters and line separators are dropped before counting, so they use up no room:
    // "a\nbcd" with limit 3 gives "abc".
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) continue;
    if (limit > 0 && count >= limit) break;
    out += EncodeUtf8(c);
    ++count;
  }
  return out;
}

void InputField::SetTextWithoutNotify(const std::string& t) { text_ = Clean(t, characterLimit); }

void InputField::SetText(const std::string& t) {
  const std::string before = text_;
  SetTextWithoutNotify(t);
  if (text_ != before) onValueChanged.Invoke(text_);
}

// Appends at the end and returns how many code points were taken: with a limit of 5 and 3 present,
// "xyz" adds "xy" and returns 2.
int InputField::Type(std::string_view utf8) {
  if (!interactable) return 0;
  const int have = static_cast<int>(DecodeUtf8(text_).size());
  const int room = characterLimit > 0 ? std::max(0, characterLimit - have) : 0;
  // A full field must leave here, because Clean would read a room of 0 as no limit.
  if (characterLimit > 0 && room == 0) return 0;
  const std::string add = Clean(utf8, characterLimit > 0 ? room : 0);
  if (add.empty()) return 0;
  text_ += add;
  onValueChanged.Invoke(text_);
  return static_cast<int>(DecodeUtf8(add).size());
}

void InputField::Backspace() {
  if (text_.empty()) return;
  // Goes through code points so that a multi-byte character is removed whole and text_ stays valid
  // UTF-8.
  std::u32string cps = DecodeUtf8(text_);
  cps.pop_back();
  std::string t;
  for (char32_t c : cps) t += EncodeUtf8(c);
  text_ = t;
  onValueChanged.Invoke(text_);
}

void InputField::BeginEdit() {
  if (interactable) editing_ = true;
}

void InputField::EndEdit() {
  if (!editing_) return;
  // Cleared before the callback, so a listener that calls EndEdit again returns at once.
  editing_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::Submit() {
  if (editing_) EndEdit();
  else BeginEdit();
}

// Ends the edit with the typed text kept, and onEndEdit fires just as it does through Submit.
bool InputField::Cancel() {
  if (!editing_) return false;
  EndEdit();
  return true;
}

void InputField::HandlePointerUp(const PointerEvent&, bool over) {
  // Calls BeginEdit and not Submit, so a second click in the field does not end the edit.
  if (over) BeginEdit();
}

}  // namespace platform::ui
