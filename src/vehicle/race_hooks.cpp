#include "vehicle/race_hooks.h"

namespace vehicle {

RaceHooks& Hooks() {
  static RaceHooks hooks;
  return hooks;
}

namespace Race {
bool IsRacer(platform::GameObject& object) {
  auto& h = Hooks();
  if (!h.isRacer) return false;
  return h.isRacer(*object.transform().Root()->gameObject());
}
}  // namespace Race

}  // namespace vehicle
