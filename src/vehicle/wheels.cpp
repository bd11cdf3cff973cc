/*
 * Keeps track of what a wheel is touching and plays out its skid effects on request. Start finds
 * the scene's shared objects and creates the particle instances under the wheel; Update then
 * stores the latest contact, physic material and terrain texture. Emit acts on shouldEmit,
 * useSkidmarks and particleToEmit, which WheelEffects sets between the two. Without a
 * SurfaceManager at Start its handle stays empty and Update does nothing.
 */
#include "vehicle/wheels.h"

#include <cmath>

#include "platform/scene.h"
#include "platform/time.h"
#include "vehicle/skidmark.h"
#include "vehicle/surface_manager.h"

using namespace platform;

// Renews the raw pointers from their handles; it runs at the top of both Update and Emit because
// an object may be removed between the two.
void Wheels::Refresh() {
  surfaceManager = surfaceHandle_.Get();
  skidmarks = skidHandle_.Get();
  skidAudioSource = audioHandle_.Get();
}

void Wheels::Start() {
  SurfaceManager* sm = FindObjectOfType<SurfaceManager>();
  if (!sm) return;
  surfaceManager = sm;
  surfaceHandle_ = sm;
  if (!wheelCollider) wheelCollider = gameObject()->GetComponent<WheelCollider>();
  skidmarks = FindObjectOfType<Skidmark>();
  skidHandle_ = skidmarks;
  skidAudioSource = gameObject()->GetComponent<AudioSource>();
  audioHandle_ = skidAudioSource;
  if (skidAudioSource) {
    skidAudioSource->SetSpatialBlend(1.0f);
    skidAudioSource->loop = true;
  }
  auto makeParticle = [&](const TemplateRef& t) {
    if (!t || !*t) return;
    // The instance is recognised by this name here and in WheelEffects::Update, so two templates
    // with the same name would share one instance.
    const std::string name = t->name + "(Clone)";
    for (const auto& n : wheelParticleChildren)
      if (n == name) return;  // surfaces sharing a template share its instance
    GameObject* g = Instantiate(*t, transform().Position(), glm::quat(1, 0, 0, 0), &transform());
    // Emission is off so that particles appear only through explicit Emit calls.
    for (ParticleSystem* ps : g->GetComponentsInChildren<ParticleSystem>(true)) ps->emissionEnabled = false;
    wheelParticleChildren.push_back(g->name);
  };
  for (const auto& s : sm->terrainSurfaceTypes) makeParticle(s.skidParticle);
  for (const auto& s : sm->physicMaterialSurface) makeParticle(s.skidParticle);
  if (Terrain* t = Terrain::activeTerrain()) {
    terrain = t;
    terrainData = t->terrainData;
    if (terrainData) splatPrototypes = terrainData->splatPrototypes;
  }
}

void Wheels::SetupWheelCollider(float mass, float spring, float damper) {
  // Looks the collider up itself, so it also works before Start has run.
  if (!wheelCollider) wheelCollider = gameObject()->GetComponent<WheelCollider>();
  if (!wheelCollider) return;
  // Changing a copy and writing it back keeps the spring's other settings.
  JointSpring s = wheelCollider->suspensionSpring;
  s.spring = spring;
  s.damper = damper;
  wheelCollider->suspensionSpring = s;
  wheelCollider->mass = mass;
  wheelCollider->wheelDampingRate = 1.0f;
}

void Wheels::Update() {
  if (!surfaceHandle_) return;
  Refresh();
  // The loop runs all the time and is heard or silenced by volume alone, so a slide needs no Play
  // call.
  if (skidAudioSource && !skidAudioSource->isPlaying()) skidAudioSource->Play();
  if (!wheelCollider) return;
  WheelHit hit;
  if (wheelCollider->GetGroundHit(hit)) wheelHit = hit;
  else wheelHit = WheelHit{};  // no contact: no collider, zero slips
  // Without a contact, or on a collider with no material, the last material stays in place;
  // WheelEffects looks surfaces up only while the wheel is grounded.
  if (wheelHit.collider && wheelHit.collider->material) currentPhysicMaterial = wheelHit.collider->material;
  if (terrain && wheelHit.collider) {
    const bool onTerrain = wheelHit.collider->kind() == Collider::Kind::Terrain ||
                           wheelHit.collider->gameObject()->GetComponent<Terrain>() != nullptr;
    if (onTerrain) {
      const int layer = GetTerrainTexture(transform().Position());
      currentTexture = layer >= 0 && layer < static_cast<int>(splatPrototypes.size()) ? splatPrototypes[layer].texture : nullptr;
    } else {
      // Clearing the texture off the terrain lets WheelEffects::Find fall through to the physic
      // material.
      currentTexture = nullptr;
    }
  }
}

std::vector<float> Wheels::GetTextureMix(const glm::vec3& worldPos) const {
  Terrain* t = Terrain::activeTerrain();
  if (!t || !t->terrainData) return {};
  const TerrainData& d = *t->terrainData;
  if (d.size.x <= 0.0f || d.size.z <= 0.0f) return {};
  const glm::vec3 origin = t->GetPosition();
  // Truncated towards zero; cells beyond the edge read the nearest edge cell.
  const int x = static_cast<int>((worldPos.x - origin.x) / d.size.x * d.alphamapWidth());
  const int z = static_cast<int>((worldPos.z - origin.z) / d.size.z * d.alphamapHeight());
  return d.GetAlphamaps(x, z, 1, 1);
}

// Weights of 0.2, 0.5 and 0.3 give layer 1. An empty mix also gives 0, so the caller checks the
// index against its layer list.
int Wheels::GetTerrainTexture(const glm::vec3& worldPos) const {
  const std::vector<float> mix = GetTextureMix(worldPos);
  int best = 0;
  float max = 0.0f;
  for (int i = 0; i < static_cast<int>(mix.size()); ++i)
    if (mix[i] > max) {
      max = mix[i];
      best = i;
    }
  return best;
}

void Wheels::Emit() {
  Refresh();
  if (shouldEmit && wheelCollider && wheelCollider->isGrounded()) {
    WheelHit hit;
    wheelCollider->GetGroundHit(hit);
    if (particleToEmit) particleToEmit->Emit(1);
    Rigidbody* body = wheelCollider->attachedRigidbody();
    // Moves the mark ahead by one physics step of travel, 0.4 m at 20 m/s with a step of 0.02 s.
    const glm::vec3 p = hit.point + (body ? body->velocity() : glm::vec3(0.0f)) * Time::FixedDeltaTime();
    // Storing the returned index chains the next section to this one; -1 on a surface without
    // marks breaks the chain.
    if (skidmarks) lastSkid = useSkidmarks ? skidmarks->AddSkidMark(p, hit.normal, 0.5f, lastSkid) : -1;
    // Slips of 0.2 and 0.1 give a volume of 0.8; the base of 0.5 makes even a slight slide
    // audible.
    if (skidAudioSource) skidAudioSource->SetVolume(std::fabs(hit.sidewaysSlip) + std::fabs(hit.forwardSlip) + 0.5f);
  } else {
    lastSkid = -1;
    // Fades by 1 per second, so a volume of 0.8 is gone after 0.8 s.
    if (skidAudioSource) skidAudioSource->SetVolume(skidAudioSource->volume() - Time::DeltaTime());
  }
}
