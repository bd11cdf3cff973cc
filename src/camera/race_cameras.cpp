#include "camera/race_cameras.h"

#include <cmath>

#include "camera/camera_manager.h"
#include "camera/child_camera_position.h"
#include "camera/player_camera.h"
#include "camera/trackside_cameras.h"
#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "platform/time.h"
#include "track/statistics.h"

using namespace platform;

namespace racecam {

namespace {

// Near and far planes of the race views: the rider's helmet lies within 0.2 m of the first-person eye,
// and nothing past the fog's end needs drawing.
constexpr float kNear = 0.2f, kFar = 650.0f;

Camera* AddViewCamera(GameObject& g) {
  auto* cam = g.AddComponent<Camera>();
  cam->nearClipPlane = kNear;
  cam->farClipPlane = kFar;
  cam->fieldOfView = 60.0f;
  return cam;
}

}  // namespace

void StartingGridView::LateUpdate() {
  if (!Engine::Drawing()) return;  // nobody sees it; each pose is worked out afresh
  glm::vec3 centre(0.0f), forward(0.0f, 0.0f, 1.0f);
  int n = 0;
  for (Statistics* s : FindObjectsOfType<Statistics>()) {
    centre += s->transform().Position();
    if (s->IsPlayer()) forward = s->transform().Forward();
    ++n;
  }
  if (n == 0) return;
  centre /= static_cast<float>(n);
  forward.y = 0.0f;
  forward = glm::length(forward) > 1e-3f ? glm::normalize(forward) : glm::vec3(0, 0, 1);
  const glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), forward);
  const float phase = static_cast<float>(Time::UnscaledTime()) * 6.2831853f / std::max(sweepSeconds, 1.0f);
  const glm::vec3 eye = centre + forward * ahead + right * (side * std::cos(phase)) + glm::vec3(0, up, 0);
  transform().SetPositionAndRotation(eye, Maths::LookRotation(centre - forward * 2.0f - eye));
}

void AddRaceCameras(GameObject& container) {
  GameObject* grid = CreateObject("StartingGridCamera");
  Camera* gridCam = AddViewCamera(*grid);
  gridCam->SetEnabled(false);
  grid->AddComponent<StartingGridView>();

  GameObject* player = CreateObject("Main Camera");
  player->tag = "MainCamera";
  Camera* playerCam = AddViewCamera(*player);
  // A little higher than a fresh camera's 1.5 m, looking at the rider rather than the wheels:
  // the bike sits lower in the picture and the road ahead shows through the bends.
  auto* chase = player->AddComponent<PlayerCamera>();
  chase->height = kChaseHeight;
  chase->lookAtHeight = kChaseLookAtHeight;

  // The replays' trackside camera; the level set-up hands it the level's positions.
  GameObject* cinematic = CreateObject("CinematicCamera");
  Camera* cinematicCam = AddViewCamera(*cinematic);
  cinematicCam->fieldOfView = 45.0f;
  cinematicCam->SetEnabled(false);
  cinematic->AddComponent<CinematicCamera>();

  auto* manager = container.AddComponent<CameraManager>();
  manager->startingGridCamera = gridCam;
  manager->playerCamera = playerCam;
  manager->cinematicCamera = cinematicCam;
}

TemplateRef WithCameraPositions(TemplateRef bike) {
  if (!bike) return bike;
  return MakeTemplate(bike->name, [bike](GameObject& root) {
    bike->build(root);
    // First in hierarchy order, so the button reaches it before the first-person view.
    GameObject* fixed = CreateObject("FixedCameraPosition", &root.transform());
    fixed->transform().SetSiblingIndex(0);
    fixed->transform().SetLocalPositionAndRotation({0.0f, kFixedHeight, -kFixedBehind}, Maths::Euler(kFixedPitch, 0.0f, 0.0f));
    fixed->AddComponent<ChildCameraPosition>()->mode = PlayerCamera::CameraMode::Fixed;

    // On the root, not the leaning chassis: a horizon rolling by up to 28 degrees in every bend
    // reads as a broken camera rather than as speed.
    GameObject* helmet = CreateObject("FirstPersonCameraPosition", &root.transform());
    helmet->transform().SetLocalPositionAndRotation({0.0f, kHelmetHeight, kHelmetForward}, Maths::Euler(kHelmetPitch, 0.0f, 0.0f));
    helmet->AddComponent<ChildCameraPosition>()->mode = PlayerCamera::CameraMode::FirstPerson;
  }, bike->active);
}

}  // namespace racecam
