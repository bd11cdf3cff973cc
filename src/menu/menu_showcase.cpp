// The bike screen and the level screen's browsing: the showcase bike (skins, turning, stat bars),
// the arrows with their lock, the share reward and the level adjust controls.
#include <cmath>

#include <fmt/format.h>

#include "camera/menu_camera.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui.h"
#include "platform/adverts.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/maths.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/tween.h"

namespace Input = platform::Input;
using platform::KeyCode;
using menuui::SetText;
using menuui::Show;
using platform::Prefs;
using platform::Time;

// The materials are shared by whichever bike is shown, so this must run again whenever the bike or
// its table entries change. A column that is empty or too short gives a null texture instead of an
// out-of-range read.
void MenuManager::ApplyShowcaseSkin() {
  const int i = data.vehicleIndex;
  const MenuBikeTables& t = mee();
  auto at = [i](const std::vector<platform::TextureRef>& column) {
    return i >= 0 && i < static_cast<int>(column.size()) ? column[static_cast<size_t>(i)] : nullptr;
  };
  if (bodyMaterial) bodyMaterial->mainTexture = at(t.BikeMaterial);
  if (riderMaterial) riderMaterial->mainTexture = at(t.PersonMaterial);
  if (rimMaterial) rimMaterial->mainTexture = at(t.RimMaterial);
}

// Refreshes the skin, replays the entrance and then redraws the screen. Without a model the
// entrance is skipped but the screen is still updated.
void MenuManager::CycleVehicles() {
  if (!data.ValidVehicle(data.vehicleIndex)) return;
  ApplyShowcaseSkin();
  if (platform::GameObject* model = vehicle.Get()) {
    // The new bike swings in and rises onto the turntable. The resting pose is the object's
    // authored one: tweens of an earlier press are stopped and started again from it.
    platform::Tween::StopTweens(model);
    platform::TweenOptions rise;
    model->transform().SetLocalPosition(restPosition_ - glm::vec3(0.0f, riseFrom, 0.0f));
    platform::Tween::MoveTo(model, restPosition_, rise);
    if (model->transform().ChildCount() > 0) {
      // The swing turns only the first child, from 50 degrees back to 0 in 0.6 seconds.
      // RotateVehicle turns the parent, so the two movements add up instead of overwriting each
      // other.
      platform::GameObject* body = model->transform().GetChild(0)->gameObject();
      platform::Tween::StopTweens(body);
      body->transform().SetLocalEulerAngles({0.0f, 50.0f, 0.0f});
      platform::TweenOptions swing;
      swing.time = 0.6f;
      swing.ease = platform::Ease::Linear;
      platform::Tween::RotateTo(body, {0.0f, 0.0f, 0.0f}, swing);
    }
  }
  UpdateUI();
}

// Ownership decides the layout: an owned bike can be selected and customised, a locked one shows
// its price, the lock and the buy button.
void MenuManager::RefreshVehicleScreen() {
  SetText(menuState, "车辆选择");
  const MenuVehicle* v = data.Vehicle();
  if (!v) return;
  SetText(vehicleName, v->resourceName);
  SetText(itemPrice, v->unlocked ? "" : "$ " + platform::Format::N0(v->price));
  if (Image* l = locked.Get()) l->SetActive(!v->unlocked);
  Show(selectVehicleButton, v->unlocked);
  Show(customizeButton, v->unlocked);
  Show(buyVehicleButton, !v->unlocked);
  // The one-time share reward is offered on a locked bike while it has not been given.
  Show(shareUnlockBtn, !v->unlocked && !Prefs().HasKey("shared"));
}

void MenuManager::ArrowPressed(Button* pressed) {
  if (pressed) pressed->interactable = false;
  ObjClik = false;
  // Drops a reset still waiting from an earlier press, which would otherwise end this 0.8 second
  // lock too soon.
  CancelInvoke("resetClick");
  Invoke("resetClick", 0.8f);
}

void MenuManager::resetClick() {
  ObjClik = true;
  // Which arrow was disabled is not remembered, so all four are enabled again.
  for (auto* h : {&nextArrow, &prevArrow, &VnextArrow, &VprevArrow})
    if (Button* b = h->Get()) b->interactable = true;
}

