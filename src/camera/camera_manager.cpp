/*
 * Switches views by walking cameraList: Activate enables the wanted entry, disables the others and
 * hands over the listener. A camera absent from the list is not enabled by a switch, so OnCreate
 * adds the three named ones, whose handles must be set before it runs. The minimap follows the
 * race state from Update instead.
 */
#include "camera/camera_manager.h"

#include "camera/player_camera.h"
#include "platform/scene.h"
#include "track/race_view.h"

using namespace platform;

void CameraManager::OnCreate() {
  SetInstance(this);
  race::RegisterCamera(this);

  GameObject* g = CreateObject("AudioListener");
  auto* mine = g->AddComponent<AudioListener>();
  audioListener = mine;
  for (AudioListener* other : FindObjectsOfType<AudioListener>(true))
    if (other != mine) Destroy(other);

  for (const Handle<Camera>* cam : {&startingGridCamera, &playerCamera, &cinematicCamera}) {
    if (!*cam) continue;
    bool listed = false;
    for (const auto& c : cameraList) listed = listed || c == cam->Get();
    if (!listed) cameraList.push_back(*cam);
  }
}

void CameraManager::Update() {
  Camera* minimap = minimapCamera.Get();
  RaceView* race = CurrentRace();
  // Without a current race the minimap camera keeps its last state.
  if (minimap && race) minimap->SetEnabled(race->raceState() == RaceState::Racing);
}

void CameraManager::Activate(const Handle<Camera>& wanted) {
  Camera* w = wanted.Get();
  // Going on without a wanted camera would disable the whole list and enable nothing in its place.
  if (!w) return;
  for (const auto& h : cameraList) {
    Camera* c = h.Get();
    if (!c) continue;
    if (c == w) {
      c->SetEnabled(true);
      SetAudioListerParent(&c->transform());
    } else {
      c->SetEnabled(false);
    }
  }
}

void CameraManager::ActivateStartingGridCamera() { Activate(startingGridCamera); }
void CameraManager::ActivatePlayerCamera() { Activate(playerCamera); }
void CameraManager::ActivateCinematicCamera() { Activate(cinematicCamera); }

void CameraManager::SwicthBetweenReplayCameras() {
  if (Camera* cinematic = cinematicCamera.Get(); cinematic && cinematic->enabled()) {
    ActivatePlayerCamera();
    // The player camera is enabled by now, so without this return the test below would also step
    // its view on the same press.
    return;
  }
  if (Camera* player = playerCamera.Get(); player && player->enabled())
    if (auto* pc = player->gameObject()->GetComponent<PlayerCamera>()) pc->SwitchCameras();
}

void CameraManager::SetAudioListerParent(Transform* parent) {
  AudioListener* l = audioListener.Get();
  if (!l || !parent) return;
  l->transform().SetParent(parent, false);
  l->transform().SetLocalPositionAndRotation(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}
