#pragma once
// An on-screen control: a held finger becomes a value that ramps between 0 and 1.
//
// The HUD draws the control and routes the pointer events of its rectangle here: OnPointerDown /
// OnPointerUp for holding, Click() for a tap released over it (which runs the click handlers that
// MobileControlManager adds for respawn, camera and pause buttons).
#include <functional>
#include <vector>

#include "platform/object.h"

class UIButton : public platform::Component {
 public:
  enum class ButtonAction {
    Accelerate = 0, Brake = 1, Handbrake = 2, SteerLeft = 3, SteerRight = 4, Nitro = 5,
    SwitchCamera = 6, Respawn = 7, Pause = 8,
  };

  ButtonAction buttonAction = ButtonAction::Accelerate;
  float inputValue = 0.0f;         // 0 .. 1
  float inputSensitivity = 1.5f;   // units per second
  bool buttonPressed = false;

  // Click handlers of the control; added, never removed.
  std::vector<std::function<void()>> onClick;

  void OnPointerDown() { buttonPressed = true; }
  void OnPointerUp() { buttonPressed = false; }
  void Click();

  // inputValue ramps by +-inputSensitivity per second of frame time, clamped to 0..1.
  void Update() override;
};
