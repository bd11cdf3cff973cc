#pragma once
// The garage's view of the bike on its turntable: orbits the target with the secondary mouse
// button (or one touch), the wheel zooms, the pad's right stick turns it too. The view glides to
// the wanted angle (x, y ease towards velX, velY) instead of jumping; it starts from yaw -4 and
// pitch 18 degrees. Pitch stays within yMinLimit..yMaxLimit, the distance within
// distanceMin..distanceMax (a zoom step may overshoot for one frame before it is clamped).
#include "platform/handle.h"
#include "platform/object.h"

class MenuCamera : public platform::Component {
 public:
  platform::Handle<platform::GameObject> target;  // the turntable
  float zoomMultiplier = 8.0f;
  float xSpeed = 120.0f;
  float ySpeed = 120.0f;
  float yMinLimit = -20.0f;
  float yMaxLimit = 80.0f;
  float distanceMin = 0.5f;
  float distanceMax = 15.0f;
  float newDistance = 0.0f;
  bool orbit = false;           // an orbit gesture is active this frame
  bool allowTouchOrbit = false;
  bool touchMode = false;       // read one touch instead of the secondary mouse button
  bool canOrbit = false;        // the pointer is over the orbit area (not over a panel)
  float distance = 5.0f;
  float x = 0.0f, y = 0.0f;     // current yaw and pitch, degrees
  float velX = 0.0f, velY = 0.0f;  // wanted yaw and pitch
  float padSpeed = 90.0f;       // degrees per second at full stick

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // The menu turns the view to a preset angle.
  void SetValues(float xVal, float yVal) {
    velX = xVal;
    velY = yVal;
  }
  // Pointer enter and leave of the orbit area.
  void MouseOverRectTransform(bool isOver) { canOrbit = isOver; }
  static float ClampAngle(float angle, float min, float max);
};
