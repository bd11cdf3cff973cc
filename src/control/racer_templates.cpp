/*
 * Builds three racer templates by setting the player flag in the vehicle parameters and handing
 * the vehicle factory a callback that adds the driver component to the root object.
 */
#include "control/racer_templates.h"

#include "control/opponent_control.h"
#include "control/player_control.h"
#include "vehicle/car_factory.h"

namespace control {

platform::TemplateRef MakePlayerBikeTemplate(vehicle::BikeParams params) {
  // The parameters arrive by value, so overwriting the flag here leaves the caller's struct as it
  // was.
  params.player = true;
  return vehicle::MakeBikeTemplate(params, [](platform::GameObject& root) {
    root.AddComponent<PlayerControl>()->inputType = PlayerControl::InputTypes::Desktop;
  });
}

platform::TemplateRef MakeAiBikeTemplate(vehicle::BikeParams params) {
  params.player = false;
  return vehicle::MakeBikeTemplate(params, [](platform::GameObject& root) { root.AddComponent<OpponentControl>(); });
}

platform::TemplateRef MakePlayerDriftCarTemplate(int bikeIndex) {
  vehicle::CarParams params;
  params.bikeIndex = bikeIndex;
  params.name = "Player";
  params.player = true;
  return vehicle::MakeCarTemplate(params, [](platform::GameObject& root) {
    root.AddComponent<PlayerControl>()->inputType = PlayerControl::InputTypes::Desktop;
  });
}

}  // namespace control
