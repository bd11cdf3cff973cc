// The scene objects of one level's track: route nodes, grid, triggers, cameras, surfaces, scenery.
#include <fmt/format.h>

#include "track/brakezone.h"
#include "platform/engine.h"
#include "platform/layers.h"
#include "platform/maths.h"
#include "platform/scene.h"
#include "track/checkpoint.h"
#include "track/checkpoint_container.h"
#include "track/track_builder.h"

using platform::GameObject;
using platform::MaterialRef;
using platform::MeshRef;
using platform::Transform;

namespace {

// The dresser belongs to the engine: a new engine builds bare tracks until one is set.
struct TrackDresser {
  // Empty until SetTrackDresser stores a function; DressTrack tests it before calling.
  std::function<void(GameObject&, const TrackGeometry&)> dress;
};
// Returns a reference into the current engine's state, so SetTrackDresser and DressTrack share one
// slot. The slot is looked up on each call, so a dresser set under one engine is not seen under
// another.
std::function<void(GameObject&, const TrackGeometry&)>& Dresser() {
  return platform::Engine::Current().State<TrackDresser>().dress;
}

MaterialRef Flat(const char* name, glm::vec4 colour) { return platform::Material::Create(name, "Standard", colour); }

// Shared looks, made once.
struct Looks {
  MaterialRef asphalt = Flat("Asphalt", {0.25f, 0.25f, 0.27f, 1});
  MaterialRef kerb = Flat("Kerb", {0.78f, 0.12f, 0.10f, 1});
  MaterialRef barrier = Flat("Barrier", {0.85f, 0.85f, 0.82f, 1});
  MaterialRef stripe = Flat("FinishStripe", {0.95f, 0.95f, 0.95f, 1});
  // A template only: BuildTrackObjects copies it for each level and writes the layer textures into
  // the copy.
  MaterialRef terrain = platform::Material::Create("Terrain", "Terrain", glm::vec4(1.0f));
  MaterialRef gate = Flat("Gate", {0.95f, 0.75f, 0.10f, 1});
  MaterialRef foliage = Flat("Foliage", {0.16f, 0.40f, 0.16f, 1});
  MaterialRef rock = Flat("Rock", {0.45f, 0.42f, 0.40f, 1});
  MaterialRef stand = Flat("Stand", {0.30f, 0.38f, 0.60f, 1});
  MaterialRef pole = Flat("Pole", {0.60f, 0.60f, 0.62f, 1});
  MaterialRef sign = Flat("Sign", {0.90f, 0.30f, 0.10f, 1});
  // Shared by posts, beams and scenery, which differ only in transform scale. Because the base
  // sits at y = 0, a y scale of 5 gives a box standing from 0 to 5 m above its origin.
  MeshRef box = Box();

