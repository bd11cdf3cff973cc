#include "hud/hud_install.h"

#include "hud/hud_layout.h"
#include "hud/markers.h"
#include "hud/motion_object.h"
#include "hud/race_ui.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "vehicle/race_hooks.h"
// The drift scorer joins vehicle/ with the drift car; until then a drift race shows no points.
#if __has_include("vehicle/drift_point_controller.h")
#include "vehicle/drift_point_controller.h"
#define SLIP_HUD_HAS_DRIFT_SCORER 1
#endif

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
#ifdef SLIP_HUD_HAS_DRIFT_SCORER
  DriftSource() = [](GameObject& vehicle, DriftReadout& out) {
    const auto* d = vehicle.GetComponent<DriftPointController>();
    if (!d) return false;
    out.totalDriftPoints = d->totalDriftPoints;
    out.currentDriftPoints = d->currentDriftPoints;
    out.driftMultiplier = d->driftMultiplier;
    out.bestDrift = d->bestDrift;
    out.longestDrift = d->longestDrift;
    return true;
  };
#endif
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
