#pragma once
// Racer templates for the race manager: the shared bike model with its driver.
//   player: tag "Player", PlayerControl reading keyboard and pad (inputType Desktop)
//   AI:     OpponentControl
// The race manager adds the racer record (Statistics, ProgressTracker) when it spawns them.
#include "platform/scene.h"
#include "vehicle/bike_factory.h"

namespace control {

platform::TemplateRef MakePlayerBikeTemplate(vehicle::BikeParams params);
platform::TemplateRef MakeAiBikeTemplate(vehicle::BikeParams params);
// The drift levels' car with player control, in the colours of bike `bikeIndex`.
platform::TemplateRef MakePlayerDriftCarTemplate(int bikeIndex);

}  // namespace control
