/*
 * Ranks the racers by completion, or by summed trap speeds in a speed-trap race. RefreshRacerCount
 * decides who is listed; until it has run, currentRacers is 0 and no racer is recorded or ranked.
 * Update refills the first records from that list and sorts them best first, and SetCarRank turns
 * a record's index into a rank. That rank feeds back into the next Update's completion key.
 */
#include "track/rank_manager.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/scene.h"
#include "track/progress_tracker.h"
#include "track/race_links.h"
#include "track/race_view.h"
#include "track/statistics.h"

namespace {
bool SpeedTrapRace() {
  RaceView* race = CurrentRace();
  return race && race->raceType() == RaceType::SpeedTrap;
}
int CompareFloats(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

int Ranker::Compare(const Ranker& x, const Ranker& y) {
  if (SpeedTrapRace()) return CompareFloats(x.speedRecord, y.speedRecord);
  return CompareFloats(x.raceCompletion, y.raceCompletion);
}

void RankManager::OnCreate() {
  SetInstance(this);
  // Start schedules the operation by this name, so the two strings must match.
  DefineOperation("SetCarRank", [this] { SetCarRank(); });
}

void RankManager::Start() { InvokeRepeating("SetCarRank", 0.1f, 0.5f); }

void RankManager::RefreshRacerCount() {
  std::vector<Statistics*> all = platform::FindObjectsOfType<Statistics>();
  totalRacers = static_cast<int>(all.size());
  platform::Log::Info("totalRacers " + std::to_string(totalRacers));
  // Handles of destroyed trackers go first; the rest keep their order.
  std::erase_if(racerStats, [](const platform::Handle<ProgressTracker>& h) { return !h; });
  for (Statistics* s : all) {
    ProgressTracker* tracker = s->gameObject()->GetComponent<ProgressTracker>();
    if (!tracker) continue;
    auto it = std::find_if(racerStats.begin(), racerStats.end(), [&](const auto& h) { return h.Get() == tracker; });
    if (s->knockedOut) {
      if (it != racerStats.end()) racerStats.erase(it);
    } else if (it == racerStats.end()) {
      racerStats.emplace_back(tracker);
    }
  }
  // Cut to all racers in the scene, knocked-out ones included, not just to those still in.
  if (static_cast<int>(racerRanks.size()) > totalRacers) racerRanks.resize(static_cast<size_t>(totalRacers));
  currentRacers = static_cast<int>(racerStats.size());
}

void RankManager::Update() {
  for (int i = 0; i < currentRacers; ++i) {
    if (i >= static_cast<int>(racerRanks.size()) || i >= static_cast<int>(racerStats.size())) break;
    ProgressTracker* tracker = racerStats[static_cast<size_t>(i)].Get();
    if (!tracker) continue;
    Ranker& r = racerRanks[static_cast<size_t>(i)];
    r.racer = tracker->gameObject();
    const Statistics* s = tracker->gameObject()->GetComponent<Statistics>();
    const int rank = s ? s->rank : 0;
    // Completion has only two decimals, so racers can tie; a ten-thousandth per rank keeps their
    // standing order. At 50.00, ranks 1 and 2 give 49.9999 and 49.9998. Below rank 100 the
    // deduction stays under one 0.01 step, so it cannot outweigh a real lead.
    r.raceCompletion = tracker->raceCompletion - static_cast<float>(rank) / 10000.0f;
    r.speedRecord = s ? s->speedRecord : 0.0f;
  }
  // Ascending, then reversed: equal records keep their reversed order, as the sort leaves them.
  std::stable_sort(racerRanks.begin(), racerRanks.end(),
                   [](const Ranker& a, const Ranker& b) { return Ranker::Compare(a, b) < 0; });
  std::reverse(racerRanks.begin(), racerRanks.end());
}

void RankManager::SetCarRank() {
  RaceView* race = CurrentRace();
  const bool drift = race && race->raceType() == RaceType::Drift;
  for (int i = 0; i < currentRacers && i < static_cast<int>(racerRanks.size()); ++i) {
    platform::GameObject* g = racerRanks[static_cast<size_t>(i)].racer.Get();
    if (!g) continue;
    Statistics* s = g->GetComponent<Statistics>();
    if (!s) continue;
    if (drift) {
      const float points = race->DriftPoints(*g);
      // Here the rank is a medal place, not a position, so racers can share it: with limits of
      // 3000, 2000 and 1000, 2500 points give 2.
      s->rank = points >= race->goldDriftPoints()    ? 1
                : points >= race->silverDriftPoints() ? 2
                : points >= race->bronzeDriftPoints() ? 3
                                                    : 4;
    } else {
      // The records are sorted best first, so index 0 is the leader.
      s->rank = i + 1;
    }
  }
}
