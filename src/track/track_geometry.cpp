// Road ribbon, kerbs, barriers and terrain generated from a layout's route.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/maths.h"
#include "track/layout_style.h"
#include "track/track_builder.h"

using platform::Mesh;
using platform::MeshRef;

namespace {

constexpr float kSampleSpacing = 2.0f;      // metres between road cross-sections
constexpr float kBevelWidth = 1.0f;         // the surface's outer strip down into the terrain
constexpr float kBevelDrop = 0.3f;
constexpr float kUnderRoad = 0.6f;          // terrain this far below the road surface
constexpr float kRunoffDrop = 0.08f;        // run-off terrain just below the road's edge
constexpr float kBlendWidth = 60.0f;        // from run-off to the natural ground
constexpr float kTerrainMargin = 220.0f;    // around the route's bounds
constexpr int kTerrainResolution = 257;
// Small layouts get a wider margin rather than finer cells: the drawn terrain's triangles near the
// camera grow with the inverse square of the cell, and the run-off is flattened just as well at
// this size (the largest layouts have always had it).
constexpr float kMinTerrainCell = 5.5f;  // metres

glm::vec3 FlatRight(const glm::vec3& forward) {
  glm::vec3 r = glm::cross(glm::vec3(0, 1, 0), forward);
  r.y = 0.0f;
  const float len = glm::length(r);
  return len > 1e-6f ? r / len : glm::vec3(1, 0, 0);
}

// A grid of vertices, `columns` across and one row per sample, closed along the rows: the last
// row joins the first, so there is no seam at the lap line. Faces point up (or towards +right
// for a wall whose columns run bottom to top on its left side).
void StitchRows(Mesh& m, std::uint32_t base, int rows, int columns) {
  for (int j = 0; j < rows; ++j) {
    const int jn = (j + 1) % rows;
    for (int c = 0; c + 1 < columns; ++c) {
      const std::uint32_t a = base + static_cast<std::uint32_t>(j * columns + c);
      const std::uint32_t b = base + static_cast<std::uint32_t>(jn * columns + c);
      const std::uint32_t a1 = a + 1, b1 = b + 1;
      m.triangles.insert(m.triangles.end(), {a, b, a1, a1, b, b1});
    }
  }
}

// The rows a collider needs out of a closed ring of `rows` cross-sections, `columns` points each
// (point(row, column)). Greedy from row 0: a row is dropped while every point of the rows between
// the last kept row and the candidate lies within `tolerance` of the straight line between the two,
// and no more than `maxSpan` rows are spanned. Row 0 is always kept; the ring closes back on it.
template <typename Point>
std::vector<int> KeptRows(int rows, int columns, Point point, float tolerance, int maxSpan) {
  std::vector<int> kept{0};
  int from = 0;
  auto spans = [&](int a, int b) {  // b may be `rows` (row 0 again)
    for (int m = a + 1; m < b; ++m) {
      for (int c = 0; c < columns; ++c) {
        const glm::vec3 pa = point(a, c), pb = point(b % rows, c), pm = point(m, c);
        // How far the dropped point lies from the segment that replaces it.
        const glm::vec3 ab = pb - pa;
        const float u = platform::Maths::Clamp01(glm::dot(pm - pa, ab) / std::max(glm::dot(ab, ab), 1e-9f));
        if (glm::length(pm - (pa + ab * u)) > tolerance) return false;
      }
    }
    return true;
  };
  while (from < rows) {
    int to = from + 1;
    while (to + 1 <= rows && to + 1 - from <= maxSpan && spans(from, to + 1)) ++to;
    if (to >= rows) break;
    kept.push_back(to);
    from = to;
  }
  return kept;
}

constexpr float kColliderTolerance = 0.01f;  // metres a collider may depart from the visual surface
constexpr int kColliderMaxSpan = 4;
constexpr float kBarrierBlockTolerance = 0.03f;  // metres a barrier block's face may depart from the rail
constexpr int kBarrierBlockMaxSpan = 16;          // rows (about 8 m): keeps the triangles from growing long

platform::TextureRef Swatch(const char* name, glm::vec4 colour) {
  return platform::Texture::Create(name, 4, 4, colour);
}

}  // namespace

