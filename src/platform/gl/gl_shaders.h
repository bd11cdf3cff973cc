#pragma once
// GLSL 3.30 sources of the renderer's programs. The main program comes in variants chosen by
// feature bits, so each compiled shader only does what its materials need (llvmpipe pays for every
// instruction on every pixel).
#include <string>

namespace platform::gl {

enum ProgramFeature : unsigned {
  kFeatureLit = 1u << 0,          // sun, hemisphere ambient, highlight
  kFeatureVertexColor = 1u << 1,  // vertex colour multiplies the texture (particles, skid marks)
  kFeatureTerrain = 1u << 2,      // vertex colour rgba weighs four world-tiled layers
  kFeatureShadows = 1u << 3,      // receives the sun's shadow map
  kFeaturePointLights = 1u << 4,
  kFeatureReflection = 1u << 5,   // mixes a screen-space reflection texture
  kFeatureSoftShadows = 1u << 6,  // the sun casts soft shadows (one filtered tap all the same)
  kFeatureTexture = 1u << 7,      // samples the main texture (without it the texture is white)
  kFeatureTwoSided = 1u << 8,     // lights back faces as seen from their side
  // Terrain: which of its four layers have weight in the chunk drawn (the others are not sampled).
  kFeatureLayer0 = 1u << 9,
  kFeatureLayers = 15u << 9,
};

std::string MainVertexSource(unsigned features);
std::string MainFragmentSource(unsigned features);
extern const char* const kShadowVertexSource;
extern const char* const kShadowFragmentSource;
extern const char* const kSkyVertexSource;
extern const char* const kSkyFragmentSource;

}  // namespace platform::gl
