#pragma once
// Marks an object inside a vehicle as a camera position for the player camera: a first-person
// view (orbit allowed) when `mode` is FirstPerson, a fixed view for any other value.
#include "camera/player_camera.h"
#include "platform/object.h"

class ChildCameraPosition : public platform::Component {
 public:
  PlayerCamera::CameraMode mode = PlayerCamera::CameraMode::Fixed;
};
