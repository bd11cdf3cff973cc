// Each layout's own landmarks: the harbour's cranes, containers and sheds along the quays; the
// coast's lighthouse and sea stacks; the desert's mesas, cacti and rocks; the canyon's boulders
// and spires; the airfield's runway, hangars and tower; the hills' hedges, barns and silos.
// Everything stands beyond the barriers (at least a few metres past them), merged into the
// scenery cells; nothing here has a collider.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/format.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "track/layout_style.h"
#include "track/look_parts.h"

using namespace platform;

namespace tracklook::detail {

namespace {

glm::quat Yaw(float radians) { return glm::angleAxis(radians, glm::vec3(0, 1, 0)); }

// A point `offset` metres to the side of the route at `at`, on the ground.
glm::vec3 Beside(const TrackGeometry& geo, float at, float offset) {
  const RouteFrame f = geo.At(at, offset);
  return {f.position.x, Ground(geo, f.position.x, f.position.z), f.position.z};
}

float Heading(const TrackGeometry& geo, float at) {
  const RouteFrame f = geo.At(at);
  return std::atan2(f.forward.x, f.forward.z);
}

// ---------------------------------------------------------------- harbour

// A gantry crane: four legs, a portal beam, the boom reaching out over the water (local +x).
void Crane(MeshBuilder b, glm::vec3 base, float yaw) {
  const glm::vec4 paint(0.92f, 0.62f, 0.10f, 1), dark(0.25f, 0.25f, 0.28f, 1);
  b.SetTransform(base, Yaw(yaw));
  b.SetColor(paint);
  for (float x : {-5.0f, 5.0f})
    for (float z : {-4.0f, 4.0f}) b.Box({x, 11.0f, z}, {0.9f, 22.0f, 0.9f});
  b.Box({0, 22.5f, 0}, {12.0f, 1.6f, 10.0f});
  b.Box({12.0f, 25.0f, 0}, {40.0f, 1.4f, 2.0f});    // boom out over the water
  b.Box({-9.0f, 24.5f, 0}, {8.0f, 2.5f, 3.5f});     // counterweight
  b.SetColor(dark);
  b.Box({-1.0f, 27.0f, 0}, {4.0f, 3.5f, 3.0f});     // machinery house
  b.Box({22.0f, 18.0f, 0}, {0.15f, 13.0f, 0.15f});  // hoist cable
  b.Box({22.0f, 11.3f, 0}, {2.4f, 0.6f, 2.4f});     // spreader
  b.ResetTransform();
}

// A long shed with a shallow roof.
void Shed(MeshBuilder b, glm::vec3 base, float yaw, float length, int seed) {
  b.SetTransform(base, Yaw(yaw));
  const float tint = 0.08f * static_cast<float>(seed % 3);
  b.SetColor({0.62f + tint, 0.64f, 0.66f - tint, 1});
  b.Box({0, 4.0f, 0}, {14.0f, 8.0f, length});
  b.SetColor({0.30f, 0.42f, 0.55f, 1});
  b.Wedge({0, 8.6f, 0}, {14.6f, 1.2f, length + 0.6f}, {0.1f, 1.0f});
  b.SetColor({0.22f, 0.22f, 0.24f, 1});
  for (float z = -length * 0.3f; z <= length * 0.31f; z += length * 0.3f) b.Box({7.05f, 2.5f, z}, {0.1f, 5.0f, 5.0f});
  b.ResetTransform();
}

// A moored freighter: hull, deck house and a funnel.
void Ship(MeshBuilder b, glm::vec3 base, float yaw, int seed) {
  b.SetTransform(base, Yaw(yaw));
  const glm::vec4 hulls[] = {{0.55f, 0.10f, 0.08f, 1}, {0.10f, 0.18f, 0.35f, 1}, {0.12f, 0.30f, 0.22f, 1}};
  b.SetColor(hulls[seed % 3]);
  b.Wedge({0, 1.5f, 0}, {14.0f, 7.0f, 80.0f}, {1.0f, 1.06f});
  b.SetColor({0.92f, 0.92f, 0.90f, 1});
  b.Box({0, 8.5f, -30.0f}, {11.0f, 7.0f, 10.0f});
  b.SetColor({0.20f, 0.20f, 0.22f, 1});
  b.Box({0, 13.5f, -33.0f}, {2.5f, 4.0f, 2.5f});
  b.ResetTransform();
  Containers(b, base + glm::vec3(glm::vec4(0, 0, 0, 0)) + Yaw(yaw) * glm::vec3(0, 5.0f, 8.0f), yaw, 3, seed + 5);
}

void Harbour(const TrackGeometry& geo, const track::LayoutStyle& style, Cells& cells, Rng& rng) {
  const float barrier = geo.BarrierOffset();
  int cranes = 0, sheds = 0, ships = 0;
  float lastCrane = -1e9f;
  for (float at = 0.0f; at < geo.length; at += 16.0f) {
    for (float side : {-1.0f, 1.0f}) {
      const glm::vec3 quay = Beside(geo, at, side * (barrier + 16.0f));
      const glm::vec3 out = Beside(geo, at, side * (barrier + 40.0f));
      const bool seaBeyond = track::IsSea(style, geo.land, {out.x, out.z}, RouteDistance(geo, {out.x, out.z}), barrier);
      const float yaw = Heading(geo, at) + (side > 0 ? 0.0f : 3.14159f);
      if (seaBeyond) {
        // The quay's edge: cranes every so often, containers between them, ships alongside.
        if (at - lastCrane > 170.0f && cranes < 5) {
          Crane(cells.Landmark(quay), Beside(geo, at, side * (barrier + 19.0f)), yaw - 1.5708f * side * 0.0f + (side > 0 ? 0.0f : 0.0f));
          lastCrane = at;
          ++cranes;
          if (ships < 3 && cranes % 2 == 1) {
            glm::vec3 ship = Beside(geo, at, side * (barrier + 52.0f));
            ship.y = geo.waterLevel;
            Ship(cells.Landmark(ship), ship, Heading(geo, at), ships++);
          }
        } else if (rng.Next() < 0.3f) {
          const glm::vec3 base = Beside(geo, at, side * (barrier + rng.Range(6.0f, 12.0f)));
          const int stacks = 1 + static_cast<int>(rng.Next() * 3.0f), seed = static_cast<int>(at) + (side > 0 ? 1 : 0);
          cells.Both(quay, [&](MeshBuilder b, Detail) { Containers(b, base, Heading(geo, at), stacks, seed); });
        }
      } else if (rng.Next() < 0.1f && sheds < 8) {
        // Landward: sheds of the port.
        Shed(cells.Landmark(quay), Beside(geo, at, side * (barrier + 20.0f)), Heading(geo, at), rng.Range(30.0f, 50.0f), sheds++);
      }
    }
  }
}

// ---------------------------------------------------------------- coast

void Lighthouse(MeshBuilder b, glm::vec3 base) {
  b.ResetTransform();
  for (int band = 0; band < 6; ++band) {
    b.SetColor(band % 2 ? glm::vec4(0.85f, 0.12f, 0.10f, 1) : glm::vec4(0.96f, 0.96f, 0.94f, 1));
    const float r0 = 3.0f - band * 0.3f, r1 = r0 - 0.3f;
    b.CylinderY(base + glm::vec3(0, band * 3.5f, 0), r0, 3.5f, 10, r1);
  }
  b.SetColor({0.20f, 0.20f, 0.22f, 1});
  b.CylinderY(base + glm::vec3(0, 21.0f, 0), 2.4f, 0.5f, 10);
  b.SetColor({1.0f, 0.95f, 0.65f, 1});
  b.CylinderY(base + glm::vec3(0, 21.5f, 0), 1.4f, 2.2f, 8);
  b.SetColor({0.85f, 0.12f, 0.10f, 1});
  b.ConeY(base + glm::vec3(0, 23.7f, 0), 1.9f, 2.2f, 8);
  b.SetColor({0.95f, 0.95f, 0.93f, 1});
  b.Box(base + glm::vec3(5.5f, 1.6f, 0), {6.0f, 3.2f, 5.0f});  // keeper's cottage
  b.SetColor({0.55f, 0.22f, 0.18f, 1});
  b.Wedge(base + glm::vec3(5.5f, 3.8f, 0), {6.4f, 1.2f, 5.4f}, {0.05f, 1.0f});
}

void Coast(const TrackGeometry& geo, const track::LayoutStyle& style, Cells& cells, Rng& rng) {
  const float barrier = geo.BarrierOffset();
  // The lighthouse on the cliff top where the road comes closest to the sea.
  float bestAt = 0.0f, bestSea = -1e9f, bestSide = 1.0f;
  for (float at = 0.0f; at < geo.length; at += 10.0f)
    for (float side : {-1.0f, 1.0f}) {
      const RouteFrame f = geo.At(at, side * (barrier + 30.0f));
      const float toward = glm::dot(glm::vec2(f.position.x, f.position.z) - geo.land.centre, geo.land.seaward);
      if (toward > bestSea) {
        bestSea = toward;
        bestAt = at;
        bestSide = side;
      }
    }
  glm::vec3 light = Beside(geo, bestAt, bestSide * (barrier + 30.0f));
  light.y = Seat(geo, {light.x, light.z}, 8.0f);  // the tower and the cottage beside it
  Lighthouse(cells.Landmark(light), light);
  // Sea stacks and rocks off the cliffs.
  const float size = geo.terrain ? geo.terrain->size.x : 0.0f;
  for (int k = 0, placed = 0; k < 400 && placed < 26; ++k) {
    const glm::vec2 p(geo.terrainCorner.x + rng.Range(0, size), geo.terrainCorner.z + rng.Range(0, size));
    const float ground = Ground(geo, p.x, p.y);
    if (ground > geo.waterLevel - 2.0f) continue;
    const glm::vec3 base(p.x, ground, p.y);
    const float yaw = rng.Range(0, 6.28f);
    const glm::vec3 size(rng.Range(3, 7), rng.Range(6, 14), rng.Range(3, 7));
    cells.Both(base, [&](MeshBuilder b, Detail d) {
      b.SetTransform(base, Yaw(yaw), size);
      b.SetColor({0.50f, 0.46f, 0.42f, 1});
      Prism(b, {0, 0, 0}, 1.0f, 1.0f, d == Detail::Far ? 4 : 5, 0.6f, true);
      b.ResetTransform();
    });
    ++placed;
  }
  (void)style;
}

// ---------------------------------------------------------------- desert and canyon

void Mesa(MeshBuilder b, glm::vec3 base, float s, float yaw) {
  b.SetTransform(base, Yaw(yaw), glm::vec3(s));
  b.SetColor({0.72f, 0.42f, 0.26f, 1});
  b.CylinderY({0, -2.0f, 0}, 30.0f, 18.0f, 7, 26.0f);
  b.SetColor({0.80f, 0.52f, 0.32f, 1});
  b.CylinderY({0, 16.0f, 0}, 26.0f, 10.0f, 7, 22.0f);
  b.ResetTransform();
}

void Desert(const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const float barrier = geo.BarrierOffset(), size = geo.terrain ? geo.terrain->size.x : 0.0f;
  int cacti = 0, rocks = 0, mesas = 0;
  for (int k = 0; k < 6000 && (cacti < 220 || rocks < 90 || mesas < 7); ++k) {
    const glm::vec2 p(geo.terrainCorner.x + rng.Range(10, size - 10), geo.terrainCorner.z + rng.Range(10, size - 10));
    const float d = RouteDistance(geo, p);
    if (d < barrier + 8.0f) continue;
    const glm::vec3 base(p.x, Ground(geo, p.x, p.y), p.y);
    if (d > 230.0f && mesas < 7 && rng.Next() < 0.05f) {
      const float s = rng.Range(0.7f, 1.3f);
      const glm::vec3 seat(p.x, Seat(geo, p, 26.0f * s), p.y);  // the mesa's foot on the dunes' lowest
      Mesa(cells.Landmark(seat), seat, s, rng.Range(0, 6.28f));
      ++mesas;
    } else if (d < 260.0f && cacti < 220 && rng.Next() < 0.6f) {
      const float s = rng.Range(0.8f, 1.4f), hue = rng.Next();
      const glm::vec3 base(p.x, Seat(geo, p, 0.4f * s), p.y);
      cells.Both(base, [&](MeshBuilder b, Detail dt) { Cactus(b, base, s, hue, dt); });
      ++cacti;
    } else if (rocks < 90) {
      const float s = rng.Range(1.0f, 3.0f), yaw = rng.Range(0, 6.28f);
      cells.Both(base, [&](MeshBuilder b, Detail dt) { Rock(b, base, s, yaw, {0.66f, 0.50f, 0.36f, 1.0f}, dt); });
      ++rocks;
    }
  }
}

void Canyon(const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const float barrier = geo.BarrierOffset();
  // Boulders fallen at the foot of the walls, spires on the slopes.
  for (float at = 0.0f; at < geo.length; at += 9.0f)
    for (float side : {-1.0f, 1.0f}) {
      if (rng.Next() < 0.45f) {
        const glm::vec3 base = Beside(geo, at, side * (barrier + rng.Range(4.0f, 9.0f)));
        const float s = rng.Range(0.8f, 2.2f), yaw = rng.Range(0, 6.28f);
        cells.Both(base, [&](MeshBuilder b, Detail d) { Rock(b, base, s, yaw, {0.58f, 0.36f, 0.24f, 1.0f}, d); });
      }
      if (rng.Next() < 0.12f) {
        const glm::vec3 base = Beside(geo, at, side * (barrier + rng.Range(20.0f, 40.0f)));
        const float s = rng.Range(1.5f, 3.0f), hue = rng.Next();
        cells.Both(base, [&](MeshBuilder b, Detail d) { Spire(b, base, s, hue, d); });
      }
    }
}

// ---------------------------------------------------------------- airfield

void Hangar(MeshBuilder b, glm::vec3 base, float yaw, int seed) {
  b.SetTransform(base, Yaw(yaw));
  b.SetColor(seed % 2 ? glm::vec4(0.70f, 0.72f, 0.74f, 1) : glm::vec4(0.55f, 0.60f, 0.52f, 1));
  b.CylinderX({0, 0, 0}, 14.0f, 40.0f, 10);  // half buried: an arched roof
  b.SetColor({0.25f, 0.26f, 0.28f, 1});
  b.Box({20.1f, 5.0f, 0}, {0.2f, 10.0f, 18.0f});  // doors on the apron side
  b.ResetTransform();
}

void Tower(MeshBuilder b, glm::vec3 base) {
  b.ResetTransform();
  b.SetColor({0.88f, 0.88f, 0.86f, 1});
  b.Box(base + glm::vec3(0, 9.0f, 0), {5.0f, 18.0f, 5.0f});
  b.SetColor({0.25f, 0.45f, 0.55f, 1});
  b.Wedge(base + glm::vec3(0, 19.5f, 0), {8.0f, 3.0f, 8.0f}, {1.12f, 1.12f});
  b.SetColor({0.30f, 0.30f, 0.32f, 1});
  b.Box(base + glm::vec3(0, 21.3f, 0), {9.4f, 0.6f, 9.4f});
  b.SetColor({0.85f, 0.15f, 0.10f, 1});
  b.Box(base + glm::vec3(0, 23.0f, 0), {0.3f, 3.0f, 0.3f});
}

void Plane(MeshBuilder b, glm::vec3 base, float yaw, int seed) {
  b.SetTransform(base, Yaw(yaw));
  const glm::vec4 livery[] = {{0.95f, 0.95f, 0.95f, 1}, {0.95f, 0.85f, 0.15f, 1}};
  b.SetColor(livery[seed % 2]);
  b.Box({0, 2.2f, 0}, {2.2f, 2.2f, 16.0f});
  b.Box({0, 2.2f, 1.0f}, {18.0f, 0.3f, 3.0f});   // wings
  b.Box({0, 3.6f, -7.0f}, {0.3f, 3.0f, 2.0f});   // fin
  b.Box({0, 2.6f, -7.3f}, {6.0f, 0.25f, 1.6f});  // tailplane
  b.SetColor({0.15f, 0.15f, 0.18f, 1});
  b.Box({0, 2.7f, 6.0f}, {2.0f, 0.6f, 2.0f});    // cockpit glass
  b.Box({0, 0.5f, 4.0f}, {0.3f, 1.0f, 0.3f});
  b.ResetTransform();
}

// A flat rectangle laid on the terrain `lift` metres above it: `mid` its centre, `along` (unit)
// its length's direction, in pieces of at most `piece` metres along and across so that it follows
// the ground's rise and fall.
void Draped(MeshBuilder& b, const TrackGeometry& geo, glm::vec2 mid, glm::vec2 along, float length, float width,
            float lift, float piece = 20.0f) {
  const glm::vec2 across(along.y, -along.x);
  const int rows = std::max(1, static_cast<int>(std::ceil(length / piece)));
  const int columns = std::max(1, static_cast<int>(std::ceil(width / piece)));
  auto at = [&](int i, int j) {
    const glm::vec2 p = mid + along * (length * (static_cast<float>(i) / static_cast<float>(rows) - 0.5f)) +
                        across * (width * (static_cast<float>(j) / static_cast<float>(columns) - 0.5f));
    return glm::vec3(p.x, Ground(geo, p.x, p.y) + lift, p.y);
  };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}

// A runway with its markings and numbers, centred at `mid` along `along`, laid on the ground; its
// apron (when asked for) on the side `across` points to. Flat paint: nothing to collide with.
void Runway(GameObject& root, const TrackGeometry& geo, Cells& cells, glm::vec2 mid, glm::vec2 along, glm::vec2 across,
            float length, float width, bool apron) {
  constexpr float kSurface = 0.15f, kPaint = 0.25f;  // metres above the ground
  const glm::vec2 side(along.y, -along.x);  // Draped's own "across"
  const glm::vec3 centre(mid.x, Ground(geo, mid.x, mid.y), mid.y);
  MeshBuilder b = cells.Landmark(centre);
  b.SetColor({0.26f, 0.26f, 0.28f, 1});
  Draped(b, geo, mid, along, length, width, kSurface);
  if (apron) {
    b.SetColor({0.30f, 0.31f, 0.33f, 1});
    Draped(b, geo, mid + across * (width * 0.5f + 15.0f), along, length * 0.5f, 30.0f, kSurface - 0.02f, 25.0f);
  }
  b.SetColor({0.95f, 0.95f, 0.93f, 1});
  auto paint = [&](float x, float z, float w, float l) { Draped(b, geo, mid + side * x + along * z, along, l, w, kPaint); };
  for (float z = -length * 0.5f + 60.0f; z < length * 0.5f - 60.0f; z += 30.0f) paint(0.0f, z, 0.9f, 15.0f);  // centre line
  for (float end : {-1.0f, 1.0f}) {
    for (int k = 0; k < 8; ++k) {  // threshold bars
      const float x = -width * 0.5f + 4.0f + static_cast<float>(k) * (width - 8.0f) / 7.0f;
      paint(x, end * (length * 0.5f - 20.0f), 1.8f, 28.0f);
    }
    paint(0.0f, end * (length * 0.5f - 90.0f), width - 10.0f, 3.0f);  // aiming bar
  }
  for (float s : {-1.0f, 1.0f}) paint(s * (width * 0.5f - 1.0f), 0.0f, 0.6f, length - 10.0f);  // edge lines
  // Runway numbers, lying flat at each end, read on the approach.
  const glm::vec3 fwd3(along.x, 0, along.y);
  const float yaw = std::atan2(along.x, along.y);
  for (float end : {-1.0f, 1.0f}) {
    GameObject* t = CreateObject("RunwayNumber", &root.transform());
    t->layer = root.layer;
    const glm::vec2 p = mid + along * (end * (length * 0.5f - 60.0f));
    t->transform().SetPosition({p.x, Ground(geo, p.x, p.y) + kPaint + 0.05f, p.y});
    t->transform().SetRotation(Maths::LookRotation(glm::vec3(0, -1, 0), fwd3 * -end));
    auto* text = t->AddComponent<TextMesh>();
    const int heading = static_cast<int>(std::lround(glm::degrees(yaw + (end > 0 ? 3.14159f : 0.0f)) / 10.0f + 36.0f)) % 36;
    text->text = platform::Format::Pad2(heading == 0 ? 36 : heading);  // runway numbers: two digits
    text->characterSize = 14.0f;
    text->color = {0.95f, 0.95f, 0.93f, 1.0f};
  }
}

// The route's longest straight: the run of samples whose heading stays within a few degrees of
// the first one's. Returns its first and last sample.
std::pair<size_t, size_t> LongestStraight(const TrackGeometry& geo) {
  const auto& s = geo.samples;
  const size_t n = s.size();
  size_t bestFrom = 0, bestLength = 0;
  for (size_t i = 0; i < n; i += 4) {
    const glm::vec2 d0 = glm::normalize(glm::vec2(s[i].forward.x, s[i].forward.z));
    size_t k = 1;
    while (k < n && glm::dot(d0, glm::normalize(glm::vec2(s[(i + k) % n].forward.x, s[(i + k) % n].forward.z))) > 0.9985f) ++k;
    if (k > bestLength) {
      bestLength = k;
      bestFrom = i;
    }
  }
  return {bestFrom, (bestFrom + bestLength - 1) % n};
}

// Paint on the road between route distances at0 and at1, from x0 to x1 metres right of the
// centre line, 2 cm over the surface (pieces of at most 10 m so that it follows the road's rise).
void RoadPaint(MeshBuilder& b, const TrackGeometry& geo, float at0, float at1, float x0, float x1) {
  if (at1 < at0) std::swap(at0, at1);  // faces up whichever way it was given
  if (x1 < x0) std::swap(x0, x1);
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(at1 - at0) / 10.0f)));
  auto at = [&](int i, float x) {
    return geo.At(at0 + (at1 - at0) * static_cast<float>(i) / static_cast<float>(pieces), x).position + glm::vec3(0, 0.02f, 0);
  };
  for (int i = 0; i < pieces; ++i) b.Quad(at(i, x0), at(i + 1, x0), at(i + 1, x1), at(i, x1));
}

