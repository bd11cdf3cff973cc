#pragma once
// One per wheel collider of a vehicle: tunes the collider for its vehicle, tracks the surface
// under the wheel (terrain texture layer or physic material) and owns the wheel's skid effects.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/terrain.h"
#include "platform/wheel_collider.h"

class SurfaceManager;
class Skidmark;

class Wheels : public platform::Component {
 public:
  SurfaceManager* surfaceManager = nullptr;
  platform::TextureRef currentTexture;
  platform::PhysicMaterialRef currentPhysicMaterial;
  platform::WheelCollider* wheelCollider = nullptr;
  platform::WheelHit wheelHit;
  Skidmark* skidmarks = nullptr;
  int lastSkid = 0;
  platform::Terrain* terrain = nullptr;
  platform::TerrainDataRef terrainData;
  std::vector<platform::SplatPrototype> splatPrototypes;
  platform::AudioSource* skidAudioSource = nullptr;
  bool shouldEmit = false;
  bool wheelOnPenaltySurface = false;
  platform::ParticleSystem* particleToEmit = nullptr;
  bool useSkidmarks = false;
  std::vector<std::string> wheelParticleChildren;

  void Start() override;
  void Update() override;

  // Suspension spring and damper (the target position is kept), wheel mass, damping rate 1.
  void SetupWheelCollider(float mass, float spring, float damper);
  // One emission step: particles, a mark section and the skid sound's loudness.
  void Emit();

  // Layer weights of the active terrain's alpha-map cell under worldPos; empty without a terrain.
  std::vector<float> GetTextureMix(const glm::vec3& worldPos) const;
  // Index of the heaviest layer there (the first on a tie; 0 when all weigh 0 or no terrain).
  int GetTerrainTexture(const glm::vec3& worldPos) const;

 private:
  // The scene objects behind the raw pointers above, so a removed one reads as absent.
  platform::Handle<SurfaceManager> surfaceHandle_;
  platform::Handle<Skidmark> skidHandle_;
  platform::Handle<platform::AudioSource> audioHandle_;
  void Refresh();
};
