#pragma once
// The look of the drift car: a low-poly coupé body in the skin of the chosen bike (the same four
// colour bands), dark glass, four wheels and brake lamps, and the game's synthesised engine sounds.
// Installed as the car factory's dresser for windowed runs; headless runs never build any of it.
#include "platform/object.h"

namespace vehicle {

// Adds the meshes to a car built by MakeCarTemplate (its Body, BrakeLights and wheel children);
// parts that are missing are skipped.
void DressCar(platform::GameObject& carRoot, int bikeIndex);
// Makes DressCar the car factory's dresser.
void InstallCarLook();

}  // namespace vehicle