// The longest straight is the airfield's main runway: threshold bars across the road at both
// ends, aiming blocks, and the runway's numbers, painted on the road where the riders see them.
void RunwayOnTheRoad(GameObject& root, const TrackGeometry& geo, Cells& cells, size_t first, size_t last) {
  const float start = geo.samples[first].at;
  float end = geo.samples[last].at;
  if (end < start) end += geo.length;
  if (end - start < 300.0f) return;
  const float half = geo.HalfRoad();
  MeshBuilder b = cells.Landmark(geo.At((start + end) * 0.5f).position);
  b.SetColor({0.97f, 0.97f, 0.95f, 1});
  for (float dir : {1.0f, -1.0f}) {
    const float edge = dir > 0 ? start + 15.0f : end - 15.0f;
    for (int k = 0; k < 6; ++k) {  // threshold bars, clear of the centre line
      const float x = -half + 1.2f + static_cast<float>(k) * (half - 2.4f) / 2.6f;
      const float x1 = x + 1.1f;
      if (x < 0.6f && x1 > -0.6f) continue;
      RoadPaint(b, geo, edge, edge + dir * 30.0f, x, x1);
    }
    for (float side : {-1.0f, 1.0f})  // aiming point blocks
      RoadPaint(b, geo, edge + dir * 150.0f, edge + dir * 180.0f, side * 2.6f, side * 3.8f);
    // The number of the heading it is landed on, read on the approach.
    const RouteFrame f = geo.At(edge + dir * 65.0f);
    const glm::vec3 fwd = glm::normalize(glm::vec3(f.forward.x, 0, f.forward.z)) * dir;
    GameObject* t = CreateObject("RunwayNumber", &root.transform());
    t->layer = root.layer;
    t->transform().SetPosition(f.position + glm::vec3(0, 0.04f, 0));
    t->transform().SetRotation(Maths::LookRotation(glm::vec3(0, -1, 0), fwd));
    auto* text = t->AddComponent<TextMesh>();
    const int heading = static_cast<int>(std::lround(glm::degrees(std::atan2(fwd.x, fwd.z)) / 10.0f + 36.0f)) % 36;
    text->text = platform::Format::Pad2(heading == 0 ? 36 : heading);
    text->characterSize = 9.0f;
    text->color = {0.97f, 0.97f, 0.95f, 1.0f};
  }
}

