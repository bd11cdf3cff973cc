/*
 * Prepares and starts a race, then serves pausing and respawning while it runs. Saved settings may
 * be loaded at creation, because the start step derives racer and lap counts from them before it
 * spawns anything. With no starting grid to show, spawning leads straight into a countdown
 * sequence that spreads over many frames and ends by handing over the controls. The steps share
 * state through member fields: raceStarted gates respawning, while raceCompleted stops a running
 * countdown and blocks pausing. Racers are found by searching the scene for Statistics records, so
 * field-wide steps must follow spawning.
 */
#include "race/race_manager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "menu/menu_manager.h"
#include "platform/audio.h"
#include "platform/format.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "race/data_loader.h"
#include "race/driver_switch.h"
#include "race/race_wiring.h"
#include "track/race_links.h"
#include "race/time_trial_config.h"
#include "vehicle/drift_point_controller.h"
#include "replay/replay_manager.h"
#include "track/progress_tracker.h"
#include "track/rank_manager.h"
#include "track/statistics.h"
#include "track/waypoint_circuit.h"
#include "vehicle/bike_look.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

using platform::GameObject;
using platform::Handle;
using platform::Transform;

namespace {

// These three tables are indexed by the enum's integer value, so their order must follow the
// enums. The parsers compare against the same strings, so changing a spelling also changes which
// saved values are recognised.
constexpr const char* kRaceTypeNames[] = {"Circuit", "LapKnockout", "TimeTrial", "SpeedTrap", "Checkpoints", "Elimination", "Drift"};
constexpr const char* kRaceStateNames[] = {"StartingGrid", "Racing", "Paused", "Complete", "KnockedOut", "Replay"};
constexpr const char* kDifficultyNames[] = {"Custom", "Easy", "EasyMedium", "Meduim", "Hard", "veryHard1", "extremHard2", "TooHard3"};

// Every object below `root` at any depth, parents before children, `root` itself excluded.
std::vector<Transform*> Descendants(Transform* root) {
  std::vector<Transform*> out;
  // An unset container counts as an empty one, so callers need no null check of their own.
  if (!root) return out;
  root->gameObject()->VisitTree(true, [&](GameObject& g) {
    if (&g.transform() != root) out.push_back(&g.transform());
    return true;
  });
  return out;
}

bool IsPlayerObject(const GameObject* g) { return g && g->CompareTag("Player"); }

}  // namespace

const char* RaceTypeName(RaceType t) { return kRaceTypeNames[static_cast<int>(t)]; }
const char* RaceStateName(RaceState s) { return kRaceStateNames[static_cast<int>(s)]; }
const char* AiDifficultyName(AiDifficulty d) { return kDifficultyNames[static_cast<int>(d)]; }

bool ParseRaceType(const std::string& text, RaceType& out) {
  // The bound repeats the length of the name table; a new race type needs both extended.
  for (int i = 0; i < 7; ++i)
    if (text == kRaceTypeNames[i]) {
      out = static_cast<RaceType>(i);
      return true;
    }
  return false;
}

