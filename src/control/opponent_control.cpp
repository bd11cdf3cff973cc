#include "control/opponent_control.h"

#include <algorithm>
#include <cmath>

#include "track/brakezone.h"
#include "track/progress_tracker.h"
#include "track/waypoint_circuit.h"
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
// A lit brake light ahead: the deceleration (m/s^2) a full brake is read as, and how far ahead
// (seconds) the follower looks with it.
constexpr float kBrakeLightDecel = 8.0f;
constexpr float kBrakeLightLead = 0.6f;
// The bend that matters to traffic: the sharpest within this many seconds of road at the own
// speed (no more than kBendLookMax metres), sampled every kBendStep metres.
constexpr float kBendLookSeconds = 3.0f;
// The deceleration (in g) the braking point is reckoned with: this plus the share per unit of
// brake sensitivity.
constexpr float kBrakePointG = 0.5f;
constexpr float kBrakePointNerveG = 0.4f;
// The following time gap grows by this share in a full bend ahead.
constexpr float kBendTimeGap = 2.0f;
// A pass must be done this many metres before a sharp bend to go on its outside.
constexpr float kBendNearGap = 30.0f;
constexpr float kBendLookMax = 150.0f;
constexpr float kBendStep = 10.0f;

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

// Where a racer is on the route: its position and velocity, the route's level direction and right
// at its progress point, and its lane (metres right of the centre line there). Without a progress
// point (no route yet) the racer's own heading stands in and the lane is 0.
struct RouteFix {
  glm::vec3 position{0.0f}, velocity{0.0f}, dir{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f};
  float lane = 0.0f;
  bool routed = false;
};

RouteFix FixOf(GameObject& racer) {
  RouteFix f;
  const Transform& t = racer.transform();
  f.position = t.Position();
  if (const auto* rb = racer.GetComponent<Rigidbody>()) f.velocity = rb->velocity();
  glm::vec3 dir = t.Forward();
  glm::vec3 origin = f.position;
  if (const auto* tracker = racer.GetComponent<ProgressTracker>()) {
    const RoutePoint& p = tracker->progressPoint();
    if (glm::dot(p.direction, p.direction) > 0.25f) {
      dir = p.direction;
      origin = p.position;
      f.routed = true;
    }
  }
  dir.y = 0.0f;
  if (glm::dot(dir, dir) > 1e-6f) f.dir = glm::normalize(dir);
  f.right = {f.dir.z, 0.0f, -f.dir.x};
  if (f.routed) f.lane = glm::dot(f.position - origin, f.right);
  return f;
}

// Another racer as seen from `self`: metres ahead along the route, and the lane distance (right
// positive).
struct Relative {
  float along, lat;
};
Relative RelativeTo(const RouteFix& self, const RouteFix& other) {
  const glm::vec3 d = other.position - self.position;
  return {glm::dot(d, self.dir), self.routed && other.routed ? other.lane - self.lane : glm::dot(d, self.right)};
}

// The racers of the race (every one, this racer too); reused between calls.
const std::vector<GameObject*>& RacerRoots() {
  static std::vector<GameObject*> roots;
  roots.clear();
  auto& hooks = vehicle::Hooks();
  if (hooks.racerRoots) hooks.racerRoots(roots);
  return roots;
}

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
  DefineOperation(kSensorOperation, [this] { Sense(false); });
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

float OpponentControl::BendShare() const { return cautionAngle > 0.0f ? Maths::Clamp01(aproachingAngle / cautionAngle) : 0.0f; }