void Airfield(GameObject& root, const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const glm::vec2 c = geo.land.centre, half = geo.land.halfExtent;
  const float barrier = geo.BarrierOffset();
  const RouteFrame line = geo.At(geo.data.finishLine);
  // Hangars and the tower stand beside the start, on the side away from the middle of the route,
  // so that the grid lines up in front of them.
  const float out = glm::dot(glm::vec2(line.position.x, line.position.z) - c, glm::vec2(line.right.x, line.right.z)) > 0.0f ? 1.0f : -1.0f;

  // The main runway lies beside the longest straight, a few metres past its barrier, so that its
  // markings run alongside the riders there; on whichever side leaves it (and its apron) clear of
  // every other part of the route and of the hangars.
  const auto [first, last] = LongestStraight(geo);
  const RouteFrame a = geo.samples[first], b = geo.samples[last];
  const glm::vec2 pa(a.position.x, a.position.z), pb(b.position.x, b.position.z);
  const glm::vec2 along = glm::normalize(pb - pa), right(along.y, -along.x);
  constexpr float kWidth = 45.0f, kApron = 30.0f, kGap = 8.0f;
  const float straight = glm::length(pb - pa);
  const glm::vec2 lineAt(line.position.x, line.position.z);
  const bool startOnIt = std::abs(glm::dot(lineAt - pa, right)) < 2.0f && glm::dot(lineAt - pa, along) > -10.0f &&
                         glm::dot(lineAt - pa, along) < straight + 10.0f;
  // Clear: the runway's edges, centre line and the apron's far edge keep off every barrier.
  auto clear = [&](glm::vec2 mid, glm::vec2 side, float length) {
    for (float t = -0.5f; t <= 0.501f; t += 0.05f)
      for (float across : {-kWidth * 0.5f, 0.0f, kWidth * 0.5f, kWidth * 0.5f + kApron})
        if (RouteDistance(geo, mid + along * (t * length) + side * across) < barrier + kGap - 1.0f) return false;
    return true;
  };
  glm::vec2 mid(0.0f), side(0.0f);
  float length = std::min(1000.0f, straight - 40.0f);
  bool placed = false;
  while (!placed && length >= 300.0f) {
    for (float sgn : {-out, out}) {
      if (startOnIt && sgn == out) continue;  // the hangars' side
      const glm::vec2 sd = right * sgn;
      const glm::vec2 m = (pa + pb) * 0.5f + sd * (barrier + kGap + kWidth * 0.5f);
      if (clear(m, sd, length)) {
        mid = m;
        side = sd;
        placed = true;
        break;
      }
    }
    if (!placed) length -= 100.0f;
  }
  const glm::vec2 runwayAlong = placed ? along : (half.y > half.x ? glm::vec2(0, 1) : glm::vec2(1, 0));
  if (!placed) {  // no room beside the route: out past its long side, as a plain airfield would
    const glm::vec2 ac = half.y > half.x ? glm::vec2(1, 0) : glm::vec2(0, 1);
    length = std::min(1000.0f, 2.0f * std::max(half.x, half.y) + 100.0f);
    mid = c + ac * ((half.y > half.x ? half.x : half.y) + 100.0f);
    side = ac;
  }
  Runway(root, geo, cells, mid, runwayAlong, side, length, kWidth, true);
  RunwayOnTheRoad(root, geo, cells, first, last);
  // A second, shorter runway out past the other long side of the route.
  {
    const bool alongZ = half.y > half.x;
    const glm::vec2 ax = alongZ ? glm::vec2(0, 1) : glm::vec2(1, 0), ac = alongZ ? glm::vec2(1, 0) : glm::vec2(0, 1);
    const float far = (alongZ ? half.x : half.y) + 100.0f;
    const glm::vec2 other = glm::dot(mid - c, ac) > 0.0f ? c - ac * far : c + ac * far;
    const float len2 = std::min(1000.0f, 2.0f * std::max(half.x, half.y) + 100.0f) * 0.8f;
    Runway(root, geo, cells, other, ax, glm::dot(mid - c, ac) > 0.0f ? -ac : ac, len2, kWidth * 0.8f, false);
  }
  // Parked planes on the main runway's apron.
  const float y = Ground(geo, mid.x, mid.y) + 0.25f;
  const float yaw = std::atan2(runwayAlong.x, runwayAlong.y);
  for (int k = 0; k < 2; ++k) {
    const glm::vec2 p = mid + side * (kWidth * 0.5f + kApron * 0.5f) + runwayAlong * ((k ? 1.0f : -1.0f) * 45.0f);
    const glm::vec3 base(p.x, y, p.y);
    Plane(cells.Landmark(base), base, yaw + 1.5708f + rng.Range(-0.3f, 0.3f), k);
  }
  const float along0 = std::atan2(line.forward.x, line.forward.z);
  for (int k = 0; k < 3; ++k) {
    glm::vec3 base = Beside(geo, geo.data.finishLine + (k - 1) * 42.0f - 30.0f, out * (barrier + 34.0f));
    base.y -= 1.0f;
    Hangar(cells.Landmark(base), base, along0 + (out > 0 ? 3.14159f : 0.0f), k);
  }
  Tower(cells.Landmark(Beside(geo, geo.data.finishLine + 60.0f, out * (barrier + 26.0f))),
        Beside(geo, geo.data.finishLine + 60.0f, out * (barrier + 26.0f)));
}

