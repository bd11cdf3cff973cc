#pragma once
// What a wheel shows and sounds like while it slides: the link between the surface a wheel has
// detected (Wheels) and its skid effects. Each frame, on the wheel's own object after its Wheels:
// - the surface is the terrain layer's entry of the scene's table while the wheel is on the
//   terrain, else the entry of the contact collider's physic material;
// - a wheel sliding past the peak of its tyre curve (either direction) emits, and so does a
//   wheel rolling over an off-road surface above walking pace (dust);
// - the surface picks the particle instance (its template's "(Clone)" under the wheel), whether
//   marks are laid, whether it is a penalty surface, and the sound the wheel's loop plays;
// - a sliding wheel runs Wheels::Emit (particles, marks, the squeal or scrub of its surface);
//   a wheel only rolling over an off-road surface throws up dust and rumbles with the speed, no
//   squeal; a wheel doing neither lets its sound fade.
// Without a surface table in the scene nothing happens, as for Wheels itself.
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "vehicle/surface_manager.h"

class Wheels;

class WheelEffects : public platform::Component {
 public:
  // Speed over an off-road surface from which the wheel throws up dust, m/s.
  float offRoadDustSpeed = 4.0f;
  // The rolling rumble's loudness per m/s over an off-road surface, and its ceiling.
  float rumblePerMetreSecond = 0.02f;
  float rumbleMax = 0.6f;

  void Start() override;
  void Update() override;

  // The table entry for what the wheel stands on, or null (exposed for tests).
  struct Surface {
    const platform::TemplateRef* particle = nullptr;
    SurfaceManager::SurfaceType type = SurfaceManager::SurfaceType::OnRoad;
    bool allowSkidmark = false;
    bool penalty = false;
    const platform::AudioClipRef* sound = nullptr;
  };
  static bool Find(const Wheels& wheels, Surface& out);

 private:
  platform::Handle<Wheels> wheels_;
  // The particle instance of the last surface's template, looked up once per template.
  const platform::ObjectTemplate* particleTemplate_ = nullptr;
  platform::Handle<platform::ParticleSystem> particle_;
};
