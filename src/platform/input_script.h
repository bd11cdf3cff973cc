#pragma once
// Input scripts: timed input events in a text file, played into the input system (tests,
// benchmarks, bug reports), and the recorder that writes what a player did in the same format.
//
// One event a line, '#' starts a comment, blank lines are skipped. TIME is seconds of unscaled
// game time since the run began (the input clock):
//   TIME key down|up KEY          SDL key names: Up, Down, Left, Right, W, Return, Escape, Space,
//                                 "Left Shift" (names may contain spaces), F11 ...
//   TIME pad down|up BUTTON       SDL game-controller names: a b x y back start guide leftstick
//                                 rightstick leftshoulder rightshoulder dpup dpdown dpleft dpright
//   TIME pad axis AXIS VALUE      leftx lefty rightx righty lefttrigger righttrigger; -1..1 as SDL
//                                 reports them (sticks: down and right positive; triggers 0..1)
//   TIME pointer down|up|move X Y pixels of the 1280 x 720 reference canvas, origin top-left
//   TIME click NAME               pointer down and up at the centre of the active UI element of
//                                 that name (or path); an error when there is none at that time
//   TIME type TEXT                the rest of the line, UTF-8, as typed text
//   TIME quit                     ends the run
// Lines must not go back in time. A script that uses the pad plugs in one virtual pad at time 0.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/input.h"

namespace platform {

struct ScriptEvent {
  enum class Type { KeyDown, KeyUp, PadDown, PadUp, PadAxis, PointerDown, PointerUp, PointerMove, Click, Text, Quit };
  double time = 0.0;
  Type type = Type::Quit;
  KeyCode key = KeyCode::None;
  PadButton button = PadButton::A;
  PadAxis axis = PadAxis::LeftX;
  float value = 0.0f;          // pad axis, in the input system's convention (up positive)
  glm::vec2 point{0.0f};       // canvas units, origin top-left
  std::string text;            // click: the element; type: the text
  int line = 0;
};

struct InputScript {
  std::vector<ScriptEvent> events;
  bool usesPad = false;
};

// Parses a script. On a bad line returns false with `error` = "FILE:LINE: what is wrong".
bool ParseInputScript(std::string_view text, const std::string& fileName, InputScript& out, std::string& error);
bool LoadInputScript(const std::string& path, InputScript& out, std::string& error);

// Key names of scripts and recordings (SDL's names), both ways.
std::optional<KeyCode> KeyFromName(std::string_view name);
std::string KeyName(KeyCode key);  // "" for a key without a name

// Plays a script into the input system it is added to. Pointer positions and clicks are turned
// into screen pixels when they fire (the window may have been resized).
class ScriptPlayer final : public InputDevice {
 public:
  static constexpr int kVirtualPad = 9001;  // the script's pad's device id
  explicit ScriptPlayer(InputScript script) : script_(std::move(script)) {}
  void Poll(InputEvents& sink, double unscaledTime) override;
  bool Finished() const { return next_ >= script_.events.size(); }
  double LastTime() const { return script_.events.empty() ? 0.0 : script_.events.back().time; }

  std::function<void()> onQuit;
  std::function<void(const std::string&)> onError;  // a click on nothing: "line N: ..."
  // Turns a canvas point (top-left origin) into screen pixels (bottom-left). The default uses the
  // UI canvas of the current screen.
  std::function<glm::vec2(glm::vec2)> toScreen;
  // The centre of the active UI element `name` in canvas units (top-left origin), or nothing.
  std::function<std::optional<glm::vec2>(const std::string&)> findElement;

 private:
  InputScript script_;
  size_t next_ = 0;
  bool padPlugged_ = false;
};

// Writes every event the input system applies as a script line (tap it with
// InputSystem::SetTap). Only the mouse counts as the pointer; relative mouse motion is left out
// (pointer moves carry the positions). Finish() writes the closing "quit".
class InputRecorder final : public InputEvents {
 public:
  InputRecorder(std::ostream& out, std::function<double()> clock) : out_(out), clock_(std::move(clock)) {}
  std::function<glm::vec2(glm::vec2)> toCanvas;  // screen pixels -> canvas, top-left origin

  void KeyDown(KeyCode key) override { Key(key, "down"); }
  void KeyUp(KeyCode key) override { Key(key, "up"); }
  void PadAdded(int) override {}
  void PadRemoved(int) override {}
  void PadAxisMoved(int deviceId, PadAxis axis, float value) override;
  void PadButtonChanged(int deviceId, PadButton button, bool down) override;
  void PointerDown(int pointerId, glm::vec2 position) override { Pointer(pointerId, "down", position); }
  void PointerUp(int pointerId, glm::vec2 position) override { Pointer(pointerId, "up", position); }
  void PointerMove(int pointerId, glm::vec2 position) override { Pointer(pointerId, "move", position); }
  void MouseMoved(glm::vec2) override {}
  void MouseWheel(float) override {}
  void Acceleration(glm::vec3) override {}
  void TextInput(const std::string& utf8) override;
  void Finish();

 private:
  void Key(KeyCode key, const char* what);
  void Pointer(int pointerId, const char* what, glm::vec2 position);
  std::string Stamp() const;
  std::ostream& out_;
  std::function<double()> clock_;
};

}  // namespace platform
