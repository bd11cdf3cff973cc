/*
 * Decides, per frame, what a wheel's current surface and slip should show and sound like. Update
 * takes the contact and surface that Wheels has stored, looks the surface up with Find, and writes
 * the resulting flags and particle system back into Wheels. It then either handles rolling dust
 * itself or hands over to Wheels::Emit, which acts on those flags. It must therefore run after
 * Wheels::Update, or it would judge the previous frame's contact.
 */
#include "vehicle/wheel_effects.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"
#include "platform/render.h"
#include "platform/wheel_collider.h"
#include "vehicle/wheels.h"

using namespace platform;

// Fills out with pointers into the manager's table, so they hold only while its lists are
// unchanged; on false, out is left as it was. The first matching entry wins.
bool WheelEffects::Find(const Wheels& wheels, Surface& out) {
  const SurfaceManager* sm = wheels.surfaceManager;
  if (!sm) return false;
  if (wheels.currentTexture) {
    for (const auto& s : sm->terrainSurfaceTypes)
      if (s.texture == wheels.currentTexture) {
        out = {&s.skidParticle, s.surfaceType, s.allowSkidmark, s.isPenaltySurface, &s.skidSound};
        return true;
      }
    // A known terrain texture settles the matter: without an entry for it the physic material
    // isn't tried.
    return false;
  }
  if (wheels.currentPhysicMaterial)
    for (const auto& s : sm->physicMaterialSurface)
      if (s.physicMaterial == wheels.currentPhysicMaterial) {
        out = {&s.skidParticle, s.surfaceType, s.allowSkidmark, s.isPenaltySurface, &s.skidSound};
        return true;
      }
  return false;
}

void WheelEffects::Start() { wheels_ = platform::Handle<Wheels>(gameObject()->GetComponent<Wheels>()); }

void WheelEffects::Update() {
  Wheels* wheels = wheels_.Get();
  if (!wheels || !wheels->surfaceManager || !wheels->wheelCollider) return;
  const WheelCollider& wc = *wheels->wheelCollider;

  Surface surface;
  // The other fields of surface mean something only when known is true, so each use below tests it
  // first.
  const bool known = wc.isGrounded() && Find(*wheels, surface);
  const WheelHit& hit = wheels->wheelHit;
  const bool sliding = std::fabs(hit.forwardSlip) > wc.forwardFriction.extremumSlip ||
                       std::fabs(hit.sidewaysSlip) > wc.sidewaysFriction.extremumSlip;
  float speed = 0.0f;
  if (Rigidbody* body = wc.attachedRigidbody()) speed = glm::length(body->velocity());
  const bool dust = known && surface.type == SurfaceManager::SurfaceType::OffRoad && speed > offRoadDustSpeed;

  wheels->shouldEmit = known && sliding;
  wheels->useSkidmarks = known && sliding && surface.allowSkidmark;
  wheels->wheelOnPenaltySurface = known && surface.penalty;
  wheels->particleToEmit = nullptr;
  if (known && surface.particle && *surface.particle) {
    const ObjectTemplate* t = surface.particle->get();
    // Searches the children again only when the template changes or the instance is gone. The name
    // must match the one Wheels::Start gave the instance.
    if (t != particleTemplate_ || !particle_) {
      particleTemplate_ = t;
      particle_ = {};
      if (Transform* child = transform().Find(t->name + "(Clone)"))
        particle_ = Handle<ParticleSystem>(child->gameObject()->GetComponentInChildren<ParticleSystem>(true));
    }
    wheels->particleToEmit = particle_.Get();
  }
  // The loop plays the surface's own sound: a squeal on asphalt, a scrub and rumble off it.
  AudioSource* audio = wheels->skidAudioSource;
  // Restarting at volume 0 keeps the loudness of the old surface's loop from carrying over to the
  // new clip.
  if (audio && known && surface.sound && *surface.sound && audio->clip != *surface.sound) {
    audio->clip = *surface.sound;
    audio->SetVolume(0.0f);
    audio->Play();
  }
  if (dust && !sliding) {
    // Rolling, not sliding: dust and a rumble that grows with the speed, never the squeal.
    if (wheels->particleToEmit) wheels->particleToEmit->Emit(1);
    // Ends the current mark, so the next slide doesn't draw a quad across the stretch that was
    // only rolled.
    wheels->lastSkid = -1;
    // At 10 m/s the rumble plays at 0.2, and it reaches its ceiling of 0.6 at 30 m/s.
    if (audio) audio->SetVolume(std::min(rumbleMax, speed * rumblePerMetreSecond));
    return;
  }
  // Also called when nothing slides or the wheel is airborne: with shouldEmit false it ends the
  // mark and fades the sound.
  wheels->Emit();
}
