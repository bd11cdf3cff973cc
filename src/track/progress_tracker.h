#pragma once
// A racer's distance along the waypoint circuit, its race completion for the standings, and the
// look-ahead target the AI steers at.
//
// The progress point chases the racer: each frame it moves half the way along the route towards
// the racer when it is behind it or more than five metres ahead, so it settles on the nearest
// route point and a racer that turns back drags its progress back too. `progressDistance` is not
// wrapped: it grows past the circuit length on later laps and goes negative behind node 0.
#include <string>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/object.h"
#include "track/waypoint_circuit.h"

class Statistics;

class ProgressTracker : public platform::Component {
 public:
  platform::Handle<WaypointCircuit> circuit;  // found at creation: the scene's circuit
  float lookAheadForTargetOffset = 20.0f;     // metres ahead of the progress point
  float lookAheadForTargetFactor = 0.1f;      // extra metres per m/s
  float lookAheadForSpeedOffset = 20.0f;      // where the target's orientation is taken
  float lookAheadForSpeedFactor = 0.5f;
  platform::Transform* target = nullptr;      // the look-ahead object "pt"; lives as long as this
  platform::Handle<Statistics> _statistics;
  float progressDistance = 0.0f;
  float raceCompletion = 0.0f;  // percent of the whole race, two decimals (halves to even)
  glm::vec3 lastPosition{0.0f};
  float speed = 0.0f;  // smoothed, m/s

  const RoutePoint& progressPoint() const { return progressPoint_; }

  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Completion from a progress distance: progress / (length x laps) x 100, rounded to hundredths
  // with halves to even. A degenerate route (length or laps 0) counts as 0.
  static float Completion(float progressDistance, float circuitLength, int totalLaps);

 private:
  RoutePoint progressPoint_;
  platform::Handle<platform::GameObject> targetObject_;
};
