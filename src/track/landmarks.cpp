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
          Containers(cells.At(quay), Beside(geo, at, side * (barrier + rng.Range(6.0f, 12.0f))), Heading(geo, at),
                     1 + static_cast<int>(rng.Next() * 3.0f), static_cast<int>(at) + (side > 0 ? 1 : 0));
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
  const glm::vec3 light = Beside(geo, bestAt, bestSide * (barrier + 30.0f));
  Lighthouse(cells.Landmark(light), light);
  // Sea stacks and rocks off the cliffs.
  const float size = geo.terrain ? geo.terrain->size.x : 0.0f;
  for (int k = 0, placed = 0; k < 400 && placed < 26; ++k) {
    const glm::vec2 p(geo.terrainCorner.x + rng.Range(0, size), geo.terrainCorner.z + rng.Range(0, size));
    const float ground = Ground(geo, p.x, p.y);
    if (ground > geo.waterLevel - 2.0f) continue;
    const glm::vec3 base(p.x, ground, p.y);
    MeshBuilder b = cells.At(base);
    b.SetTransform(base, Yaw(rng.Range(0, 6.28f)), glm::vec3(rng.Range(3, 7), rng.Range(6, 14), rng.Range(3, 7)));
    b.SetColor({0.50f, 0.46f, 0.42f, 1});
    b.CylinderY({0, 0, 0}, 1.0f, 1.0f, 5, 0.6f);
    b.ResetTransform();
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
      Mesa(cells.Landmark(base), base, rng.Range(0.7f, 1.3f), rng.Range(0, 6.28f));
      ++mesas;
    } else if (d < 260.0f && cacti < 220 && rng.Next() < 0.6f) {
      Cactus(cells.At(base), base, rng.Range(0.8f, 1.4f), rng.Next());
      ++cacti;
    } else if (rocks < 90) {
      Rock(cells.At(base), base, rng.Range(1.0f, 3.0f), rng.Range(0, 6.28f), {0.66f, 0.50f, 0.36f, 1.0f});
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
        Rock(cells.At(base), base, rng.Range(0.8f, 2.2f), rng.Range(0, 6.28f), {0.58f, 0.36f, 0.24f, 1.0f});
      }
      if (rng.Next() < 0.12f) {
        const glm::vec3 base = Beside(geo, at, side * (barrier + rng.Range(20.0f, 40.0f)));
        Spire(cells.At(base), base, rng.Range(1.5f, 3.0f), rng.Next());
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

// A runway with its markings and numbers, centred at `mid` along `along`; its apron (when asked
// for) on the side `across` points to.
void Runway(GameObject& root, const TrackGeometry& geo, Cells& cells, glm::vec2 mid, glm::vec2 along, glm::vec2 across,
            float length, float width, bool apron) {
  const float y = Ground(geo, mid.x, mid.y) + 0.25f;
  const float yaw = std::atan2(along.x, along.y);
  const glm::vec3 centre(mid.x, y, mid.y);
  MeshBuilder b = cells.Landmark(centre);
  b.SetTransform(centre, Yaw(yaw));
  b.SetColor({0.26f, 0.26f, 0.28f, 1});
  b.Box({0, -0.6f, 0}, {width, 1.4f, length});
  if (apron) {
    // The apron on the far side from the route: local +x or -x, whichever points along `across`.
    const glm::vec3 localX = Yaw(yaw) * glm::vec3(1, 0, 0);
    const float away = glm::dot(glm::vec2(localX.x, localX.z), across) > 0.0f ? 1.0f : -1.0f;
    b.SetColor({0.30f, 0.31f, 0.33f, 1});
    b.Box({away * (width * 0.5f + 25.0f), -0.62f, 0}, {50.0f, 1.4f, length * 0.5f});
  }
  b.SetColor({0.95f, 0.95f, 0.93f, 1});
  for (float z = -length * 0.5f + 60.0f; z < length * 0.5f - 60.0f; z += 30.0f) b.Box({0, 0.11f, z}, {0.9f, 0.02f, 15.0f});
  for (float end : {-1.0f, 1.0f}) {
    for (int k = 0; k < 8; ++k) {  // threshold bars
      const float x = -width * 0.5f + 4.0f + k * (width - 8.0f) / 7.0f;
      b.Box({x, 0.11f, end * (length * 0.5f - 20.0f)}, {1.8f, 0.02f, 28.0f});
    }
    b.Box({0, 0.11f, end * (length * 0.5f - 90.0f)}, {width - 10.0f, 0.02f, 3.0f});
  }
  for (float side : {-1.0f, 1.0f}) b.Box({side * (width * 0.5f - 1.0f), 0.11f, 0}, {0.6f, 0.02f, length - 10.0f});
  b.ResetTransform();
  // Runway numbers, lying flat at each end, read on the approach.
  const glm::vec3 fwd3(along.x, 0, along.y);
  for (float end : {-1.0f, 1.0f}) {
    GameObject* t = CreateObject("RunwayNumber", &root.transform());
    t->layer = root.layer;
    t->transform().SetPosition(centre + fwd3 * (end * (length * 0.5f - 60.0f)) + glm::vec3(0, 0.14f, 0));
    t->transform().SetRotation(Maths::LookRotation(glm::vec3(0, -1, 0), fwd3 * -end));
    auto* text = t->AddComponent<TextMesh>();
    const int heading = static_cast<int>(std::lround(glm::degrees(yaw + (end > 0 ? 3.14159f : 0.0f)) / 10.0f + 36.0f)) % 36;
    text->text = platform::Format::Pad2(heading == 0 ? 36 : heading);  // runway numbers: two digits
    text->characterSize = 14.0f;
    text->color = {0.95f, 0.95f, 0.93f, 1.0f};
  }
}

void Airfield(GameObject& root, const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const glm::vec2 c = geo.land.centre, half = geo.land.halfExtent;
  // Two parallel runways along the route's long sides, outside it.
  const bool alongZ = half.y > half.x;
  const glm::vec2 along = alongZ ? glm::vec2(0, 1) : glm::vec2(1, 0), across = alongZ ? glm::vec2(1, 0) : glm::vec2(0, 1);
  const float length = std::min(1000.0f, 2.0f * std::max(half.x, half.y) + 100.0f), width = 45.0f;
  // Far enough out to leave room for the hangars by the start.
  const float offset = (alongZ ? half.x : half.y) + 100.0f;
  const glm::vec2 mid = c + across * offset;
  Runway(root, geo, cells, mid, along, across, length, width, true);
  Runway(root, geo, cells, c - across * offset, along, -across, length * 0.8f, width * 0.8f, false);
  const float y = Ground(geo, mid.x, mid.y) + 0.25f;
  const float yaw = std::atan2(along.x, along.y);
  // Parked planes on the apron.
  for (int k = 0; k < 2; ++k) {
    const glm::vec2 p = mid + across * (width * 0.5f + 28.0f) + along * ((k ? 1.0f : -1.0f) * 45.0f);
    const glm::vec3 base(p.x, y, p.y);
    Plane(cells.Landmark(base), base, yaw + 1.5708f + rng.Range(-0.3f, 0.3f), k);
  }
  // Hangars and the tower beside the start, on the side away from the middle of the route, so
  // that the grid lines up in front of them.
  const float barrier = geo.BarrierOffset();
  const RouteFrame line = geo.At(geo.data.finishLine);
  const float out = glm::dot(glm::vec2(line.position.x, line.position.z) - c, glm::vec2(line.right.x, line.right.z)) > 0.0f ? 1.0f : -1.0f;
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

void Hills(const TrackGeometry& geo, Cells& cells, Rng& rng) {
  const float barrier = geo.BarrierOffset(), size = geo.terrain ? geo.terrain->size.x : 0.0f;
  // Hedges on the field boundaries (the same skewed grid the terrain's paint uses), in pieces
  // that follow the ground, near enough to the road to be seen.
  const glm::vec2 u(0.94f, -0.34f), v(0.34f, 0.94f);  // the grid's axes in world x/z
  auto hedge = [&](glm::vec2 a, glm::vec2 b) {
    const glm::vec2 m = (a + b) * 0.5f;
    const float d = RouteDistance(geo, m);
    if (d < barrier + 10.0f || d > 210.0f) return;
    const glm::vec3 pa(a.x, Ground(geo, a.x, a.y), a.y), pb(b.x, Ground(geo, b.x, b.y), b.y);
    MeshBuilder mb = cells.At((pa + pb) * 0.5f);
    const glm::vec3 dir = pb - pa;
    mb.SetTransform((pa + pb) * 0.5f + glm::vec3(0, 0.35f, 0), Maths::LookRotation(glm::normalize(dir), {0, 1, 0}));
    mb.SetColor({0.16f, 0.34f, 0.14f, 1});
    mb.Box({0, 0, 0}, {1.2f, 1.5f, glm::length(dir) + 0.6f});
    mb.ResetTransform();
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
    const glm::vec3 base(p.x, Ground(geo, p.x, p.y), p.y);
    Barn(cells.Landmark(base), base, std::atan2(u.x, u.y));
    ++placed;
  }
}

}  // namespace

void Cactus(MeshBuilder b, glm::vec3 base, float s, float hue) {
  b.ResetTransform();
  const glm::vec4 green(0.22f + 0.08f * hue, 0.42f + 0.06f * hue, 0.20f, 1);
  b.SetColor(green);
  b.CylinderY(base, 0.35f * s, 4.2f * s, 6, 0.3f * s);
  for (float side : {-1.0f, 1.0f}) {
    const float h = (1.4f + hue * 0.8f + (side > 0 ? 0.6f : 0.0f)) * s;
    b.Box(base + glm::vec3(side * 0.6f * s, h, 0), {0.9f * s, 0.45f * s, 0.45f * s});
    b.CylinderY(base + glm::vec3(side * 1.0f * s, h, 0), 0.24f * s, 1.4f * s, 5, 0.2f * s);
  }
}

void Spire(MeshBuilder b, glm::vec3 base, float s, float hue) {
  b.ResetTransform();
  b.SetColor({0.60f + 0.1f * hue, 0.36f + 0.05f * hue, 0.24f, 1});
  b.CylinderY(base - glm::vec3(0, 1.0f, 0), 1.6f * s, 5.0f * s, 5, 1.1f * s);
  b.SetColor({0.70f + 0.1f * hue, 0.44f, 0.30f, 1});
  b.CylinderY(base + glm::vec3(0, 4.0f * s - 1.0f, 0), 1.1f * s, 4.0f * s, 5, 0.5f * s);
}

void Containers(MeshBuilder b, glm::vec3 base, float yaw, int stacks, int seed) {
  const glm::vec4 colours[] = {{0.75f, 0.15f, 0.10f, 1}, {0.10f, 0.35f, 0.65f, 1}, {0.15f, 0.50f, 0.25f, 1},
                               {0.85f, 0.60f, 0.10f, 1}, {0.55f, 0.55f, 0.58f, 1}, {0.45f, 0.20f, 0.45f, 1}};
  b.SetTransform(base, Yaw(yaw));
  for (int k = 0; k < stacks; ++k) {
    const int high = 1 + (seed + k) % 2;
    for (int level = 0; level < high; ++level) {
      b.SetColor(colours[static_cast<size_t>((seed * 3 + k * 5 + level * 7) % 6)]);
      b.Box({(k - (stacks - 1) * 0.5f) * 2.6f, 1.3f + level * 2.6f, 0}, {2.44f, 2.55f, 12.0f});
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
