#pragma once
// On a trigger volume of the track: AI riders inside it hold their speed at targetSpeed.
#include "platform/object.h"

class Brakezone : public platform::Component {
 public:
  float targetSpeed = 100.0f;  // in the riders' speed unit
};
