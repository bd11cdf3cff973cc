#pragma once
// The race scene of every level, registered by its scene name.
//
// Build order: position 0 is the start scene and 1 the menu ("Start", "Menu"). When nothing has
// registered them yet, placeholders of those names keep the positions, so call this after the
// start scene and the menu have registered theirs.
#include <string>

#include "platform/scene.h"

// Registers the race scene of every accepted level of data/levels.json (once per engine: a second
// call does nothing). Refused levels are logged and get no scene. Returns the number registered.
int RegisterRaceScenes();

// Builds the race scene of level `levelNumber` (1-based) into the active scene: the level manager
// (active), the tracks of every level (inactive; this level's built), the main container
// (inactive, populated with the race manager and its companions), the minimap camera and, on
// levels 1 to 5, the help pages. False when there is no such level.
bool BuildRaceScene(int levelNumber);
