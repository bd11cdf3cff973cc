#pragma once
// The race HUD's screen: one canvas laid out on the 1280 x 720 reference design and anchored to the
// edges, so it reads at any window size. Position and lap top left with the standings below,
// times top right with the minimap under them, speedometer, gear and nitro bottom right, messages
// and the countdown centred; the grid, pause, fail and results panels in the middle; the touch and
// tilt controls at the edges when one of them is the control type.
//
// Every element carries the name of the RaceUI field it stands for (or, for a button, of the
// operation it calls), so input scripts and UI snapshots find them: "rank", "countdown",
// "raceResults/0/position", "Restart", "NextLevel", ...
#include "platform/object.h"

namespace hud {

class RaceUI;

// How the player steers: keys and pads (the touch and tilt panels stay hidden), the touch panel
// with the mouse as the finger, or tilt, emulated by the mouse's horizontal position or the pad's
// left stick.
enum class ControlType { Keys = 0, Touch = 1, Tilt = 2 };
struct HudSettings {
  ControlType controls = ControlType::Keys;
  // Seconds the start pop-up waits for the player before it closes by itself; 0 waits for ever.
  float startPopSeconds = 6.0f;
};
HudSettings& Settings();

// Builds the HUD canvas in the active scene and wires its elements into `ui` (the RaceUI on the
// race container). Also makes the route arrow object and the mobile control manager.
void BuildRaceHud(RaceUI& ui);

// Once the player's racer exists: the route arrow over the bike and, for touch or tilt, the
// player's control switched to the on-screen controls.
void AttachPlayerExtras(platform::GameObject& player);

}  // namespace hud
