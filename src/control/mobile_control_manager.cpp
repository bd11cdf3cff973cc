/*
 * Turns the saved steering choice into a visible panel and a steer type, then walks the buttons
 * below this object. Held controls such as throttle and steering are stored as references in
 * InputManager, while respawn, camera and pause get click handlers that call out when pressed.
 */
#include "control/mobile_control_manager.h"

#include "control/input_manager.h"
#include "control/player_control.h"
#include "control/ui_button.h"
#include "platform/prefs.h"
#include "vehicle/race_hooks.h"

using namespace platform;

void MobileControlManager::OnCreate() {
  SetInstance(this);
  // Written only when no choice is saved, so a player's earlier choice survives.
  if (!Prefs().HasKey("MobileControlType")) Prefs().SetString("MobileControlType", "Tilt");
}

void MobileControlManager::UpdateControls(PlayerControl* control) {
  const std::string type = Prefs().GetString("MobileControlType");
  if (type == "Touch") {
    if (touchPanel) touchPanel->SetActive(true);
    if (tiltPanel) tiltPanel->SetActive(false);
    if (control) control->mobileSteerType = PlayerControl::MobileSteerType::TouchSteer;
  } else if (type == "Tilt") {
    if (touchPanel) touchPanel->SetActive(false);
    if (tiltPanel) tiltPanel->SetActive(true);
    if (control) control->mobileSteerType = PlayerControl::MobileSteerType::TiltToSteer;
  }
  playerControl = control;
  // Comes after the panels are switched, because the walk takes active buttons only.
  SetMobileUiButtons();
}

void MobileControlManager::SetMobileUiButtons() {
  InputManager* im = InputManager::instance();
  if (!im) return;
  auto& m = im->mobileInput;
  auto& hooks = vehicle::Hooks();
  bool cameraLooked = false, hasCamera = false;
  for (UIButton* b : gameObject()->GetComponentsInChildren<UIButton>(false)) {
    switch (b->buttonAction) {
      // With two active buttons of one action, the later one visited replaces the earlier.
      case UIButton::ButtonAction::Accelerate: m.accelerate = b; break;
      case UIButton::ButtonAction::Brake: m.brake = b; break;
      case UIButton::ButtonAction::Handbrake: m.handBrake = b; break;
      case UIButton::ButtonAction::SteerLeft: m.steerLeft = b; break;
      case UIButton::ButtonAction::SteerRight: m.steerRight = b; break;
      case UIButton::ButtonAction::Nitro: m.nitro = b; break;
      case UIButton::ButtonAction::Respawn: {
        // A handle instead of a bare this, so a click after the manager is gone does nothing.
        // playerControl is read at the click, so the rider set last is the one respawned.
        Handle<MobileControlManager> self(this);
        b->onClick.push_back([self] {
          if (self && self->playerControl) self->playerControl->Respawn();
        });
        break;
      }
      case UIButton::ButtonAction::SwitchCamera:
        // The race camera is looked for once, now.
        if (!cameraLooked) {
          cameraLooked = true;
          hasCamera = static_cast<bool>(hooks.cycleCamera);
        }
        if (hasCamera)
          b->onClick.push_back([] {
            auto& h = vehicle::Hooks();
            if (h.cycleCamera) h.cycleCamera();
          });
        break;
      case UIButton::ButtonAction::Pause:
        // Tested now and again at the click: a hook installed after binding leaves this button
        // without a handler, and one removed later is not called.
        if (hooks.pauseResume)
          b->onClick.push_back([] {
            auto& h = vehicle::Hooks();
            if (h.pauseResume) h.pauseResume();
          });
        break;
    }
  }
}
