/*
 * Runs click handlers and ramps the held value; at 1.5 per second, 0 to 1 takes about 0.67
 * seconds.
 */
#include "control/ui_button.h"

#include "platform/maths.h"
#include "platform/time.h"

void UIButton::Click() {
  // Copy: a handler may add handlers.
  auto handlers = onClick;
  for (auto& h : handlers)
    if (h) h();
}

void UIButton::Update() {
  inputValue += (buttonPressed ? 1.0f : -1.0f) * platform::Time::DeltaTime() * inputSensitivity;
  inputValue = platform::Maths::Clamp01(inputValue);
}
