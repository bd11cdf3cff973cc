/*
 * Update turns keys into look flags, orbit input and view changes; LateUpdate then places the
 * camera for the view in force. The two halves meet in `index` and `cameraMode`: a press raises
 * the index, and CycleCameraPositions turns it into a mode. The chase also feeds back, since the
 * velocityDir it works out is read by ReadInput in the following Update to decide whether to look
 * behind.
 */
#include "camera/player_camera.h"

#include <utility>

#include "camera/camera_manager.h"
#include "camera/child_camera_position.h"
#include "control/input_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace {
// The race camera that answers the camera button; the first one alive gets it.
Handle<PlayerCamera> g_buttonCamera;
// A frame long enough for every damping of the chase to reach its goal.
constexpr float kSettleSeconds = 1e6f;
}  // namespace

void PlayerCamera::OnCreate() {
  if (g_buttonCamera) return;
  g_buttonCamera = this;
  // The lambda captures nothing and fetches the camera through the handle at each press. The
  // result tells the caller whether a camera took the press.
  vehicle::Hooks().cycleCamera = [] {
    PlayerCamera* cam = g_buttonCamera.Get();
    if (!cam) return false;
    cam->index += 1;
    cam->CycleCameraPositions();
    return true;
  };
}

void PlayerCamera::OnDestroy() {
  // A camera that does not hold the button must leave the hook alone, or destroying it would cut
  // off the one that does.
  if (g_buttonCamera.Get() != this) return;
  g_buttonCamera.Reset();
  vehicle::Hooks().cycleCamera = nullptr;
}

void PlayerCamera::Start() {
  index = -1;
  if (auto* cam = gameObject()->GetComponent<Camera>()) cam->depth = -1.0f;
}

void PlayerCamera::FindTarget() {
  GameObject* player = FindWithTag("Player");
  if (!player) return;
  target = player;
  rigid = player->GetComponent<Rigidbody>();
  fixedCamPosition.clear();
  // The order in which the markers are visited is the order in which the button steps through
  // them. The list was cleared first, so positions from an earlier target do not linger.
  player->VisitTree(false, [&](GameObject& g) {
    if (&g != player && g.GetComponent<ChildCameraPosition>()) fixedCamPosition.emplace_back(&g);
    return true;
  });
}

void PlayerCamera::ReadInput() {
  InputManager* im = InputManager::instance();
  bool switchPressed, left, right, back;
  if (im && im->inputDevice == InputManager::InputDevice::XboxController) {
    const auto& pad = im->xboxControllerInput;
    switchPressed = Input::GetButtonDown(pad.switchCamera);
    left = Input::GetButton(pad.cameraLookLEFT);
    right = Input::GetButton(pad.cameraLookRIGHT);
    back = Input::GetButton(pad.cameraLookBACK);
    orbitX = Input::GetAxis(pad.orbitXaxis);
    orbitY = Input::GetAxis(pad.orbitYaxis);
  } else {
    // Keyboard, also when the scene has no input manager (its default keys).
    static const InputManager::KeyboardInput kDefaults;
    const auto& keys = im ? im->keyboardInput : kDefaults;
    switchPressed = Input::GetKeyDown(keys.switchCamera);
    left = Input::GetKey(keys.cameraLookLEFT);
    right = Input::GetKey(keys.cameraLookRIGHT);
    back = Input::GetKey(keys.cameraLookBACK);
    orbitX = Input::GetAxis(keys.orbitXaxis);
    orbitY = Input::GetAxis(keys.orbitYaxis);
  }
  if (switchPressed) {
    index += 1;
    CycleCameraPositions();
  }
  // These flags steer the next Chase call: with none set it aims for the bike's heading, otherwise
  // it keeps the goal chosen for the side or rear view.
  lookLeft = left;
  lookRight = right;
  // Rolling backwards at 2 m/s or more turns the view round as if looking back.
  lookBack = (left && right) || back || velocityDir.z <= -2.0f;
}

void PlayerCamera::Update() {
  // The target comes first so that a press in the same frame finds the positions listed; with an
  // empty list, index 0 would drop straight back to the chase.
  if (!target) FindTarget();
  ReadInput();
}

void PlayerCamera::SwitchCameras() {
  index += 1;
  CycleCameraPositions();
}

void PlayerCamera::CycleCameraPositions() {
  // With two positions the presses give 0, 1 and then 2, which fails this test and returns to the
  // chase at -1, so the next press starts at 0 again.
  if (index >= 0 && index < static_cast<int>(fixedCamPosition.size())) {
    GameObject* pos = fixedCamPosition[static_cast<size_t>(index)].Get();
    auto* marker = pos ? pos->GetComponent<ChildCameraPosition>() : nullptr;
    // A position that is gone still takes up a step, as Fixed, and LateUpdate then leaves the
    // camera where it stands.
    cameraMode = marker && marker->mode == CameraMode::FirstPerson ? CameraMode::FirstPerson : CameraMode::Fixed;
    return;
  }
  if (GameObject* t = target.Get()) currentRotationAngle = t->transform().EulerAngles().y;
  cameraMode = CameraMode::Chase;
  index = -1;
  // The replay hook may be empty, so it is tested before it is called. The chase mode is already
  // set when the cinematic camera takes over, so the player camera comes back in its chase view.
  const auto& hooks = vehicle::Hooks();
  if (hooks.replayPlaying && hooks.replayPlaying())
    if (CameraManager* cams = CameraManager::instance()) cams->ActivateCinematicCamera();
}

