/*
 * Runs a time trial from the roll-up to the start of the clock. Start puts the race in the racing
 * state and chooses who drives; crossing the finish trigger launches a sequence that starts the
 * race and the ghost recording, hands control to the player and finally removes the component.
 */
#include "race/time_trial_config.h"

#include "platform/physics.h"
#include "platform/scene.h"
#include "race/driver_switch.h"
#include "track/race_links.h"
#include "race/race_manager.h"
#include "replay/ghost_vehicle.h"
#include "track/statistics.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

void TimeTrialConfig::Start() {
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  rm->SwitchRaceState(RaceState::Racing);
  if (auto* cams = race::Cameras()) cams->ActivatePlayerCamera();
  Statistics* stats = gameObject()->GetComponent<Statistics>();
  if (rm->timeTrialAutoDrive) {
    if (stats) stats->AIMode();
    if (auto* hud = race::Hud()) hud->ShowRaceInfo("Auto Drive...", 5.0f, race::kWhite);
  } else if (stats) {
    stats->PlayerMode();
  }
  // Control is enabled after the driver is chosen, and in both modes. The vehicle may carry any of
  // these components, so each is tried.
  if (auto* car = gameObject()->GetComponent<Car_Controller>()) car->controllable = true;
  if (auto* bike = gameObject()->GetComponent<Motorbike_Controller>()) bike->controllable = true;
  race::SetControllable(*gameObject(), true);
}

void TimeTrialConfig::OnTriggerEnter(platform::Collider& other) {
  platform::GameObject* g = other.gameObject();
  if (!g || !(g->CompareTag("FinishLine") || g->CompareTag("Finish"))) return;
  // Further trigger contacts, such as a second collider of the line, must not start the race
  // twice.
  if (!runningRoutine) StartTimeTrial();
}

void TimeTrialConfig::StartTimeTrial() { StartSequence(StartSequence_()); }

platform::Sequence TimeTrialConfig::StartSequence_() {
  runningRoutine = true;
  if (auto* hud = race::Hud()) hud->SetCountDownText("GO!");
  if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::StartRace);
  if (RaceManager* rm = RaceManager::instance()) rm->StartRace();
  if (auto* ghost = gameObject()->GetComponent<GhostVehicle>()) ghost->record = true;
  if (Statistics* stats = gameObject()->GetComponent<Statistics>()) stats->PlayerMode();
  co_await platform::WaitSeconds(1.0);
  if (auto* hud = race::Hud()) hud->SetCountDownText("");
  // Comes last, since the component is needed until the "GO!" text has been cleared.
  platform::Destroy(this);
}
