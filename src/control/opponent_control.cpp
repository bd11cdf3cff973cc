#include "control/opponent_control.h"

#include <algorithm>
#include <cmath>

#include "track/brakezone.h"
#include "platform/layers.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/time.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace {

constexpr const char* kSensorOperation = "SensorPass";
constexpr float kPullOverOffset = 6.0f;  // metres right of the route where a knocked-out AI stops
// Following a racer: the gap (metres) kept at equal speed, and the speed (in the bike's unit)
// allowed above the other's per metre of gap beyond it.
constexpr float kFollowGap = 8.0f;
constexpr float kClosingPerMetre = 0.6f;

struct DifficultyRow {
  float topSpeed, accelerationSensitivity, wanderMin, wanderMax, cautionSpeed, brakeSensitivity, nitroMin, nitroMax;
  float bendGripShare;  // how much of the tyres' grip the rider dares to use in a bend
};

// Rows Easy .. TooHard3. Hard's nitro range really is 0.3 to 8: nearly every trigger is used.
// The rows set the career's curve. A rider holds its top speed on the straights and, in the bends,
// top speed x caution within the share of the tyres' grip it dares to use; an AI row is beaten by
// a rider whose bike and nerve are worth more there. Each group of levels is ridden a little
// slower than what a Meduim rider makes of the bike he owns by then when he buys the best he can
// afford (data/bikes.json, the rewards in data/levels.json); the top rows also ask more than an
// Easy rider makes of the best bike.
// `slipstream bench career` rides the whole curve.
constexpr DifficultyRow kRows[] = {
    {116, 0.3f, 0.5f, 0.65f, 0.5f, 0.3f, 0.0f, 0.7f, 0.62f},    // Easy
    {126, 0.5f, 0.2f, 0.35f, 0.54f, 0.3f, 0.0f, 0.25f, 0.72f},  // EasyMedium
    {134, 0.7f, 0.0f, 0.0f, 0.62f, 0.7f, 0.25f, 0.75f, 0.85f},  // Meduim
    {140, 0.8f, 0.0f, 0.0f, 0.64f, 0.8f, 0.3f, 8.0f, 0.87f},    // Hard
    {146, 0.9f, 0.0f, 0.0f, 0.66f, 0.9f, 0.4f, 0.85f, 0.89f},   // veryHard1
    {154, 0.9f, 0.0f, 0.0f, 0.66f, 0.9f, 0.5f, 0.8f, 0.91f},    // extremHard2
    {158, 1.0f, 0.0f, 0.0f, 0.68f, 1.0f, 0.6f, 1.0f, 0.93f},    // TooHard3
};

// A uniform draw in [a, b]; a fixed value when the range is empty (no draw, as the table's 0 rows).
float Draw(float a, float b) { return a == b ? a : Random::Range(a, b); }

GameObject* RootOf(GameObject* g) { return g ? g->transform().Root()->gameObject() : nullptr; }

}  // namespace

void OpponentControl::SetDifficulty(AiDifficulty d) {
  if (d == AiDifficulty::Custom) return;
  const int i = static_cast<int>(d) - 1;
  if (i < 0 || i >= static_cast<int>(std::size(kRows))) return;
  difficulty = d;
  const DifficultyRow& r = kRows[i];
  // Each AI rider gets a little more or less than the row's speed, so a field spreads out and
  // passes. The AI riding the player's vehicle rides it with the row's skill at the vehicle's
  // own top speed.
  if (!gameObject()->CompareTag("Player")) {
    const float spread = topSpeedSpread <= 0.0f ? 0.0f : Random::Range(-topSpeedSpread, topSpeedSpread);
    topSpeed = r.topSpeed * (1.0f + spread);
    if (bike_controller) bike_controller->topSpeed = topSpeed;
  }
  accelerationSensitivity = r.accelerationSensitivity;
  accelerationWander = Draw(r.wanderMin, r.wanderMax);
  cautionSpeed = r.cautionSpeed;
  brakeSensitivity = r.brakeSensitivity;
  nitroProbability = Draw(r.nitroMin, r.nitroMax);
  // The better the rider, the nearer the lean limit it takes a bend.
  bendGripShare = r.bendGripShare;
}

