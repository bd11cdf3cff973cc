#pragma once
// The race scene's main container: the object that holds the race manager and its companions.
// The level manager keeps it inactive until it has handed the race manager the level's path,
// spawn-point and checkpoint containers, then switches it on (which creates the components below,
// in the order they were added).
#include "platform/object.h"

// Adds the race manager (with loadRacePreferences set and the racer templates of the current
// bike and level), the data loader, the rank manager and whichever other race companions this
// build has. The container should be inactive when this is called.
void PopulateRaceContainer(platform::GameObject& container);