  // A unit cube centred on its base (0..1 in y), faces out.
  static MeshRef Box() {
    // Each face gets four vertices of its own, 24 in all, since corners shared between faces could
    // not carry a separate flat normal for each face.
    auto m = std::make_shared<platform::Mesh>();
    const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& normal : n) {
      // Two axes spanning the face, ordered so that (u x v) = normal.
      glm::vec3 u = std::abs(normal.y) > 0.5f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
      // For the +x face, u is +y and v becomes x cross y = +z; u cross v is then +x again, the
      // outward normal. The corners below rely on this handedness.
      glm::vec3 v = glm::cross(normal, u);
      u = glm::cross(v, normal);
      // Face centre: half a unit out along the normal, then raised by 0.5, so the top face lies at
      // y = 1 and the bottom one at y = 0.
      const glm::vec3 c = normal * 0.5f + glm::vec3(0, 0.5f, 0);
      const std::uint32_t base = static_cast<std::uint32_t>(m->vertices.size());
      // The first factor moves along u and the second along v, so corners 0, 1 and 2 are the
      // start, the u step and the v step. Reordering these pairs changes the winding of both
      // triangles.
      for (auto [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}}) {
        m->vertices.push_back(c + u * (0.5f * a) + v * (0.5f * b));
        m->normals.push_back(normal);
      }
      // (b-a) x (c-a) must point along the normal: u x v = normal.
      m->triangles.insert(m->triangles.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
    // The winding above gives (u) x (v); flip the faces whose cross came out inwards.
    for (size_t t = 0; t < m->triangles.size(); t += 3) {
      const glm::vec3 a = m->vertices[m->triangles[t]], b = m->vertices[m->triangles[t + 1]],
                      c = m->vertices[m->triangles[t + 2]];
      if (glm::dot(glm::cross(b - a, c - a), m->normals[m->triangles[t]]) < 0.0f)
        std::swap(m->triangles[t + 1], m->triangles[t + 2]);
    }
    return m;
  }
};

// Built on the first call and kept for the rest of the program, unlike the dresser, which goes
// with the engine. All levels share these materials, so a change to one of them shows wherever it
// is used.
const Looks& SharedLooks() {
  static const Looks looks;
  return looks;
}

GameObject* Child(const std::string& name, GameObject& parent) { return platform::CreateObject(name, &parent.transform()); }

// Adds rendering only, no collider. The references are taken by value, so moving them here leaves
// the caller's copies in SharedLooks intact.
void AddVisual(GameObject& g, MeshRef mesh, MaterialRef material) {
  g.AddComponent<platform::MeshFilter>()->mesh = std::move(mesh);
  g.AddComponent<platform::MeshRenderer>()->SetMaterial(std::move(material));
}

// An object at a route placement, facing along the route.
GameObject* Placed(const std::string& name, GameObject& parent, const RouteFrame& f, float lift = 0.0f) {
  GameObject* g = Child(name, parent);
  // The up vector is fixed to world y and the lift is added along it, so a placed object takes its
  // heading and slope from the route but no sideways roll.
  g->transform().SetPositionAndRotation(f.position + glm::vec3(0, lift, 0),
                                        platform::Maths::LookRotation(f.forward, glm::vec3(0, 1, 0)));
  return g;
}

// A box trigger across the whole surface, `depth` metres along the route.
platform::BoxCollider* GateTrigger(GameObject& g, const TrackGeometry& geo, float depth) {
  auto* box = g.AddComponent<platform::BoxCollider>();
  box->isTrigger = true;
  // One metre wider than the surface on each side: with a surface edge of 7 m the box is 16 m
  // wide.
  box->size = glm::vec3(2.0f * geo.SurfaceEdge() + 2.0f, 8.0f, depth);
  // A height of 8 centred at 3 covers -1 to 7 m, so the trigger also reaches a little below the
  // route. Along the route it stays centred on the object, half of the depth each way.
  box->center = glm::vec3(0, 3.0f, 0);
  return box;
}

// Two posts and a beam, so a gate can be seen without dressing.
void GateVisual(GameObject& g, const TrackGeometry& geo, const MaterialRef& m) {
  // Posts are centred 0.6 m outside the surface and are 0.4 m wide, which leaves 0.4 m between the
  // surface edge and the inner face.
  const float x = geo.SurfaceEdge() + 0.6f;
  for (float side : {-1.0f, 1.0f}) {
    GameObject* post = Child("Post", g);
    post->transform().SetLocalPosition({side * x, 0, 0});
    post->transform().SetLocalScale({0.4f, 5.0f, 0.4f});
    AddVisual(*post, SharedLooks().box, m);
  }
  GameObject* beam = Child("Beam", g);
  beam->transform().SetLocalPosition({0, 5.0f, 0});
  // Reaches the outer faces of both posts: for an edge of 7 m, x is 7.6 and the beam is 15.6 m
  // long. It rests on the post tops, from 5 to 5.5 m.
  beam->transform().SetLocalScale({2.0f * x + 0.4f, 0.5f, 0.4f});
  AddVisual(*beam, SharedLooks().box, m);
}

}  // namespace

// Gives each block a child object of its own, because a box collider takes its orientation from
// its object and the blocks are rotated separately. Nothing is drawn here; all blocks share the
// one surface material.
void AddBarrierColliders(GameObject& parent, const std::vector<BarrierBlock>& blocks, const platform::PhysicMaterialRef& surface) {
  for (const BarrierBlock& b : blocks) {
    GameObject* g = Child("BarrierBlock", parent);
    g->transform().SetPositionAndRotation(b.centre, b.rotation);
    auto* box = g->AddComponent<platform::BoxCollider>();
    box->size = b.size;
    box->material = surface;
  }
}

// Replaces any earlier dresser of the current engine, so call it once that engine is current. An
// empty function turns dressing off.
void SetTrackDresser(std::function<void(GameObject& levelRoot, const TrackGeometry&)> dresser) {
  Dresser() = std::move(dresser);
}

void DressTrack(GameObject& levelRoot, const TrackGeometry& geometry) {
  if (Dresser()) Dresser()(levelRoot, geometry);
}

