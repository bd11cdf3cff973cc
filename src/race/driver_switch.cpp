/*
 * Moves a racer between player, AI and scripted driving by enabling one driver component and
 * disabling another on the same object, and adds the race equipment a spawned racer lacks.
 * Disabled drivers stay attached, so a later switch finds and re-enables them instead of adding a
 * second one. The race manager's autopilot flag and player skill steer the switches, so they must
 * be set before a switch is made.
 */
#include "race/driver_switch.h"

#include "control/opponent_control.h"
#include "control/player_control.h"
#include "race/kinematic_racer.h"
#include "race/race_manager.h"
#include "track/progress_tracker.h"
#include "track/statistics.h"
#include "vehicle/vehicle_core.h"

namespace race {

void AIMode(platform::GameObject& racer) {
  // Set before the player check, so a scripted rider without PlayerControl is still marked as AI
  // driven.
  if (auto* kin = racer.GetComponent<KinematicRacer>()) kin->aiDriven = true;
  PlayerControl* player = racer.GetComponent<PlayerControl>();
  if (!player) return;
  player->SetEnabled(false);
  OpponentControl* ai = racer.GetComponent<OpponentControl>();
  if (!ai) ai = racer.AddComponent<OpponentControl>();
  // The player's own skill, when one is set, in place of the level's difficulty.
  if (RaceManager* rm = RaceManager::instance();
      rm && rm->playerSkill != AiDifficulty::Custom && ai->riderSkill != rm->playerSkill) {
    // When riderSkill already matches, a repeated switch skips this and SetDifficulty is not
    // called again.
    ai->riderSkill = rm->playerSkill;
    ai->SetDifficulty(rm->playerSkill);
  }
  ai->SetEnabled(true);
}

void PlayerMode(platform::GameObject& racer) {
  // On autopilot the AI keeps the player's vehicle: nothing hands it back.
  if (RaceManager* rm = RaceManager::instance(); rm && rm->autopilot && racer.CompareTag("Player")) return;
  if (auto* kin = racer.GetComponent<KinematicRacer>()) kin->aiDriven = false;
  OpponentControl* ai = racer.GetComponent<OpponentControl>();
  if (!ai) return;
  ai->SetEnabled(false);
  PlayerControl* player = racer.GetComponent<PlayerControl>();
  if (!player) player = racer.AddComponent<PlayerControl>();
  player->SetEnabled(true);
}

void DisableDrivers(platform::GameObject& racer) {
  if (auto* p = racer.GetComponent<PlayerControl>()) p->SetEnabled(false);
  if (auto* a = racer.GetComponent<OpponentControl>()) a->SetEnabled(false);
  // Unlike the two mode switches, this turns off the scripted rider component itself, not just its
  // aiDriven flag.
  if (auto* k = racer.GetComponent<KinematicRacer>()) k->SetEnabled(false);
}

void SetControllable(platform::GameObject& racer, bool controllable) {
  if (auto* k = racer.GetComponent<KinematicRacer>()) k->controllable = controllable;
}

void EquipRacer(platform::GameObject& racer) {
  auto* stats = racer.GetComponent<Statistics>();
  if (!stats) stats = racer.AddComponent<Statistics>();
  if (!racer.GetComponent<ProgressTracker>()) racer.AddComponent<ProgressTracker>();
  // The racer lists name the vehicle: the one the template gave, else the bike's (or car's) own.
  if (stats->racerDetails.vehicleName.empty())
    if (const auto* vehicle = racer.GetComponent<vehicle::VehicleCore>()) stats->racerDetails.vehicleName = vehicle->vehicleName;
}

void AttachMarker(const platform::ObjectTemplate& marker, platform::GameObject& racer, bool nameTag) {
  platform::GameObject* m = platform::Instantiate(marker);
  for (MarkerLink* link : m->GetComponentsInChildren<MarkerLink>(true)) {
    // The target is given before Initialize, so a name tag's set-up can already use its racer.
    link->SetTarget(&racer.transform());
    if (nameTag) link->Initialize();
  }
}

void SetAiDifficulty(platform::GameObject& racer, AiDifficulty difficulty) {
  if (auto* ai = racer.GetComponent<OpponentControl>()) ai->SetDifficulty(difficulty);
}

}  // namespace race
