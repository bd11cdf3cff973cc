#pragma once
// The "Menu" scene: a garage with the showcase bike on its turntable, the menu camera orbiting it,
// and every screen of the menu on one canvas, handed to the scene's MenuManager.
//
// Element names are the menu's field names (mainPanel, trackName, VnextArrow, ...); buttons
// without a field are named after the operation they call (VehicleSelect, TrackSelect, Settings,
// Back, Play, Quit, Controls); colour and rim buttons are SelectColor/ID and SelectRim/ID, the
// level's adjust controls AdjustLaps/-1 and AdjustLaps/1 (likewise AdjustRaceType, AdjustAiCount,
// AdjustAiDifficulty). Screens that can hold the same button (Back) keep one per panel.

#include <functional>
#include <vector>

class MenuManager;

// Registers "Menu" at build position 1 (a placeholder "Start" takes position 0 when nothing has
// registered a start scene yet). A second call does nothing.
void RegisterMenuScene();

// Builds the garage into the active scene and returns nothing; the MenuManager is created last,
// after every element it refers to exists.
void BuildMenuScene();

// What higher modules add to every menu scene (the publisher's pages), each run once the menu's
// screens and its MenuManager exist.
std::vector<std::function<void(MenuManager&)>>& MenuSceneCompanions();
