#pragma once
// The look of a track for windowed runs, installed as the track builder's dresser: textured road
// with lane markings, red-and-white kerbs, striped barriers, the terrain's layers, low-poly trees,
// rocks, grandstands and buildings, a start arch over the line, banners on the checkpoint and
// speed-trap gates, the sun and the sky of the layout.
//
// Long meshes (road, kerbs, barriers) are drawn as chunks of about 120 m so that the camera culls
// what it does not see; scenery is merged per ground cell for the same reason. The physics
// objects the builder made are left as they are: only their renderers are switched off.
#include "platform/object.h"
#include "platform/render.h"
#include "track/track_builder.h"

namespace tracklook {

// Trees, buildings and stands are on this (unnamed) layer, so that overview cameras such as the
// minimap can leave them out.
inline constexpr int kSceneryLayer = 12;

void DressTrack(platform::GameObject& levelRoot, const TrackGeometry& geometry);
// Makes DressTrack the track builder's dresser.
void InstallTrackLook();

// Splits a mesh into pieces by the ground cell (x/z, `cellMetres`) of each triangle's centre.
std::vector<platform::MeshRef> SplitByCell(const platform::Mesh& mesh, float cellMetres);

}  // namespace tracklook
