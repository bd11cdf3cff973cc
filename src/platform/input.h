#pragma once
// Player input: keys, game pads, mouse, touches and the accelerometer, read through named axes and
// buttons.
//
// Devices do not talk to game code. A backend (SDL keyboard/pad/mouse, or the scripted device of
// tests) feeds device events into the InputSystem through the InputEvents interface at any time;
// the system queues them and applies them, in order, when the engine samples input (step 3 of the
// frame, engine.h). Everything game code reads is therefore constant for the whole frame, and the
// "went down / went up this frame" edges hold for exactly the one frame after the event arrived.
// A key pressed and released between two samples still reports its down edge (and its up edge).
//
// Game code reads through the static `Input` helpers, which act on the InputSystem plugged into the
// current engine (Engine::SetInput). With no InputSystem plugged in (the NullInput service) every
// query reads as nothing pressed, every axis 0.
//
// Named axes (the input settings of the game; see DefaultAxes() in input.cpp for the full table):
//   "Horizontal"  digital, Left/Right arrows and A/D, -1 left .. +1 right
//   "Vertical"    digital, Up/Down arrows and W/S, -1 .. +1
//   "Jump"        digital, Space, 0 .. 1
//   "Mouse X", "Mouse Y"  mouse movement of this frame x 0.1 per pixel (y up positive)
//   "Mouse ScrollWheel"   wheel steps of this frame x 0.1
//   "LeftAnalogHorizontal", "LeftAnalogVertical", "RightAnalogHorizontal",
//   "RightAnalogVertical" pad sticks -1..1 (vertical: up positive), dead zone 0.19
//   "RT", "LT"    pad triggers 0..1, dead zone 0.05
//   "Triggers"    RT - LT
//   buttons "A", "B", "X", "Y", "LB", "RB", "Back", "Start", "LeftAnalogueClick",
//           "RightAnalogueClick" on any pad; "Submit" (Return), "Cancel" (Escape)
// Pad axes and buttons of every connected pad count; the strongest source of an axis wins.
//
// Digital-to-axis smoothing (GetAxis on key-driven axes): while a positive (negative) key is held,
// the value moves towards +1 (-1) by kAxisSensitivity units per second; with no key held it falls
// back to 0 by kAxisGravity units per second; pressing the opposite direction first snaps the
// value through 0 (kAxisSnap). GetAxisRaw gives -1, 0 or +1 for such axes, the dead-zoned value for
// analogue ones. Both are computed once per sample from the unscaled frame time, so a paused game
// (time scale 0) still ramps menu axes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>

#include "platform/services.h"

namespace platform {

// Key codes. Printable keys use their lower-case ASCII code. Mouse buttons and pad buttons are
// keys too, so GetKey covers every button of every device.
enum class KeyCode : int {
  None = 0,
  Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 200, DownArrow, RightArrow, LeftArrow, Insert, Home, End, PageUp, PageDown,
  F1 = 220, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  LeftShift = 240, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  // Mouse buttons: 0 primary, 1 secondary, 2 middle.
  Mouse0 = 300, Mouse1, Mouse2, Mouse3, Mouse4,
  // Pad buttons 0..19 of any pad, then of pad slot 1..4 (20 codes each). Build them with
  // JoystickButton() rather than by arithmetic on the enum.
  JoystickButton0 = 400,
  Joystick1Button0 = 420,
  Joystick2Button0 = 440,
  Joystick3Button0 = 460,
  Joystick4Button0 = 480,
  Last = 500,
};

inline constexpr int kPadButtonCount = 20;
inline constexpr int kMaxPads = 4;

// joystick 0 = any pad, 1..4 = the pad in that slot; button 0..19.
constexpr KeyCode JoystickButton(int joystick, int button) {
  return static_cast<KeyCode>(static_cast<int>(KeyCode::JoystickButton0) + joystick * kPadButtonCount + button);
}

// The buttons of a pad, numbered as the pad's key codes (button n is JoystickButton(slot, n)).
enum class PadButton : int {
  A = 0, B = 1, X = 2, Y = 3, LeftShoulder = 4, RightShoulder = 5, Back = 6, Start = 7,
  LeftStick = 8, RightStick = 9, DPadUp = 10, DPadDown = 11, DPadLeft = 12, DPadRight = 13,
  Guide = 14,
};

// Analogue pad axes. Sticks -1..1 (y: up is positive), triggers 0..1.
enum class PadAxis : int { LeftX = 0, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};       // pixels, origin bottom-left
  glm::vec2 deltaPosition{0.0f};  // movement since the last sample
  TouchPhase phase = TouchPhase::Began;
};

inline constexpr float kAxisSensitivity = 3.0f;  // units per second towards +-1 while held
inline constexpr float kAxisGravity = 3.0f;      // units per second back to 0 when released
inline constexpr bool kAxisSnap = true;          // reversing jumps through 0 at once
inline constexpr float kStickDeadZone = 0.19f;
inline constexpr float kTriggerDeadZone = 0.05f;

