/*
 * Builds a complete race and steps it without a display. The constructor installs an in-memory
 * preference store and a fixed random seed, Build() turns a RaceSetup into scene objects and
 * switches the race container on last, and RunToGo(), Seconds() and RunUntil() advance the same
 * engine. Calls the race makes through race::HudLink land in RecordingHud, where tests look them
 * up by kind and text. The raw pointers stay null until Build() has run, so it has to come first.
 */
#pragma once
// A small race scene for tests: a circular route of 16 nodes (radius 100 m, about 624 m a lap)
// with the lap line at node 0, a grid behind it, kinematic racers and a HUD that records calls.
// Node 0 lies away from the world origin, where new objects (the trackers' targets) appear, so
// that no node registers by accident on the first frame; the front slot stands 18 m behind it,
// as on the shipped tracks.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/data_loader.h"
#include "race/kinematic_racer.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "replay/replay_manager.h"
#include "track/checkpoint.h"
#include "track/race_links.h"
#include "track/rank_manager.h"
#include "track/statistics.h"
#include "track/waypoint_circuit.h"

// `what` is a short tag for the HudLink method called, and `text` holds its arguments, joined into
// one string where there are two.
struct HudCall {
  std::string what;
  std::string text;
  double at;  // game time
};

// Registers itself when created, so it has to exist before the race first reports anything. Calls
// are kept in order; durations and colours are dropped.
class RecordingHud : public platform::Component, public race::HudLink {
 public:
  std::vector<HudCall> calls;
  void OnCreate() override { race::RegisterHud(this); }
  void Add(const std::string& w, const std::string& t) { calls.push_back({w, t, platform::Time::GameTime()}); }
  void UpdateUIPanels() override { Add("panels", ""); }
  void SetCountDownText(const std::string& t) override { Add("countdown", t); }
  void ShowRaceInfo(const std::string& t, float, const glm::vec4&) override { Add("info", t); }
  void ShowDriftRaceInfo(const std::string& t, const glm::vec4&) override { Add("drift", t); }
  void SetFinishedText(const std::string& t) override { Add("finished", t); }
  // Stored as currency, slash, place: 750 for second place becomes "750/2".
  void SetRewardText(int currency, int pos) override { Add("reward", std::to_string(currency) + "/" + std::to_string(pos)); }
  void SetFailRace(const std::string& title, const std::string& reason) override { Add("fail", title + "|" + reason); }
  void ChangeAnim(const std::string& name, float) override { Add("anim", name); }
  // Both strings must match exactly, so a message with different punctuation is not counted.
  int Count(const std::string& what, const std::string& text) const {
    int n = 0;
    for (const auto& c : calls) n += c.what == what && c.text == text;
    return n;
  }
  // Returns the first match, or null if there is none. The pointer leads into `calls` and may
  // dangle once another call is recorded.
  const HudCall* Find(const std::string& what, const std::string& text) const {
    for (const auto& c : calls)
      if (c.what == what && c.text == text) return &c;
    return nullptr;
  }
};

// The defaults give a circuit race of 4 racers over 3 laps, with the player in front and faster
// than the field. A test changes only what it is about.
struct RaceSetup {
  RaceType type = RaceType::Circuit;
  int racers = 4;
  int laps = 3;
  int spawnPoints = 8;
  int aiTemplates = 11;
  float playerSpeed = 100.0f;  // m/s
  float aiSpeed = 80.0f;
  PlayerSpawnPosition playerSpawn = PlayerSpawnPosition::Selected;
  AISpawnType aiSpawn = AISpawnType::Order;
  int playerStartRank = 1;
  // When false, `hud` stays null and must not be read.
  bool withHud = true;
  bool withReplay = false;
  bool timeTrialAutoDrive = true;
  std::vector<float> timeCheckpoints;  // route distances
  std::vector<float> speedTraps;
};

class RaceFixture : public ::testing::Test {
 public:
  static constexpr float kRadius = 100.0f;
  static constexpr int kNodes = 16;
  static constexpr glm::vec3 kOrigin{300.0f, 0.0f, -200.0f};  // where node 0 lies

  // Initialised before the constructor body runs, so the engine already exists when preferences,
  // seed and time scale are set.
  std::unique_ptr<platform::Engine> engine = std::make_unique<platform::Engine>();
  RaceManager* rm = nullptr;
  RecordingHud* hud = nullptr;
  WaypointCircuit* circuit = nullptr;
  platform::GameObject* finishLine = nullptr;
  platform::GameObject* container = nullptr;

  // Preferences, random seed and time scale are global. Setting them here keeps best times,
  // unlocks or a changed time scale from leaking in from an earlier test.
  RaceFixture() {
    platform::SetPrefs(platform::MakeMemoryPrefStore());
    platform::Random::Seed(7);
    platform::Time::SetTimeScale(1.0f);
  }
  ~RaceFixture() override { platform::Time::SetTimeScale(1.0f); }

  // Nodes are 22.5 degrees apart on a circle whose centre lies 100 m from node 0 along z. Node 0
  // falls on kOrigin, and node 4, a quarter of the way round, on (400, 0, -100).
  static glm::vec3 NodePosition(int i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kNodes;
    return glm::vec3(kRadius * std::sin(a), 0.0f, -kRadius * std::cos(a) + kRadius) + kOrigin;
  }