std::vector<int> KeptSampleRows(const TrackGeometry& g, const std::vector<glm::vec3>& across, float tolerance, int maxSpan) {
  const int rows = static_cast<int>(g.samples.size());
  if (rows == 0 || across.empty()) return {};
  auto point = [&](int row, int c) {
    const RouteFrame& f = g.samples[static_cast<size_t>(row)];
    return f.position + f.right * across[static_cast<size_t>(c)].x + glm::vec3(0, across[static_cast<size_t>(c)].y, 0);
  };
  return KeptRows(rows, static_cast<int>(across.size()), point, tolerance, maxSpan);
}

RouteFrame TrackGeometry::At(float at, float offset) const {
  RouteFrame f;
  f.at = at;
  const RoutePoint p = circuit_->GetRoutePoint(at);
  f.forward = glm::length(p.direction) > 0.0f ? p.direction : glm::vec3(0, 0, 1);
  f.right = FlatRight(f.forward);
  f.position = p.position + f.right * offset;
  return f;
}

namespace {
std::map<std::string, std::shared_ptr<const TrackGeometry>>& GeometryCache() {
  static std::map<std::string, std::shared_ptr<const TrackGeometry>> cache;
  return cache;
}

// The road's rows, every kSampleSpacing metres along the route (at least eight).
int SampleRoute(TrackGeometry& g) {
  const int rows = std::max(8, static_cast<int>(std::ceil(g.length / kSampleSpacing)));
  g.samples.reserve(static_cast<size_t>(rows));
  for (int j = 0; j < rows; ++j) g.samples.push_back(g.At(g.length * static_cast<float>(j) / rows));
  return rows;
}

// Surface: bevel, shoulder, asphalt, shoulder, bevel. One mesh, closed at the line; and its collider.
void BuildSurface(TrackGeometry& g, int rows) {
  const float half = g.HalfRoad();
  const float edge = g.SurfaceEdge();
  auto road = std::make_shared<Mesh>();
  const float offsets[] = {-(edge + kBevelWidth), -edge, -half, half, edge, edge + kBevelWidth};
  const float drops[] = {-kBevelDrop, 0, 0, 0, 0, -kBevelDrop};
  constexpr int kColumns = 6;
  road->vertices.reserve(static_cast<size_t>(rows) * kColumns);
  for (const RouteFrame& f : g.samples)
    for (int c = 0; c < kColumns; ++c) {
      road->vertices.push_back(f.position + f.right * offsets[c] + glm::vec3(0, drops[c], 0));
      road->uv.emplace_back(offsets[c] / g.data.roadWidth + 0.5f, f.at / g.data.roadWidth);
    }
  StitchRows(*road, 0, rows, kColumns);
  road->normals.assign(road->vertices.size(), glm::vec3(0, 1, 0));
  road->RecalculateNormals();
  g.road = road;

  // The collider: the asphalt and the shoulders are one flat strip (the columns at the asphalt's
  // edges lie on the line between the surface's edges), so only the surface's edges and the
  // bevels' feet are needed, on the rows the surface bends at.
  constexpr int kColliderColumns[] = {0, 1, 4, 5};
  auto point = [&](int row, int c) { return road->vertices[static_cast<size_t>(row) * kColumns + kColliderColumns[c]]; };
  const std::vector<int> kept = KeptRows(rows, 4, point, kColliderTolerance, kColliderMaxSpan);
  auto collider = std::make_shared<Mesh>();
  collider->vertices.reserve(kept.size() * 4);
  for (int row : kept)
    for (int c = 0; c < 4; ++c) collider->vertices.push_back(point(row, c));
  StitchRows(*collider, 0, static_cast<int>(kept.size()), 4);
  collider->normals.assign(collider->vertices.size(), glm::vec3(0, 1, 0));
  g.roadCollider = collider;
}

// Kerbs: a visual strip over each shoulder, a hair above the surface.
void BuildKerbs(TrackGeometry& g, int rows) {
  const float half = g.HalfRoad();
  const float edge = g.SurfaceEdge();
  auto kerbs = std::make_shared<Mesh>();
  const glm::vec3 lift(0, 0.02f, 0);
  for (int side = 0; side < 2; ++side) {
    const std::uint32_t base = static_cast<std::uint32_t>(kerbs->vertices.size());
    const float inner = side == 0 ? -edge : half;
    const float outer = side == 0 ? -half : edge;
    for (const RouteFrame& f : g.samples) {
      kerbs->vertices.push_back(f.position + f.right * inner + lift);
      kerbs->vertices.push_back(f.position + f.right * outer + lift);
    }
    if (g.data.shoulderWidth > 0.0f) StitchRows(*kerbs, base, rows, 2);
  }
  kerbs->normals.assign(kerbs->vertices.size(), glm::vec3(0, 1, 0));
  g.kerbs = kerbs;
}

// Barriers: a wall on each side at the end of the run-off, facing the road; and their colliders.
void BuildBarriers(TrackGeometry& g, int rows) {
  const float barrier = g.BarrierOffset();
  auto walls = std::make_shared<Mesh>();
  const float bottom = -1.0f, top = g.data.barrierHeight;
  for (int side = 0; side < 2; ++side) {
    const std::uint32_t base = static_cast<std::uint32_t>(walls->vertices.size());
    const float offset = side == 0 ? -barrier : barrier;
    for (const RouteFrame& f : g.samples) {
      const glm::vec3 foot = f.position + f.right * offset;
      // Left wall: columns bottom -> top face +right; right wall: top -> bottom face -right.
      const float first = side == 0 ? bottom : top;
      const float second = side == 0 ? top : bottom;
      walls->vertices.push_back(foot + glm::vec3(0, first, 0));
      walls->vertices.push_back(foot + glm::vec3(0, second, 0));
    }
    // StitchRows winds (a, b, a1): along the route, then across the columns. For a wall the
    // columns run up (left) or down (right), which turns the face towards the road.
    for (int j = 0; j < rows; ++j) {
      const int jn = (j + 1) % rows;
      const std::uint32_t a = base + static_cast<std::uint32_t>(j * 2), b = base + static_cast<std::uint32_t>(jn * 2);
      walls->triangles.insert(walls->triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
  }
  walls->RecalculateNormals();
  g.barriers = walls;

  // The walls' colliders: solid blocks on the rows each wall bends at (see BarrierBlocks).
  for (int side = 0; side < 2; ++side) {
    const std::uint32_t wallBase = static_cast<std::uint32_t>(side * rows * 2);
    auto point = [&](int row, int c) { return walls->vertices[wallBase + static_cast<size_t>(row) * 2 + c]; };
    // Fewer, longer blocks than the road's rows: every block is an object of its own for the physics.
    const std::vector<int> kept = KeptRows(rows, 2, point, kBarrierBlockTolerance, kBarrierBlockMaxSpan);
    std::vector<glm::vec3> feet, away;
    for (int row : kept) {
      const RouteFrame& f = g.samples[static_cast<size_t>(row)];
      feet.push_back(f.position + f.right * (side == 0 ? -barrier : barrier));
      away.push_back(side == 0 ? -f.right : f.right);
    }
    for (const BarrierBlock& b : BarrierBlocks(feet, away, g.data.barrierHeight, true)) g.barrierBlocks.push_back(b);
  }
}

// Finish stripe: a white band across the asphalt at the line.
void BuildFinishStripe(TrackGeometry& g) {
  const float half = g.HalfRoad();
  auto stripe = std::make_shared<Mesh>();
  const RouteFrame f = g.At(g.data.finishLine);
  const glm::vec3 lift(0, 0.03f, 0);
  const glm::vec3 along = glm::normalize(glm::vec3(f.forward.x, 0, f.forward.z)) * 1.0f;
  stripe->vertices = {f.position - f.right * half - along + lift, f.position - f.right * half + along + lift,
                      f.position + f.right * half - along + lift, f.position + f.right * half + along + lift};
  stripe->triangles = {0, 1, 2, 2, 1, 3};
  stripe->normals.assign(4, glm::vec3(0, 1, 0));
  g.finishStripe = stripe;
}

// Distance from every terrain sample to the nearest point of the route, and the road's height
// there; what the terrain is shaped and painted by.
struct RouteField {
  std::vector<float> nearest;
  std::vector<float> roadY;
};

RouteField StampRoute(const TrackGeometry& g, int rows, int res, float cell, float mean) {
  const float barrier = g.BarrierOffset();
  // Nearest-route distance and road height per sample, by stamping each route segment into the
  // cells within reach of it.
  const float reach = barrier + kBlendWidth;
  RouteField field{std::vector<float>(static_cast<size_t>(res) * res, 1e9f),
                   std::vector<float>(static_cast<size_t>(res) * res, mean)};
  std::vector<float>& nearest = field.nearest;
  std::vector<float>& roadY = field.roadY;
  const int step = 3;  // segments of ~6 m are plenty at this cell size
  for (int j = 0; j < rows; j += step) {
    const glm::vec3 a = g.samples[static_cast<size_t>(j)].position;
    const glm::vec3 b = g.samples[static_cast<size_t>((j + step) % rows)].position;
    const glm::vec2 a2(a.x, a.z), b2(b.x, b.z), ab = b2 - a2;
    const float abLen2 = std::max(glm::dot(ab, ab), 1e-6f);
    const glm::vec2 mn = glm::min(a2, b2) - reach, mx = glm::max(a2, b2) + reach;
    const int x0 = std::max(0, static_cast<int>((mn.x - g.terrainCorner.x) / cell));
    const int x1 = std::min(res - 1, static_cast<int>((mx.x - g.terrainCorner.x) / cell) + 1);
    const int z0 = std::max(0, static_cast<int>((mn.y - g.terrainCorner.z) / cell));
    const int z1 = std::min(res - 1, static_cast<int>((mx.y - g.terrainCorner.z) / cell) + 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        const glm::vec2 p(g.terrainCorner.x + x * cell, g.terrainCorner.z + z * cell);
        const float t = platform::Maths::Clamp01(glm::dot(p - a2, ab) / abLen2);
        const float d = glm::length(p - (a2 + ab * t));
        const size_t k = static_cast<size_t>(z) * res + x;
        if (d < nearest[k]) {
          nearest[k] = d;
          roadY[k] = a.y + (b.y - a.y) * t;
        }
      }
  }
  return field;
}

// Heights: under the road, the run-off just below its edge, then blending out to the layout's
// natural ground (hills, quays and sea, cliffs, dunes, canyon walls, ...).
void ShapeTerrain(const TrackGeometry& g, const RouteField& field, platform::TerrainData& td, int res, float cell,
                  float floorY, float spanY) {
  const float edge = g.SurfaceEdge();
  const float barrier = g.BarrierOffset();
  const track::LayoutStyle& style = track::StyleOf(g.data.name);
  const std::vector<float>& nearest = field.nearest;
  const std::vector<float>& roadY = field.roadY;
  for (int z = 0; z < res; ++z)
    for (int x = 0; x < res; ++x) {
      const size_t k = static_cast<size_t>(z) * res + x;
      const glm::vec2 p(g.terrainCorner.x + x * cell, g.terrainCorner.z + z * cell);
      const float d = nearest[k];
      const float runoffY = roadY[k] - kRunoffDrop;
      float y;
      if (d <= edge + kBevelWidth) {
        y = roadY[k] - kUnderRoad;
      } else if (d <= barrier + 2.0f) {
        y = runoffY;
      } else {
        const float natural = track::NaturalGround(style, g.land, p, d, barrier, runoffY);
        const float w = platform::Maths::Clamp01((d - barrier - 2.0f) / style.blendMetres);
        const float smooth = w * w * (3.0f - 2.0f * w);
        y = runoffY + (natural - runoffY) * smooth;
      }
      td.SetHeight(x, z, (y - floorY) / spanY);
    }
}

void PaintTerrain(const TrackGeometry& g, const RouteField& field, platform::TerrainData& td, int res) {
  const float cell = td.size.x / static_cast<float>(res - 1);
  const track::LayoutStyle& style = track::StyleOf(g.data.name);
  const float edge = g.SurfaceEdge();
  const float barrier = g.BarrierOffset();
  const std::vector<float>& nearest = field.nearest;
  // Paint: asphalt under the surface, the run-off's own layer up to the barrier, grass beyond.
  const int alphaRes = res - 1;
  td.SetAlphamapResolution(alphaRes, alphaRes);
  const int runoffLayer = g.data.runoff == trackdata::Runoff::Sand ? 2 : 1;
  for (int z = 0; z < alphaRes; ++z)
    for (int x = 0; x < alphaRes; ++x) {
      // The cell's nearest sample distance (min over its four corners is close enough).
      float d = 1e9f;
      for (int dz = 0; dz < 2; ++dz)
        for (int dx = 0; dx < 2; ++dx) d = std::min(d, nearest[static_cast<size_t>(z + dz) * res + x + dx]);
      int layer = d <= edge ? 0 : (d <= barrier ? runoffLayer : 1);
      if (layer == 1 && style.land == track::Land::Farmland && d > barrier + 8.0f) {
        // Fields: a skewed patchwork of plots, some under crops (layer 3), the rest meadow.
        const glm::vec2 p(g.terrainCorner.x + (x + 0.5f) * cell, g.terrainCorner.z + (z + 0.5f) * cell);
        const glm::vec2 q(p.x * 0.94f + p.y * 0.34f, p.y * 0.94f - p.x * 0.34f);
        const int fx = static_cast<int>(std::floor(q.x / 70.0f)), fz = static_cast<int>(std::floor(q.y / 45.0f));
        if (((fx * 7 + fz * 13) & 3) != 0) layer = 3;
      }
      td.SetAlphamapLayer(x, z, layer);
    }
}

// Terrain: flattened under and beside the road, blending out to gentle noise hills.
void BuildTerrain(TrackGeometry& g, int rows) {
  glm::vec2 lo(1e9f), hi(-1e9f);
  float low = 1e9f, highY = -1e9f, mean = 0.0f;
  for (const RouteFrame& f : g.samples) {
    lo = glm::min(lo, glm::vec2(f.position.x, f.position.z));
    hi = glm::max(hi, glm::vec2(f.position.x, f.position.z));
    low = std::min(low, f.position.y);
    highY = std::max(highY, f.position.y);
    mean += f.position.y;
  }
  mean /= static_cast<float>(rows);
  const float extent = std::max(std::max(hi.x - lo.x, hi.y - lo.y) + 2.0f * kTerrainMargin,
                                kMinTerrainCell * static_cast<float>(kTerrainResolution - 1));
  const glm::vec2 centre = (lo + hi) * 0.5f;
  g.land.centre = centre;
  g.land.halfExtent = (hi - lo) * 0.5f;
  g.land.lowRoad = low;
  g.land.meanRoad = mean;
  // The sea lies across the route's shorter side, so that the road runs along the shore.
  g.land.seaward = (hi.x - lo.x) > (hi.y - lo.y) ? glm::vec2(0.0f, 1.0f) : glm::vec2(1.0f, 0.0f);
  const track::LayoutStyle& style = track::StyleOf(g.data.name);
  g.waterLevel = track::WaterLevel(style, g.land);
  // Room below for sea beds and above for canyon rims and dune crests.
  const float floorY = g.HasWater() ? std::min(low - 30.0f, g.waterLevel - 12.0f) : low - 30.0f;
  const float spanY = (highY - floorY) + 30.0f + std::max(style.hillMetres, 30.0f) + (style.land == track::Land::Canyon ? 30.0f : 0.0f);
  g.terrainCorner = glm::vec3(centre.x - extent * 0.5f, floorY, centre.y - extent * 0.5f);

  auto td = std::make_shared<platform::TerrainData>();
  td->size = glm::vec3(extent, spanY, extent);
  g.asphaltLayer = Swatch("Asphalt", {0.22f, 0.22f, 0.24f, 1});
  g.grassLayer = Swatch("Grass", {0.28f, 0.52f, 0.22f, 1});
  g.sandLayer = Swatch("Sand", {0.80f, 0.70f, 0.48f, 1});
  g.fieldLayer = Swatch("Field", {0.78f, 0.68f, 0.30f, 1});
  td->splatPrototypes = {{"Asphalt", g.asphaltLayer, 4.0f}, {"Grass", g.grassLayer, 8.0f},
                         {"Sand", g.sandLayer, 8.0f}, {"Field", g.fieldLayer, 8.0f}};
  const int res = kTerrainResolution;
  td->SetHeightmapResolution(res);
  const float cell = extent / static_cast<float>(res - 1);
  const RouteField field = StampRoute(g, rows, res, cell, mean);
  ShapeTerrain(g, field, *td, res, cell, floorY, spanY);
  PaintTerrain(g, field, *td, res);
  g.terrain = td;
}

}  // namespace

void ClearTrackGeometryCache() { GeometryCache().clear(); }

std::vector<BarrierBlock> BarrierBlocks(const std::vector<glm::vec3>& feet, const std::vector<glm::vec3>& away,
                                        float visibleHeight, bool closed) {
  std::vector<BarrierBlock> blocks;
  const size_t n = std::min(feet.size(), away.size());
  if (n < 2) return blocks;
  const float top = std::max(visibleHeight, kBarrierColliderHeight);
  const float height = top + kBarrierColliderFoot;
  const size_t spans = closed ? n : n - 1;
  auto direction = [&](size_t from) {  // of the span starting at foot `from`, or zero past an open end
    if (!closed && from + 1 >= n) return glm::vec3(0.0f);
    const glm::vec3 d = feet[(from + 1) % n] - feet[from];
    const float len = glm::length(d);
    return len > 1e-3f ? d / len : glm::vec3(0.0f);
  };
  for (size_t i = 0; i < spans; ++i) {
    const size_t j = (i + 1) % n;
    const glm::vec3 along = feet[j] - feet[i];
    const float length = glm::length(along);
    if (length < 1e-3f) continue;
    const glm::vec3 forward = along / length;
    glm::vec3 out = away[i] + away[j];
    out -= forward * glm::dot(out, forward);
    out.y = 0.0f;
    if (glm::length(out) < 1e-6f) continue;
    out = glm::normalize(out);
    glm::vec3 up = glm::normalize(glm::cross(forward, out));
    if (up.y < 0.0f) up = -up;
    // Each block reaches well into its neighbours: a bend leaves no gap, and a bike driven hard
    // into a joint is pushed back towards the road, not along the wall by the end of a block.
    // Where the wall turns away from the road the reach would stand proud of the next block's
    // face; there it is cut to keep that step under 2 cm.
    auto reach = [&](const glm::vec3& neighbour) {
      const float towardsWall = glm::dot(neighbour, out);
      return towardsWall > 0.0f ? std::min(kBarrierColliderOverlap, 0.02f / towardsWall) : kBarrierColliderOverlap;
    };
    const size_t before = i == 0 ? (closed ? n - 1 : n) : i - 1;
    const float reachBack = before < n ? reach(-direction(before)) : kBarrierColliderOverlap;
    const float reachOn = reach(direction(j));
    BarrierBlock block;
    block.rotation = platform::Maths::LookRotation(forward, up);
    block.centre = (feet[i] + feet[j]) * 0.5f + forward * ((reachOn - reachBack) * 0.5f) +
                   out * (kBarrierColliderThickness * 0.5f) + up * (height * 0.5f - kBarrierColliderFoot);
    block.size = {kBarrierColliderThickness, height, length + reachBack + reachOn};
    blocks.push_back(block);
  }
  return blocks;
}

std::shared_ptr<const TrackGeometry> BuildTrackGeometry(const trackdata::TrackData& data) {
  auto& cache = GeometryCache();
  if (auto it = cache.find(data.name); it != cache.end() && it->second->data.nodes == data.nodes) return it->second;

  auto g = std::make_shared<TrackGeometry>();
  g->data = data;
  g->circuit_ = std::make_shared<WaypointCircuit>();
  g->circuit_->CacheFromPositions(data.nodes);
  g->length = g->circuit_->distances.back();

  const int rows = SampleRoute(*g);
  BuildSurface(*g, rows);
  BuildKerbs(*g, rows);
  BuildBarriers(*g, rows);
  BuildFinishStripe(*g);
  BuildTerrain(*g, rows);

  g->asphaltSurface = platform::PhysicMaterial::Create("Asphalt", 1.0f);
  g->grassSurface = platform::PhysicMaterial::Create("Grass", 0.6f);
  g->sandSurface = platform::PhysicMaterial::Create("Sand", 0.45f);
  g->barrierSurface = platform::PhysicMaterial::Create("Barrier", 0.3f);

  cache[data.name] = g;
  return g;
}
