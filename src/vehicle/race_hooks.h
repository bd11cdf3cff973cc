#pragma once
// What the vehicles and their drivers need from the race around them, in one place.
//
// The race manager, the sound manager, the HUD, the replay manager and the ghost live in modules
// above vehicle/ and control/. Vehicles and drivers reach them only through these hooks, each of
// which answers "absent" when the companion is not in the scene (a bike on its own in a test, a
// scene without a HUD). The racer hooks read the racer records (track/statistics.h) and are set
// from the start; the race module fills in the race manager's and the sound manager's when the
// race scene's manager is created (race/race_wiring.cpp); tests replace single hooks to stage a
// race state. The hooks belong to the engine (Engine::State): a new engine starts with fresh ones.
//
// Every hook is optional: an empty std::function reads as the companion being absent.
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "track/race_view.h"

namespace vehicle {

// Race states and types as the race manager numbers them (track/race_view.h), with None for "no
// race manager in the scene".
enum class RaceStateCode { None = -1, StartingGrid = 0, Racing = 1, Paused = 2, Complete = 3, KnockedOut = 4, Replay = 5 };
enum class RaceTypeCode { None = -1, Circuit = 0, LapKnockout = 1, TimeTrial = 2, SpeedTrap = 3, Checkpoints = 4, Elimination = 5, Drift = 6 };
#define SLIP_SAME_CODE(E, C, name) static_assert(static_cast<int>(E::name) == static_cast<int>(C::name))
SLIP_SAME_CODE(RaceState, RaceStateCode, StartingGrid);
SLIP_SAME_CODE(RaceState, RaceStateCode, Racing);
SLIP_SAME_CODE(RaceState, RaceStateCode, Paused);
SLIP_SAME_CODE(RaceState, RaceStateCode, Complete);
SLIP_SAME_CODE(RaceState, RaceStateCode, KnockedOut);
SLIP_SAME_CODE(RaceState, RaceStateCode, Replay);
SLIP_SAME_CODE(RaceType, RaceTypeCode, Circuit);
SLIP_SAME_CODE(RaceType, RaceTypeCode, LapKnockout);
SLIP_SAME_CODE(RaceType, RaceTypeCode, TimeTrial);
SLIP_SAME_CODE(RaceType, RaceTypeCode, SpeedTrap);
SLIP_SAME_CODE(RaceType, RaceTypeCode, Checkpoints);
SLIP_SAME_CODE(RaceType, RaceTypeCode, Elimination);
SLIP_SAME_CODE(RaceType, RaceTypeCode, Drift);
#undef SLIP_SAME_CODE
// The last members: a member added to the race's enum must be added here too.
static_assert(static_cast<int>(RaceState::Replay) == 5 && static_cast<int>(RaceType::Drift) == 6);

struct RaceHooks {
  // --- race manager ---
  std::function<bool()> hasRaceManager;
  std::function<bool()> startEngineSound;  // the countdown's engine-start flag
  std::function<RaceStateCode()> raceState;
  std::function<RaceTypeCode()> raceType;
  std::function<bool()> raceStarted;
  // RespawnRacer(racer, node, ignoreCollisionTime); node may be null.
  std::function<void(platform::Transform& racer, platform::Transform* node, float seconds)> respawnRacer;
  std::function<void()> pauseRace;

  // --- sound manager: PlayClip(clip, position, volume, minDistance); false when absent ---
  std::function<bool(const platform::AudioClipRef&, const glm::vec3&, float, float)> playClip;

  // --- replay and ghost ---
  std::function<bool()> replayPlaying;
  std::function<bool(platform::GameObject& vehicle)> ghostPlaying;

  // --- HUD ---
  // The motion-blur effect: blurAmount, and its air effect on (1), off (0) or untouched (-1).
  std::function<void(float blurAmount, int airEffect)> hudMotion;
  std::function<bool()> backmoving;  // RaceUI.Backmoving
  std::function<void()> pauseResume;  // RaceUI.instance.PauseResume()
  std::function<void()> buttonClickAd;  // the advert scheduler's ButtonClickAD hook

  // --- drift scoring on the vehicle: DriftPointController.drifting, if one is there ---
  std::function<void(platform::GameObject& vehicle, bool drifting)> setDrifting;

  // --- racers (Statistics) ---
  // The racer record on the top-level object of `object` exists.
  std::function<bool(platform::GameObject& root)> isRacer;
  std::function<platform::Transform*(platform::GameObject& racer)> racerTarget;        // stats.target
  std::function<bool(platform::GameObject& racer)> racerFinished;                      // stats.finishedRace
  std::function<bool(platform::GameObject& racer)> racerKnockedOut;                    // stats.knockedOut
  std::function<platform::Transform*(platform::GameObject& racer)> racerLastPassedNode;  // stats.lastPassedNode
  // The top-level objects of every racer in the scene (appended to `roots`).
  std::function<void(std::vector<platform::GameObject*>& roots)> racerRoots;
  // The AI difficulty of the current level (the menu's level table), -1 when unknown.
  std::function<int()> levelDifficulty;
  // The race camera: index += 1 and CycleCameraPositions(); false when there is none.
  std::function<bool()> cycleCamera;

  // --- probes for benches and tests: called after every fixed step of every motorbike ---
  std::function<void(platform::GameObject& bike)> afterBikeStep;
};

// The hooks of the current engine. Not thread-safe.
RaceHooks& Hooks();

// Small helpers that read a hook or its "absent" answer.
namespace Race {
inline bool Present() { auto& h = Hooks(); return h.hasRaceManager && h.hasRaceManager(); }
inline RaceStateCode State() { auto& h = Hooks(); return h.raceState ? h.raceState() : RaceStateCode::None; }
inline bool Started() { auto& h = Hooks(); return h.raceStarted && h.raceStarted(); }
bool IsRacer(platform::GameObject& object);  // on the top-level object of `object`
}  // namespace Race

// The nearest hit of a ray (default query) that is not on `self`'s own object tree. A racer's
// sensors start at its position, inside its own box: should the physics world report that box,
// it is skipped, never taken for "something ahead" or "another racer".
bool RaycastPastSelf(const platform::GameObject& self, const glm::vec3& origin, const glm::vec3& direction,
                     float length, platform::RaycastHit& hit);

// False only when no other racer can be touched by the ray: every racer's colliders lie within
// kRacerReach of its origin. A ray that only counts when it meets a racer can then be skipped.
// True when the racers are unknown (no race hooks).
inline constexpr float kRacerReach = 5.0f;
bool RacerNearRay(const platform::GameObject& self, const glm::vec3& origin, const glm::vec3& direction, float length);

}  // namespace vehicle
