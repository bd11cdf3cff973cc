#pragma once
// Copies the race set-up keys the menu stored into the race manager's static instance. It has
// no working state of its own; an absent key leaves the race manager's field as the scene set it.
#include "platform/object.h"

class DataLoader : public platform::Component {
 public:
  void LoadRacePreferences();
};