// ---------------------------------------------------------------- hills

void Barn(MeshBuilder b, glm::vec3 base, float yaw) {
  b.SetTransform(base, Yaw(yaw));
  b.SetColor({0.62f, 0.16f, 0.12f, 1});
  b.Box({0, 3.5f, 0}, {10.0f, 7.0f, 16.0f});
  b.SetColor({0.30f, 0.30f, 0.32f, 1});
  b.Wedge({0, 8.3f, 0}, {10.8f, 2.6f, 16.6f}, {0.05f, 1.0f});
  b.SetColor({0.78f, 0.78f, 0.76f, 1});
  b.CylinderY({8.5f, 0, 4.0f}, 2.2f, 12.0f, 8);  // silo
  b.ConeY({8.5f, 12.0f, 4.0f}, 2.4f, 1.6f, 8);
  b.ResetTransform();
}

// A hedge from a to b (x/z) in `pieces` straight pieces, each corner on the terrain: 1.1 m above it,
// its foot 0.3 m below, so that it sits on slopes and humps alike; end faces close it when `ends`.
void Hedge(MeshBuilder& b, const TrackGeometry& geo, glm::vec2 a, glm::vec2 e, int pieces, bool ends) {
  const glm::vec2 along = e - a;
  const float len = glm::length(along);
  if (len < 1e-3f) return;
  const glm::vec2 dir = along / len, across = glm::vec2(-dir.y, dir.x) * 0.6f;
  auto at = [&](float t, float side, float up) {
    const glm::vec2 p = a + along * t + across * side;
    return glm::vec3(p.x, Ground(geo, p.x, p.y) + up, p.y);
  };
  constexpr float kTop = 1.1f, kFoot = -0.3f;
  for (int i = 0; i < pieces; ++i) {
    const float t0 = static_cast<float>(i) / static_cast<float>(pieces), t1 = static_cast<float>(i + 1) / static_cast<float>(pieces);
    const glm::vec3 l0 = at(t0, -1, kTop), l1 = at(t1, -1, kTop), r0 = at(t0, 1, kTop), r1 = at(t1, 1, kTop);
    b.Quad(l0, r0, r1, l1);                                   // top
    b.Quad(at(t0, -1, kFoot), l0, l1, at(t1, -1, kFoot));     // left side
    b.Quad(at(t1, 1, kFoot), r1, r0, at(t0, 1, kFoot));       // right side
  }
  if (!ends) return;
  b.Quad(at(0, 1, kFoot), at(0, 1, kTop), at(0, -1, kTop), at(0, -1, kFoot));
  b.Quad(at(1, -1, kFoot), at(1, -1, kTop), at(1, 1, kTop), at(1, 1, kFoot));
}