bool ParseAiDifficulty(const std::string& text, AiDifficulty& out) {
  if (text == "Medium") {
    out = AiDifficulty::Meduim;
    return true;
  }
  // Starts at 1 to pass over "Custom" at index 0, so that text returns false and `out` keeps its
  // value.
  for (int i = 1; i < 8; ++i)
    if (text == kDifficultyNames[i]) {
      out = static_cast<AiDifficulty>(i);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Creation and set-up

void RaceManager::OnCreate() {
  SetInstance(this);
  race::ConnectRaceScene(*this);
  DefineOperation("AfterDelayFail", [this] { AfterDelayFail(); });
  // Loading belongs here rather than in Start: the race type must be settled before
  // ApplyRaceTypeRules branches on it.
  if (loadRacePreferences) {
    if (DataLoader* loader = platform::FindObjectOfType<DataLoader>(true))
      loader->LoadRacePreferences();
    else
      platform::Log::Warning("Add a DataLoader component to your scene to load race preferences!");
  }
}

void RaceManager::Start() {
  // The flag is static and outlives the scene object, so each new race has to clear it.
  StopAnims = false;
  // The rules go first because they may change totalRacers and totalLaps, which SpawnRacers then
  // fits to the grid.
  ApplyRaceTypeRules();
  ConfigureNodes();
  SpawnRacers();
}

void RaceManager::ApplyRaceTypeRules() {
  switch (_raceType) {
    case RaceType::Circuit:
      timerType = TimerType::CountUp;
      break;
    case RaceType::LapKnockout:
      if (totalRacers <= 1) totalRacers = 2;
      // One racer leaves per lap until one remains: 4 racers give 3 laps. SpawnRacers works this
      // out again if the grid holds fewer.
      totalLaps = totalRacers - 1;
      timerType = TimerType::CountUp;
      break;
    case RaceType::TimeTrial:
      enableReplay = false;
      showStartingGrid = false;
      timerType = TimerType::CountUp;
      totalRacers = 1;
      // CountdownSequence returns early for a time trial and never reaches its own StartMusic
      // call. Moving the music to AfterCountdown lets StartRace play it instead.
      if (auto* sound = race::Sound(); sound && sound->musicStart() == race::MusicStart::BeforeCountdown)
        sound->SetMusicStart(race::MusicStart::AfterCountdown);
      break;
    case RaceType::SpeedTrap:
      break;
    case RaceType::Checkpoints:
      timerType = TimerType::CountDown;
      break;
    case RaceType::Elimination:
      if (totalRacers <= 1) totalRacers = 2;
      timerType = TimerType::CountDown;
      // Loads the first interval; without this the counter would start from its scene value, 0 by
      // default.
      eliminationCounter = eliminationTime;
      break;
    case RaceType::Drift:
      totalRacers = 1;
      showStartingGrid = false;
      timerType = timeLimit ? TimerType::CountDown : TimerType::CountUp;
      break;
  }
}

void RaceManager::ConfigureNodes() {
  std::vector<Transform*> nodes = Descendants(pathContainer);
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The modulo closes the loop: with 5 nodes, node 4 faces node 0.
    Transform* next = nodes[(i + 1) % nodes.size()];
    // A lone node is its own successor, and two nodes at the same spot give no direction to look
    // in; both keep their rotation.
    if (next != nodes[i] && glm::length(next->Position() - nodes[i]->Position()) > 1e-6f)
      nodes[i]->LookAt(next->Position());
  }
  if (!pathContainer) return;
  // The last entry of the running distances is used as the length of the whole route. Without a
  // circuit, or with an empty table, raceDistance keeps its earlier value.
  if (auto* circuit = pathContainer->gameObject()->GetComponent<WaypointCircuit>(); circuit && !circuit->distances.empty())
    raceDistance = circuit->distances.back();
}

int RaceManager::SetValue(int val, int otherVal) {
  platform::Log::Infof("SetValue {} {}", val, otherVal);
  // The upper limit is tested first and wins over the minimum of 1: SetValue(6, 4) gives 4,
  // SetValue(0, 4) gives 1, but SetValue(3, 0) gives 0.
  if (val > otherVal) return otherVal;
  return std::max(val, 1);
}

void RaceManager::SpawnRacers() {
  if (!playerCar || !*playerCar) {
    platform::Log::Error("Please add a player vehicle!");
    return;
  }
  spawnpoints = Descendants(spawnpointContainer);
  // The order matters: the field is fitted to the grid, then the player's rank to the field. With
  // 6 racers, rank 6 and 4 slots, both become 4, so rank - 1 is a valid slot index below.
  totalRacers = SetValue(totalRacers, static_cast<int>(spawnpoints.size()));
  playerStartRank = SetValue(playerStartRank, totalRacers);
  totalLaps = SetValue(totalLaps, 1000);
  // One racer drops out per lap of a lap knockout: the laps follow the field the grid holds.
  if (_raceType == RaceType::LapKnockout) totalLaps = std::max(1, totalRacers - 1);
  if (spawnpoints.empty()) {
    // SetValue leaves one racer even for an empty grid; there is no slot to put it in.
    platform::Log::Error("No spawn points: the race has no grid to start from.");
    totalRacers = 0;
    return;
  }

  if (_playerSpawnPosition == PlayerSpawnPosition::Randomized) {
    if (totalRacers >= 5) {
      // Random::Range leaves out its upper bound, as the list-index draws further down rely on.
      // With 7 racers the draw gives 5 or 6; with 12, m is 9 and the draw gives 5 to 8.
      const int m = totalRacers >= 9 ? 9 : totalRacers;
      playerStartRank = platform::Random::Range(5, m);
    } else {
      // The draw starts at slot 5; a smaller field puts the player at the back of the grid.
      playerStartRank = totalRacers;
    }
  }

  // The player takes one slot, so totalRacers - 1 opponents are needed. With 2 templates for 4
  // racers, a list that shrinks at each spawn would run out after two, so templates are drawn at
  // random and may repeat.
  if (static_cast<int>(opponentCars.size()) < totalRacers - 1) {
    _aiSpawnType = AISpawnType::Randomized;
    allowDuplicateRacers = true;
  }

  Transform* playerSlot = spawnpoints[static_cast<size_t>(playerStartRank - 1)];
  for (int i = 0; i < totalRacers; ++i) {
    Transform* slot = spawnpoints[static_cast<size_t>(i)];
    if (slot != playerSlot) {
      // Without templates the opponent slots stay vacant, but the loop goes on so that the
      // player's slot is still reached.
      if (opponentCars.empty()) continue;
      size_t k = 0;
      if (_aiSpawnType == AISpawnType::Randomized)
        k = static_cast<size_t>(platform::Random::Range(0, static_cast<int>(opponentCars.size())));
      platform::TemplateRef t = opponentCars[k];
      // In Order mode k stays 0, and erasing the front entry is what moves on to the next
      // template. In a random draw without duplicates, erasing keeps a template from being drawn
      // twice. The list is used up by this, so a second spawn would find fewer entries.
      if (_aiSpawnType == AISpawnType::Order || !allowDuplicateRacers) opponentCars.erase(opponentCars.begin() + static_cast<long>(k));
      // A null template leaves its slot empty; no other one is tried in its place.
      if (!t || !*t) continue;
      GameObject* ai = platform::Instantiate(*t, slot->Position(), slot->Rotation());
      race::EquipRacer(*ai);
    } else {
      SpawnPlayer(*slot);
    }
  }

  // Counts, standings and names are handled only after the loop, when the whole field exists for a
  // scene search to find.
  if (auto* rm = RankManager::instance()) rm->RefreshRacerCount();
  if (auto* hud = race::Hud()) hud->RefreshInRaceStandings();
  SetRacerPreferences();

  // When the grid is shown, the countdown is not started here; the race waits until something
  // calls Countdown.
  if (showStartingGrid) {
    if (auto* cams = race::Cameras()) cams->ActivateStartingGridCamera();
  } else {
    Countdown(countdownDelay);
  }
}

GameObject* RaceManager::SpawnPlayer(Transform& slot) {
  // The grid slot is the fallback for a time trial whose scene has no start point.
  Transform* at = (_raceType == RaceType::TimeTrial && timeTrialStartPoint) ? timeTrialStartPoint : &slot;
  GameObject* player = platform::Instantiate(*playerCar, at->Position(), at->Rotation());
  race::EquipRacer(*player);
  // The saved index is checked against each table separately, since their lengths may differ. A
  // negative or too large value skips the speed and texture changes, and pick returns null for it.
  const int n = platform::Prefs().GetInt("MVehicleIndex");
  const MenuBikeTables& tables = MenuManager::mee();
  // The chosen bike's top speed is a bike's: a car keeps its own.
  if (auto* bike = player->GetComponent<Motorbike_Controller>(); bike && n >= 0 && n < static_cast<int>(tables.BikeMaxSpeed.size()))
    bike->topSpeed = static_cast<float>(tables.BikeMaxSpeed[static_cast<size_t>(n)]);
  if (PersonMaterial && n >= 0 && n < static_cast<int>(tables.PersonMaterial.size()))
    PersonMaterial->mainTexture = tables.PersonMaterial[static_cast<size_t>(n)];
  if (BikeMaterial && n >= 0 && n < static_cast<int>(tables.BikeMaterial.size()))
    BikeMaterial->mainTexture = tables.BikeMaterial[static_cast<size_t>(n)];
  // The colour and rim bought in the garage, on the player's own copy of the bike's materials.
  auto pick = [n](const std::vector<platform::TextureRef>& column) {
    return n >= 0 && n < static_cast<int>(column.size()) ? column[static_cast<size_t>(n)] : nullptr;
  };
  vehicle::SetBikeFinish(*player, {pick(tables.BikeMaterial), pick(tables.PersonMaterial), pick(tables.RimMaterial)});
  // PlayerStatistics looks at this handle first, before it searches the scene.
  mainplayer = player;
  if (_raceType == RaceType::TimeTrial) {
    player->AddComponent<TimeTrialConfig>();
    if (enableGhostVehicle) AddGhostRecorder(*player);
  }
  // The template may already carry a controller; adding a second one would put two on the same
  // player.
  if (_raceType == RaceType::Drift && !player->GetComponent<DriftPointController>())
    player->AddComponent<DriftPointController>();
  return player;
}

void RaceManager::SetRacerPreferences() {
  // Names already in the list take precedence; the text resource is read only when there are none.
  if (opponentNamesList.empty()) LoadRacerNames();
  for (Statistics* s : Racers()) {
    GameObject* racer = s->gameObject();
    // Instantiated objects carry this suffix in their name, which would otherwise stay visible in
    // the object name.
    racer->name = ReplaceString(racer->name, "(Clone)");
    if (IsPlayerObject(racer)) {
      if (assignPlayerName) s->racerDetails.racerName = playerName;
      if (showRacerPointers && playerPointer && *playerPointer)
        race::AttachMarker(*playerPointer, *racer, false);
      // The player is done here: the AI names, opponent pointer and difficulty below must not
      // apply to it.
      continue;
    }
    // With the name list used up (or missing) an AI racer keeps the name its template gave it.
    if (assignAiRacerNames && !opponentNamesList.empty()) {
      const int k = platform::Random::Range(0, static_cast<int>(opponentNamesList.size()));
      s->racerDetails.racerName = opponentNamesList[static_cast<size_t>(k)];
      // A drawn name is removed, so two opponents share one only if the list holds it twice.
      opponentNamesList.erase(opponentNamesList.begin() + k);
    }
    if (showRacerNames && racerName && *racerName) race::AttachMarker(*racerName, *racer, true);
    if (showRacerPointers && opponentPointer && *opponentPointer) race::AttachMarker(*opponentPointer, *racer, false);
    race::SetAiDifficulty(*racer, aiDifficulty);
  }
}

void RaceManager::LoadRacerNames() {
  auto text = platform::Resources::LoadText(opponentNames.empty() ? "RacerNames" : opponentNames);
  if (!text) {
    platform::Log::Warning("Names not found! Please add a .txt file named 'RacerNames' with a list of names to /Resources folder.");
    return;
  }
  const std::string& t = *text;
  size_t i = 0;
  std::string line;
  while (i < t.size()) {
    const char c = t[i];
    // Handles all three line endings. For "A\r\nB" the \r stores "A" and the \n is skipped with
    // it, so the pair does not count as two breaks; "B" is stored after the loop.
    if (c == '\r' || c == '\n') {
      opponentNamesList.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
    ++i;
  }
  if (!line.empty()) opponentNamesList.push_back(line);
}

std::string RaceManager::ReplaceString(std::string stringValue, const std::string& toRemove) {
  // An empty search text is found at every position and erases nothing, so the loop below would
  // never end.
  if (toRemove.empty()) return stringValue;
  // The search resumes where the text was cut, not from the start. Removing "ab" from "aabb"
  // leaves "ab", because the newly joined match begins before that point.
  for (size_t p = stringValue.find(toRemove); p != std::string::npos; p = stringValue.find(toRemove, p))
    stringValue.erase(p, toRemove.size());
  return stringValue;
}

// ---------------------------------------------------------------------------------------------
// Countdown, state, pause

void RaceManager::Countdown(float delay) { StartSequence(CountdownSequence(delay)); }

platform::Sequence RaceManager::CountdownSequence(float delay) {
  // The engines start in every race; a time trial then leaves the start to its start line.
  StartEnigneSound = true;
  if (_raceType == RaceType::TimeTrial) co_return;
  // The state reads Racing from here on, although the controls stay locked until StartRace. Code
  // that needs to know whether racers may move has to look at raceStarted.
  SwitchRaceState(RaceState::Racing);
  if (auto* cams = race::Cameras()) cams->ActivatePlayerCamera();
  co_await platform::WaitSeconds(delay);
  startCountdown = true;
  // One more than the first number shown, because each step subtracts before it displays. From 3
  // the value starts at 4; with the timer at 1, "3" appears about a second after the delay, then
  // "2" and "1", and the step to 0 shows no number.
  currentCountdownTime = countdownFrom + 1;
  while (startCountdown) {
    // A race ended during the countdown (a forfeit) never starts: no recording, no controls.
    if (raceCompleted) {
      startCountdown = false;
      co_return;
    }
    countdownTimer -= platform::Time::DeltaTime();
    // Reached on the frame after the step to 0, so "GO!" follows "1" by about one second.
    if (currentCountdownTime <= 0) {
      startCountdown = false;
      if (auto* hud = race::Hud()) hud->SetCountDownText("GO!");
      if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::StartRace);
      StartRace();
      co_await platform::WaitSeconds(1.0);
      if (auto* hud = race::Hud()) hud->SetCountDownText("");
      if (auto* sound = race::Sound(); sound && sound->musicStart() == race::MusicStart::BeforeCountdown) sound->StartMusic();
      co_await platform::NextFrame();
      co_return;
    }
    if (countdownTimer < 0.01f) {
      currentCountdownTime -= 1;
      // The timer restarts at a full second and drops any overshoot, so a long frame delays later
      // steps instead of skipping a number.
      countdownTimer = 1.0f;
      if (currentCountdownTime >= 1) {
        if (auto* hud = race::Hud()) hud->SetCountDownText(std::to_string(currentCountdownTime));
        if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::Countdown);
      }
    }
    co_await platform::NextFrame();
  }
}