void MenuManager::NextArrow() { StepArrow(1); }
void MenuManager::PreviousArrow() { StepArrow(-1); }

void MenuManager::StepArrow(int step) {
  platform::Adverts::Report(platform::AdvertMoment::ButtonClick);
  const int bikes = static_cast<int>(data.menuVehicles.size());
  const int levels = static_cast<int>(data.menuTracks.size());
  if (state == State::VehicleSelect && bikes > 0) {
    // While the lock lasts this stops both directions, though only the pressed button was
    // disabled.
    if (!ObjClik) return;
    prevVehicleIndex = data.vehicleIndex;
    // The browsing counter: once a visit, moving on from an odd bike while it is at most 1.
    if (step > 0 && prevVehicleIndex % 2 == 1 && !browsedThisVisit_ && Prefs().GetInt("popppA") <= 1) {
      // The test above lets a stored 1 become 2 and then stops, so browsing never raises the
      // counter beyond 2.
      Prefs().SetInt("popppA", Prefs().GetInt("popppA") + 1);
      browsedThisVisit_ = true;
    }
    // The list size is added before the remainder because C++ gives a negative remainder for a
    // negative number. With 12 bikes, stepping back from 0 gives (0 - 1 + 12) % 12 = 11, and
    // stepping on from 11 gives 24 % 12 = 0.
    data.vehicleIndex = (data.vehicleIndex + step + bikes) % bikes;
    CycleVehicles();
    ArrowPressed((step > 0 ? VnextArrow : VprevArrow).Get());
  } else if (state == State::TrackSelect && levels > 0) {
    data.trackIndex = (data.trackIndex + step + levels) % levels;
    UpdateUI();
    ArrowPressed((step > 0 ? nextArrow : prevArrow).Get());
  }
}

void MenuManager::SharetoUnlock(int bikeNum) {
  bikeUnlockNum = bikeNum;
  if (Prefs().HasKey("shared")) return;
  // Written before the delay, not after it, so a second press during the wait finds the key and
  // starts no second reward.
  Prefs().SetString("shared", "true");
  Invoke("DelayRewardBike", shareRewardDelay);
  UpdateUI();
}

void MenuManager::DelayRewardBike() {
  // Clears any further pending call of this method, so one share pays out once.
  CancelInvoke("DelayRewardBike");
  data.RewardVehicle(bikeUnlockNum);
  UpdateUI();
}

// This and the other adjust methods leave the rules for `val` to the data and redraw afterwards,
// so the screen shows the value that was accepted.
void MenuManager::AdjustRaceType(int val) {
  data.AdjustRaceType(val);
  UpdateUI();
}
void MenuManager::AdjustLaps(int val) {
  data.AdjustLaps(val);
  UpdateUI();
}
void MenuManager::AdjustAiCount(int val) {
  data.AdjustAiCount(val);
  UpdateUI();
}
void MenuManager::AdjustAiDifficulty(int val) {
  data.AdjustAiDifficulty(val);
  UpdateUI();
}

// Joins the bounds of the model's renderers into one box and tests the pointer's ray against it
// axis by axis. The box is aligned to the world axes, so a press slightly beside the bike's
// outline can still count.
bool MenuManager::BikeUnderPointer(glm::vec2 screen) const {
  const platform::GameObject* model = vehicle.Get();
  platform::Camera* cam = platform::Camera::main();
  if (!model || !cam) return false;
  // The bike's drawn bounds stand in for its colliders (the showcase has no physics).
  glm::vec3 lo(1e9f), hi(-1e9f);
  bool any = false;
  for (platform::Renderer* r : const_cast<platform::GameObject*>(model)->GetComponentsInChildren<platform::Renderer>()) {
    glm::vec3 a, b;
    if (!r->WorldBounds(a, b)) continue;
    lo = glm::min(lo, a);
    hi = glm::max(hi, b);
    any = true;
  }
  if (!any) return false;
  const platform::Ray ray = cam->ScreenPointToRay(screen);
  float tMin = 0.0f, tMax = 1e9f;
  for (int k = 0; k < 3; ++k) {
    // A ray parallel to this pair of faces would divide by almost zero. It can hit only if it
    // already starts between them.
    if (std::abs(ray.direction[k]) < 1e-6f) {
      if (ray.origin[k] < lo[k] || ray.origin[k] > hi[k]) return false;
      continue;
    }
    // Distances at which the ray crosses the two faces. For faces at 2 and 4, origin 0 and
    // direction 0.5 they are 4 and 8; a negative direction gives them in reverse, hence the swap.
    float t1 = (lo[k] - ray.origin[k]) / ray.direction[k], t2 = (hi[k] - ray.origin[k]) / ray.direction[k];
    if (t1 > t2) std::swap(t1, t2);
    tMin = std::max(tMin, t1);
    tMax = std::min(tMax, t2);
    // The ray must be inside all three ranges at once: 4 to 8 on one axis and 9 to 12 on another
    // leave nothing in common, so it misses.
    if (tMin > tMax) return false;
  }
  return true;
}

