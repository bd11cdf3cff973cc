#pragma once
// The cameras of a race scene: the starting-grid camera (ahead of the field, looking back at it),
// the player camera (an object "Main Camera" tagged "MainCamera" with a PlayerCamera) and the
// camera manager that switches between them and carries the audio listener.
//
// The player's bike carries two camera positions for the camera button: a fixed view mounted
// behind and above the bike, then the rider's first-person view under the helmet's visor; both
// sit on the bike's root, so they turn and pitch with it but do not lean. So the button steps
// chase -> fixed -> first person -> chase.
#include "platform/object.h"
#include "platform/scene.h"

namespace racecam {

// Creates the camera objects in the active scene and adds the CameraManager to `container`
// (inactive, so that the manager is created with its cameras already set). The grid and cinematic
// cameras start disabled; the player camera starts enabled.
void AddRaceCameras(platform::GameObject& container);

// The bike template with the two camera positions added under its root after it is built.
platform::TemplateRef WithCameraPositions(platform::TemplateRef bike);

// Local placements of the two positions, for tests and the screenshot tools.
inline constexpr float kFixedHeight = 2.1f, kFixedBehind = 4.6f, kFixedPitch = 11.0f;
// The eye is under the visor, low and pitched down enough to see the clocks and grips.
inline constexpr float kHelmetHeight = 0.92f, kHelmetForward = 0.26f, kHelmetPitch = 10.0f;
// The chase view's scene values (a fresh PlayerCamera has 1.5 and 0.5).
inline constexpr float kChaseHeight = 2.0f, kChaseLookAtHeight = 1.1f;

// Keeps its camera ahead of the racers' centre, looking back at the whole field, with a slow
// sideways sweep on unscaled time (the grid waits at any time scale).
class StartingGridView : public platform::Component {
 public:
  float ahead = 16.0f;   // metres ahead of the field's centre
  float side = 7.0f;     // metres to the side, swept to -side and back
  float up = 4.5f;       // metres above
  float sweepSeconds = 14.0f;

  void LateUpdate() override;
};

}  // namespace racecam
