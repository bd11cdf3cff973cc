#pragma once
// Puts the HUD into every race scene built from then on: the RaceUI on the race container with
// its canvas, the starting grid with the start pop-up, the racers' name tags and minimap pointers,
// and the hooks the bikes and player control read (motion blur, rolling back, the touch pause).
// Call once before the first race scene loads; further calls change nothing.
namespace hud {
void Install();
}
