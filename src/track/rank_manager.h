#pragma once
// The standings keeper of a race scene. Every frame it copies each racing competitor's completion
// and speed-trap score into rank records and sorts them (best first); twice a second it writes the
// positions into the racers' Statistics.rank.
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/scene.h"

class ProgressTracker;
class Statistics;

struct Ranker {
  platform::Handle<platform::GameObject> racer;
  float raceCompletion = 0.0f;  // sort key of ordinary races
  float speedRecord = 0.0f;     // sort key of speed-trap races

  // -1, 0, 1 by the race type's key.
  static int Compare(const Ranker& x, const Ranker& y);
};

class RankManager : public platform::Component, public platform::SceneSingleton<RankManager> {
 public:
  static constexpr int kInitialRecords = 100;

  std::vector<Ranker> racerRanks = std::vector<Ranker>(kInitialRecords);
  std::vector<platform::Handle<ProgressTracker>> racerStats;  // racers still in, in order added
  int totalRacers = 0;    // racer records in the scene, knocked-out ones included
  int currentRacers = 0;  // racers still in the race

  static RankManager* instance() { return platform::SceneSingleton<RankManager>::instance(); }
  void OnCreate() override;
  void Start() override;
  void Update() override;

  void RefreshRacerCount();
  void SetCarRank();
};
