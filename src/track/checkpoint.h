#pragma once
// A checkpoint or speed-trap object (its collider is a trigger), and the marker on the object that
// holds them all.
#include "platform/object.h"

enum class CheckpointType { Speedtrap = 0, TimeCheckpoint = 1 };

class Checkpoint : public platform::Component {
 public:
  CheckpointType checkpointType = CheckpointType::Speedtrap;
  float timeToAdd = 10.0f;  // seconds a time checkpoint adds to the count-down clock
};
