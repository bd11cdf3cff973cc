#pragma once
// The player's devices: the named axes, keys and buttons of the keyboard and of the game pad, the
// on-screen buttons once bound, and which of keyboard or pad is in use. Switches device by itself:
// touching the pad selects it, and a key or button going down while the pad is at rest selects
// the keyboard again.
#include <string>

#include "platform/input.h"
#include "platform/object.h"
#include "platform/scene.h"

class UIButton;

class InputManager : public platform::Component, public platform::SceneSingleton<InputManager> {
 public:
  enum class InputDevice { Keyboard = 0, XboxController = 1 };

  struct KeyboardInput {
    std::string verticalAxis = "Vertical";
    std::string horizontalAxis = "Horizontal";
    std::string handbrakeAxis = "Jump";
    platform::KeyCode nitroKey = platform::KeyCode::LeftShift;
    platform::KeyCode respawnKey = platform::KeyCode::Return;
    platform::KeyCode pauseKey = platform::KeyCode::Escape;
    platform::KeyCode switchCamera = platform::KeyCode::V;
    platform::KeyCode cameraLookLEFT = platform::KeyCode::Q;
    platform::KeyCode cameraLookRIGHT = platform::KeyCode::E;
    platform::KeyCode cameraLookBACK = platform::KeyCode::C;
    std::string orbitYaxis = "Mouse Y";
    std::string orbitXaxis = "Mouse X";
  };

  struct XboxControllerInput {
    std::string verticalAxis = "RT";
    std::string negativeVerticalAxis = "LT";
    std::string horizontalAxis = "LeftAnalogHorizontal";
    std::string handbrakeButton = "B";
    std::string nitroButton = "A";
    std::string respawnButton = "Y";
    std::string pauseButton = "Start";
    std::string switchCamera = "Back";
    std::string cameraLookLEFT = "LB";
    std::string cameraLookRIGHT = "RB";
    std::string cameraLookBACK = "RightAnalogueClick";
    std::string orbitYaxis = "RightAnalogVertical";
    std::string orbitXaxis = "RightAnalogHorizontal";
  };

  // References to the on-screen buttons; empty until MobileControlManager binds them.
  struct MobileInput {
    platform::Handle<UIButton> accelerate, brake, handBrake, nitro, steerRight, steerLeft;
  };

  InputDevice inputDevice = InputDevice::Keyboard;
  bool autoDetectInputDevice = true;
  KeyboardInput keyboardInput;
  XboxControllerInput xboxControllerInput;
  MobileInput mobileInput;
  bool dontDestroyOnLoad = false;

  static InputManager* instance() { return SceneSingleton<InputManager>::instance(); }

  // A button 0..19 of the first pad held, or any stick or trigger axis off centre.
  bool DetectControllerInput() const;

  void OnCreate() override;
  void Update() override;
};