float PlayerCamera::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return Maths::Clamp(angle, min, max);
}

void PlayerCamera::LateUpdate() {
  if (!target) return;
  // With nothing drawn (a headless run) nobody sees the view: it is left where it is. The chase
  // eases after the bike, so on the first frame drawn again it is put where that easing settles.
  if (!Engine::Drawing()) {
    stale_ = true;
    return;
  }
  const float t = Time::DeltaTime();
  // The flag is cleared whatever the mode; the mounted views take their place from the bike and
  // need no settling.
  const bool settle = std::exchange(stale_, false);
  switch (cameraMode) {
    case CameraMode::Chase:
      // The huge time makes each easing share far greater than 1, which relies on the Lerp
      // functions stopping at their goal instead of running past it.
      Chase(settle ? kSettleSeconds : t);
      break;
    case CameraMode::Fixed:
      if (index >= 0 && index < static_cast<int>(fixedCamPosition.size()))
        if (GameObject* pos = fixedCamPosition[static_cast<size_t>(index)].Get())
          transform().SetPositionAndRotation(pos->transform().Position(), pos->transform().Rotation());
      break;
    case CameraMode::FirstPerson:
      FirstPerson(t);
      break;
  }
}

void PlayerCamera::Chase(float t) {
  Transform& me = transform();
  const Transform& tt = target->transform();
  const glm::vec3 targetPos = tt.Position();
  const float targetYaw = tt.EulerAngles().y;
  const glm::vec3 velocity = rigid ? rigid->velocity() : glm::vec3(0.0f);

  wantedHeight = targetPos.y + height;
  // Height and yaw are read back from the camera itself, so after a mounted view the chase eases
  // away from that pose rather than from its own last one.
  currentHeight = me.Position().y;
  currentRotationAngle = me.EulerAngles().y;
  // While a look key is held, the goal set at the end of the previous call stands, so a new key
  // starts to turn the view one frame later.
  if (!lookLeft && !lookRight && !lookBack) wantedRotationAngle = targetYaw;

  // At 0.02 s the share is 2.5 * 0.02 = 0.05, so a side look 90 degrees away closes by 4.5 degrees
  // in its first frame.
  currentRotationAngle = Maths::LerpAngle(currentRotationAngle, wantedRotationAngle, rotationDamping * t);
  currentHeight = Maths::Lerp(currentHeight, wantedHeight, heightDamping * t);
  // With the default values, a bike at 40 m/s is followed from 5 + 40 * 0.05 = 7 metres.
  const float goal = distanceBasedOnVelocity ? distance + glm::length(velocity) * distanceMultiplier : distance;
  currentDistance = Maths::Lerp(currentDistance, goal, distanceZoomSpeed * t);
  currentRotation = Maths::Euler(0.0f, currentRotationAngle, 0.0f);
  velocityDir = tt.InverseTransformDirection(velocity);

  // The goal for the next frame; looking back wins over left and right.
  if (lookLeft) wantedRotationAngle = targetYaw - 90.0f;
  if (lookRight) wantedRotationAngle = targetYaw + 90.0f;
  if (lookBack) wantedRotationAngle = targetYaw + 180.0f;

  // Sideways and forward the bike's position is taken undamped; the lag comes from the eased yaw,
  // distance and height.
  wantedPosition = glm::vec3(targetPos.x, currentHeight, targetPos.z) - currentRotation * glm::vec3(0, 0, 1) * currentDistance;
  me.SetPosition(wantedPosition);
  me.LookAt(targetPos + glm::vec3(0.0f, lookAtHeight, 0.0f));
}

void PlayerCamera::FirstPerson(float t) {
  if (allowOrbit) {
    x += orbitX * xSpeed * t;
    y -= orbitY * ySpeed * t;
  }
  // Orbit input of any size restarts the wait. After one second without it the view eases back to
  // straight ahead: at 0.02 s a yaw of 60 becomes 57.
  if (orbitX == 0.0f && orbitY == 0.0f) {
    autoSnapTimer += t;
    if (autoSnapTimer >= 1.0f && autoSnapRotation) {
      x = Maths::Lerp(x, 0.0f, 2.5f * t);
      y = Maths::Lerp(y, 0.0f, 2.5f * t);
    }
  } else {
    autoSnapTimer = 0.0f;
  }
  y = ClampAngle(y, yMinLimit, yMaxLimit);
  x = ClampAngle(x, xMinLimit, xMaxLimit);
  if (index < 0 || index >= static_cast<int>(fixedCamPosition.size())) return;
  GameObject* pos = fixedCamPosition[static_cast<size_t>(index)].Get();
  if (!pos) return;
  // Multiplying the orbit on the right applies it in the mount's own frame, so the look direction
  // turns and pitches with the bike.
  transform().SetPositionAndRotation(pos->transform().Position(), pos->transform().Rotation() * Maths::Euler(y, x, 0.0f));
}
