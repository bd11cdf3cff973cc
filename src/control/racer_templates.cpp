#include "control/racer_templates.h"

#include "control/opponent_control.h"
#include "control/player_control.h"

namespace control {

platform::TemplateRef MakePlayerBikeTemplate(vehicle::BikeParams params) {
  params.player = true;
  return vehicle::MakeBikeTemplate(params, [](platform::GameObject& root) {
    root.AddComponent<PlayerControl>()->inputType = PlayerControl::InputTypes::Desktop;
  });
}

platform::TemplateRef MakeAiBikeTemplate(vehicle::BikeParams params) {
  params.player = false;
  return vehicle::MakeBikeTemplate(params, [](platform::GameObject& root) { root.AddComponent<OpponentControl>(); });
}

}  // namespace control
