/*
 * Sets up what tyres leave on and throw up from the ground: puffs, sounds and marks.
 * AddSkidSurfaces runs per level and fills a SurfaceManager with two tables, one keyed by terrain
 * layer and one by physics material, so the same three grounds can be recognised either way; it
 * also creates the object that holds the skidmarks. AddWheelEffects runs per wheel and gives it a
 * looping skid sound and the WheelEffects component.
 */
#include "vehicle/skid_surfaces.h"

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "vehicle/skidmark.h"
#include "vehicle/surface_manager.h"
#include "vehicle/wheel_effects.h"

using namespace platform;

namespace vehicle {
namespace {

// Builds a particle template whose set-up lambda keeps its own copies of the values, since it may
// run after this function has returned. The puff material is created once here and shared by
// whatever the template produces.
TemplateRef PuffTemplate(const char* name, glm::vec4 colour, float size, float lifetime) {
  MaterialRef puff = Material::Create(std::string(name) + "Puff", "Particles/Alpha", glm::vec4(1.0f));
  return MakeTemplate(name, [colour, size, lifetime, puff](GameObject& root) {
    auto* ps = root.AddComponent<ParticleSystem>();
    ps->SetMaterial(puff);
    ps->startColor = colour;
    ps->startSize = size;
    ps->sizeOverLife = 3.0f;
    ps->startLifetime = lifetime;
    ps->startSpeed = 0.8f;
    ps->coneAngle = 70.0f;
    ps->shapeRadius = 0.15f;
    ps->drag = 1.5f;
    ps->gravityModifier = -0.02f;  // rises slowly
    ps->maxParticles = 90;
    // Nothing is emitted until other code starts the system.
    ps->playOnAwake = false;
  });
}

}  // namespace

void AddSkidSurfaces(GameObject& levelRoot, const TrackGeometry& geo) {
  // Static, so the templates are built on the first call and reused by later levels; the surface
  // and skidmark objects below are new on each call.
  static const TemplateRef smoke = PuffTemplate("TyreSmoke", {0.85f, 0.85f, 0.85f, 0.55f}, 0.45f, 1.4f);
  static const TemplateRef grassDust = PuffTemplate("GrassDust", {0.45f, 0.42f, 0.25f, 0.5f}, 0.35f, 0.9f);
  static const TemplateRef sandDust = PuffTemplate("SandDust", {0.86f, 0.76f, 0.55f, 0.6f}, 0.45f, 1.2f);
  const AudioClipRef skid = AudioClips::Get("skid");      // rubber on asphalt
  const AudioClipRef rumble = AudioClips::Get("rumble");  // tyres over grass and sand

  GameObject* surfaces = CreateObject("Surfaces", &levelRoot.transform());
  auto* sm = surfaces->AddComponent<SurfaceManager>();
  using Type = SurfaceManager::SurfaceType;
  // A layer the track does not have is null and gets no entry. The sound follows from the type:
  // OnRoad takes the skid clip, anything else the rumble.
  auto terrain = [&](const char* name, const TextureRef& layer, Type type, const TemplateRef& puff, bool marks) {
    if (layer) sm->terrainSurfaceTypes.push_back({name, type, layer, puff, type == Type::OnRoad ? skid : rumble, marks, false});
  };
  // The same rule for colliders, matched by physics material instead of terrain layer.
  auto material = [&](const char* name, const PhysicMaterialRef& m, Type type, const TemplateRef& puff, bool marks) {
    if (m) sm->physicMaterialSurface.push_back({name, type, m, puff, type == Type::OnRoad ? skid : rumble, marks, false});
  };
  // Keep these three rows in step with the three below, or a ground will behave differently as
  // terrain and as a collider. Asphalt alone leaves marks.
  terrain("Asphalt", geo.asphaltLayer, Type::OnRoad, smoke, true);
  terrain("Grass", geo.grassLayer, Type::OffRoad, grassDust, false);
  terrain("Sand", geo.sandLayer, Type::OffRoad, sandDust, false);
  material("Asphalt", geo.asphaltSurface, Type::OnRoad, smoke, true);
  material("Grass", geo.grassSurface, Type::OffRoad, grassDust, false);
  material("Sand", geo.sandSurface, Type::OffRoad, sandDust, false);

  GameObject* marks = CreateObject("Skidmarks", &levelRoot.transform());
  auto* skidmark = marks->AddComponent<Skidmark>();
  // The mark's fade is the vertex colour's alpha; the material only tints it.
  skidmark->skidmarksMaterial = Material::Create("Skidmarks", "Skidmark", {0.06f, 0.06f, 0.06f, 0.85f});
  if (skidmark->mr) skidmark->mr->SetMaterial(skidmark->skidmarksMaterial);
}

void AddWheelEffects(GameObject& wheelObject) {
  auto* audio = wheelObject.AddComponent<AudioSource>();
  audio->clip = AudioClips::Get("skid");
  audio->loop = true;
  // Starts silent: the loop is heard only once something raises the volume.
  audio->SetVolume(0.0f);
  audio->SetSpatialBlend(1.0f);
  audio->minDistance = 4.0f;
  // Added last, so the AudioSource is already on the wheel when this component is created.
  wheelObject.AddComponent<WheelEffects>();
}

}  // namespace vehicle
