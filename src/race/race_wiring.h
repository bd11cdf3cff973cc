#pragma once
// Connects the lower modules to the race scene when its race manager is created: the race view
// the racer records read (track/race_view.h) and the race-manager and sound hooks of the vehicles
// and drivers (vehicle/race_hooks.h). Hooks that are already set (a test's staged hook) stay.
class RaceManager;

namespace race {
void ConnectRaceScene(RaceManager& manager);
}
