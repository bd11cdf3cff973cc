/*
 * Polls the pad and keyboard every frame and keeps inputDevice on the one last used, as long as
 * autoDetectInputDevice is on.
 */
#include "control/input_manager.h"

#include "platform/log.h"

using namespace platform;

bool InputManager::DetectControllerInput() const {
  for (int b = 0; b < kPadButtonCount; ++b)
    if (Input::GetKey(JoystickButton(1, b))) return true;
  // No threshold: any reading other than exactly 0 counts as use.
  for (const char* axis : {"LeftAnalogHorizontal", "LeftAnalogVertical", "Triggers", "RightAnalogHorizontal", "RightAnalogVertical"})
    if (Input::GetAxis(axis) != 0.0f) return true;
  return false;
}

void InputManager::OnCreate() {
  SetInstance(this);
  if (dontDestroyOnLoad) DontDestroyOnLoad(gameObject());
}

void InputManager::Update() {
  if (!autoDetectInputDevice) return;
  if (inputDevice != InputDevice::XboxController && DetectControllerInput()) {
    inputDevice = InputDevice::XboxController;
    Log::Info("Switched to Controller input");
  }
  // The pad wins a frame in which both are used: a key press counts only while
  // DetectControllerInput finds nothing.
  if (inputDevice == InputDevice::XboxController && !DetectControllerInput() && Input::AnyKeyDown()) {
    inputDevice = InputDevice::Keyboard;
    Log::Info("Switched to Keyboard input");
  }
}
