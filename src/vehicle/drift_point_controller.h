#pragma once
// Drift scoring of a car-driven racer in a drift race: while the car slides sideways fast enough it
// piles up 500 points a second and a multiplier that steps up every `multiplyRate` seconds of one
// slide; a slide is banked (points x multiplier) once it has been over for `driftSuccessTime`
// seconds, and lost when the car hits something at 5 m/s or more during it.
//
// The car controller sets `drifting` every frame (rear wheel's sideways slip past its limit). On a
// motorbike the scorer switches itself off whenever it is switched on: bikes score nothing.
//
// The finish banks the slide still running (BankFinalDrift, called by the racer's record before
// the place is taken), and nothing scores after it: the place is made from the banked total.
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/physics.h"

class Statistics;
class Car_Controller;

class DriftPointController : public platform::Component {
 public:
  platform::Handle<Statistics> stats;
  platform::Handle<Car_Controller> controller;  // absent on a racer without a car controller
  platform::Handle<platform::Rigidbody> rigid;
  bool drifting = false;
  float minDriftSpeed = 10.0f;    // miles per hour
  float driftSuccessTime = 3.0f;  // seconds without scoring before a slide is banked
  float multiplyRate = 5.0f;      // seconds of one slide per multiplier step
  int maxMultiply = 10;
  int driftMultiplier = 1;
  float lastMultiply = 5.0f;      // slide time of the next multiplier step
  float totalDriftPoints = 0.0f;  // banked points of the race
  float currentDriftPoints = 0.0f;
  float currentDriftTime = 0.0f;
  float bestDrift = 0.0f;         // best banked slide, multiplied
  float longestDrift = 0.0f;
  float driftSuccessCounter = 0.0f;
  double lastcrash = 0.0;         // game time before which collisions are ignored
  bool countedLastDrift = false;
  bool countedFinalDrift = false;

  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnCollisionEnter(const platform::Collision& collision) override;

  void SuccessfulDrift();
  void FailedDrift();
  void CountDriftMultiplier();
  // Banks the slide still running at the finish, once.
  void BankFinalDrift();

 private:
  void ResetSlide();
  bool started_ = false;
};