// Runs the turntable frame by frame. A press on the bike stops the automatic turning and starts a
// drag, marked by raycastTarget; the release ends the drag and resumes the turning if _autoRotate
// allows it.
void MenuManager::RotateVehicle() {
  platform::GameObject* model = vehicle.Get();
  if (!model) return;
  if (autoRotateVehicles) model->transform().Rotate({0.0f, rotateSpeed * Time::DeltaTime() * rotateDir, 0.0f});
  if (MenuCamera* cam = menuCamera.Get()) cam->MouseOverRectTransform(!platform::ui::PointerOverUi());
  if (!rotateVehicleByDrag) return;
  // The UI keeps a press that lands on it: the game then reads the button as up.
  if (Input::GetKeyDown(KeyCode::Mouse0)) {
    if (BikeUnderPointer(Input::MousePosition())) {
      autoRotateVehicles = false;
      raycastTarget = true;
      dragFrom_ = Input::MousePosition();
    } else {
      raycastTarget = false;
      if (_autoRotate) autoRotateVehicles = true;
    }
  } else if (Input::GetKeyUp(KeyCode::Mouse0)) {
    if (raycastTarget) {
      // The half of the screen where the drag ends picks the new direction: released at x = 320 of
      // 1280 the ratio is 0.25, so rotateDir is 1. The lower bound of 1 avoids dividing by a zero
      // width.
      const float vx = Input::MousePosition().x / static_cast<float>(std::max(1, platform::Screen::Width()));
      rotateDir = vx < 0.5f ? 1.0f : -1.0f;
    }
    if (_autoRotate) autoRotateVehicles = true;
    raycastTarget = false;
  } else if (raycastTarget) {
    // Dragging turns the bike by the pointer's sideways movement, a degree per pixel.
    float dx = 0.0f;
    if (Input::TouchCount() > 0 && Input::GetTouch(0).phase == platform::TouchPhase::Moved)
      dx = Input::GetTouch(0).deltaPosition.x;
    else if (Input::GetKey(KeyCode::Mouse0))
      dx = Input::MousePosition().x - dragFrom_.x;
    // Moved along every frame, so the mouse distance is the step since the last frame and not
    // since the press. From 400 to 412 the bike turns by -12 degrees.
    dragFrom_ = Input::MousePosition();
    if (dx != 0.0f) model->transform().Rotate({0.0f, -dx, 0.0f});
  }
}

// Moves each bar a fraction of the remaining way per frame, so after a change of bike the bars
// glide from the old values. At 0.02 seconds a frame k is 0.06, and a bar at 0.5 heading for 1
// goes to 0.53.
void MenuManager::LerpStats() {
  const MenuVehicle* v = data.Vehicle();
  if (!v) return;
  const float k = 3.0f * Time::DeltaTime();
  auto ease = [k](const H<Image>& bar, float value) {
    if (Image* b = bar.Get()) b->fillAmount = platform::Maths::Lerp(b->fillAmount, value, k);
  };
  ease(speed, v->speed);
  ease(accel, v->acceleration);
  ease(handling, v->handling);
  ease(braking, v->braking);
}