void Hills(const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const float barrier = geo.BarrierOffset(), size = geo.terrain ? geo.terrain->size.x : 0.0f;
  // Hedges on the field boundaries (the same skewed grid the terrain's paint uses), in pieces
  // that follow the ground, near enough to the road to be seen.
  const glm::vec2 u(0.94f, -0.34f), v(0.34f, 0.94f);  // the grid's axes in world x/z
  auto hedge = [&](glm::vec2 a, glm::vec2 b) {
    const glm::vec2 m = (a + b) * 0.5f;
    const float d = RouteDistance(geo, m);
    if (d < barrier + 10.0f || d > 210.0f) return;
    const glm::vec3 mid(m.x, Ground(geo, m.x, m.y), m.y);
    cells.Both(mid, [&](MeshBuilder mb, Detail dt) {
      mb.SetColor({0.16f, 0.34f, 0.14f, 1});
      Hedge(mb, geo, a, b, dt == Detail::Near ? 3 : 1, dt == Detail::Near);
    });
  };
  // World point of grid coordinates (q.x along u in 70 m plots, q.y along v in 45 m plots).
  auto world = [&](float qx, float qy) { return u * qx + v * qy; };
  const glm::vec2 c0(geo.terrainCorner.x, geo.terrainCorner.z);
  const glm::vec2 lo = c0 - glm::vec2(size * 0.5f), hi = c0 + glm::vec2(size * 1.5f);
  const float qmin = std::min({glm::dot(lo, u), glm::dot(hi, u), glm::dot(glm::vec2(lo.x, hi.y), u), glm::dot(glm::vec2(hi.x, lo.y), u)});
  const float qmax = std::max({glm::dot(lo, u), glm::dot(hi, u), glm::dot(glm::vec2(lo.x, hi.y), u), glm::dot(glm::vec2(hi.x, lo.y), u)});
  const float rmin = std::min({glm::dot(lo, v), glm::dot(hi, v), glm::dot(glm::vec2(lo.x, hi.y), v), glm::dot(glm::vec2(hi.x, lo.y), v)});
  const float rmax = std::max({glm::dot(lo, v), glm::dot(hi, v), glm::dot(glm::vec2(lo.x, hi.y), v), glm::dot(glm::vec2(hi.x, lo.y), v)});
  auto inside = [&](glm::vec2 p) { return p.x > c0.x && p.y > c0.y && p.x < c0.x + size && p.y < c0.y + size; };
  for (float qx = std::floor(qmin / 70.0f) * 70.0f; qx < qmax; qx += 70.0f)
    for (float qy = rmin; qy < rmax; qy += 15.0f) {
      const glm::vec2 a = world(qx, qy), b = world(qx, qy + 15.0f);
      if (inside(a) && inside(b)) hedge(a, b);
    }
  for (float qy = std::floor(rmin / 45.0f) * 45.0f; qy < rmax; qy += 45.0f)
    for (float qx = qmin; qx < qmax; qx += 15.0f) {
      const glm::vec2 a = world(qx, qy), b = world(qx + 15.0f, qy);
      if (inside(a) && inside(b)) hedge(a, b);
    }
  // Farmsteads.
  for (int k = 0, placed = 0; k < 400 && placed < 6; ++k) {
    const glm::vec2 p(c0.x + rng.Range(30, size - 30), c0.y + rng.Range(30, size - 30));
    const float d = RouteDistance(geo, p);
    if (d < barrier + 40.0f || d > 260.0f) continue;
    const glm::vec3 base(p.x, Seat(geo, p, 11.0f), p.y);
    Barn(cells.Landmark(base), base, std::atan2(u.x, u.y));
    ++placed;
  }
}

}  // namespace