void OpponentControl::OnCreate() {
  car_controller = gameObject()->GetComponent<Car_Controller>();
  bike_controller = gameObject()->GetComponent<Motorbike_Controller>();
  randomValue = Random::Range(0.0f, 1.0f) * 100.0f;
  DefineOperation(kSensorOperation, [this] { SensorPass(); });
}

void OpponentControl::Start() {
  auto& hooks = vehicle::Hooks();
  const int level = hooks.levelDifficulty ? hooks.levelDifficulty() : -1;
  if (riderSkill != AiDifficulty::Custom && gameObject()->CompareTag("Player")) {
    SetDifficulty(riderSkill);
  } else if (level >= 0) {
    difficulty = static_cast<AiDifficulty>(level);
    SetDifficulty(difficulty);
  }
  if (randomBehaviour) {
    wanderRate = Random::Range(0.01f, 0.25f);
    accelerationFluctationRate = Random::Range(0.1f, 1.0f);
  }
  InvokeRepeating(kSensorOperation, 1.0f, 0.1f);
}

bool OpponentControl::HasStats() { return vehicle::Race::IsRacer(*gameObject()); }
bool OpponentControl::Finished() {
  auto& h = vehicle::Hooks();
  return h.racerFinished && h.racerFinished(*gameObject());
}
bool OpponentControl::KnockedOut() {
  auto& h = vehicle::Hooks();
  return h.racerKnockedOut && h.racerKnockedOut(*gameObject());
}

// ------------------------------------------------------------------ fixed step

void OpponentControl::FixedUpdate() {
  if (!HasStats()) return;
  if (bike_controller) currentSpeed = bike_controller->currentSpeed;
  else if (car_controller) currentSpeed = car_controller->currentSpeed;
  const bool isPlayer = gameObject()->CompareTag("Player");
  const bool finished = Finished(), knocked = KnockedOut();
  if ((finished || knocked) && !isPlayer) {
    topSpeed = 0.0f;
    if (knocked) PullOver();
    return;
  }
  if (isPlayer && finished) topSpeed = 80.0f;
  else if (brakezone || knocked) topSpeed = brakeSpeed;
  // The bike's own limit: its top speed, raised while nitro burns or in a slipstream.
  else if (bike_controller) topSpeed = std::max(bike_controller->topSpeed, bike_controller->speedLimit);
  else if (car_controller) topSpeed = car_controller->topSpeed;
  if (bike_controller || car_controller) Navigate();
}

