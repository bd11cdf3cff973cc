/*
 * Runs one complete race without a window and reports it as a result struct, a JSON line or a text
 * table. PlayFromMenu checks the choice, edits the menu's level record and yields a scene name;
 * RunHeadlessRace loads that scene, steps frames until its done check or the time limit stops it,
 * then copies the standings out of the live objects. The set-up keys, template factories and scene
 * registration must all be in place before the scene loads.
 */
#include "race/headless_race.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/engine.h"
#include "platform/format.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "control/racer_templates.h"
#include "race/level_manager.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"
#include "vehicle/drift_point_controller.h"
#include "replay/replay_manager.h"
#include "track/statistics.h"
#include "vehicle/race_hooks.h"

// Level and bike are checked against the loaded tables before StartUp and Play, so a rejected
// choice returns "" with error filled before either runs. Level is 1-based and bike 0-based: with
// 12 bikes, 0 to 11 pass and 12 is refused.
std::string PlayFromMenu(const HeadlessRaceOptions& o, std::string& error, bool skins) {
  MenuData menu;
  menu.skins = skins;
  menu.Load();
  if (menu.menuTracks.empty()) {
    error = menu.errors.empty() ? "no levels" : menu.errors.front();
    return "";
  }
  if (o.level < 1 || o.level > static_cast<int>(menu.menuTracks.size())) {
    error = fmt::format("there is no level {} (levels 1 to {})", o.level, menu.menuTracks.size());
    return "";
  }
  if (o.bike < 0 || o.bike >= static_cast<int>(menu.menuVehicles.size())) {
    error = fmt::format("there is no bike {} (bikes 0 to {})", o.bike, static_cast<int>(menu.menuVehicles.size()) - 1);
    return "";
  }
  menu.StartUp();
  const int index = o.level - 1;
  MenuTrack& track = menu.menuTracks[static_cast<size_t>(index)];
  // Out-of-range counts are pulled in, not refused: 0 laps becomes 1, 5000 becomes 1000, and -3
  // opponents becomes 0.
  if (o.laps) track.laps = std::clamp(*o.laps, 1, 1000);
  if (o.opponents) track.aiCount = std::max(0, *o.opponents);
  if (o.raceType) track.raceType = *o.raceType;
  if (o.difficulty) track.aiDifficulty = *o.difficulty;
  // The command line races any level on any bike, as if the player had them: in memory only,
  // the save's unlocks stay as they are.
  menu.vehicleIndex = o.bike;
  menu.menuVehicles[static_cast<size_t>(o.bike)].unlocked = true;
  track.unlocked = true;
  menu.ShowTrack(index);
  return menu.Play();
}