void Cactus(MeshBuilder b, glm::vec3 base, float s, float hue, Detail d) {
  b.ResetTransform();
  const glm::vec4 green(0.22f + 0.08f * hue, 0.42f + 0.06f * hue, 0.20f, 1);
  b.SetColor(green);
  const int sides = d == Detail::Far ? 4 : 6;
  Prism(b, base, 0.35f * s, 4.2f * s, sides, 0.3f * s, true);
  for (float side : {-1.0f, 1.0f}) {
    const float h = (1.4f + hue * 0.8f + (side > 0 ? 0.6f : 0.0f)) * s;
    if (d == Detail::Near) b.Box(base + glm::vec3(side * 0.6f * s, h, 0), {0.9f * s, 0.45f * s, 0.45f * s});
    else OpenBox(b, base + glm::vec3(side * 0.6f * s, h - 0.22f * s, 0), {0.9f * s, 0.45f * s, 0.45f * s});
    Prism(b, base + glm::vec3(side * 1.0f * s, h, 0), 0.24f * s, 1.4f * s, sides - 1, 0.2f * s, true);
  }
}

void Spire(MeshBuilder b, glm::vec3 base, float s, float hue, Detail d) {
  b.ResetTransform();
  b.SetColor({0.60f + 0.1f * hue, 0.36f + 0.05f * hue, 0.24f, 1});
  if (d == Detail::Far) {
    Prism(b, base - glm::vec3(0, 1.0f, 0), 1.6f * s, 9.0f * s, 4, 0.5f * s, true);
    return;
  }
  Prism(b, base - glm::vec3(0, 1.0f, 0), 1.6f * s, 5.0f * s, 5, 1.1f * s, false);
  b.SetColor({0.70f + 0.1f * hue, 0.44f, 0.30f, 1});
  Prism(b, base + glm::vec3(0, 4.0f * s - 1.0f, 0), 1.1f * s, 4.0f * s, 5, 0.5f * s, true);
}

