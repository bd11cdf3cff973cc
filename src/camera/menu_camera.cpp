/*
 * Gathers input into wanted angles and a wanted distance, then eases the current ones towards them
 * and places the camera that far behind the target along its own line of sight. Update samples
 * whether a drag is under way; LateUpdate does the rest and leaves the camera alone while there is
 * no target.
 */
#include "camera/menu_camera.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/maths.h"
#include "platform/time.h"

using namespace platform;

void MenuCamera::Start() {
  canOrbit = true;
  allowTouchOrbit = true;
  velX = -4.0f;
  velY = 18.0f;
  // Left at its default of 0, the wanted distance would be clamped to distanceMin and the view
  // would glide in at the start.
  newDistance = distance;
}

void MenuCamera::Update() {
  orbit = touchMode ? Input::TouchCount() == 1 : Input::GetKey(KeyCode::Mouse1);
}

float MenuCamera::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return Maths::Clamp(angle, min, max);
}

void MenuCamera::LateUpdate() {
  GameObject* t = target.Get();
  if (!t) return;
  const float dt = Time::DeltaTime();
  if (canOrbit && orbit) {
    if (touchMode) {
      if (allowTouchOrbit && Input::TouchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Moved) {
        const glm::vec2 d = Input::GetTouch(0).deltaPosition;
        velX += d.x * xSpeed * 0.02f;
        velY -= d.y * ySpeed * 0.02f;
      }
    } else {
      velX += Input::GetAxis("Mouse X") * xSpeed * 0.02f;
      velY -= Input::GetAxis("Mouse Y") * ySpeed * 0.02f;
    }
  }
  // The pad's right stick turns the view like a drag (up tilts the view down onto the bike).
  velX += Input::GetAxis("RightAnalogHorizontal") * padSpeed * Time::UnscaledDeltaTime();
  velY -= Input::GetAxis("RightAnalogVertical") * padSpeed * Time::UnscaledDeltaTime();

  // The share is the frame time itself: at 0.02 s a gap of 40 degrees closes by 0.8.
  y = Maths::Lerp(y, velY, dt);
  x = Maths::Lerp(x, velX, dt);
  y = ClampAngle(y, yMinLimit, yMaxLimit);
  // The goal is limited too, or a long drag past the limit would have to be undone before the view
  // turned back.
  velY = ClampAngle(velY, yMinLimit, yMaxLimit);

  newDistance = std::clamp(newDistance, distanceMin, distanceMax);
  newDistance += Input::GetAxis("Mouse ScrollWheel") * -zoomMultiplier;
  distance = Maths::Lerp(distance, newDistance, dt);

  const glm::quat rotation = Maths::Euler(y, x, 0.0f);
  transform().SetPositionAndRotation(t->transform().Position() + rotation * glm::vec3(0.0f, 0.0f, -distance), rotation);
}