void OpponentControl::Navigate() {
  auto& hooks = vehicle::Hooks();
  target = hooks.racerTarget ? hooks.racerTarget(*gameObject()) : nullptr;
  if (!target) return;  // no route to follow yet
  requiredSpeed = topSpeed;

  const Transform& self = transform();
  aproachingAngle = Maths::Angle(target->Forward(), self.Forward());
  Rigidbody* body = bike_controller && bike_controller->rigid ? bike_controller->rigid : gameObject()->GetComponent<Rigidbody>();
  spinningAngle = body ? glm::length(body->angularVelocity()) * cautionAmount : 0.0f;
  cautionRequired = cautionAngle > 0.0f ? Maths::Clamp01(std::max(spinningAngle, aproachingAngle) / cautionAngle) : 1.0f;
  requiredSpeed = topSpeed + (topSpeed * cautionSpeed - topSpeed) * cautionRequired;
  const float cruise = requiredSpeed;  // before bends and traffic

  // A bend ahead: turning through the approach angle over the distance to the target at no more
  // than the pull the tyres hold when leaned over.
  if (bendGripShare > 0.0f && bike_controller && bike_controller->leanLimit > 0.0f && aproachingAngle > 1.0f) {
    const float distance = std::max(5.0f, glm::length(target->Position() - self.Position()));
    const float radius = distance / (aproachingAngle * Maths::kDeg2Rad);
    const float grip = 9.81f * std::tan(bike_controller->leanLimit * Maths::kDeg2Rad) * bendGripShare;
    requiredSpeed = std::min(requiredSpeed, std::sqrt(grip * radius) * bike_controller->UnitFactor());
  }
  // A racer on a collision course close ahead: no faster than it until the way is clear.
  if (GameObject* other = aheadRacer.Get(); other && aheadDistance < followDistance) {
    if (auto* ob = other->GetComponent<Motorbike_Controller>())
      requiredSpeed = std::min(requiredSpeed, ob->currentSpeed + (aheadDistance - kFollowGap) * kClosingPerMetre);
  }

  const float time = static_cast<float>(Time::GameTime());
  // The wander is the lone rider's: with a racer alongside or close ahead the line is held.
  const bool company = avoidanceSteer != 0.0f || aheadRacer.Get();
  const float side = aiState == AiState::FollowingPath
                         ? (company ? 0.0f : maxWanderDistance * (2.0f * Maths::PerlinNoise(time * wanderRate, randomValue) - 1.0f))
                         : avoidOffset;
  offsetTargetPos = target->Position() + target->Right() * side;

  throttleSensitvity = requiredSpeed < currentSpeed ? brakeSensitivity : accelerationSensitivity;
  throttle = Maths::Clamp((requiredSpeed - currentSpeed) * throttleSensitvity, -1.0f, 1.0f);
  if (throttle < 0.0f && brakeRange > 0.0f) {
    // Over the wanted speed: coast near it, then brake in proportion to the excess. Above the
    // top speed alone (nothing ahead calls for it) the limiter does the slowing.
    const float excess = currentSpeed - requiredSpeed;
    const bool onlyTopSpeed = requiredSpeed >= cruise && cautionRequired <= 0.0f;
    throttle = onlyTopSpeed ? 0.0f : -Maths::Clamp01((excess - brakeDeadband) * brakeSensitivity / brakeRange);
  }
  throttle *= (1.0f - accelerationWander) + Maths::PerlinNoise(time * accelerationFluctationRate, randomValue) * accelerationWander;

  steerVector = self.InverseTransformPoint(offsetTargetPos);
  targetAngle = std::atan2(steerVector.x, steerVector.z) * Maths::kRad2Deg;
  newSteer = Maths::Clamp(targetAngle * steerSensitivity, -1.0f, 1.0f) * (currentSpeed >= 0.0f ? 1.0f : -1.0f);

  FeedInput(throttle, throttle, newSteer);
}

void OpponentControl::PullOver() {
  auto& hooks = vehicle::Hooks();
  target = hooks.racerTarget ? hooks.racerTarget(*gameObject()) : nullptr;
  reverse = false;
  avoidanceSteer = 0.0f;
  float steer = 0.0f;
  if (target) {
    // Towards the right-hand edge of the road, clear of the racers still in.
    offsetTargetPos = target->Position() + target->Right() * kPullOverOffset;
    steerVector = transform().InverseTransformPoint(offsetTargetPos);
    targetAngle = std::atan2(steerVector.x, steerVector.z) * Maths::kRad2Deg;
    steer = Maths::Clamp(targetAngle * steerSensitivity, -1.0f, 1.0f);
  }
  // Brakes while it rolls forward; nearly stopped, it lets go so that the brake does not become
  // reverse.
  const Rigidbody* body = gameObject()->GetComponent<Rigidbody>();
  const float forward = body ? glm::dot(body->velocity(), transform().Forward()) : 0.0f;
  FeedInput(0.0f, forward > 1.0f ? -1.0f : 0.0f, forward > 0.3f ? steer : 0.0f);
}

void OpponentControl::FeedInput(float motor, float brake, float steer) {
  if (reverse) {
    motor = 0.0f;
    brake = 1.0f;
    steer = -steer;
  } else {
    motor = Maths::Clamp(motor, 0.0f, 1.0f);
    brake = -Maths::Clamp(brake, -1.0f, 0.0f);
  }
  steer += avoidanceSteer;
  // The avoidance term goes in a second time here: side avoidance is twice its nominal strength.
  const float steerOut = steer + avoidanceSteer;
  if (bike_controller) {
    bike_controller->motorInput = motor;
    bike_controller->brakeInput = brake;
    bike_controller->steerInput = steerOut;
  }
  if (car_controller) {
    car_controller->motorInput = motor;
    car_controller->brakeInput = brake;
    car_controller->steerInput = steerOut;
    car_controller->handbrakeInput = 0.0f;
  }
}