void RaceManager::StartRace() {
  for (Statistics* s : Racers()) {
    GameObject* racer = s->gameObject();
    // A racer may be a car or a bike, so each controller is looked up separately and a missing one
    // is passed over.
    if (auto* car = racer->GetComponent<Car_Controller>()) car->controllable = true;
    if (auto* bike = racer->GetComponent<Motorbike_Controller>()) bike->controllable = true;
    race::SetControllable(*racer, true);
    // The list is filled at the start of the race, when the full field is on the grid.
    if (_raceType == RaceType::Elimination) eliminationList.emplace_back(s);
  }
  if (enableReplay) {
    // Only a replay manager on this same object is used; one elsewhere in the scene is ignored.
    if (auto* replay = ReplayManager::instance(); replay && replay->gameObject() == gameObject())
      replay->GetRacersAndStartRecording(Racers());
  }
  if (auto* sound = race::Sound(); sound && sound->musicStart() == race::MusicStart::AfterCountdown) sound->StartMusic();
  // RespawnRacer does nothing until this is set.
  raceStarted = true;
}

void RaceManager::SwitchRaceState(RaceState state) {
  _raceState = state;
  if (auto* hud = race::Hud()) hud->UpdateUIPanels();
}

void RaceManager::PauseRace() {
  // Only a race under way pauses: not on the grid, not once it is over (results, knockout panel,
  // replay), or the toggle would resume into Racing behind those screens.
  if (raceCompleted || _raceState == RaceState::StartingGrid || _raceState == RaceState::Complete ||
      _raceState == RaceState::KnockedOut || _raceState == RaceState::Replay)
    return;
  // Each call toggles. Pausing during the countdown is possible, since the state is already
  // Racing; the zero time scale then holds the countdown where it is.
  if (_raceState == RaceState::Paused) {
    SwitchRaceState(RaceState::Racing);
    platform::Time::SetTimeScale(1.0f);
    if (auto* sound = race::Sound()) sound->SetVolume();
  } else {
    SwitchRaceState(RaceState::Paused);
    platform::Time::SetTimeScale(0.0f);
    platform::AudioListener::SetVolume(0.0f);
  }
}