float OpponentControl::BendAhead(float& turn, float& distance) {
  turn = 0.0f;
  distance = 0.0f;
  auto* tracker = gameObject()->GetComponent<ProgressTracker>();
  WaypointCircuit* circuit = tracker ? tracker->circuit.Get() : nullptr;
  if (!circuit || !circuit->HasRoute() || cautionAngle <= 0.0f) return 0.0f;
  const float unit = bike_controller ? bike_controller->UnitFactor() : 1.0f;
  const float metres = std::clamp(std::max(0.0f, currentSpeed) / unit * kBendLookSeconds, kBendStep, kBendLookMax);
  // The braking point: each stretch of the route ahead is taken no faster than the lean limit's
  // grip allows on its curvature, braked for from here at a deceleration that grows with the
  // rider's nerve.
  const bool braking = bendGripShare > 0.0f && bike_controller && bike_controller->leanLimit > 0.0f;
  const float grip = braking ? 9.81f * std::tan(bike_controller->leanLimit * Maths::kDeg2Rad) * bendGripShare : 0.0f;
  const float decel = 9.81f * (kBrakePointG + kBrakePointNerveG * brakeSensitivity);
  const float from = tracker->progressDistance;
  auto flat = [](const glm::vec3& v) {
    const glm::vec3 d(v.x, 0.0f, v.z);
    return glm::dot(d, d) > 1e-6f ? glm::normalize(d) : glm::vec3(0.0f);
  };
  glm::vec3 a = circuit->GetRoutePosition(from);
  glm::vec3 b = circuit->GetRoutePosition(from + kBendStep);
  const glm::vec3 start = flat(b - a);
  glm::vec3 previous = start, last = start;
  float sharpest = 0.0f;
  float best = 1e9f;
  brakePoint = {};
  for (float d = kBendStep; d < metres; d += kBendStep) {
    a = b;
    b = circuit->GetRoutePosition(from + d + kBendStep);
    const glm::vec3 dir = flat(b - a);
    if (dir == glm::vec3(0.0f)) continue;
    const float angle = Maths::SignedAngle(start, dir, glm::vec3(0.0f, 1.0f, 0.0f));
    if (std::abs(angle) > std::abs(sharpest)) {
      sharpest = angle;
      distance = d;
    }
    // Curvature over two stretches, so that one kink of the sampled curve is no bend.
    const float curvature = Maths::Angle(previous, dir) * Maths::kDeg2Rad / (2.0f * kBendStep);  // 1/m
    previous = last;
    last = dir;
    if (braking && curvature > 1e-4f) {
      const float bendSpeed = std::sqrt(grip / curvature);  // m/s
      const float at = d - kBendStep;                          // metres to the bend
      const float allowed = std::sqrt(bendSpeed * bendSpeed + 2.0f * decel * at);
      if (allowed < best) {
        best = allowed;
        brakePoint = {bendSpeed, from + at, decel};
      }
    }
  }
  if (sharpest != 0.0f) turn = sharpest > 0.0f ? 1.0f : -1.0f;
  return Maths::Clamp01(std::abs(sharpest) / cautionAngle);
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
  // In company, the braking point of a bend further ahead (found by the latest sensor pass), for
  // where the rider is now: a pack that brakes late runs wide into each other. Alone the rider
  // brakes as late as it dares and lets the bike run wide. On the player's bike (the autopilot,
  // the benches' stand-in for the player) it rides as a player would, braking late.
  if (company && !gameObject()->CompareTag("Player") && brakePoint.speed > 0.0f && bike_controller) {
    const auto* tracker = gameObject()->GetComponent<ProgressTracker>();
    const float left = tracker ? std::max(0.0f, brakePoint.at - tracker->progressDistance) : 0.0f;
    const float allowed = std::sqrt(brakePoint.speed * brakePoint.speed + 2.0f * brakePoint.decel * left);
    requiredSpeed = std::min(requiredSpeed, allowed * bike_controller->UnitFactor());
  }
  freeSpeed = requiredSpeed;
  // A racer in the way ahead: close in no faster than a stop within the room left over the
  // minimum gap, and fall back below its speed inside that gap.
  bool inTraffic = false;
  if (GameObject* other = aheadRacer.Get()) {
    glm::vec3 fwd = self.Forward();
    fwd.y = 0.0f;
    fwd = glm::dot(fwd, fwd) > 1e-6f ? glm::normalize(fwd) : glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 d = other->transform().Position() - self.Position();
    const float gap = glm::dot(d, fwd) - bikeLength;
    if (gap < followDistance && gap > -bikeLength) {
      const Rigidbody* ob = other->GetComponent<Rigidbody>();
      float theirs = ob ? glm::dot(ob->velocity(), fwd) : 0.0f;  // m/s
      // Its brake light: a racer braking ahead will soon be slower than it is now.
      if (const auto* ahead = other->GetComponent<Motorbike_Controller>())
        theirs -= ahead->brakeInput * kBrakeLightDecel * kBrakeLightLead;
      const float unit = bike_controller ? bike_controller->UnitFactor() : 1.0f;
      // Into a sharp bend, where the one ahead brakes hard and runs wide, further back.
      const float timeGap = followTimeGap * (1.0f + kBendTimeGap * sharpBendAhead * sharpBendAhead);
      const float room = gap - followMinGap - timeGap * std::max(0.0f, currentSpeed / unit);
      const float closing = room > 0.0f ? std::sqrt(2.0f * followDecel * room) : 0.5f * room;
      const float cap = std::max(0.0f, (theirs + closing) * unit);
      if (cap < requiredSpeed) {
        requiredSpeed = cap;
        inTraffic = true;
      }
    }
  }

  const float time = static_cast<float>(Time::GameTime());
  // The lane: the pass lane while overtaking; alone, a slow wander; in company the line held
  // from where the rider was when the others came near. Racers alongside narrow the lanes left.
  float wanted = 0.0f;
  if (aiState == AiState::Overtaking) {
    wanted = passLane;
  } else if (company) {
    wanted = heldLane;
  } else {
    wanted = maxWanderDistance * (2.0f * Maths::PerlinNoise(time * wanderRate, randomValue) - 1.0f);
    heldLane = aimLane;
  }
  wanted = Maths::Clamp(wanted, std::max(laneMin, -laneLimit), std::min(laneMax, laneLimit));
  const float step = laneRate * Time::FixedDeltaTime();
  aimLane += Maths::Clamp(wanted - aimLane, -step, step);
  avoidOffset = aimLane;
  offsetTargetPos = target->Position() + target->Right() * aimLane;

  throttleSensitvity = requiredSpeed < currentSpeed ? brakeSensitivity : accelerationSensitivity;
  throttle = Maths::Clamp((requiredSpeed - currentSpeed) * throttleSensitvity, -1.0f, 1.0f);
  if (throttle < 0.0f && brakeRange > 0.0f) {
    // Over the wanted speed: coast near it, then brake in proportion to the excess. Above the
    // top speed alone (nothing ahead calls for it) the limiter does the slowing. A racer in the
    // way is braked for at full sensitivity at least, whatever the rider's nerve.
    const float excess = currentSpeed - requiredSpeed;
    const bool onlyTopSpeed = requiredSpeed >= cruise && cautionRequired <= 0.0f;
    const float sensitivity = inTraffic ? std::max(1.0f, brakeSensitivity) : brakeSensitivity;
    throttle = onlyTopSpeed ? 0.0f : -Maths::Clamp01((excess - brakeDeadband) * sensitivity / brakeRange);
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

void OpponentControl::SensorPass() { Sense(true); }

void OpponentControl::Sense(bool everyRay) {
  avoidanceSteer = 0.0f;
  somethingFront = somethingLeft = somethingRight = false;

  // The rays cost more than the rest of a rider's step together, and their answers are read in
  // two places only: the stuck check (slow for three seconds with something in front) and a
  // car's nitro. The repeating pass casts the forward rays only while one of those may read
  // them before the next pass: on a car, or on a bike that has been slow since it last went
  // faster (stuckTimer > 0; from 0 it cannot reach 3 s within the 0.1 s to the next pass).
  // The side rays feed nothing the ride reads: only the full pass casts them.
  const bool front = everyRay || car_controller || stuckTimer > 0.0f;
  // The rays' one side effect, the physics world taking in changes, happens as if they were cast.
  if (front) CastSensors(everyRay);
  else Physics::SyncTransforms();
  Traffic(everyRay);
}

void OpponentControl::CastSensors(bool sides) {
  const Transform& self = transform();
  const glm::vec3 up = self.Up();
  const glm::vec3 fwd = self.Forward();
  const glm::vec3 right = self.Right();
  const glm::vec3 origin = self.Position() + glm::vec3(0, 1, 0) * sensorHeight;

  auto cast = [&](const glm::vec3& from, const glm::vec3& dir, float length) {
    RaycastHit h;
    return vehicle::RaycastPastSelf(*gameObject(), from, dir, length, h);
  };
  // Walls and scenery: three forward rays, two at 30 degrees and two sideways. A racer met by
  // them counts as something there too; how to ride among racers is the traffic pass's.
  if (cast(origin, fwd, forwardDistance)) somethingFront = true;
  if (cast(origin + right * forwardLateralDistance, fwd, forwardDistance)) somethingFront = true;
  if (cast(origin - right * forwardLateralDistance, fwd, forwardDistance)) somethingFront = true;
  if (!sides) return;
  const glm::vec3 right30 = Maths::AngleAxis(30.0f, up) * fwd;
  const glm::vec3 left30 = Maths::AngleAxis(-30.0f, up) * fwd;
  if (cast(origin, right30, angleDistance)) somethingRight = true;
  if (cast(origin, left30, angleDistance)) somethingLeft = true;
  if (cast(origin, right, sidewayDistance)) somethingRight = true;
  if (cast(origin, -right, sidewayDistance)) somethingLeft = true;
}

void OpponentControl::TrafficPass() { Traffic(true); }

void OpponentControl::Traffic(bool everyOutput) {
  aheadRacer = nullptr;
  aheadDistance = followDistance;
  laneMin = -laneLimit;
  laneMax = laneLimit;
  company = false;
  GameObject* me = RootOf(gameObject());
  const RouteFix fix = FixOf(*me);
  lane = fix.lane;
  const float reach = followDistance + 2.0f * bikeLength;
  const std::vector<GameObject*>& roots = RacerRoots();
  for (GameObject* g : roots) {
    if (!g || g == me || g->layer == Layers::kIgnoreCollision) continue;
    const glm::vec3 d = g->transform().Position() - fix.position;
    if (glm::dot(d, d) > reach * reach) continue;
    const RouteFix other = FixOf(*g);
    const Relative rel = RelativeTo(fix, other);
    if (std::abs(rel.along) < 20.0f && std::abs(rel.lat) < 2.0f * laneLimit) company = true;
    // Alongside: keep a lane's width. The lanes on the other's side are closed; within touching
    // distance the steering itself moves away too.
    if (std::abs(rel.along) < bikeLength + 1.0f && std::abs(rel.lat) < sideGap) {
      const bool otherOnRight = rel.lat > 0.0f || (rel.lat == 0.0f && passSide < 0);
      const float otherLane = fix.lane + rel.lat;
      if (otherOnRight) laneMax = std::min(laneMax, otherLane - sideGap);
      else laneMin = std::max(laneMin, otherLane + sideGap);
      const float closeness = Maths::Clamp01((sideGap - std::abs(rel.lat)) / (sideGap - bikeWidth));
      const float push = (otherOnRight ? -0.5f : 0.5f) * avoidanceSensitivity * closeness;
      if (std::abs(push) > std::abs(avoidanceSteer)) avoidanceSteer = push;
    }
    // Ahead and in the way: in the own lane now, or there by the time the gap has closed.
    if (rel.along > 0.0f) {
      const float gap = rel.along - bikeLength;
      const float closing = glm::dot(fix.velocity - other.velocity, fix.dir);
      const float t = closing > 0.3f ? std::max(gap, 0.0f) / closing : 1e9f;
      const float latRate = glm::dot(other.velocity, other.right) - glm::dot(fix.velocity, fix.right);
      const float soon = rel.lat + latRate * std::min(t, 2.0f);
      const bool inTheWay =
          std::abs(rel.lat) < courseHalfWidth || std::abs(soon) < courseHalfWidth || (rel.lat > 0.0f) != (soon > 0.0f);
      if (inTheWay && gap < aheadDistance) {
        aheadRacer = g;
        aheadDistance = gap;
      }
    }
  }
  if (laneMin > laneMax) laneMin = laneMax = 0.5f * (laneMin + laneMax);  // squeezed: the middle

  // The sharpest bend of the next few seconds: passes that would still be alongside there go on
  // its inside (below). It and its braking point are read only with a racer near (in company,
  // or one in the way ahead), so alone the repeating pass leaves them at none and skips the walk
  // along the route.
  float turn = 0.0f, bendDistance = 0.0f, bendAhead = 0.0f;
  if (everyOutput || company || aheadRacer.Get()) bendAhead = BendAhead(turn, bendDistance);
  else brakePoint = {};
  sharpBendAhead = bendAhead;

  // A slower racer in the way: pass it on a free side, the one nearer the own lane first.
  GameObject* slow = aheadRacer.Get();
  if (!slow || aiState == AiState::Overtaking || aheadDistance > passRange) return;
  const RouteFix other = FixOf(*slow);
  const float unit = bike_controller ? bike_controller->UnitFactor() : 1.0f;
  if (freeSpeed < glm::dot(other.velocity, fix.dir) * unit + 3.0f) return;
  const float otherLane = fix.lane + RelativeTo(fix, other).lat;
  auto freeLane = [&](float candidate) {
    if (std::abs(candidate) > laneLimit) return false;
    for (GameObject* g : roots) {
      if (!g || g == me || g == slow || g->layer == Layers::kIgnoreCollision) continue;
      const Relative rel = RelativeTo(fix, FixOf(*g));
      if (rel.along > -(bikeLength + 2.0f) && rel.along < aheadDistance + bikeLength + 10.0f &&
          std::abs(fix.lane + rel.lat - candidate) < sideGap)
        return false;
    }
    return true;
  };
  int side = 0;
  float best = 1e9f;
  // A pass that would still be alongside when a sharp bend comes goes only on its inside: the
  // other runs wide away from there.
  const float closing = std::max(1.0f, glm::dot(fix.velocity - other.velocity, fix.dir));
  const float passMetres = (aheadDistance + 2.0f * bikeLength + 2.0f) / closing * glm::length(fix.velocity);
  const bool insideOnly = bendAhead > 0.5f && passMetres > bendDistance - kBendNearGap;
  for (int s : {-1, 1}) {
    if (insideOnly && static_cast<float>(s) != turn) continue;
    const float candidate = otherLane + static_cast<float>(s) * passGap;
    // Nearer the own lane first; on a tie, nearer the centre line.
    const float cost = std::abs(candidate - fix.lane) + 0.01f * std::abs(candidate);
    if (cost < best && freeLane(candidate)) {
      best = cost;
      side = s;
    }
  }
  if (side == 0) return;  // no room: follow
  overtakeTarget = slow;
  passSide = side;
  passLane = otherLane + static_cast<float>(side) * passGap;
  StartOvertaking();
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
    heldLane = aimLane;  // no cutting back in: the pass lane is held until the rider is alone
  };
  while (overtakeNow) {
    overtakeCounter += Time::DeltaTime();
    if (overtakeCounter > maxOvertakeTime) {
      end();
    } else if (GameObject* other = overtakeTarget.Get()) {
      // The pass lane follows the other racer's lane, on the side chosen at the start.
      const RouteFix mine = FixOf(*RootOf(gameObject()));
      const RouteFix theirs = FixOf(*RootOf(other));
      const Relative rel = RelativeTo(mine, theirs);
      if (passSide == 0) passSide = rel.lat >= 0.0f ? -1 : 1;
      passLane = mine.lane + rel.lat + static_cast<float>(passSide) * passGap;
      // Done once clear ahead of it, or when it has got away.
      if (rel.along < -(bikeLength + 2.0f) || rel.along - bikeLength > followDistance) end();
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
  if (aiState != AiState::Overtaking) {
    passSide = 0;  // away from the other racer, decided by the sequence
    StartOvertaking();
  }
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
