/*
 * Runs the driving logic common to the vehicles, from set-up through gears, sound, slipstream and
 * nitro to crash noises. Start fixes the gear table and the cached top speed; the other methods
 * are steps for the derived controllers to call, and they share currentSpeed, motorInput, topSpeed
 * and speedLimit. BurnNitro swaps topSpeed between the nitro and the cached value, while
 * Slipstream raises only speedLimit. Physics pushes go through rigid, which SetupBody finds.
 */
#include "vehicle/vehicle_core.h"

#include <algorithm>
#include <cmath>

#include "platform/layers.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"
#include "vehicle/race_hooks.h"
#include "vehicle/wheels_link.h"

using namespace platform;

namespace vehicle {

// A reported contact with a zero normal doesn't count as standing, and a null wheel reads as
// airborne.
bool Grounded(const WheelCollider* w) {
  WheelHit hit;
  return w && w->GetGroundHit(hit) && glm::dot(hit.normal, hit.normal) > 0.0f;
}

void VehicleCore::Start() {
  SetupRigidbody();
  SetupWheels();
  SetupGears();
  SetupAudio();
  SetupMisc();
}

bool VehicleCore::SetupBody() {
  rigid = gameObject()->GetComponent<Rigidbody>();
  if (!rigid) return false;
  rigid->SetCenterOfMass(centerOfMass);
  rigid->drag = 0.01f;
  rigid->angularDrag = 0.0f;
  return true;
}

void VehicleCore::TuneWheels() {
  for (WheelCollider* wc : wheelcolliderList) wheel::Tune(wc, tuning_.wheelMass, tuning_.wheelSpring, tuning_.wheelDamper);
}

// With a topSpeed of 150 and six gears the table is 0, 25, 50, 75, 100, 210. The last entry is
// lifted by 60 so that the engine pitch still has room to rise in top gear.
void VehicleCore::SetupGears() {
  // At least two gears: the shift rules read the entries at currentGear and below.
  const int n = std::max(2, numberOfGears);
  gearSpeeds.assign(n, 0.0f);
  for (int i = 0; i < n; ++i) gearSpeeds[i] = topSpeed * static_cast<float>(i) / static_cast<float>(n);
  gearSpeeds[n - 1] = topSpeed + 60.0f;
  currentGear = 1;
}

// Only sets the sources up; the nitro loop is started by BurnNitro when it first burns.
void VehicleCore::PrepareAudio() {
  auto prepare = [](AudioSource* s, const AudioClipRef& clip) {
    if (!s) return;
    s->clip = clip;
    s->loop = true;
    s->SetSpatialBlend(1.0f);
    s->minDistance = 3.0f;
  };
  prepare(engineAudioSource, engineSound);
  prepare(nitroAudioSource, nitroSound);
}

void VehicleCore::SetupMisc() {
  // BurnNitro overwrites topSpeed, so the normal value is kept here and restored from the cache
  // whenever nitro isn't burning. A later change to topSpeed alone would be lost at that point.
  topspeedCache = speedLimit = topSpeed;
  nitroTopSpeed = topSpeed + nitroAddedSpeed;
  if (brakelightGroup) brakelightGroup->SetActive(false);
  if (nitroGroup) {
    // The group stays active with emission off, so its flames come from the explicit Emit calls in
    // BurnNitro.
    nitroGroup->SetActive(true);
    for (int i = 0; i < nitroGroup->transform().ChildCount(); ++i)
      if (auto* ps = nitroGroup->transform().GetChild(i)->gameObject()->GetComponent<ParticleSystem>())
        ps->emissionEnabled = false;
  }
  if (controllable && Race::Present()) controllable = false;
}

// Moves up at most one gear per call. With the table 0, 25, 50, 75, 100, 210, gear 1 gives way to
// gear 2 at 25, and gear 2 drops back below 25. Both tests use the same entry, so an upshift is
// not undone by the next test.
void VehicleCore::ShiftGearsOn(const WheelCollider* driven) {
  const int n = static_cast<int>(gearSpeeds.size());
  if (n < 2) return;
  // The top gear has nowhere to shift to: its entry is only a ceiling for the engine pitch.
  if (currentGear < n - 1 && currentSpeed >= gearSpeeds[currentGear] && driven && driven->rpm() > 0.0f)
    currentGear += 1;
  if (currentGear >= 1 && currentSpeed < gearSpeeds[currentGear - 1]) currentGear -= 1;
}

// The pitch target runs from 1 at standstill to 2 at the gear's top: at speed 25 in a gear topping
// out at 50 it is 1.5. Pitch and volume move by at most 0.05 per call, which smooths the jump at a
// gear change, so the call rate sets how fast they follow.
void VehicleCore::EngineSoundTowards(float idleVolume, float minVolume, float maxVolume) {
  if (!engineAudioSource || gearSpeeds.empty()) return;
  const int g = std::clamp(currentGear, 0, static_cast<int>(gearSpeeds.size()) - 1);
  const float gearTop = gearSpeeds[g];
  // Gear 0 (only before set-up) has a top of 0: hold the pitch at its base there.
  const float wantedPitch = (gearTop > 0.0f ? currentSpeed / gearTop : 0.0f) + 1.0f;
  engineAudioSource->SetPitch(Maths::MoveTowards(engineAudioSource->pitch(), wantedPitch, 0.05f));
  const float volume = Maths::MoveTowards(engineAudioSource->volume(), std::fabs(motorInput) + idleVolume, 0.05f);
  engineAudioSource->SetVolume(Maths::Clamp(volume, minVolume, maxVolume));
}

void VehicleCore::WheelSpin() {
  // Wheels and colliders are paired by index, so both lists must keep the same order; surplus
  // entries in the longer one are ignored.
  for (size_t i = 0; i < wheelsComponent.size() && i < wheelcolliderList.size(); ++i) {
    WheelCollider* wc = wheelcolliderList[i];
    if (!wc) continue;
    // A fresh hit for each wheel keeps one wheel's slip from being read as the next one's.
    WheelHit hit;
    wc->GetGroundHit(hit);
    const bool slipping = std::fabs(hit.forwardSlip) >= forwardSlipLimit || std::fabs(hit.sidewaysSlip) >= sidewaySlipLimit;
    wheel::SetEmit(wheelsComponent[i], slipping);
    OnWheelHit(hit);
  }
}

float VehicleCore::CalculateSpeed() const {
  return rigid ? ReportedSpeed(glm::length(rigid->velocity()), _speedUnit) : 0.0f;
}

// The velocity in the vehicle's own axes, in m/s and not normalised, so it carries the speed as
// well as the direction.
glm::vec3 VehicleCore::CalculateVelocityDirection() const {
  if (!rigid) return glm::vec3(0.0f);
  return transform().InverseTransformDirection(rigid->velocity());
}

void VehicleCore::ApplyDownforce() {
  if (!rigid) return;
  // Pushes along the vehicle's own down axis, so the force leans with it. It uses m/s, not the
  // display unit: a downforce of 100 at 30 m/s gives 3000 N.
  rigid->AddForce(-transform().Up() * downforce * glm::length(rigid->velocity()));
}

void VehicleCore::Slipstream() {
  // The push needs speed and throttle as well as a racer ahead: test the cheap conditions first.
  if (currentSpeed <= 40.0f || motorInput <= 0.0f || !rigid) return;
  // The ray starts above the vehicle along the world's up axis, whatever its lean.
  const glm::vec3 origin = transform().Position() + glm::vec3(0, 1, 0) * slipstreamRayHeight;
  const glm::vec3 forward = transform().Forward();
  // Only a racer ahead pushes: with none in reach of the ray its answer is known.
  if (!RacerNearRay(*gameObject(), origin, forward, slipstreamRayLength)) return;
  RaycastHit hit;
  if (!RaycastPastSelf(*gameObject(), origin, forward, slipstreamRayLength, hit)) return;
  GameObject* other = hit.gameObject();
  if (!other || other->layer == Layers::kIgnoreCollision) return;
  if (!Race::IsRacer(*other)) return;
  rigid->AddForce(forward * slipstreamStrength, ForceMode::Acceleration);
  // In the tow the vehicle may run a little past its own top speed (the next step's limit).
  speedLimit = std::max(speedLimit, topSpeed + slipstreamAddedSpeed);
}

// Meant for the physics step, as its rates are scaled by the fixed time step. At the default rates
// a full tank burns for 4 s and an empty one takes 10 s to refill.
bool VehicleCore::BurnNitro() {
  const float dt = Time::FixedDeltaTime();
  if (usingNitro && nitroCapacity > 0.0f && motorInput > 0.0f) {
    topSpeed = nitroTopSpeed;
    nitroCapacity = Maths::MoveTowards(nitroCapacity, 0.0f, nitroDepletionRate * dt);
    rigid->AddForce(transform().Forward() * nitroStrength, ForceMode::Acceleration);
    if (nitroAudioSource) {
      if (!nitroAudioSource->isPlaying()) nitroAudioSource->Play();
      nitroAudioSource->SetVolume(Maths::Lerp(nitroAudioSource->volume(), 1.0f, 2.0f * dt));
      nitroAudioSource->SetPitch(Maths::Lerp(nitroAudioSource->pitch(), 1.5f, 2.0f * dt));
    }
    if (nitroGroup)
      for (int i = 0; i < nitroGroup->transform().ChildCount(); ++i)
        if (auto* ps = nitroGroup->transform().GetChild(i)->gameObject()->GetComponent<ParticleSystem>()) ps->Emit(1);
    return true;
  }
  if (nitroAudioSource) {
    // Each step closes a fraction of the remaining gap, 4% at a step of 0.02 s, so the loop fades
    // smoothly instead of cutting off.
    nitroAudioSource->SetVolume(Maths::Lerp(nitroAudioSource->volume(), 0.0f, 2.0f * dt));
    nitroAudioSource->SetPitch(Maths::Lerp(nitroAudioSource->pitch(), 1.0f, 2.0f * dt));
  }
  topSpeed = topspeedCache;
  if (!usingNitro && nitroRegenerationRate > 0.0f)
    nitroCapacity = Maths::MoveTowards(nitroCapacity, 1.0f, nitroRegenerationRate * dt);
  return false;
}

// Linear between the two ends: a speed of 52.5 gives 0.5.
float VehicleCore::CollisionVolume() const { return Maths::InverseLerp(5.0f, 100.0f, currentSpeed); }

// Light touches, below a relative velocity of 5, make no sound. Loudness follows this vehicle's
// own currentSpeed rather than the force of the impact.
void VehicleCore::OnCollisionEnter(const Collision& collision) {
  if (glm::length(collision.relativeVelocity) < 5.0f) return;
  auto& hooks = Hooks();
  if (!hooks.playClip || crashSounds.empty()) return;
  const float volume = CollisionVolume();
  // Every contact point plays its own randomly picked clip, so a hit with several contacts layers
  // several sounds.
  for (const ContactPoint& c : collision.contacts) {
    const auto& clip = crashSounds[Random::Range(0, static_cast<int>(crashSounds.size()))];
    hooks.playClip(clip, c.point, volume, 1.0f);
  }
}

}  // namespace vehicle