std::string RaceManager::FormatTime(float time) { return FormatRaceTime(time); }

// ---------------------------------------------------------------------------------------------
// Respawn and layers

void RaceManager::RespawnRacer(Transform& racer, Transform* node, float ignoreCollisionTime) {
  if (!raceStarted) return;
  // Without this the racer would keep its old speed and spin at the new place.
  if (auto* rb = racer.gameObject()->GetComponent<platform::Rigidbody>()) {
    rb->SetVelocity(glm::vec3(0.0f));
    rb->SetAngularVelocity(glm::vec3(0.0f));
  }
  // A null node leaves the racer where it stands; the respawn is still counted and the layer
  // sequence still runs.
  if (node) racer.SetPositionAndRotation(node->Position() + glm::vec3(0.0f, 5.0f, 0.0f), RouteFacing(*node));
  if (auto* s = racer.gameObject()->GetComponent<Statistics>()) ++s->respawnCount;
  // Only AI racers leave the normal layer. The sequence below runs for the player too, and ends by
  // putting it on "Default".
  if (!IsPlayerObject(racer.gameObject())) ChangeLayer(racer, "IgnoreCollision");
  StartSequence(RespawnSequence(racer.gameObject(), ignoreCollisionTime));
}

glm::quat RaceManager::RouteFacing(Transform& node) const {
  // A node of the route faces its successor; the route itself runs along the line from the node
  // before to the node after (the curve's tangent there), which differs by half the bend at a
  // node in a bend.
  const std::vector<Transform*> nodes = Descendants(pathContainer);
  const auto at = std::find(nodes.begin(), nodes.end(), &node);
  // With two nodes, the one before and the one after are the same, so there is no line between
  // them to follow.
  if (at == nodes.end() || nodes.size() < 3) return node.Rotation();
  const size_t k = static_cast<size_t>(at - nodes.begin());
  // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero. For
  // node 0 of 5 the line runs from node 4 to node 1.
  const glm::vec3 along = nodes[(k + 1) % nodes.size()]->Position() - nodes[(k + nodes.size() - 1) % nodes.size()]->Position();
  // Neighbours at the same place give a zero vector, which cannot be normalised.
  if (glm::length(along) < 1e-4f) return node.Rotation();
  return platform::Maths::LookRotation(glm::normalize(along), glm::vec3(0.0f, 1.0f, 0.0f));
}