// ------------------------------------------------------------------ frame step: stuck handling

void OpponentControl::Update() {
  if (!vehicle::Race::Present() || !vehicle::Race::Started() || Finished() || KnockedOut()) return;
  if (currentSpeed > 3.0f) {
    stuckTimer = 0.0f;
  } else {
    stuckTimer += Time::DeltaTime();
    if (stuckTimer >= 3.0f && !reverse && somethingFront) {
      ++reverseManoeuvres;
      StartSequence(Reversing());
    }
  }
  if (stuckTimer >= respawnTime) {
    stuckTimer = 0.0f;
    auto& hooks = vehicle::Hooks();
    ++respawnRequests;
    if (hooks.respawnRacer) {
      Transform* node = hooks.racerLastPassedNode ? hooks.racerLastPassedNode(*gameObject()) : nullptr;
      hooks.respawnRacer(transform(), node, 3.0f);
    }
  }
}

Sequence OpponentControl::Reversing() {
  reverse = true;
  while (reverse) {
    if (reverseTimer < 3.0f) {
      reverseTimer += Time::DeltaTime();
    } else {
      reverse = false;
      reverseTimer = 0.0f;
    }
    co_await NextFrame();
  }
}

// ------------------------------------------------------------------ sensors and overtaking

void OpponentControl::SensorPass() {
  avoidanceSteer = 0.0f;
  somethingFront = somethingLeft = somethingRight = false;

  const Transform& self = transform();
  const glm::vec3 up = self.Up();
  const glm::vec3 fwd = self.Forward();
  const glm::vec3 right = self.Right();
  const glm::vec3 origin = self.Position() + glm::vec3(0, 1, 0) * sensorHeight;

  // The nearest hit that is not this racer itself; `racer` tells whether it is another racer.
  auto cast = [&](const glm::vec3& from, const glm::vec3& dir, float length, bool& racer, GameObject*& hitObject) {
    racer = false;
    hitObject = nullptr;
    RaycastHit h;
    if (!vehicle::RaycastPastSelf(*gameObject(), from, dir, length, h)) return false;
    hitObject = h.gameObject();
    racer = hitObject->layer != Layers::kIgnoreCollision && vehicle::Race::IsRacer(*hitObject);
    return true;
  };

  bool racer = false;
  GameObject* hit = nullptr;
  // The path ahead: the centre ray and a fan of parallel rays across the racer's own width and a
  // margin. The nearest racer any of them sees is the one to follow or pass.
  aheadRacer = nullptr;
  aheadDistance = forwardDistance;
  for (int k = -pathSensorsPerSide; k <= pathSensorsPerSide; ++k) {
    RaycastHit h;
    const glm::vec3 from = origin + right * (pathSensorSpacing * static_cast<float>(k));
    if (!vehicle::RaycastPastSelf(*gameObject(), from, fwd, forwardDistance, h)) continue;
    somethingFront = true;
    GameObject* g = h.gameObject();
    if (g->layer == Layers::kIgnoreCollision || !vehicle::Race::IsRacer(*g)) continue;
    if (h.distance < aheadDistance || !aheadRacer.Get()) {
      aheadRacer = RootOf(g);
      aheadDistance = h.distance;
    }
  }
  if (GameObject* other = aheadRacer.Get()) {
    overtakeTarget = other;
    if (aiState != AiState::Overtaking) StartOvertaking();
  }
  if (cast(origin + right * forwardLateralDistance, fwd, forwardDistance, racer, hit)) somethingFront = true;
  if (cast(origin - right * forwardLateralDistance, fwd, forwardDistance, racer, hit)) somethingFront = true;

  const glm::vec3 right30 = Maths::AngleAxis(30.0f, up) * fwd;
  const glm::vec3 left30 = Maths::AngleAxis(-30.0f, up) * fwd;
  if (cast(origin, right30, angleDistance, racer, hit)) {
    somethingRight = true;
    if (racer) avoidanceSteer = -0.5f * avoidanceSensitivity;
  }
  if (cast(origin, left30, angleDistance, racer, hit)) {
    somethingLeft = true;
    if (racer) avoidanceSteer = 0.5f * avoidanceSensitivity;
  }
  if (cast(origin, right, sidewayDistance, racer, hit)) {
    somethingRight = true;
    if (racer) avoidanceSteer = -0.5f * avoidanceSensitivity;
  }
  if (cast(origin, -right, sidewayDistance, racer, hit)) {
    somethingLeft = true;
    if (racer) avoidanceSteer = 0.5f * avoidanceSensitivity;
  }
}

