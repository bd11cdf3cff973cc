#pragma once
// The race scene's table of surfaces: what a wheel skidding on a terrain texture layer or on a
// collider's physic material shows and sounds like.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

class SurfaceManager : public platform::Component {
 public:
  enum class SurfaceType { OnRoad = 0, OffRoad = 1 };

  struct TerrainSurface {
    std::string surfaceName;
    SurfaceType surfaceType = SurfaceType::OnRoad;
    platform::TextureRef texture;      // the terrain layer's texture is the key
    platform::TemplateRef skidParticle;  // may be null
    platform::AudioClipRef skidSound;
    bool allowSkidmark = false;
    bool isPenaltySurface = false;
  };
  struct PhysicMaterialSurface {
    std::string surfaceName;
    SurfaceType surfaceType = SurfaceType::OnRoad;
    platform::PhysicMaterialRef physicMaterial;  // compared by identity
    platform::TemplateRef skidParticle;
    platform::AudioClipRef skidSound;
    bool allowSkidmark = false;
    bool isPenaltySurface = false;
  };

  std::vector<TerrainSurface> terrainSurfaceTypes;
  std::vector<PhysicMaterialSurface> physicMaterialSurface;
};
