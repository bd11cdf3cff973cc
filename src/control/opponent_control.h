#pragma once
// The AI rider. Steers at the look-ahead target of the racer's progress tracker, in a lane beside
// the route (a slow sideways wander alone, the line held in company), sets throttle and brake from
// the gap between a wanted speed and the current speed (slowing before bends, while spinning and
// behind a racer in the way), keeps a lane's width from racers alongside, passes slower ones on a
// free side, backs up when stuck and finally asks for a respawn. Writes only the vehicle's input
// fields.
//
// Schedule: navigation in the fixed step; the stuck check in the frame update; a sensor pass of
// seven rays and a look at the other racers every 0.1 s of scaled time from 1 s after start;
// overtaking, reversing and nitro as timed sequences. Speeds are in the vehicle's speed unit,
// distances in metres.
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
  // Riding in traffic. Other racers are judged by their positions and velocities (there are at
  // most a dozen), the rays only look for walls and scenery. Lanes are metres right of the route's
  // centre line, measured at each racer's own progress point.
  float laneLimit = 4.5f;       // the widest lane the rider takes, either side
  float bikeLength = 1.9f;      // nose to tail, and the collision width below
  float bikeWidth = 0.45f;
  float courseHalfWidth = 1.1f;  // a racer ahead this close to the own lane (now or soon) is in the way
  float passGap = 1.9f;          // lane distance to the racer being passed
  float sideGap = 1.5f;          // closest lane distance it rides alongside another bike
  float laneRate = 2.5f;         // metres per second the aimed lane moves by
  // Following: closing on a racer ahead no faster than a stop within the gap left over the
  // minimum (followMinGap metres plus followTimeGap seconds of the own speed) at followDecel.
  float followDecel = 3.0f;      // m/s^2
  float followMinGap = 2.0f;     // metres nose to tail
  float followTimeGap = 0.3f;    // seconds
  float passRange = 25.0f;       // metres to a slower racer ahead at which a pass starts
  // Braking follows the speed error: none within brakeDeadband of the wanted speed, full brake
  // brakeRange / brakeSensitivity beyond that (for a racer in the way at least full sensitivity).
  // Above the top speed itself (nitro just spent, a slipstream left) the bike coasts and the
  // limiter eases it down.
  float brakeDeadband = 2.0f;
  float brakeRange = 8.0f;
  // Share of the top speed by which riders of one difficulty differ (drawn once, +-).
  float topSpeedSpread = 0.03f;
  // Bends: the wanted speed is also held to what the bike can lean through, as a share of its
  // lean limit's grip (set by the difficulty: 0.55 + 0.35 x accelerationSensitivity).
  float bendGripShare = 0.85f;
  // A racer in the way closer than this (metres) holds the wanted speed down to its own.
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
  // From the latest sensor pass: the nearest racer in the way ahead and the gap to it (metres,
  // nose to tail); the lanes this rider may use beside the racers alongside; whether any racer is
  // near enough to ride in company (the line is held, no wander).
  platform::Handle<platform::GameObject> aheadRacer;
  float aheadDistance = 0.0f;
  float laneMin = -1e9f, laneMax = 1e9f;
  bool company = false;
  // Lanes: where the rider is, where it aims (eased towards the wanted one), the line held in
  // company, and the pass lane and side of an overtake (-1 left, +1 right).
  float lane = 0.0f;
  float aimLane = 0.0f;
  float heldLane = 0.0f;
  float passLane = 0.0f;
  int passSide = 0;
  // The wanted speed before traffic: what the rider would ride alone (a pass starts when a racer
  // ahead is slower than this).
  float freeSpeed = 0.0f;
  // BendAhead's share at the latest sensor pass, and the braking point it found: the bend's
  // speed (m/s, 0 for none), where it starts (progress distance, metres) and the deceleration
  // it is braked for with (m/s^2).
  float sharpBendAhead = 0.0f;
  struct BrakePoint {
    float speed = 0.0f, at = 0.0f, decel = 0.0f;
  } brakePoint;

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

  // One pass of every sensor: seven rays for walls and scenery, then the other racers by their
  // positions. The pass repeated every 0.1 s casts only the rays whose answers may be read
  // before the next one (see Sense): between its passes somethingLeft/Right stay false, and
  // somethingFront is false while nothing would read it.
  void SensorPass();
  // The other racers: the one in the way ahead, the lanes left free beside those alongside,
  // company, the bend ahead, and the start of a pass to a free side.
  void TrafficPass();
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
  void Sense(bool everyRay);
  // TrafficPass; without everyOutput the bend ahead is looked for only when it will be read.
  void Traffic(bool everyOutput);
  void CastSensors(bool sides);
  bool HasStats();
  // How sharp the bend ahead is: 0 straight, 1 at cautionAngle and beyond.
  float BendShare() const;
  // The same for the sharpest bend of the next few seconds of route (0 without a route), its
  // direction in `turn` (+1 right, -1 left, 0 none) and how far ahead it is (metres).
  float BendAhead(float& turn, float& distance);
  bool Finished();
  bool KnockedOut();
  void StartOvertaking();
  platform::Sequence Overtaking();
  platform::Sequence Reversing();
  platform::Sequence NitroBurst(float seconds);
};