void OpponentControl::StartOvertaking() {
  if (aiState == AiState::Overtaking) return;
  StartSequence(Overtaking());
}

Sequence OpponentControl::Overtaking() {
  aiState = AiState::Overtaking;
  overtakeNow = true;
  auto end = [this] {
    overtakeNow = false;
    aiState = AiState::FollowingPath;
    overtakeCounter = 0.0f;
  };
  while (overtakeNow) {
    overtakeCounter += Time::DeltaTime();
    if (overtakeCounter > maxOvertakeTime) {
      end();
    } else if (GameObject* other = overtakeTarget.Get()) {
      const Transform& self = transform();
      const glm::vec3 local = self.InverseTransformPoint(other->transform().Position());
      const float bearing = std::atan2(local.x, local.z);
      // Pass on the side away from the other racer, unless the side rays find that side taken
      // and the other one free.
      float side = bearing >= 0.0f ? -1.0f : 1.0f;
      if (side < 0.0f && somethingLeft && !somethingRight) side = 1.0f;
      else if (side > 0.0f && somethingRight && !somethingLeft) side = -1.0f;
      avoidOffset = overtakeStrength * side;
      const glm::vec3 toOther = other->transform().Position() - self.Position();
      const float distance = glm::length(toOther);
      const bool behind = Maths::Angle(self.Forward(), toOther) > 90.0f;
      if ((behind && distance > 5.0f) || distance > 20.0f) end();
    }
    if (!overtakeNow) break;
    co_await NextFrame();
  }
}

void OpponentControl::OnCollisionEnter(const Collision& collision) {
  GameObject* other = RootOf(collision.gameObject);
  if (!other || other == RootOf(gameObject()) || !vehicle::Race::IsRacer(*other)) return;
  const glm::vec3 toOther = other->transform().Position() - transform().Position();
  if (Maths::Angle(transform().Forward(), toOther) >= 90.0f) return;
  overtakeTarget = other;
  if (aiState != AiState::Overtaking) StartOvertaking();
}

// ------------------------------------------------------------------ triggers and nitro

void OpponentControl::OnTriggerEnter(Collider& other) {
  if (!other.gameObject()->CompareTag("NitroTrigger")) return;
  if (Random::Value() <= nitroProbability) StartSequence(NitroBurst(5.0f));
}

void OpponentControl::OnTriggerStay(Collider& other) {
  if (auto* zone = other.gameObject()->GetComponent<Brakezone>()) {
    brakezone = true;
    brakeSpeed = zone->targetSpeed;
  }
}

void OpponentControl::OnTriggerExit(Collider& other) {
  if (other.gameObject()->GetComponent<Brakezone>()) brakezone = false;
}

Sequence OpponentControl::NitroBurst(float seconds) {
  if (!enabled() || KnockedOut()) co_return;
  if (car_controller && !car_controller->usingNitro) {
    car_controller->usingNitro = !somethingFront;
    co_await WaitSeconds(seconds);
    car_controller->usingNitro = false;
  }
  if (bike_controller && !bike_controller->usingNitro) {
    bike_controller->usingNitro = true;
    co_await WaitSeconds(seconds);
    bike_controller->usingNitro = false;
  }
}