// Builds the plain track under root from finished geometry and returns pointers to the main
// objects. It does not call DressTrack, so the caller does that afterwards if the track is to be
// dressed.
TrackObjects BuildTrackObjects(GameObject& root, const TrackGeometry& geo) {
  const Looks& looks = SharedLooks();
  const trackdata::TrackData& d = geo.data;
  TrackObjects o;

  // Route nodes: direct children of the path container, in driving order, named by index (the
  // name order is the hierarchy order, as the list-from-children operation expects).
  o.path = Child("Path", root);
  auto* circuit = o.path->AddComponent<WaypointCircuit>();
  for (size_t k = 0; k < d.nodes.size(); ++k) {
    // Zero padding keeps text order equal to driving order: "002" sorts before "010", where "2"
    // would sort after "10". Three digits hold this for up to 1000 nodes.
    GameObject* node = Child(fmt::format("{:03}", k), *o.path);
    node->transform().SetPosition(d.nodes[k]);
    circuit->waypointList.items.push_back(&node->transform());
  }

  o.spawnPoints = Child("SpawnPoints", root);
  for (size_t k = 0; k < d.grid.size(); ++k)
    Placed(fmt::format("Slot{:02}", k + 1), *o.spawnPoints, geo.At(d.grid[k].at, d.grid[k].offset), 0.3f);
  o.timeTrialStart = Placed("TimeTrialStart", root, geo.At(d.timeTrialStart), 0.3f);

  o.checkpointParent = Child("Checkpoints", root);
  o.checkpointParent->AddComponent<CheckpointContainer>();
  o.speedTraps = Child("SpeedTraps", *o.checkpointParent);
  for (size_t k = 0; k < d.speedTraps.size(); ++k) {
    GameObject* g = Placed(fmt::format("SpeedTrap{:02}", k + 1), *o.speedTraps, geo.At(d.speedTraps[k]));
    GateTrigger(*g, geo, 2.0f);
    g->AddComponent<Checkpoint>()->checkpointType = CheckpointType::Speedtrap;
    GateVisual(*g, geo, looks.sign);
  }
  o.timeCheckpoints = Child("TimeCheckpoints", *o.checkpointParent);
  for (size_t k = 0; k < d.checkpoints.size(); ++k) {
    GameObject* g = Placed(fmt::format("Checkpoint{:02}", k + 1), *o.timeCheckpoints, geo.At(d.checkpoints[k].at));
    GateTrigger(*g, geo, 2.0f);
    auto* cp = g->AddComponent<Checkpoint>();
    cp->checkpointType = CheckpointType::TimeCheckpoint;
    cp->timeToAdd = d.checkpoints[k].timeToAdd;
    GateVisual(*g, geo, looks.gate);
  }

  o.finishLine = Placed("FinishLine", root, geo.At(d.finishLine));
  o.finishLine->tag = "FinishLine";
  GateTrigger(*o.finishLine, geo, 2.0f);
  {
    // The stripe gets no transform of its own, so its mesh lands in the right place only while
    // root is at the origin, unrotated and unscaled. The road, kerb and barrier objects below are
    // likewise left untransformed under root.
    GameObject* stripe = Child("Stripe", root);  // world-space mesh: not under the rotated line
    AddVisual(*stripe, geo.finishStripe, looks.stripe);
    GateVisual(*o.finishLine, geo, looks.barrier);
  }

  o.nitroZones = Child("NitroZones", root);
  for (size_t k = 0; k < d.nitroZones.size(); ++k) {
    const auto& z = d.nitroZones[k];
    // The zone starts at z.at but the trigger is centred on its object, hence the half length: a
    // zone at 100 m with length 40 is placed at 120 and covers 100 to 140. The box is straight and
    // follows the route's direction at that midpoint, so on a bend it does not curve with the
    // road.
    GameObject* g = Placed(fmt::format("Nitro{:02}", k + 1), *o.nitroZones, geo.At(z.at + z.length * 0.5f));
    g->tag = "NitroTrigger";
    GateTrigger(*g, geo, z.length);
  }
  o.brakeZones = Child("BrakeZones", root);
  for (size_t k = 0; k < d.brakeZones.size(); ++k) {
    const auto& z = d.brakeZones[k];
    // Placed by its midpoint, like the nitro zones; no visual is added to either kind.
    GameObject* g = Placed(fmt::format("BrakeZone{:02}", k + 1), *o.brakeZones, geo.At(z.at + z.length * 0.5f));
    GateTrigger(*g, geo, z.length);
    g->AddComponent<Brakezone>()->targetSpeed = z.targetSpeed;
  }

  o.cinematicCameras = Child("CinematicCameras", root);
  for (size_t k = 0; k < d.cinematicCameras.size(); ++k) {
    const auto& c = d.cinematicCameras[k];
    const RouteFrame spot = geo.At(c.at, c.offset);
    GameObject* g = Child(fmt::format("CinematicCam{:02}", k + 1), *o.cinematicCameras);
    const glm::vec3 eye = spot.position + glm::vec3(0, c.height, 0);
    // Aims at the centre of the route at the same distance along it, from the side and from above.
    // The offset should not be zero: the view would then point straight down, parallel to the up
    // vector, and leave the heading undefined.
    const glm::vec3 look = geo.At(c.at).position - eye;
    g->transform().SetPositionAndRotation(eye, platform::Maths::LookRotation(look, glm::vec3(0, 1, 0)));
  }

  // Surfaces. The road and the terrain are driveable ("Ground"); barriers stay on "Default".
  o.road = Child("Road", root);
  o.road->layer = platform::Layers::kGround;
  AddVisual(*o.road, geo.road, looks.asphalt);
  {
    auto* col = o.road->AddComponent<platform::MeshCollider>();
    // The collider uses a mesh separate from the drawn one, so changing geo.road alone does not
    // alter what vehicles drive on.
    col->mesh = geo.roadCollider;
    col->material = geo.asphaltSurface;
  }
  // Drawn only: kerbs get no collider and are not recorded in the returned struct.
  GameObject* kerbs = Child("Kerbs", root);
  AddVisual(*kerbs, geo.kerbs, looks.kerb);
  o.barriers = Child("Barriers", root);
  AddVisual(*o.barriers, geo.barriers, looks.barrier);
  AddBarrierColliders(*o.barriers, geo.barrierBlocks, geo.barrierSurface);
  o.terrain = Child("Terrain", root);
  o.terrain->layer = platform::Layers::kGround;
  o.terrain->transform().SetPosition(geo.terrainCorner);
  {
    auto* t = o.terrain->AddComponent<platform::Terrain>();
    t->terrainData = geo.terrain;
    // Copied so that this level's textures do not overwrite the shared template, which the next
    // level starts from.
    MaterialRef m = std::make_shared<platform::Material>(*looks.terrain);
    // At most four layers are passed to the material; further splat prototypes are ignored, and
    // with fewer the remaining slots keep the template's values.
    for (int l = 0; l < static_cast<int>(std::min<size_t>(4, geo.terrain->splatPrototypes.size())); ++l) {
      m->terrainLayers[l] = geo.terrain->splatPrototypes[static_cast<size_t>(l)].texture;
      m->terrainTileMetres[l] = geo.terrain->splatPrototypes[static_cast<size_t>(l)].tileMetres;
    }
    t->materialTemplate = m;
    auto* col = o.terrain->AddComponent<platform::TerrainCollider>();
    col->terrainData = geo.terrain;
    // One surface serves the whole terrain, chosen by the level's runoff: sand for Sand, grass for
    // every other value.
    col->material = d.runoff == trackdata::Runoff::Sand ? geo.sandSurface : geo.grassSurface;
  }

  // Scenery beyond the barriers: simple shapes, no colliders (the barriers keep riders off them).
  o.scenery = Child("Scenery", root);
  for (const trackdata::Scenery& s : d.scenery) {
    // Only x, z and the heading are kept from the route; the height is replaced by the terrain's.
    // The terrain lookup takes coordinates relative to its corner and its result is added to the
    // corner's y: a corner at -5 with a height of 7 gives y = 2.
    RouteFrame f = geo.At(s.at, s.offset);
    // Stand on the terrain.
    f.position.y = geo.terrainCorner.y + geo.terrain->GetInterpolatedHeight(f.position.x - geo.terrainCorner.x,
                                                                            f.position.z - geo.terrainCorner.z);
    GameObject* g = Placed(s.kind, *o.scenery, f);
    const float k = s.scale;
    if (s.kind == "tree") {
      // A tree has two parts of different size, so the scale goes on the children and the parent
      // stays unscaled. The other kinds are one box and scale the object itself.
      GameObject* trunk = Child("Trunk", *g);
      trunk->transform().SetLocalScale({0.5f * k, 3.0f * k, 0.5f * k});
      AddVisual(*trunk, looks.box, looks.rock);
      GameObject* crown = Child("Crown", *g);
      // The crown starts at 2.5 k while the trunk reaches 3 k, so they overlap and show no gap at
      // any positive scale.
      crown->transform().SetLocalPosition({0, 2.5f * k, 0});
      crown->transform().SetLocalScale({3.5f * k, 5.0f * k, 3.5f * k});
      AddVisual(*crown, looks.box, looks.foliage);
    } else if (s.kind == "rock") {
      g->transform().SetLocalScale({3.0f * k, 1.8f * k, 2.4f * k});
      AddVisual(*g, looks.box, looks.rock);
    } else if (s.kind == "stand") {
      // Local z points along the route, so the 30 m side runs parallel to the track.
      g->transform().SetLocalScale({6.0f * k, 4.0f * k, 30.0f * k});
      AddVisual(*g, looks.box, looks.stand);
    } else if (s.kind == "light") {
      g->transform().SetLocalScale({0.3f * k, 8.0f * k, 0.3f * k});
      AddVisual(*g, looks.box, looks.pole);
    } else {  // sign
      // Also the fallback: a kind that matches none of the names above is drawn as a sign.
      g->transform().SetLocalScale({4.0f * k, 2.5f * k, 0.3f * k});
      AddVisual(*g, looks.box, looks.sign);
    }
  }
  return o;
}
