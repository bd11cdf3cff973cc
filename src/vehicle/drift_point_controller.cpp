/*
 * Turns the time a car spends sliding into points, and finished slides into a banked total. On
 * each racing frame Update adds to the open slide, waits after it or banks it. SuccessfulDrift and
 * FailedDrift are the two ways a slide closes, and both clear it through ResetSlide, which leaves
 * the total and the records alone.
 */
#include "vehicle/drift_point_controller.h"

#include <cmath>

#include "platform/format.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "track/race_links.h"
#include "track/race_view.h"
#include "track/statistics.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

namespace {
constexpr float kPointsPerSecond = 500.0f;
constexpr float kMphPerMetrePerSecond = 2.237f;
constexpr float kCrashSpeed = 5.0f;  // m/s of relative speed that ends a slide
const glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

void DriftPointController::Start() {
  controller = gameObject()->GetComponent<Car_Controller>();
  stats = gameObject()->GetComponent<Statistics>();
  rigid = gameObject()->GetComponent<platform::Rigidbody>();
  countedLastDrift = true;
  driftMultiplier = 1;
  lastMultiply = multiplyRate;
  started_ = true;
}

void DriftPointController::OnEnable() {
  if (gameObject()->GetComponent<Motorbike_Controller>()) SetEnabled(false);
}

void DriftPointController::Update() {
  if (!started_) return;
  RaceView* race = CurrentRace();
  if (!race || race->raceState() != RaceState::Racing) return;
  Statistics* s = stats.Get();
  // The finish banked the last slide and took the place from the total: nothing scores after it.
  if (countedFinalDrift || (s && s->finishedRace && currentDriftPoints <= 0.0f)) return;
  const float dt = platform::Time::DeltaTime();
  platform::Rigidbody* body = rigid.Get();
  const float mph = body ? glm::length(body->velocity()) * kMphPerMetrePerSecond : 0.0f;
  const bool wrongWay = s && s->goingWrongway;
  const Car_Controller* car = controller.Get();
  const bool sliding = drifting && mph > minDriftSpeed && !wrongWay;
  if (sliding && car && car->onPenaltySurface) return;  // neither scores nor lets the slide end
  if (sliding) {
    // Each scoring frame restarts the wait, so slides less than driftSuccessTime apart count as
    // one: 4 s, a 2 s pause and 2 s more make 6 s, about 3000 points at x2, banked as 6000.
    countedLastDrift = false;
    currentDriftPoints += kPointsPerSecond * dt;
    currentDriftTime += dt;
    driftSuccessCounter = 0.0f;
    CountDriftMultiplier();
  } else if (driftSuccessCounter < driftSuccessTime) {
    driftSuccessCounter += dt;
  } else if (!countedLastDrift) {
    countedLastDrift = true;
    SuccessfulDrift();
  } else {
    return;
  }
  if (s && s->finishedRace) BankFinalDrift();
}

void DriftPointController::CountDriftMultiplier() {
  // With a rate of 5 the steps come just past 5, 10, 15 s and so on, so x10 is reached after 45 s
  // of sliding.
  if (driftMultiplier < maxMultiply && currentDriftTime > lastMultiply) {
    ++driftMultiplier;
    lastMultiply += multiplyRate;
  }
}

// Both Update and the racer's record call this at the finish; the flag set here makes a second
// call do nothing.
void DriftPointController::BankFinalDrift() {
  if (countedFinalDrift || currentDriftPoints <= 0.0f) return;
  countedFinalDrift = true;
  countedLastDrift = true;
  SuccessfulDrift();
}

void DriftPointController::SuccessfulDrift() {
  // A failed slide leaves its wait running, which ends here with no points; returning keeps a "+
  // 0" off the screen.
  if (currentDriftPoints <= 0.0f) return;
  if (currentDriftTime > longestDrift) longestDrift = currentDriftTime;
  // What is banked: the whole points of the slide times its multiplier. The best slide and the
  // message both show that number.
  const float banked = static_cast<float>(driftMultiplier) * std::trunc(currentDriftPoints);
  if (banked > bestDrift) bestDrift = banked;
  if (auto* hud = race::Hud()) hud->ShowDriftRaceInfo("+ " + platform::Format::N0(banked), kGreen);
  totalDriftPoints += banked;
  ResetSlide();
}

void DriftPointController::FailedDrift() {
  if (auto* hud = race::Hud()) hud->ShowDriftRaceInfo("Drift Failed!", kRed);
  ResetSlide();
}

void DriftPointController::ResetSlide() {
  currentDriftPoints = 0.0f;
  currentDriftTime = 0.0f;
  driftMultiplier = 1;
  lastMultiply = multiplyRate;
}

void DriftPointController::OnCollisionEnter(const platform::Collision& collision) {
  const double now = platform::Time::GameTime();
  if (now <= lastcrash) return;
  // A contact that gets this far, light or hard, starts a one-second pause in which further ones
  // are ignored.
  lastcrash = now + 1.0;
  // Slide time is kept until the slide is banked, so a hard hit during the wait after it loses the
  // points as well.
  if (currentDriftTime > 0.0f && glm::length(collision.relativeVelocity) >= kCrashSpeed) FailedDrift();
}