  // Builds the scene and switches the race container on (the race manager starts next frame).
  void Build(const RaceSetup& s) {
    platform::GameObject* path = platform::CreateObject("Path");
    // Kept inactive until the list holds all nodes, so that the circuit is never switched on with
    // a partial route.
    path->SetActive(false);
    circuit = path->AddComponent<WaypointCircuit>();
    for (int i = 0; i < kNodes; ++i) {
      platform::GameObject* n = platform::CreateObject("Node" + std::to_string(i), &path->transform());
      n->transform().SetPosition(NodePosition(i));
      circuit->waypointList.items.push_back(&n->transform());
    }
    path->SetActive(true);
    circuit->GetRoutePoint(0.0f);

    // Puts an object `at` metres along the route, moved `offset` metres sideways and facing the
    // direction of travel. The route is flat, so the cross product with the up axis is never zero
    // and can be normalised.
    auto place = [&](const std::string& name, float at, float offset, platform::Transform* parent) {
      platform::GameObject* g = platform::CreateObject(name, parent);
      const RoutePoint p = circuit->GetRoutePoint(at);
      const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), p.direction));
      g->transform().SetPositionAndRotation(p.position + right * offset, platform::Maths::LookRotation(p.direction));
      return g;
    };
    platform::GameObject* grid = platform::CreateObject("Grid");
    // Negative distances lie behind the lap line. Slots are 6 m apart and alternate sides: the
    // first at -18 m and offset -3, the second at -24 m and +3, the eighth at -60 m.
    for (int i = 0; i < s.spawnPoints; ++i) place("Slot" + std::to_string(i + 1), -18.0f - 6.0f * i, (i % 2) ? 3.0f : -3.0f, &grid->transform());
    finishLine = place("FinishLine", 0.0f, 0.0f, nullptr);
    finishLine->tag = "FinishLine";
    auto* box = finishLine->AddComponent<platform::BoxCollider>();
    box->isTrigger = true;
    // 30 m across the track, wide enough for both columns of the grid, and 1 m along it.
    box->size = {30.0f, 10.0f, 1.0f};
    platform::GameObject* cps = platform::CreateObject("Checkpoints");
    auto trigger = [&](const std::string& name, float at, CheckpointType type) {
      platform::GameObject* g = place(name, at, 0.0f, &cps->transform());
      auto* b = g->AddComponent<platform::BoxCollider>();
      b->isTrigger = true;
      b->size = {30.0f, 10.0f, 1.0f};
      g->AddComponent<Checkpoint>()->checkpointType = type;
    };
    for (float at : s.timeCheckpoints) trigger("Time", at, CheckpointType::TimeCheckpoint);
    for (float at : s.speedTraps) trigger("Trap", at, CheckpointType::Speedtrap);
    platform::GameObject* ttStart = place("TimeTrialStart", -60.0f, 0.0f, nullptr);

    // Created before the container is switched on, so that the first messages of the race are
    // recorded too.
    if (s.withHud) hud = platform::CreateObject("HUD")->AddComponent<RecordingHud>();

    container = platform::CreateObject("RaceContainer");
    // Inactive while components are added and fields set; otherwise the manager could start with a
    // half-filled setup.
    container->SetActive(false);
    rm = container->AddComponent<RaceManager>();
    container->AddComponent<DataLoader>();
    container->AddComponent<RankManager>();
    if (s.withReplay) WireReplay(*container->AddComponent<ReplayManager>(), *rm);
    rm->_raceType = s.type;
    rm->totalRacers = s.racers;
    rm->totalLaps = s.laps;
    rm->_playerSpawnPosition = s.playerSpawn;
    rm->_aiSpawnType = s.aiSpawn;
    rm->playerStartRank = s.playerStartRank;
    rm->timeTrialAutoDrive = s.timeTrialAutoDrive;
    rm->pathContainer = &path->transform();
    rm->spawnpointContainer = &grid->transform();
    rm->checkpointContainer = &cps->transform();
    rm->timeTrialStartPoint = &ttStart->transform();
    rm->playerCar = MakeKinematicRacerTemplate("Player", true, s.playerSpeed, 0.0f, "Player's bike");
    for (int i = 0; i < s.aiTemplates; ++i)
      rm->opponentCars.push_back(MakeKinematicRacerTemplate("AI" + std::to_string(i + 1), false, s.aiSpeed, 0.0f,
                                                            "Bike " + std::to_string(i + 1)));
    container->SetActive(true);
  }

  // Each call makes a new driver over the same engine, so time carries on: Seconds(1.9) followed
  // by Seconds(0.2) ends 2.1 s later.
  void Frames(int n) { platform::HeadlessDriver(*engine).RunFrames(n); }
  void Seconds(double s) { platform::HeadlessDriver(*engine).RunSeconds(s); }
  // maxSeconds is simulated time. It bounds the wait, so a condition that never comes true fails
  // the caller's assertion instead of hanging the test.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
    return platform::HeadlessDriver(*engine).RunUntil(done, maxSeconds);
  }
  // Frames until "GO!" has been shown (raceStarted).
  void RunToGo() { ASSERT_TRUE(RunUntil([&] { return rm->raceStarted; }, 20.0)); }

  // Reads through `rm`, so it is valid only after Build().
  Statistics* Player() { return rm->PlayerStatistics(); }
  std::vector<Statistics*> Racers() { return RaceManager::Racers(); }
};
