#include "hud/hud_install.h"

#include "hud/hud_layout.h"
#include "hud/markers.h"
#include "hud/motion_object.h"
#include "hud/race_ui.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace hud {

namespace {
// The hooks read the HUD of the scene running at the time; without one none of it happens. They
// belong to the engine, so every race scene fills them again (before its racers exist, so before
// the on-screen buttons bind).
void FillHooks() {
  auto& h = vehicle::Hooks();
  h.hudMotion = [](float blur, int air) {
    if (RaceUI* ui = RaceUI::instance())
      if (MotionObject* m = ui->motionObject.Get()) m->SetMotion(blur, air);
  };
  h.backmoving = [] { return RaceUI::instance() != nullptr && RaceUI::Backmoving; };
  h.pauseResume = [] {
    if (RaceUI* ui = RaceUI::instance()) ui->PauseResume();
  };
}
}  // namespace

void Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  race::ContainerCompanions().push_back([](GameObject& container) {
    FillHooks();
    auto* ui = container.AddComponent<RaceUI>();
    BuildRaceHud(*ui);
    if (auto* rm = container.GetComponent<RaceManager>()) {
      rm->showStartingGrid = true;  // the grid and its start pop-up come before the countdown
      rm->racerName = MakeRacerNameTemplate();
      rm->playerPointer = MakePointerTemplate(true);
      rm->opponentPointer = MakePointerTemplate(false);
    }
  });
}

}  // namespace hud
