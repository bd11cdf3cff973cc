#pragma once
// The AI rider. Steers at the look-ahead target of the racer's progress tracker with a slow
// sideways wander, sets throttle and brake from the gap between a wanted speed and the current
// speed (slowing before bends and while spinning), steers away from racers alongside, overtakes,
// backs up when stuck and finally asks for a respawn. Writes only the vehicle's input fields.
//
// Schedule: navigation in the fixed step; the stuck check in the frame update; a sensor pass of
// seven rays every 0.1 s of scaled time from 1 s after start; overtaking, reversing and nitro as
// timed sequences. Speeds are in the vehicle's speed unit, distances in metres.
#include <glm/glm.hpp>

#include "control/ai_difficulty.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/sequence.h"

class Car_Controller;
class Motorbike_Controller;

class OpponentControl : public platform::Component {
 public:
  enum class AiState { FollowingPath = 0, Overtaking = 1 };

  // Designer values.
  AiDifficulty difficulty = AiDifficulty::Meduim;
  float accelerationSensitivity = 1.0f;
  float accelerationWander = 0.1f;
  float accelerationFluctationRate = 0.5f;
  float brakeSensitivity = 1.0f;
  float steerSensitivity = 0.01f;
  float avoidanceSensitivity = 0.4f;
  float maxWanderDistance = 3.0f;
  float wanderRate = 0.1f;
  float cautionSpeed = 0.3f;
  float overtakeStrength = 2.5f;
  float nitroProbability = 0.5f;
  float cautionAngle = 45.0f;
  float cautionAmount = 30.0f;
  float maxOvertakeTime = 5.0f;
  bool randomBehaviour = true;
  float forwardDistance = 30.0f;
  float forwardLateralDistance = 1.5f;
  float sidewayDistance = 2.5f;
  float angleDistance = 8.0f;
  float sensorHeight = 0.0f;
  float respawnTime = 10.0f;
  // Riding in traffic. The forward sensors are fanned across the racer's path: rays at these
  // sideways offsets (each side) besides the centre one see any bike on a collision course.
  float pathSensorSpacing = 0.4f;
  int pathSensorsPerSide = 2;
  // Braking follows the speed error: none within brakeDeadband of the wanted speed, full brake
  // brakeRange / brakeSensitivity beyond that. Above the top speed itself (nitro just spent, a
  // slipstream left) the bike coasts and the limiter eases it down.
  float brakeDeadband = 2.0f;
  float brakeRange = 8.0f;
  // Share of the top speed by which riders of one difficulty differ (drawn once, +-).
  float topSpeedSpread = 0.03f;
  // Bends: the wanted speed is also held to what the bike can lean through, as a share of its
  // lean limit's grip (set by the difficulty: 0.55 + 0.35 x accelerationSensitivity).
  float bendGripShare = 0.85f;
  // A racer on a collision course closer than this (metres) caps the wanted speed at its own.
  float followDistance = 30.0f;

  // Links and working state.
  AiState aiState = AiState::FollowingPath;
  Car_Controller* car_controller = nullptr;
  Motorbike_Controller* bike_controller = nullptr;
  platform::Transform* target = nullptr;
  platform::Handle<platform::GameObject> overtakeTarget;
  glm::vec3 offsetTargetPos{0.0f};
  glm::vec3 steerVector{0.0f};
  float newSteer = 0.0f;
  float avoidanceSteer = 0.0f;
  float avoidOffset = 0.0f;
  float randomValue = 0.0f;
  float requiredSpeed = 0.0f;
  float throttle = 0.0f;
  float throttleSensitvity = 0.0f;
  float aproachingAngle = 0.0f;
  float spinningAngle = 0.0f;
  float cautionRequired = 0.0f;
  float targetAngle = 0.0f;
  float stuckTimer = 0.0f;
  float reverseTimer = 0.0f;
  float overtakeCounter = 0.0f;
  float topSpeed = 0.0f;
  float currentSpeed = 0.0f;
  float brakeSpeed = 100.0f;
  bool overtakeNow = false;
  bool reverse = false;
  bool somethingFront = false;
  bool somethingLeft = false;
  bool somethingRight = false;
  bool brakezone = false;
  // From the latest sensor pass: the nearest racer on a collision course ahead.
  platform::Handle<platform::GameObject> aheadRacer;
  float aheadDistance = 0.0f;

  // On the player's vehicle: the difficulty row to ride with in place of the level's (Custom: the
  // level's). Set before the driver starts.
  AiDifficulty riderSkill = AiDifficulty::Custom;

  // Applies a row of the difficulty table (Custom changes nothing). The row's top speed is given
  // to an AI racer's bike; the player's vehicle keeps its own.
  void SetDifficulty(AiDifficulty _difficulty);

  void OnCreate() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const platform::Collision& collision) override;
  void OnTriggerEnter(platform::Collider& other) override;
  void OnTriggerStay(platform::Collider& other) override;
  void OnTriggerExit(platform::Collider& other) override;

  // One pass of the seven ray sensors (normally every 0.1 s).
  void SensorPass();
  // Steering, throttle and brake of one fixed step towards the current target.
  void Navigate();
  // A knocked-out AI racer: brakes to a stop at the side of the road.
  void PullOver();
  // Writes motor, brake and steer into the vehicle (reversing mirrors the steering).
  void FeedInput(float motor, float brake, float steer);

  // Counters for benches and tests.
  int respawnRequests = 0;
  int reverseManoeuvres = 0;

 private:
  bool HasStats();
  bool Finished();
  bool KnockedOut();
  void StartOvertaking();
  platform::Sequence Overtaking();
  platform::Sequence Reversing();
  platform::Sequence NitroBurst(float seconds);
};
