#pragma once
// A scripted rider for headless races and tests: it carries its racer along the waypoint circuit
// at a fixed speed while controllable, facing the direction of travel, `offset` metres right of
// the centre line. Without a physics world it also stands in for the trigger volumes: when the
// racer's path enters a trigger collider's box, OnTriggerEnter goes to every component of the
// racer, as the physics step would deliver it. With a physics world installed it leaves triggers
// to physics. Triggers are taken, with their bounds, when the rider starts: they must not move.
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "track/waypoint_circuit.h"

class KinematicRacer : public platform::Component {
 public:
  float speed = 40.0f;      // m/s along the route
  float offset = 0.0f;      // metres right of the centre line, taken from the start position
  bool controllable = false;
  bool aiDriven = true;     // who "drives": the same ride either way, kept for the driver switch
  float distance = 0.0f;    // route distance, not wrapped

  void Start() override;
  void Update() override;

  // The speed a speed trap reads, in the bikes' unit (KPH): the riders are built from the bikes'
  // top speeds.
  float DisplaySpeed() const;

 private:
  struct TriggerState {
    platform::Handle<platform::Collider> collider;
    bool inside = false;
    glm::vec3 lo{0.0f}, hi{0.0f};  // world bounds, taken at start: the track's triggers stand still
  };
  void DeliverTriggers(const glm::vec3& from, const glm::vec3& to);
  static bool Inside(const platform::Collider& c, const glm::vec3& p);

  platform::Handle<WaypointCircuit> circuit_;
  std::vector<TriggerState> triggers_;
  bool placed_ = false;
};

#include <string>

#include "platform/scene.h"

// Racer templates riding KinematicRacer: name, tag "Player" for the player, and a speed in m/s.
// `speedJitter` > 0 draws each spawned copy's speed from [speed × (1 − jitter), speed] with the
// run's random generator.
platform::TemplateRef MakeKinematicRacerTemplate(const std::string& name, bool player, float speed, float speedJitter = 0.0f,
                                                const std::string& vehicleName = {});
