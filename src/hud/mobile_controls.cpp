/*
 * Builds two alternative sets of touch buttons under one hidden root and later switches a player
 * over to them. BuildMobileControls has to run first: UseOnScreenControls looks the root up by its
 * name and its manager component, and does nothing without it. Pointer events travel from the UI
 * button to the UIButton on the same object, which stands for one action. Choosing tilt also
 * registers a TiltEmulator, whose Poll turns stick or mouse into acceleration samples.
 */
#include "hud/mobile_controls.h"

#include <cmath>
#include <memory>

#include "control/mobile_control_manager.h"
#include "control/player_control.h"
#include "control/ui_button.h"
#include "platform/maths.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui/ui.h"

using namespace platform;
using namespace platform::ui;

namespace hud {

namespace {

const glm::vec4 kTouch{0.08f, 0.1f, 0.14f, 0.55f};

Button* AddControl(Panel* panel, UIButton::ButtonAction action, const char* name, const char* label, glm::vec2 anchor,
                   glm::vec2 pos, glm::vec2 size) {
  auto* b = Add<Button>(panel, name);
  b->Place(anchor, pos, size);
  b->text = label;
  // The height picks the font: the 150, 140 and 120 high controls get 34, the 80, 60 and 52 high
  // ones 22.
  b->fontSize = size.y >= 100 ? 34.0f : 22.0f;
  b->navigable = false;  // fingers only: the keys keep steering
  b->normalColor = kTouch;
  auto* u = b->gameObject()->AddComponent<UIButton>();
  u->buttonAction = action;
  // The callbacks capture a handle and test it on each event, so a press that arrives after the
  // UIButton is gone does nothing.
  Handle<UIButton> h(u);
  b->onPointerDown.Add([h](const PointerEvent&) {
    if (UIButton* x = h.Get()) x->OnPointerDown();
  });
  b->onPointerUp.Add([h](const PointerEvent&) {
    if (UIButton* x = h.Get()) x->OnPointerUp();
  });
  b->onClick.Add([h] {
    if (UIButton* x = h.Get()) x->Click();
  });
  return b;
}

// The controls both panels share: throttle, brake and nitro at the right edge, camera, respawn and
// pause along the top.
void AddCommon(Panel* p) {
  using A = UIButton::ButtonAction;
  // Throttle's offset 24 plus its size 150 ends at 174, so the 190 used by brake and nitro leaves
  // a gap of 16.
  AddControl(p, A::Accelerate, "Accelerate", "油门", Anchors::BottomRight, {-24, 24}, {150, 150});
  AddControl(p, A::Brake, "Brake", "刹车", Anchors::BottomRight, {-190, 24}, {120, 120});
  AddControl(p, A::Nitro, "Nitro", "氮气", Anchors::BottomRight, {-24, 190}, {150, 80});
  AddControl(p, A::SwitchCamera, "SwitchCamera", "视角", Anchors::BottomLeft, {24, 190}, {100, 60});
  AddControl(p, A::Respawn, "Respawn", "复位", Anchors::BottomLeft, {136, 190}, {100, 60});
  AddControl(p, A::Pause, "Pause", "II", Anchors::TopRight, {-330, -14}, {64, 52});
}

}  // namespace

void BuildMobileControls(GameObject* canvas) {
  auto* root = Add<Panel>(canvas, "MobileControls");
  root->Stretch();
  auto* manager = root->gameObject()->AddComponent<MobileControlManager>();
  auto* touch = Add<Panel>(root, "touchPanel");
  touch->Stretch();
  AddControl(touch, UIButton::ButtonAction::SteerLeft, "SteerLeft", "左", Anchors::BottomLeft, {24, 24}, {140, 140});
  AddControl(touch, UIButton::ButtonAction::SteerRight, "SteerRight", "右", Anchors::BottomLeft, {184, 24}, {140, 140});
  AddCommon(touch);
  auto* tilt = Add<Panel>(root, "tiltPanel");
  tilt->Stretch();
  AddCommon(tilt);
  manager->touchPanel = touch->gameObject();
  manager->tiltPanel = tilt->gameObject();
  touch->gameObject()->SetActive(false);
  tilt->gameObject()->SetActive(false);
  root->gameObject()->SetActive(false);
}

void UseOnScreenControls(GameObject& player, bool tilt) {
  GameObject* root = nullptr;
  // The root is built inactive, so the search has to reach inactive objects too; the first match
  // is kept.
  ForEachObject(true, [&](GameObject& g) {
    if (!root && g.name == "MobileControls" && g.GetComponent<MobileControlManager>()) root = &g;
  });
  auto* pc = player.GetComponent<PlayerControl>();
  if (!root || !pc) return;
  root->SetActive(true);
  // The saved type and the input mode are written before UpdateControls runs, so that call already
  // finds them.
  Prefs().SetString("MobileControlType", tilt ? "Tilt" : "Touch");
  pc->inputType = PlayerControl::InputTypes::Mobile;
  if (MobileControlManager* m = root->GetComponent<MobileControlManager>()) m->UpdateControls(pc);
  if (tilt)
    if (InputSystem* in = Input::System(); in && !in->FindDevice<TiltEmulator>()) in->AddDevice(std::make_unique<TiltEmulator>());
}

void TiltEmulator::Poll(InputEvents& sink, double) {
  InputSystem* in = Input::System();
  if (!in) return;
  float x = 0.0f;
  const float stick = in->GetAxisRaw("LeftAnalogHorizontal");
  // A stick past its dead zone wins over the mouse. Otherwise the mouse maps to -1..1: x 480 in a
  // 1920 wide window gives 480 / 1920 * 2 - 1 = -0.5. The clamp covers positions outside the
  // window, and a zero width leaves x at 0.
  if (std::fabs(stick) > kStickDeadZone) {
    x = stick;
  } else {
    const int w = Screen::Width();
    if (w > 0) x = Maths::Clamp(in->MousePosition().x / static_cast<float>(w) * 2.0f - 1.0f, -1.0f, 1.0f);
  }
  sink.Acceleration({x, 0.0f, -1.0f});
}

}  // namespace hud
