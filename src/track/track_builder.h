#pragma once
// Track geometry generated from a layout's route, and the scene objects of one level's track.
//
// The road's centre line is the waypoint circuit's own curve (the one the racers follow), sampled
// every ~2 m. The driveable surface is one closed triangle mesh (asphalt, shoulders and a bevel
// down into the terrain on each side), wound so that every face points up, with no seam at the lap
// line. Outside it the terrain heightfield is flattened for the run-off and painted by layer
// (asphalt, grass, sand) so that surfaces can be told apart; barriers close the run-off.
//
// Geometry depends only on the layout, so it is built once per layout and shared by every level
// that uses it (meshes and terrain are shared by pointer; nothing edits them after building).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/mesh.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/terrain.h"
#include "track/layout_style.h"
#include "track/track_data.h"
#include "track/waypoint_circuit.h"

// Barrier colliders are solid boxes behind the visible face rather than the face alone: a bike
// pressed into a wall at speed is pushed back out on the road side, never through, and the boxes
// reach above the visible rail so that a bike pitched up by the hit cannot ride over it.
inline constexpr float kBarrierColliderHeight = 2.2f;     // metres above the foot of the face
inline constexpr float kBarrierColliderFoot = 1.0f;       // metres below it
inline constexpr float kBarrierColliderThickness = 1.5f;  // metres behind the face
inline constexpr float kBarrierColliderOverlap = 2.0f;    // metres each box reaches into the next, both ends
struct BarrierBlock {
  glm::vec3 centre{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // z along the wall
  glm::vec3 size{1.0f};                          // x thickness, y height, z length
};
// The boxes of one barrier whose road-side face runs through `feet` (road level, in order), each
// box extending along `away` (horizontal, from the road into the wall). `closed` joins the last
// foot to the first.
std::vector<BarrierBlock> BarrierBlocks(const std::vector<glm::vec3>& feet, const std::vector<glm::vec3>& away,
                                        float visibleHeight, bool closed);
// One static box collider per block, children of `parent`, with `surface` as their material.
void AddBarrierColliders(platform::GameObject& parent, const std::vector<BarrierBlock>& blocks,
                         const platform::PhysicMaterialRef& surface);

// A point of the centre line with its frame: forward along the route (with the slope), right
// level with the ground.
struct RouteFrame {
  float at = 0.0f;
  glm::vec3 position{0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  glm::vec3 right{1.0f, 0.0f, 0.0f};
};

// Terrain layers, in alpha-map order.
enum class SurfaceLayer { Asphalt = 0, Grass = 1, Sand = 2, Field = 3 };

struct TrackGeometry {
  trackdata::TrackData data;
  float length = 0.0f;             // the circuit's closed length
  std::vector<RouteFrame> samples; // the road's cross-sections, samples[0] at the line; closed ring

  platform::MeshRef road;          // driveable surface (visual)
  platform::MeshRef kerbs;         // visual strips over the shoulders
  platform::MeshRef barriers;      // both walls (visual)
  platform::MeshRef finishStripe;  // visual
  // The colliders of the same surface and walls, with the rows (and the road's inner columns) left
  // out where the rows kept on either side already describe them to within a centimetre: the same
  // shape with far fewer triangles for the physics to index.
  platform::MeshRef roadCollider;
  std::vector<BarrierBlock> barrierBlocks;  // both walls' colliders

  platform::TerrainDataRef terrain;
  glm::vec3 terrainCorner{0.0f};   // world position of the terrain object
  platform::TextureRef asphaltLayer, grassLayer, sandLayer, fieldLayer;
  // How the layout's land was shaped (layout_style.h), and its water's level (very low: none).
  track::LandFrame land;
  float waterLevel = -1e9f;
  bool HasWater() const { return waterLevel > -1e8f; }

  // Surfaces for the surface table: the road mesh and the barrier carry these; the terrain's
  // surface is told by its painted layer.
  platform::PhysicMaterialRef asphaltSurface, grassSurface, sandSurface, barrierSurface;

  // Edges, metres from the centre line.
  float HalfRoad() const { return data.roadWidth * 0.5f; }
  float SurfaceEdge() const { return HalfRoad() + data.shoulderWidth; }  // end of the flat surface
  float BarrierOffset() const { return SurfaceEdge() + data.runoffWidth; }

  // The frame at a route distance (any value: it wraps), shifted `offset` metres to the right.
  RouteFrame At(float at, float offset = 0.0f) const;

 private:
  friend std::shared_ptr<const TrackGeometry> BuildTrackGeometry(const trackdata::TrackData&);
  std::shared_ptr<WaypointCircuit> circuit_;  // standalone evaluator of the same curve
};

// The sample rows a drawn strip along the route needs: rows are left out while every point of
// the cross-section (x metres to the right of the centre line, y up) of the rows between two kept
// ones lies within `tolerance` metres of the straight line between them, spanning no more than
// `maxSpan` rows. Ascending, row 0 first; the ring closes back on row 0.
std::vector<int> KeptSampleRows(const TrackGeometry& g, const std::vector<glm::vec3>& across, float tolerance, int maxSpan);
// Builds (or returns the cached) geometry of a layout.
std::shared_ptr<const TrackGeometry> BuildTrackGeometry(const trackdata::TrackData& data);
// Forgets the cached geometry (scenes that hold it keep their copies): the next build of every
// layout starts from its data again. For load-time measurements.
void ClearTrackGeometryCache();

// The objects of one track, created under `levelRoot` (which should be inactive: components are
// created when the level manager switches it on). Names the level manager and the race read:
struct TrackObjects {
  platform::GameObject* path = nullptr;          // WaypointCircuit; children "000", "001", ...
  platform::GameObject* spawnPoints = nullptr;   // children "Slot01", ... slot 1 nearest the line
  platform::GameObject* timeTrialStart = nullptr;
  platform::GameObject* checkpointParent = nullptr;  // CheckpointContainer
  platform::GameObject* speedTraps = nullptr;        // under checkpointParent
  platform::GameObject* timeCheckpoints = nullptr;   // under checkpointParent
  platform::GameObject* finishLine = nullptr;        // tag "FinishLine", box trigger
  platform::GameObject* nitroZones = nullptr;        // children tagged "NitroTrigger"
  platform::GameObject* brakeZones = nullptr;        // children with Brakezone
  platform::GameObject* cinematicCameras = nullptr;
  platform::GameObject* road = nullptr;
  platform::GameObject* barriers = nullptr;
  platform::GameObject* terrain = nullptr;
  platform::GameObject* scenery = nullptr;
};
TrackObjects BuildTrackObjects(platform::GameObject& levelRoot, const TrackGeometry& geometry);

// Called after a level's track objects are built (the renderer dresses them for windowed runs;
// headless runs leave it unset). Pass an empty function to remove it. It belongs to the current
// engine.
void SetTrackDresser(std::function<void(platform::GameObject& levelRoot, const TrackGeometry&)> dresser);
void DressTrack(platform::GameObject& levelRoot, const TrackGeometry& geometry);
