#pragma once
// The time-trial ghost. On the player's bike it records every fixed step of the lap being ridden;
// at each lap line the best lap so far is handed to a translucent copy of the bike that rides it
// again without colliding and without a place in the standings, then removes itself.
//
// Unlike a plain frame list, the chassis rotations (the bike's lean) are kept, cached and cleared
// together with the frames of their lap, so every ghost leans as its own lap did.
#include <vector>

#include "platform/object.h"
#include "replay/vehicle_state.h"

class GhostVehicle : public platform::Component {
 public:
  replay::FrameList<replay::VehicleState> vehicleState;       // the lap being recorded; on a ghost, its lap
  replay::FrameList<replay::VehicleState> vehicleStateCache;  // the best lap so far
  replay::FrameList<replay::MotorbikeChassisState> motorbikeChassisState;
  replay::FrameList<replay::MotorbikeChassisState> motorbikeChassisStateCache;
  bool record = false;
  bool play = false;
  replay::VehicleRefs refs;  // the controllers and chassis, found at start
  int CurrentFrame = 0;

  void Start() override;
  void FixedUpdate() override;

  void CacheValues();      // cache := the lap just recorded
  void UseCachedValues();  // the lap := the cache, when the cache holds a frame
  void ClearValues();      // the recording starts afresh
  // Turns a copy of the bike into a playing ghost: no racer record, no progress tracker, no sound,
  // no particles, no route arrow, no wheel effects, no brake lights. Places it on its first frame.
  void StartGhost();

  // The first frame of the lap, where a new ghost is placed (false when the lap is empty).
  bool FirstFrame(replay::VehicleState& out) const;

 private:
  void Record();
  void Play();
};
