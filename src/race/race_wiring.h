#pragma once
// Connects the vehicle and driver hooks (vehicle/race_hooks.h) to the race scene's companions:
// the race manager, the sound manager and the racer records. Fills only hooks that are empty,
// so a test's staged hook stays; called by every driver when it is created (cheap after the
// first time).
namespace race {
void InstallRaceHooks();
}