void Containers(MeshBuilder b, glm::vec3 base, float yaw, int stacks, int seed) {
  const glm::vec4 colours[] = {{0.75f, 0.15f, 0.10f, 1}, {0.10f, 0.35f, 0.65f, 1}, {0.15f, 0.50f, 0.25f, 1},
                               {0.85f, 0.60f, 0.10f, 1}, {0.55f, 0.55f, 0.58f, 1}, {0.45f, 0.20f, 0.45f, 1}};
  b.SetTransform(base, Yaw(yaw));
  for (int k = 0; k < stacks; ++k) {
    const int high = 1 + (seed + k) % 2;
    for (int level = 0; level < high; ++level) {
      b.SetColor(colours[static_cast<size_t>((seed * 3 + k * 5 + level * 7) % 6)]);
      OpenBox(b, {(k - (stacks - 1) * 0.5f) * 2.6f, 1.3f + level * 2.6f, 0}, {2.44f, 2.55f, 12.0f});
    }
  }
  b.ResetTransform();
}

void DressLand(GameObject& root, const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const track::LayoutStyle& style = track::StyleOf(geo.data.name);
  switch (style.land) {
    case track::Land::Harbour: Harbour(geo, style, cells, rng); break;
    case track::Land::Coast: Coast(geo, style, cells, rng); break;
    case track::Land::Dunes: Desert(geo, cells, rng); break;
    case track::Land::Canyon: Canyon(geo, cells, rng); break;
    case track::Land::Airfield: Airfield(root, geo, cells, rng); break;
    case track::Land::Farmland: Hills(geo, cells, rng); break;
    case track::Land::Meadow:
    case track::Land::Forest: break;
  }
}

}  // namespace tracklook::detail
