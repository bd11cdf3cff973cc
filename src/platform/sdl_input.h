#pragma once
// SDL2 devices feeding the input system: keyboard, the mouse (as the single pointer, id
// InputEvents::kMousePointer, plus Mouse1/Mouse2 keys, motion and wheel), touch fingers, and game
// controllers with hot-plug.
//
// The window's event pump hands every SDL event to Handle(); what is not an input event is left
// for the caller. Pads already plugged in when SDL starts arrive as SDL_CONTROLLERDEVICEADDED like
// new ones; added/removed pads are reported with SDL's joystick instance id as the device id.
// Positions are turned to the input system's pixels with the origin bottom-left, so the pump has
// to keep SetWindowSize() current.
#include <SDL2/SDL.h>

#include <map>
#include <optional>

#include "platform/input.h"

namespace platform {

// The tables, exposed for tests and key-rebinding screens.
KeyCode KeyFromSdl(SDL_Keycode key);                       // KeyCode::None for an unmapped key
std::optional<PadButton> PadButtonFromSdl(int controllerButton);
std::optional<PadAxis> PadAxisFromSdl(int controllerAxis);
// An SDL axis value (-32768..32767) in the input system's range: sticks -1..1 with up positive,
// triggers 0..1.
float PadAxisValueFromSdl(int controllerAxis, int value);

class SdlInput {
 public:
  explicit SdlInput(InputEvents& sink) : sink_(sink) {}
  ~SdlInput();  // closes the pads it opened
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // True when the event was an input event (and has been forwarded).
  bool Handle(const SDL_Event& event);
  void SetWindowSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // Releases every held key and the mouse button (focus lost: the key-ups will never come).
  void ReleaseAll();
  int OpenPadCount() const { return static_cast<int>(pads_.size()); }

 private:
  glm::vec2 ToPixels(int x, int y) const { return {static_cast<float>(x), static_cast<float>(height_ - 1 - y)}; }
  InputEvents& sink_;
  int width_ = 1280, height_ = 720;
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  std::map<int, bool> heldKeys_;
  bool mouseDown_ = false;
};

}  // namespace platform
