/*
 * Turns SDL events into calls on the input sink, using the free functions at the top as lookup
 * tables for keys, buttons and axes. Handle() checks each key, left-button and pad event against
 * heldKeys_, mouseDown_ and pads_, so the sink gets one down and one up per press and hears only
 * from pads that were opened. ReleaseAll() empties the key and mouse state, and the destructor
 * closes whatever pads_ still holds.
 */
#include "platform/sdl_input.h"

#include <algorithm>

namespace platform {

// Letters, digits and F1 to F12 are runs of consecutive codes in SDL, so an offset from the run's
// start is enough: SDLK_c is 2 past SDLK_a and gives KeyCode::A + 2. This needs the same runs in
// KeyCode to stay unbroken and in the same order.
KeyCode KeyFromSdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN: return KeyCode::Return;
    // Both Enter keys give one KeyCode, so Handle() tracks them as a single held key.
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    default: return KeyCode::None;
  }
}

std::optional<PadButton> PadButtonFromSdl(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DPadRight;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::Guide;
    default: return std::nullopt;
  }
}

std::optional<PadAxis> PadAxisFromSdl(int a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return PadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return PadAxis::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return PadAxis::RightTrigger;
    default: return std::nullopt;
  }
}

// The two halves are scaled apart because SDL's range is uneven: 32767 / 32767 gives 1 and -32768
// / 32768 gives -1, with 0 staying exactly 0. A stick pushed fully up reports -32768 on its Y
// axis, which becomes -1 and is then negated to 1.
float PadAxisValueFromSdl(int a, int value) {
  float v = value >= 0 ? static_cast<float>(value) / 32767.0f : static_cast<float>(value) / 32768.0f;
  v = std::clamp(v, -1.0f, 1.0f);
  if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return std::max(v, 0.0f);
  if (a == SDL_CONTROLLER_AXIS_LEFTY || a == SDL_CONTROLLER_AXIS_RIGHTY) return -v;  // SDL: down positive
  return v;
}

// The sink is not told of these closings; PadRemoved is sent only for an unplugged pad.
SdlInput::~SdlInput() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
}

// A key-up that does arrive later finds no held entry, so Handle() drops it and the sink sees no
// second release. No last mouse position is kept, so the pointer goes up at (0, 0).
void SdlInput::ReleaseAll() {
  for (auto& [key, held] : heldKeys_)
    if (held) sink_.KeyUp(static_cast<KeyCode>(key));
  heldKeys_.clear();
  if (mouseDown_) {
    sink_.PointerUp(InputEvents::kMousePointer, glm::vec2(0.0f));
    mouseDown_ = false;
  }
}

bool SdlInput::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat is swallowed but still counts as handled; the sink gets only real changes.
      if (e.key.repeat) return true;
      KeyCode k = KeyFromSdl(e.key.keysym.sym);
      if (k == KeyCode::None) return true;
      bool down = e.type == SDL_KEYDOWN;
      // A key seen for the first time is inserted as not held, so its first down passes the test
      // below, while an up without a down is ignored.
      bool& held = heldKeys_[static_cast<int>(k)];
      if (held == down) return true;
      held = down;
      down ? sink_.KeyDown(k) : sink_.KeyUp(k);
      return true;
    }
    case SDL_TEXTINPUT:
      sink_.TextInput(e.text.text);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // a finger, already reported as such
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      glm::vec2 p = ToPixels(e.button.x, e.button.y);
      if (e.button.button == SDL_BUTTON_LEFT) {
        // Drops an up whose down was already ended by ReleaseAll().
        if (down == mouseDown_) return true;
        mouseDown_ = down;
        down ? sink_.PointerDown(InputEvents::kMousePointer, p) : sink_.PointerUp(InputEvents::kMousePointer, p);
      } else {
        // The other buttons go out as keys and bypass heldKeys_. A button that is not right,
        // middle or X1 becomes Mouse4.
        KeyCode k = e.button.button == SDL_BUTTON_RIGHT    ? KeyCode::Mouse1
                    : e.button.button == SDL_BUTTON_MIDDLE ? KeyCode::Mouse2
                    : e.button.button == SDL_BUTTON_X1     ? KeyCode::Mouse3
                                                           : KeyCode::Mouse4;
        down ? sink_.KeyDown(k) : sink_.KeyUp(k);
      }
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      sink_.PointerMove(InputEvents::kMousePointer, ToPixels(e.motion.x, e.motion.y));
      // SDL's relative motion has y growing downwards, so it is negated to agree with the
      // bottom-left origin of ToPixels().
      sink_.MouseMoved({static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)});
      return true;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
      sink_.MouseWheel(e.wheel.preciseY);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // Finger ids are 64-bit; the input system's pointer ids are small ints >= 0.
      int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
      // SDL gives finger positions as fractions of the window from its top-left corner. In a
      // window 720 high, y = 0.25 becomes 0.75 * 720 = 540 pixels from the bottom.
      glm::vec2 p(e.tfinger.x * static_cast<float>(width_), (1.0f - e.tfinger.y) * static_cast<float>(height_));
      if (e.type == SDL_FINGERDOWN) sink_.PointerDown(id, p);
      else if (e.type == SDL_FINGERUP) sink_.PointerUp(id, p);
      else sink_.PointerMove(id, p);
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);  // a device index here
      if (!pad) return true;
      // The device index can shift as pads come and go, so pads_ is keyed by the instance id,
      // which the later axis, button and removal events carry.
      SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      if (pads_.count(id)) {  // SDL may announce a pad twice (at init and on the first poll)
        // SDL counts opens of the same pad, so this close only gives back the extra one; the
        // handle in pads_ stays usable.
        SDL_GameControllerClose(pad);
        return true;
      }
      pads_[id] = pad;
      sink_.PadAdded(id);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);  // an instance id here
      if (it == pads_.end()) return true;
      SDL_GameControllerClose(it->second);
      // The entry goes before the sink is told, so the id is read from the event and not from the
      // erased iterator.
      pads_.erase(it);
      sink_.PadRemoved(e.cdevice.which);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // Input from a pad that failed to open, or is already removed, stops here, so the sink never
      // gets an axis for an id it was not given by PadAdded.
      if (!pads_.count(e.caxis.which)) return true;
      if (auto a = PadAxisFromSdl(e.caxis.axis))
        sink_.PadAxisMoved(e.caxis.which, *a, PadAxisValueFromSdl(e.caxis.axis, e.caxis.value));
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (!pads_.count(e.cbutton.which)) return true;
      if (auto b = PadButtonFromSdl(e.cbutton.button))
        sink_.PadButtonChanged(e.cbutton.which, *b, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    }
    // Window, quit and other events are left to the caller.
    default:
      return false;
  }
}

}  // namespace platform