// One named axis or button of the input settings. Every source is optional.
struct AxisDefinition {
  std::string name;
  std::vector<KeyCode> positiveKeys;
  std::vector<KeyCode> negativeKeys;
  std::vector<PadButton> padButtons;  // pressed on any pad -> reads as +1 / button held
  enum class Analog { None, PadAxis, PadAxisDifference, MouseX, MouseY, MouseWheel } analog = Analog::None;
  PadAxis padAxis = PadAxis::LeftX;
  PadAxis padAxisNegative = PadAxis::LeftTrigger;  // PadAxisDifference: padAxis - padAxisNegative
  float deadZone = 0.0f;
  float scale = 1.0f;  // mouse axes: units per pixel / per wheel step
};

// What device backends feed. Every call may come at any time; it takes effect at the next sample.
class InputEvents {
 public:
  virtual ~InputEvents() = default;
  virtual void KeyDown(KeyCode key) = 0;
  virtual void KeyUp(KeyCode key) = 0;
  // `deviceId` is the backend's id of a pad (stable while it is plugged in). Added pads take the
  // lowest free slot 1..4; a removed pad releases all its buttons and zeroes its axes.
  virtual void PadAdded(int deviceId) = 0;
  virtual void PadRemoved(int deviceId) = 0;
  virtual void PadAxisMoved(int deviceId, PadAxis axis, float value) = 0;
  virtual void PadButtonChanged(int deviceId, PadButton button, bool down) = 0;
  // Pointers: touches (any id) and the mouse (id kMousePointer, which also holds Mouse0 while down
  // for the primary button). Positions in pixels, origin bottom-left.
  virtual void PointerDown(int pointerId, glm::vec2 position) = 0;
  virtual void PointerUp(int pointerId, glm::vec2 position) = 0;
  virtual void PointerMove(int pointerId, glm::vec2 position) = 0;
  virtual void MouseMoved(glm::vec2 delta) = 0;  // relative motion, pixels, y up
  virtual void MouseWheel(float steps) = 0;
  virtual void Acceleration(glm::vec3 g) = 0;  // device acceleration in g, x right
  // Text typed (UTF-8, as the keyboard layout and input method produced it), for text fields.
  virtual void TextInput(const std::string& utf8) {}
  static constexpr int kMousePointer = -1;
};

// A source of events polled at each sample (an SDL backend, a scripted device).
class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Called at the start of every sample with the input system's unscaled clock.
  virtual void Poll(InputEvents& sink, double unscaledTime) = 0;
};

class InputSystem final : public InputService, public InputEvents {
 public:
  InputSystem();  // with DefaultAxes()
  explicit InputSystem(std::vector<AxisDefinition> axes);
  ~InputSystem() override;
  InputSystem* AsSystem() override { return this; }

  static std::vector<AxisDefinition> DefaultAxes();
  void DefineAxis(AxisDefinition axis);  // replaces one of the same name
  bool HasAxis(std::string_view name) const;

  void AddDevice(std::unique_ptr<InputDevice> device);
  template <typename T>
  T* FindDevice() const {
    for (const auto& d : devices_)
      if (auto* t = dynamic_cast<T*>(d.get())) return t;
    return nullptr;
  }

  // InputService
  void Sample(float unscaledDeltaTime) override;

  // InputEvents
  void KeyDown(KeyCode key) override;
  void KeyUp(KeyCode key) override;
  void PadAdded(int deviceId) override;
  void PadRemoved(int deviceId) override;
  void PadAxisMoved(int deviceId, PadAxis axis, float value) override;
  void PadButtonChanged(int deviceId, PadButton button, bool down) override;
  void PointerDown(int pointerId, glm::vec2 position) override;
  void PointerUp(int pointerId, glm::vec2 position) override;
  void PointerMove(int pointerId, glm::vec2 position) override;
  void MouseMoved(glm::vec2 delta) override;
  void MouseWheel(float steps) override;
  void Acceleration(glm::vec3 g) override;
  void TextInput(const std::string& utf8) override;

  // Every applied event is also handed to `tap` (the input recorder), with the input clock.
  void SetTap(InputEvents* tap) { tap_ = tap; }

  // --- the UI's side (ui/ui.h) ---
  // While a pointer is the UI's (pressed on an element), the game reads it as absent: for the
  // mouse the mouse buttons, its axes and wheel, for a touch the touch.
  void BlockPointer(int pointerId, bool blocked);
  bool PointerBlocked(int pointerId) const;
  // Makes GetKeyDown / GetButtonDown read false for `key` for the rest of this frame.
  void ConsumeKey(KeyCode key);
  void ConsumeAllKeys() { down_.clear(); }
  // Raw state, as the devices reported it, whatever the UI blocked or consumed.
  bool RawKey(KeyCode key) const { return held_.count(static_cast<int>(key)) > 0; }
  bool RawKeyDown(KeyCode key) const { return rawDown_.count(static_cast<int>(key)) > 0; }
  bool RawKeyUp(KeyCode key) const { return up_.count(static_cast<int>(key)) > 0; }
  const std::vector<Touch>& AllTouches() const { return touches_; }
  const std::string& TypedText() const { return typed_; }  // this frame's
  float RawPadAxis(PadAxis axis) const;  // strongest of every pad, no dead zone

