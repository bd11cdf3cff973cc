/*
 * Copies stored race preferences into the live RaceManager, key by key, logging what it takes
 * over. The RaceManager instance has to exist first; without one the call does nothing.
 * PlayerVehicle is just logged here, not applied.
 */
#include "race/data_loader.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "race/race_manager.h"

using platform::Log::Info;
using platform::Prefs;

void DataLoader::LoadRacePreferences() {
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  if (Prefs().HasKey("PlayerVehicle")) Info("Loading Player Vehicle : " + Prefs().GetString("PlayerVehicle"));
  if (Prefs().HasKey("PlayerName")) {
    const std::string name = Prefs().GetString("PlayerName");
    // An empty stored name is passed over, so the name already set stays.
    if (!name.empty()) {
      rm->playerName = name;
      Info("Loading Player Name : " + name);
    }
  }
  if (Prefs().HasKey("Laps")) {
    rm->totalLaps = Prefs().GetInt("Laps");
    Info("Loading Laps : " + std::to_string(rm->totalLaps));
  }
  if (Prefs().HasKey("Opponents")) {
    // The key counts rivals alone while totalRacers includes the player: 5 opponents make a field
    // of 6.
    rm->totalRacers = Prefs().GetInt("Opponents") + 1;
    Info("Loading Racers : " + std::to_string(rm->totalRacers));
  }
  if (Prefs().HasKey("AiDifficulty")) {
    const std::string text = Prefs().GetString("AiDifficulty");
    if (ParseAiDifficulty(text, rm->aiDifficulty)) Info("Loading AI Difficulty : " + text);
  }
  if (Prefs().HasKey("RaceType")) {
    const std::string text = Prefs().GetString("RaceType");
    if (text.empty())
      Info("Race type was not loaded");
    else if (ParseRaceType(text, rm->_raceType))
      Info("Loading Race Type : " + text);
  }
}