platform::Sequence RaceManager::RespawnSequence(Handle<GameObject> racer, float ignoreCollisionTime) {
  co_await platform::WaitSeconds(ignoreCollisionTime);
  // The racer can be destroyed during the wait, for which reason the sequence holds a handle and
  // resolves it only now.
  if (GameObject* g = racer.Get()) ChangeLayer(g->transform(), "Default");
}

void RaceManager::ChangeLayer(Transform& racer, const std::string& LayerName) {
  const int layer = platform::Layers::NameToLayer(LayerName);
  // An unknown layer name leaves the racer's layers unchanged and reports nothing.
  if (layer < 0) return;
  // The racer's own object too: its body and box collider sit there, and the physics world takes
  // the body's layer from it.
  racer.gameObject()->layer = layer;
  for (Transform* t : Descendants(&racer)) t->gameObject()->layer = layer;
}

// ---------------------------------------------------------------------------------------------

std::vector<Statistics*> RaceManager::Racers() { return platform::FindObjectsOfType<Statistics>(); }

Statistics* RaceManager::PlayerStatistics() const {
  // The stored handle avoids a scene search. It is empty before spawning or once the object is
  // gone, and then the first record that reports itself as the player is taken.
  if (GameObject* p = mainplayer.Get())
    if (auto* s = p->GetComponent<Statistics>()) return s;
  for (Statistics* s : Racers())
    if (s->IsPlayer()) return s;
  return nullptr;
}
