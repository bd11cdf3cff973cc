#pragma once
// Switches between the race's cameras (starting grid, player, cinematic) and carries the scene's
// one audio listener on the active camera. Creates that listener, an object named
// "AudioListener", when it is created, and removes every other listener in the scene. Shows the
// minimap camera exactly while the race is running.
//
// Reached through CameraManager::instance(); the race manager reaches it through its camera link.
#include <vector>

#include "platform/audio.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "track/race_links.h"

class CameraManager : public platform::Component,
                      public platform::SceneSingleton<CameraManager>,
                      public race::CameraLink {
 public:
  std::vector<platform::Handle<platform::Camera>> cameraList;  // the switched cameras, once each
  platform::Handle<platform::AudioListener> audioListener;
  platform::Handle<platform::Camera> startingGridCamera;
  platform::Handle<platform::Camera> playerCamera;
  platform::Handle<platform::Camera> cinematicCamera;
  platform::Handle<platform::Camera> minimapCamera;  // not in cameraList

  static CameraManager* instance() { return platform::SceneSingleton<CameraManager>::instance(); }

  void OnCreate() override;
  void Update() override;

  // Each enables only its camera and moves the listener onto it; nothing when that camera is not
  // set.
  void ActivateStartingGridCamera() override;
  void ActivatePlayerCamera() override;
  void ActivateCinematicCamera() override;
  // Cinematic -> player camera; player camera -> its next view.
  void SwicthBetweenReplayCameras();
  // The listener becomes a child of `parent` at local zero with no rotation.
  void SetAudioListerParent(platform::Transform* parent);

 private:
  void Activate(const platform::Handle<platform::Camera>& wanted);
};
