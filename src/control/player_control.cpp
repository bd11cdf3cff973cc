/*
 * Turns the player's keyboard, gamepad or touch and tilt input into the control fields of the
 * vehicle on the same object. Start needs an InputManager and switches the component off without
 * one. After that, each Update takes either the desktop or the mobile path, and both end in
 * SendInputs, which writes to whichever controllers OnCreate found. Pause and respawn are polled
 * on the desktop path alone, and both go through the vehicle hooks, which may be unset.
 */
#include "control/player_control.h"

#include "control/input_manager.h"
#include "control/mobile_control_manager.h"
#include "control/ui_button.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/prefs.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

using namespace platform;

void PlayerControl::OnCreate() {
  car_controller = gameObject()->GetComponent<Car_Controller>();
  bike_controller = gameObject()->GetComponent<Motorbike_Controller>();
}

void PlayerControl::Start() {
  if (!InputManager::instance()) {
    Log::Error("No Input Manager Found! Please Create an Input Manager by going to Window/Quarl/RaceComponents");
    SetEnabled(false);
    return;
  }
  // Replaces the value set on the component. The match is exact, so "true" or "1" leaves it off.
  // It is read once here, before this object is handed to the mobile manager.
  autoAcceleration = Prefs().GetString("AutoAcceleration") == "True";
  if ((inputType == InputTypes::Mobile || inputType == InputTypes::Automatic) && MobileControlManager::instance())
    MobileControlManager::instance()->UpdateControls(this);
}

void PlayerControl::Update() {
  // An inputType still at Automatic is driven by the mobile controls.
  if (inputType == InputTypes::Desktop) DesktopControl();
  else MobileControl();
}

void PlayerControl::DesktopControl() {
  InputManager* im = InputManager::instance();
  if (!im) return;
  float accel, brake, steer, handbrake;
  bool nitro, pause, respawn;
  if (im->inputDevice == InputManager::InputDevice::Keyboard) {
    const auto& k = im->keyboardInput;
    // One signed axis serves both pedals: -0.4 gives throttle 0 and brake 0.4. With
    // autoAcceleration the throttle stays at 1 even then, and SendInputs settles the overlap for
    // each vehicle.
    const float v = Input::GetAxis(k.verticalAxis);
    accel = autoAcceleration ? 1.0f : Maths::Clamp01(v);
    brake = Maths::Clamp01(-v);
    steer = Maths::Clamp(Input::GetAxis(k.horizontalAxis), -1.0f, 1.0f);
    handbrake = Maths::Clamp01(Input::GetAxis(k.handbrakeAxis));
    nitro = Input::GetKey(k.nitroKey);
    pause = Input::GetKeyDown(k.pauseKey);
    respawn = Input::GetKeyDown(k.respawnKey);
  } else {
    const auto& x = im->xboxControllerInput;
    accel = autoAcceleration ? 1.0f : Maths::Clamp01(Input::GetAxis(x.verticalAxis));
    brake = Maths::Clamp01(Input::GetAxis(x.negativeVerticalAxis));
    steer = Maths::Clamp(Input::GetAxis(x.horizontalAxis), -1.0f, 1.0f);
    handbrake = Input::GetButton(x.handbrakeButton) ? 1.0f : 0.0f;
    nitro = Input::GetButton(x.nitroButton);
    pause = Input::GetButtonDown(x.pauseButton);
    respawn = Input::GetButton(x.respawnButton);  // every frame it is held
  }
  SendInputs(accel, brake, steer, handbrake, nitro);
  auto& hooks = vehicle::Hooks();
  if (pause && vehicle::Race::Present() && hooks.pauseRace) hooks.pauseRace();
  if (respawn) Respawn();
}

void PlayerControl::MobileControl() {
  InputManager* im = InputManager::instance();
  if (!im) return;
  const auto& m = im->mobileInput;
  float steer = 0.0f;
  // Tilt is passed on unclamped, unlike the desktop axes. Touch steering needs both buttons bound,
  // otherwise it stays 0; pressing both equally cancels out.
  if (mobileSteerType == MobileSteerType::TiltToSteer) steer = Input::Acceleration().x;
  else if (m.steerRight && m.steerLeft) steer = m.steerRight->inputValue - m.steerLeft->inputValue;

  float accel = 0.0f;
  if (autoAcceleration) accel = 1.0f;
  else if (m.accelerate && m.accelerate->buttonPressed) accel = m.accelerate->inputValue;
  // Without a bound brake (or accelerate) button these read 0: nothing to press.
  const float brake = m.brake ? m.brake->inputValue : 0.0f;
  const float handbrake = m.handBrake ? m.handBrake->inputValue : 0.0f;
  const bool nitro = m.nitro ? m.nitro->buttonPressed : false;
  SendInputs(accel, brake, steer, handbrake, nitro);
}

void PlayerControl::SendInputs(float accel, float brake, float steer, float handbrake, bool nitro) {
  if (car_controller) {
    // Any brake above 0 cuts the car's motor entirely: throttle 1 with brake 0.1 sends motor 0.
    car_controller->motorInput = brake > 0.0f ? 0.0f : accel;
    car_controller->brakeInput = brake;
    car_controller->steerInput = steer;
    car_controller->handbrakeInput = handbrake;
    car_controller->usingNitro = nitro;
  }
  if (bike_controller) {
    // The brake key brakes (and reverses from a standstill) whether or not the throttle is open;
    // with no key held the bike coasts. Space is the rear brake alone.
    bike_controller->motorInput = accel;
    bike_controller->brakeInput = brake;
    bike_controller->handbrakeInput = handbrake;
    bike_controller->steerInput = steer;
    bike_controller->usingNitro = nitro;
  }
}

void PlayerControl::Respawn() {
  auto& hooks = vehicle::Hooks();
  // Comes before the race check, so it runs even when no respawn follows.
  if (hooks.buttonClickAd) hooks.buttonClickAd();
  if (!vehicle::Race::Present() || !hooks.respawnRacer) return;
  // The node stays null when no hook supplies one, and respawnRacer is still called with it.
  Transform* node = hooks.racerLastPassedNode ? hooks.racerLastPassedNode(*gameObject()) : nullptr;
  hooks.respawnRacer(transform(), node, 3.0f);
}
