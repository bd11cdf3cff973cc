/*
 * Moves a progress distance along the circuit after the racer and derives from it the look-ahead
 * target and the completion. OnCreate makes the target object and hands it to Statistics, which
 * tests its path nodes against it. Each Update smooths the speed, places the target, corrects the
 * distance, then turns it into a percentage for the standings. Without a race, a circuit or the
 * target object, Update changes nothing.
 */
#include "track/progress_tracker.h"

#include <algorithm>

#include "platform/maths.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "track/race_view.h"
#include "track/statistics.h"

using platform::Maths::RoundDigits;

float ProgressTracker::Completion(float progress, float circuitLength, int totalLaps) {
  const float whole = circuitLength * static_cast<float>(totalLaps);
  // Written as a negated test so that a NaN length also gives 0. Otherwise 1234 m of three 1000 m
  // laps gives 41.13.
  if (!(whole > 0.0f)) return 0.0f;
  return static_cast<float>(RoundDigits(static_cast<double>(progress / whole * 100.0f), 2));
}

void ProgressTracker::OnCreate() {
  platform::GameObject* pt = platform::CreateObject("pt");
  targetObject_ = pt;
  target = &pt->transform();
  circuit = platform::FindObjectOfType<WaypointCircuit>();
  _statistics = gameObject()->GetComponent<Statistics>();
  if (_statistics) _statistics->target = target;
}

void ProgressTracker::Start() {
  if (_statistics && targetObject_) targetObject_->name = _statistics->racerDetails.racerName + " Progress Tracker";
}

void ProgressTracker::Update() {
  RaceView* race = CurrentRace();
  if (!race) return;
  const int totalLaps = race->totalLaps();
  WaypointCircuit* c = circuit.Get();
  if (!c || !targetObject_) return;

  const glm::vec3 position = transform().Position();
  const float dt = platform::Time::DeltaTime();
  if (dt > 0.0f) {
    const float v = glm::length(position - lastPosition) / dt;
    // Closes the fraction dt of the gap: at 0.02 s a jump from 0 to 10 m/s shows as 0.2. The cap
    // at 1 keeps a long frame from overshooting.
    speed += (v - speed) * std::min(dt, 1.0f);
  }

  target->SetPosition(c->GetRoutePosition(progressDistance + lookAheadForTargetOffset + lookAheadForTargetFactor * speed));
  const RoutePoint facing = c->GetRoutePoint(progressDistance + lookAheadForSpeedOffset + lookAheadForSpeedFactor * speed);
  target->SetRotation(platform::Maths::LookRotation(facing.direction, glm::vec3(0.0f, 1.0f, 0.0f)));

  progressPoint_ = c->GetRoutePoint(progressDistance);
  const glm::vec3 delta = progressPoint_.position - position;
  // Negative when the point lies behind the racer: 4 m straight behind gives -4 and moves the
  // progress 2 m on. From 0 to 5 m ahead it stays put.
  const float along = glm::dot(delta, progressPoint_.direction);
  if (along < 0.0f) progressDistance += 0.5f * glm::length(delta);
  if (along > 5.0f) progressDistance -= 0.5f * glm::length(delta);

  lastPosition = position;

  bool finished = false;
  bool knockedOut = false;
  if (const Statistics* stats = _statistics.Get()) {
    finished = stats->finishedRace;
    knockedOut = stats->knockedOut;
  }
  if (finished) {
    raceCompletion = 100.0f;
  } else if (!knockedOut) {
    raceCompletion = Completion(progressDistance, c->Length(), totalLaps);
    return;
  }
  // A racer knocked out before finishing keeps the last completion it reached.
  raceCompletion = static_cast<float>(RoundDigits(static_cast<double>(raceCompletion), 2));
}

void ProgressTracker::OnDestroy() {
  if (targetObject_) platform::Destroy(targetObject_.Get());
  target = nullptr;
}
