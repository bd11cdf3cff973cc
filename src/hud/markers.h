#pragma once
// Marks on racers and on the route: the name tag over an opponent (RacerName), the pointer high
// above every racer that the minimap camera sees (RacerPointer) and the arrow by the player's bike
// that turns to the next path node (WaypointArrow).
//
// The race manager instantiates the tag and pointer templates for each racer and hands them their
// target (race::MarkerLink); the HUD puts the WaypointArrow component on the player's racer.
// Tags and the arrow show only while the race state is Racing and the player is still riding
// (neither finished nor out).
#include <string>

#include "hud/hud_rules.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "race/driver_switch.h"

class Statistics;

namespace hud {

class RacerName : public platform::Component, public race::MarkerLink {
 public:
  DisplayMode displayMode = DisplayMode::OnlyRankAhead;
  platform::Transform* target = nullptr;
  platform::Handle<Statistics> target_stats;
  platform::Handle<platform::TextMesh> racerPosition, racerName, racerDistance;
  glm::vec3 positionOffset{0.0f, 1.5f, 0.5f};
  float visibleDistance = 30.0f;
  platform::Handle<platform::GameObject> player;

  void SetTarget(platform::Transform* t) override;
  void Initialize() override;
  void Display();
  float GetDistanceFromPlayer() const;
  // True when the target lies behind the player (negative forward coordinate in the player's frame).
  bool IsPlayerAhead() const;
  void Update() override;

 private:
  platform::Handle<platform::GameObject> targetObject_;
};

class RacerPointer : public platform::Component, public race::MarkerLink {
 public:
  platform::Transform* target = nullptr;
  float height = 25.0f;
  float wantedHeight = 0.0f;

  void SetTarget(platform::Transform* t) override;
  void Start() override;
  void Update() override;

 private:
  platform::Handle<platform::GameObject> targetObject_;
  bool started_ = false;
};

class WaypointArrow : public platform::Component {
 public:
  platform::Handle<Statistics> _stats;
  platform::Handle<platform::GameObject> waypointArrow;  // the scene object named "WaypointArrow"
  float rotateSpeed = 2.0f;
  bool show = true;

  void Start() override;
  void Update() override;
};

// Whether the player is still riding: not finished and not knocked out (true without a player).
bool PlayerStillRacing();

// The templates the race manager instantiates: a name tag with its three texts, and a flat
// pointer in the player's or an opponent's colour on the minimap layer.
platform::TemplateRef MakeRacerNameTemplate();
platform::TemplateRef MakePointerTemplate(bool player);
// The route arrow object (named "WaypointArrow") the player's WaypointArrow turns.
platform::GameObject* CreateWaypointArrowObject();

}  // namespace hud