HeadlessRaceResult RunHeadlessRace(const HeadlessRaceOptions& o) {
  HeadlessRaceResult r;
  const auto wallStart = std::chrono::steady_clock::now();
  platform::Engine engine;
  if (!o.kinematic) platform::InstallPhysics(engine);  // the bikes ride on wheel colliders
  // Assigned even when empty, which clears a probe left by an earlier run in the same process.
  vehicle::Hooks().afterBikeStep = o.afterBikeStep;
  // Seeded before anything spawns, because kinematic templates draw their speed jitter from this
  // generator; the same seed then gives the same draws.
  platform::Random::Seed(o.seed);
  // Nobody watches a headless race's replay (no screens, no replay after the finish).
  ReplayManager::RecordsReplays() = false;
  r.seed = o.seed;
  r.level = o.level;

  // What the menu writes (its start-up keys, the race set-up) goes to the save as one commit.
  std::string scene;
  platform::Prefs().Transaction([&] { scene = PlayFromMenu(o, r.error, false); });  // nothing is drawn
  // On failure the result holds just seed, level and error; the other fields keep their defaults.
  if (scene.empty()) return r;
  // Play writes only the set-up keys: these are the values the race starts from.
  r.currencyBefore = PlayerData::GetCurrency();
  r.unlockedLevelsBefore = platform::Prefs().GetInt("UnlockedLevels");
  r.sceneName = scene;

  if (o.kinematic) {
    // Copied by value into the factory, which is stored globally and may be called after this
    // function's options are gone.
    const float scale = o.speedScale;
    race::RacerTemplates() = [scale](int bike) { return race::MakeKinematicRacerTemplates(bike, scale); };
    race::DriftCarTemplate() = {};  // scripted riders all through
  } else {
    race::RacerTemplates() = [](int bike) { return race::MakeBikeRacerTemplates(bike); };
    race::DriftCarTemplate() = [](int bike) { return control::MakePlayerDriftCarTemplate(bike); };
  }
  RegisterRaceScenes();
  platform::SceneManager::LoadScene(scene);

  platform::HeadlessDriver driver(engine, platform::Time::FixedDeltaTime());
  // Handles rather than pointers, since a racer's record may be destroyed mid-race; Get() then
  // yields null and the racer is skipped.
  std::vector<platform::Handle<Statistics>> outOrder;
  // The field is fixed once spawned: search the scene for it once, not every frame.
  std::vector<platform::Handle<Statistics>> field;
  bool aiOnPlayer = false;
  // Besides answering whether the race is over, this check steers it: it closes the help page,
  // collects the field and puts the AI on the player's vehicle. It returns false until the manager
  // and the racers exist, so the run goes on through loading.
  auto done = [&] {
    RaceManager* rm = RaceManager::instance();
    if (!rm) return false;
    // The help page of the first levels holds the race until it is closed: close it.
    if (platform::Time::TimeScale() == 0.0f && rm->_raceState != RaceState::Paused)
      if (Levelmanager* lm = Levelmanager::mee()) lm->ClosePop();
    if (field.empty())
      for (Statistics* s : RaceManager::Racers()) field.emplace_back(s);
    if (field.empty()) return false;
    // The AI rides the player's vehicle from the grid to the end, at the player's skill.
    rm->autopilot = true;
    // Skill and autopilot come before the AIMode call below: race::AIMode reads the skill as it
    // switches, and race::PlayerMode refuses to hand the player's vehicle back while autopilot is
    // on.
    rm->playerSkill = o.playerSkill;
    if (!aiOnPlayer)
      for (auto& h : field)
        if (Statistics* s = h.Get(); s && s->IsPlayer()) {
          s->AIMode();
          aiOnPlayer = true;
        }
    bool all = true;
    for (auto& h : field) {
      Statistics* s = h.Get();
      if (!s) continue;
      // Knock-outs are noted in the order they are seen, once per racer; the final sort needs this
      // because the flag alone doesn't say when a racer went out.
      if (s->knockedOut && std::find(outOrder.begin(), outOrder.end(), h) == outOrder.end()) outOrder.push_back(h);
      all = all && (s->finishedRace || s->knockedOut);
    }
    // A time trial without medal times never ends by itself (practice): it runs to the limit.
    return all && (rm->_raceType != RaceType::TimeTrial || rm->outcome().ended);
  };
  double limit = o.timeLimit;
  // The per-lap allowance takes over above six laps: 3 laps give 450 and so the 900 floor, 10 laps
  // give 1500.
  if (limit <= 0.0) limit = std::max(900.0, 150.0 * platform::Prefs().GetInt("Laps"));
  const bool ended = driver.RunUntil(done, limit);
  if (o.atEnd) o.atEnd();
  // A race that ended lets its last sequences (results after 2 seconds) run out.
  if (ended) driver.RunSeconds(2.5);
  r.timedOut = !ended;

  RaceManager* rm = RaceManager::instance();
  r.simSeconds = platform::Time::GameTime();
  r.frames = platform::Time::FrameCount();
  r.fixedSteps = platform::Time::FixedTicks();
  if (rm) {
    r.raceType = RaceTypeName(rm->_raceType);
    r.raceState = RaceStateName(rm->_raceState);
    r.laps = rm->totalLaps;
    // Without a recorded outcome, place stays empty and reward stays 0.
    if (rm->outcome().ended) {
      r.place = rm->outcome().place;
      r.reward = rm->outcome().reward;
    }
  }
  std::vector<Statistics*> racers = RaceManager::Racers();
  // Standing: racers still in (or finished) by rank, then the knocked-out, last out first.
  auto outPos = [&](Statistics* s) {
    // A racer missing from the list, such as one knocked out during the closing seconds, gets the
    // list's size and so counts as the last one out.
    auto it = std::find(outOrder.begin(), outOrder.end(), platform::Handle<Statistics>(s));
    return static_cast<int>(it - outOrder.begin());
  };
  std::sort(racers.begin(), racers.end(), [&](Statistics* a, Statistics* b) {
    if (a->knockedOut != b->knockedOut) return !a->knockedOut;
    // If A went out first and B second, their positions are 0 and 1, so B is listed above A.
    if (a->knockedOut) return outPos(a) > outPos(b);
    if (a->rank != b->rank) return a->rank < b->rank;
    return a->racerDetails.racerName < b->racerDetails.racerName;
  });
  for (Statistics* s : racers) {
    HeadlessRacerResult x;
    x.name = s->racerDetails.racerName;
    x.isPlayer = s->IsPlayer();
    x.rank = s->rank;
    x.finished = s->finishedRace;
    x.knockedOut = s->knockedOut;
    x.lap = s->lap;
    x.totalSeconds = s->totalTimeCounter;
    x.totalTime = RaceManager::FormatTime(s->totalTimeCounter);
    x.bestLapSeconds = s->bestLapCounter;
    x.bestLap = s->bestLapCounter > 0.0f ? RaceManager::FormatTime(s->bestLapCounter) : "--:--:--";
    x.checkpoints = s->checkpoint;
    x.speedRecord = s->speedRecord;
    x.respawns = s->respawnCount;
    x.wrongWaySeconds = s->wrongwaySeconds;
    if (auto* drift = s->gameObject()->GetComponent<DriftPointController>()) x.driftPoints = drift->totalDriftPoints;
    r.racers.push_back(x);
  }
  // Read after the closing seconds, so money and unlocks granted during them are counted.
  r.currencyAfter = PlayerData::GetCurrency();
  r.unlockedLevelsAfter = platform::Prefs().GetInt("UnlockedLevels");
  if (const ReplayManager* replay = ReplayManager::instance()) {
    r.replayFrames = replay->FrameCount();
    r.replayBytes = static_cast<long long>(replay->Bytes());
  }
  r.saved = platform::Prefs().LastWriteDurable();
  r.saveFailure = platform::Prefs().LastWriteFailure();
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return r;
}