  // Queries (as the static Input helpers). Unknown axis names read 0 and log one error per name.
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const;
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  bool AnyKey() const { return !held_.empty(); }
  bool AnyKeyDown() const { return !down_.empty(); }
  const std::vector<Touch>& Touches() const { return blockedTouches_.empty() ? touches_ : gameTouches_; }
  glm::vec3 Acceleration() const { return acceleration_; }
  glm::vec2 MousePosition() const { return mousePosition_; }
  // Slots 1..4 that hold a pad.
  std::vector<int> ConnectedPadSlots() const;
  double UnscaledTime() const { return clock_; }

 private:
  struct Pad {
    int deviceId = -1;
    bool present = false;
    std::array<float, static_cast<int>(PadAxis::Count)> axes{};
    std::array<bool, kPadButtonCount> buttons{};
  };
  struct AxisState {
    AxisDefinition def;
    float value = 0.0f;  // smoothed digital part
  };
  using Event = std::function<void()>;

  void Apply(const Event& e) { e(); }
  void SetKey(KeyCode key, bool down);
  void UpdatePadKey(int slot, int button);
  int SlotOf(int deviceId) const;
  const AxisState* Axis(std::string_view name) const;
  float DigitalRaw(const AxisDefinition& d) const;
  float AnalogValue(const AxisDefinition& d) const;
  bool ButtonHeld(const AxisDefinition& d) const;
  bool ButtonEdge(const AxisDefinition& d, const std::unordered_set<int>& edges) const;

  std::vector<AxisState> axes_;
  std::vector<std::unique_ptr<InputDevice>> devices_;
  std::vector<Event> queue_;
  std::unordered_set<int> held_, down_, up_;
  std::array<Pad, kMaxPads + 1> pads_{};  // index = slot; 0 unused
  std::vector<Touch> touches_;
  std::unordered_map<int, glm::vec2> pointerPositions_;  // touches' last positions
  glm::vec2 mouseDelta_{0.0f}, pendingMouseDelta_{0.0f};
  float wheel_ = 0.0f, pendingWheel_ = 0.0f;
  glm::vec2 mousePosition_{0.0f};
  glm::vec3 acceleration_{0.0f, 0.0f, -1.0f};  // lying flat, screen up
  double clock_ = 0.0;
  mutable std::unordered_set<std::string> unknownLogged_;
  InputEvents* tap_ = nullptr;
  std::unordered_set<int> rawDown_;      // down_ before the UI consumed keys
  bool mouseBlocked_ = false;
  std::unordered_set<int> blockedTouches_;
  std::vector<Touch> gameTouches_;       // touches_ without the blocked ones
  std::string typed_, pendingTyped_;
  void RefreshGameTouches();
  bool IsMouseKey(int code) const { return code >= static_cast<int>(KeyCode::Mouse0) && code <= static_cast<int>(KeyCode::Mouse4); }
};

// Events for tests and demos: queued calls that fire at given times of the input clock (the
// unscaled time of the engine, which starts at 0), or at the next sample.
class ScriptedDevice final : public InputDevice {
 public:
  using Action = std::function<void(InputEvents&)>;
  // At the first sample whose clock is >= `time`.
  void At(double time, Action action);
  // At the next sample.
  void Now(Action action) { At(-1.0, std::move(action)); }
  // Shorthands for the next sample.
  void Press(KeyCode k) { Now([k](InputEvents& e) { e.KeyDown(k); }); }
  void Release(KeyCode k) { Now([k](InputEvents& e) { e.KeyUp(k); }); }
  void Pad(int deviceId) { Now([deviceId](InputEvents& e) { e.PadAdded(deviceId); }); }
  void Unplug(int deviceId) { Now([deviceId](InputEvents& e) { e.PadRemoved(deviceId); }); }
  void Stick(int deviceId, PadAxis a, float v) { Now([=](InputEvents& e) { e.PadAxisMoved(deviceId, a, v); }); }
  void Button(int deviceId, PadButton b, bool down) { Now([=](InputEvents& e) { e.PadButtonChanged(deviceId, b, down); }); }
  void Tilt(glm::vec3 g) { Now([g](InputEvents& e) { e.Acceleration(g); }); }
  bool Pending() const { return !actions_.empty(); }

  void Poll(InputEvents& sink, double unscaledTime) override;

 private:
  std::vector<std::pair<double, Action>> actions_;  // kept in insertion order
};

// Static access to the current engine's InputSystem (all reads as nothing pressed without one).
namespace Input {
InputSystem* System();  // null when the current engine has no InputSystem
float GetAxis(std::string_view name);
float GetAxisRaw(std::string_view name);
bool GetButton(std::string_view name);
bool GetButtonDown(std::string_view name);
bool GetButtonUp(std::string_view name);
bool GetKey(KeyCode key);
bool GetKeyDown(KeyCode key);
bool GetKeyUp(KeyCode key);
bool AnyKey();
bool AnyKeyDown();
int TouchCount();
Touch GetTouch(int index);  // a default touch when out of range
glm::vec3 Acceleration();
glm::vec2 MousePosition();
}  // namespace Input

}  // namespace platform
