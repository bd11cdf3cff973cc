#pragma once
// The small cameras of a race scene besides the player camera: the cinematic camera that watches
// the player's bike from trackside positions during replays, an orbiting showcase camera, and the
// minimap camera that hovers above the player. Each finds its target by itself, the object tagged
// "Player", searched every frame until found; all move after everything else (LateUpdate).
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

class CinematicCamera : public platform::Component {
 public:
  platform::Handle<platform::GameObject> target;  // followed by its transform
  // The level's trackside positions sit below this object, at any depth. The race scene hands
  // over the parent of the level it races; the positions are read again whenever it changes.
  platform::Handle<platform::GameObject> CameraPositionsParent;
  std::vector<platform::Handle<platform::GameObject>> cameraPositions;
  std::string NowInindex;  // name of the position in use
  platform::Transform* closestPosition = nullptr;

  void Start() override;
  void LateUpdate() override;
  // cameraPositions := every object below CameraPositionsParent, in hierarchy order.
  void ReadPositions();
  // The position nearest the target (straight-line distance, the first of equals); sets
  // closestPosition and NowInindex. Null without target or positions.
  platform::Transform* GetClosestCameraPosition();
  // 30 degrees up to 30 m away, 45 at 60 m, towards 60 far away.
  static float WantedFieldOfView(float distance);

 private:
  const platform::GameObject* readFrom_ = nullptr;
  bool stale_ = false;  // frames went by undrawn: the zoom is set to its goal
};

class OrbitAroundCamera : public platform::Component {
 public:
  platform::Handle<platform::GameObject> target;  // followed by its transform
  float distance = 7.0f;
  float height = 1.0f;
  float rotateSpeed = 5.0f;  // degrees per second of unscaled time: a turn in 72 s, paused or not
  float x = 0.0f;            // the orbit angle, degrees

  void LateUpdate() override;
};

class MinimapFollowTarget : public platform::Component {
 public:
  platform::Handle<platform::GameObject> target;  // followed by its transform
  float height = 100.0f;
  bool followPosition = false;
  bool followRotation = false;

  void LateUpdate() override;
};

namespace racecam {
// The target's transform; while there is none, the object tagged "Player" becomes the target.
platform::Transform* FindPlayerTarget(platform::Handle<platform::GameObject>& target);
}  // namespace racecam
