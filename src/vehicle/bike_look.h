#pragma once
// The look of the bike model: low-poly meshes for the bodywork, mechanics, wheels and rider, and
// the twelve skins (body and rider textures) that tell the bikes apart. Installed as the bike
// factory's dresser for windowed runs; headless runs never build any of it.
//
// Skins are 64 x 64 textures split into four vertical bands that the meshes' uvs pick from:
//   body:  u 0-.25 main colour, .25-.5 second colour, .5-.75 the bike's pattern, .75-1 accent
//   rider: u 0-.25 suit, .25-.5 suit trim, .5-.75 helmet, .75-1 visor
#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/render.h"

namespace vehicle {

inline constexpr int kBikeSkinCount = 12;

// The bands of a body skin as uv rects (u0, v0, u1, v1), for meshes that wear it.
inline constexpr glm::vec4 kSkinMain{0.0f, 0.0f, 0.25f, 1.0f};
inline constexpr glm::vec4 kSkinSecond{0.25f, 0.0f, 0.5f, 1.0f};
inline constexpr glm::vec4 kSkinPattern{0.5f, 0.0f, 0.75f, 1.0f};
inline constexpr glm::vec4 kSkinAccent{0.75f, 0.0f, 1.0f, 1.0f};

// A child `name` of `parent`, on its layer, drawing `mesh` with `material`.
void AddModel(platform::GameObject& parent, const char* name, const platform::MeshRef& mesh,
              const platform::MaterialRef& material, glm::vec3 localPosition = glm::vec3(0.0f));

// Skins by bike index (wrapped into 0..11); made once, shared.
platform::TextureRef BikeBodyTexture(int bikeIndex);
platform::TextureRef RiderTexture(int bikeIndex);
// A bike's skin repainted: the bike's own pattern with another main and second colour (the
// garage's body colours). Made once per bike and colour pair, shared.
platform::TextureRef BikeBodyTexture(int bikeIndex, const glm::vec3& main, const glm::vec3& second);
// A rim in a colour (made once per colour), and the rim every bike leaves the factory with.
inline constexpr glm::vec3 kStockRim{0.70f, 0.70f, 0.72f};
platform::TextureRef RimTexture(const glm::vec3& colour);
platform::TextureRef StockRimTexture();
// The shared body, rider and rim materials of a bike index (main texture = the skins above).
platform::MaterialRef BikeBodyMaterial(int bikeIndex);
platform::MaterialRef RiderMaterial(int bikeIndex);
platform::MaterialRef BikeRimMaterial(int bikeIndex);

// The textures one dressed bike wears; null entries leave that part as it is.
struct BikeFinish {
  platform::TextureRef body, rider, rim;
};
// Gives the dressed bike under `root` (body and cowl, rider, both rims) its own materials with the
// finish's textures, leaving the shared materials of its bike index alone.
void SetBikeFinish(platform::GameObject& root, const BikeFinish& finish);

// Adds the meshes to a bike built by MakeBikeTemplate (its Chassis, Handlebars, Rider,
// BrakeLights, FrontWheel, RearWheel and NitroGroup children); parts that are missing are skipped.
void DressBike(platform::GameObject& bikeRoot, int bikeIndex);
// A bike model with no physics under a racer whose origin is on the road (the scripted riders
// of quick runs): a "BikeModel" child 0.5 m up with the factory's Chassis / wheels layout, dressed.
void AttachBikeModel(platform::GameObject& racer, int bikeIndex);
// Makes DressBike the bike factory's dresser.
void InstallBikeLook();

}  // namespace vehicle