// The ordered JSON type keeps keys in the order they are assigned, and dump() without an indent
// gives a single line. Strings must be valid UTF-8, or dump() throws. error and timedOut are not
// written, so they have to be read from the result itself.
std::string HeadlessRaceJson(const HeadlessRaceResult& r) {
  nlohmann::ordered_json j;
  j["level"] = r.level;
  j["sceneName"] = r.sceneName;
  j["raceType"] = r.raceType;
  j["laps"] = r.laps;
  j["seed"] = r.seed;
  j["simSeconds"] = std::round(r.simSeconds * 1000.0) / 1000.0;
  j["wallSeconds"] = std::round(r.wallSeconds * 1000.0) / 1000.0;
  j["frames"] = r.frames;
  j["fixedSteps"] = r.fixedSteps;
  j["raceState"] = r.raceState;
  j["replayFrames"] = r.replayFrames;
  j["replayBytes"] = r.replayBytes;
  j["racers"] = nlohmann::ordered_json::array();
  for (const auto& x : r.racers) {
    nlohmann::ordered_json e;
    e["name"] = x.name;
    e["isPlayer"] = x.isPlayer;
    e["rank"] = x.rank;
    e["finished"] = x.finished;
    e["knockedOut"] = x.knockedOut;
    e["lap"] = x.lap;
    e["totalTime"] = x.totalTime;
    // Multiplying by a double widens the float first, so rounding leaves three decimals: 12.34567
    // becomes 12.346.
    e["totalSeconds"] = std::round(x.totalSeconds * 1000.0) / 1000.0;
    e["bestLap"] = x.bestLap;
    e["bestLapSeconds"] = std::round(x.bestLapSeconds * 1000.0) / 1000.0;
    e["checkpoints"] = x.checkpoints;
    e["speedRecord"] = x.speedRecord;
    e["respawns"] = x.respawns;
    e["wrongWaySeconds"] = std::round(x.wrongWaySeconds * 1000.0) / 1000.0;
    e["driftPoints"] = x.driftPoints;
    j["racers"].push_back(e);
  }
  nlohmann::ordered_json p;
  p["place"] = r.place ? nlohmann::ordered_json(*r.place) : nlohmann::ordered_json(nullptr);
  p["reward"] = r.reward;
  p["currencyBefore"] = r.currencyBefore;
  p["currencyAfter"] = r.currencyAfter;
  p["unlockedLevelsBefore"] = r.unlockedLevelsBefore;
  p["unlockedLevelsAfter"] = r.unlockedLevelsAfter;
  j["player"] = p;
  j["saved"] = r.saved;
  j["saveFailure"] = r.saved ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.saveFailure);
  return j.dump();
}

std::string HeadlessRaceTable(const HeadlessRaceResult& r) {
  std::string out = fmt::format("Level {} ({}), {}, {} laps, seed {}: {} after {:.2f} s ({} frames)\n", r.level,
                                r.sceneName, r.raceType, r.laps, r.seed, r.raceState, r.simSeconds, r.frames);
  out += fmt::format("{:>4}  {:<16} {:>4} {:>10} {:>10} {:>4}  {}\n", "Pos", "Racer", "Lap", "Time", "Best lap", "CP", "Status");
  // Rows are numbered by their place in the sorted list, not by rank, so knocked-out racers get a
  // number too.
  int pos = 1;
  for (const auto& x : r.racers) {
    const char* status = x.knockedOut ? "out" : (x.finished ? "finished" : "racing");
    out += fmt::format("{:>4}  {:<16} {:>4} {:>10} {:>10} {:>4}  {}{}\n", pos++, x.name, x.lap, x.totalTime, x.bestLap,
                       x.checkpoints, status, x.isPlayer ? " (you)" : "");
  }
  if (r.raceType == "Drift")
    for (const auto& x : r.racers)
      if (x.isPlayer) out += fmt::format("Drift points: {}\n", platform::Format::N0(x.driftPoints));
  out += fmt::format("Place: {}  reward: {}  currency: {} -> {}  unlocked levels: {} -> {}\n",
                     r.place ? std::to_string(*r.place) : "-", r.reward, r.currencyBefore, r.currencyAfter,
                     r.unlockedLevelsBefore, r.unlockedLevelsAfter);
  if (!r.saved) out += fmt::format("Not saved: {}\n", r.saveFailure);
  return out;
}
