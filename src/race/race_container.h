#pragma once
// The race scene's main container: the object that holds the race manager and its companions.
// The level manager keeps it inactive until it has handed the race manager the level's path,
// spawn-point and checkpoint containers, then switches it on (which creates the components below,
// in the order they were added).
#include "platform/object.h"

class ReplayManager;
class RaceManager;

// Adds the race manager (with loadRacePreferences set and the racer templates of the current
// bike and level), the data loader, the rank manager, the replay manager and whichever other race
// companions this build has. The container should be inactive when this is called.
void PopulateRaceContainer(platform::GameObject& container);

class RaceManager;
namespace trackdata {
struct LevelRecord;
}
// What the level record sets on its race beyond the saved set-up: the medal lap times, the drift
// marks and, on a level that names the drift car, the player's vehicle.
void ApplyLevelRecord(const trackdata::LevelRecord& level, RaceManager& rm);
// Hands the replay what the race does around it: the fade, the cameras, stopping racers, the
// race state before and after.
void WireReplay(ReplayManager& replay, RaceManager& race);

#include <functional>
#include <vector>

namespace race {
// Companions from modules above race/ (the HUD): each is called by PopulateRaceContainer after
// the race's own components are added, in the order registered.
using ContainerCompanion = std::function<void(platform::GameObject& container)>;
std::vector<ContainerCompanion>& ContainerCompanions();
}  // namespace race

#include <functional>
#include <vector>

#include "platform/scene.h"

namespace race {

// The racer templates a race scene spawns from: the player's bike and the AI bikes.
struct RacerTemplateSet {
  platform::TemplateRef player;
  std::vector<platform::TemplateRef> opponents;
};
using RacerTemplateFactory = std::function<RacerTemplateSet(int bikeIndex)>;

// The factory PopulateRaceContainer uses; by default the game's bikes (player and one AI bike for
// every other bike of the list). It belongs to the current engine: a new engine starts with the
// default.
RacerTemplateFactory& RacerTemplates();
// The player's drift car in the colours of a bike, for levels that name it. Empty: such levels
// keep the player's template from RacerTemplates (scripted riders in quick headless races).
using DriftCarFactory = std::function<platform::TemplateRef(int bikeIndex)>;
DriftCarFactory& DriftCarTemplate();
RacerTemplateSet MakeBikeRacerTemplates(int bikeIndex);
// Scripted riders (KinematicRacer) for headless races: speeds from the bikes' top speeds times
// `speedScale`; the AI bikes spread up to 15 % below theirs.
RacerTemplateSet MakeKinematicRacerTemplates(int bikeIndex, float speedScale = 1.0f);

}  // namespace race
