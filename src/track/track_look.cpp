#include "track/track_look.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <functional>
#include <map>

#include <glm/gtc/quaternion.hpp>

#include "platform/maths.h"
#include "platform/render_shapes.h"
#include "platform/scene.h"
#include "track/look_parts.h"
#include "track/scenery_lod.h"

using namespace platform;

namespace tracklook {

using namespace detail;

namespace detail {

MeshBuilder Cells::In(std::map<std::pair<int, int>, MeshRef>& buckets, glm::vec3 p) {
  auto key = std::make_pair(static_cast<int>(std::floor(p.x / kSceneryCell)), static_cast<int>(std::floor(p.z / kSceneryCell)));
  MeshRef& m = buckets[key];
  if (!m) m = std::make_shared<Mesh>();
  return MeshBuilder(*m);
}

// Ground height of the terrain under a world point.
float Ground(const TrackGeometry& geo, float x, float z) {
  if (!geo.terrain) return 0.0f;
  return geo.terrainCorner.y + geo.terrain->GetInterpolatedHeight(x - geo.terrainCorner.x, z - geo.terrainCorner.z);
}

float Seat(const TrackGeometry& geo, glm::vec2 p, float radius) {
  float low = Ground(geo, p.x, p.y);
  for (const glm::vec2 d : {glm::vec2(1, 0), glm::vec2(-1, 0), glm::vec2(0, 1), glm::vec2(0, -1), glm::vec2(0.7f, 0.7f),
                            glm::vec2(-0.7f, 0.7f), glm::vec2(0.7f, -0.7f), glm::vec2(-0.7f, -0.7f)})
    low = std::min(low, Ground(geo, p.x + d.x * radius, p.y + d.y * radius));
  return low;
}

// Distance in x/z from a point to the route's centre line (coarse, every 3rd sample).
float RouteDistance(const TrackGeometry& geo, glm::vec2 p) {
  float best = 1e9f;
  const auto& s = geo.samples;
  for (size_t i = 0; i < s.size(); i += 3) {
    glm::vec2 a(s[i].position.x, s[i].position.z), b(s[(i + 3) % s.size()].position.x, s[(i + 3) % s.size()].position.z);
    glm::vec2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    best = std::min(best, glm::length(p - (a + ab * t)));
  }
  return best;
}

glm::mat4 Frame(const RouteFrame& f, float groundY) {
  glm::vec3 fwd = glm::normalize(glm::vec3(f.forward.x, 0, f.forward.z));
  glm::quat q = Maths::LookRotation(fwd, glm::vec3(0, 1, 0));
  return glm::translate(glm::mat4(1.0f), glm::vec3(f.position.x, groundY, f.position.z)) * glm::mat4_cast(q);
}

void Prism(MeshBuilder& b, glm::vec3 base, float r, float h, int sides, float topR, bool top) {
  const glm::vec3 up(0, h, 0);
  auto dir = [&](int i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(sides);
    return glm::vec3(std::sin(a), 0, std::cos(a));
  };
  for (int i = 0; i < sides; ++i) {
    const glm::vec3 d0 = dir(i), d1 = dir(i + 1);
    if (topR > 0.0f) b.Quad(base + d1 * r, base + d1 * topR + up, base + d0 * topR + up, base + d0 * r);
    else b.Triangle(base + d1 * r, base + up, base + d0 * r);
  }
  if (top && topR > 0.0f)  // a fan of sides - 2 triangles from the first corner
    for (int i = 1; i + 1 < sides; ++i) b.Triangle(base + up + dir(0) * topR, base + up + dir(i) * topR, base + up + dir(i + 1) * topR);
}

void Cone(MeshBuilder& b, glm::vec3 base, float r, float h, int sides, bool underside) {
  Prism(b, base, r, h, sides, 0.0f, false);
  if (!underside) return;
  auto at = [&](int i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(sides);
    return base + glm::vec3(std::sin(a), 0, std::cos(a)) * r;
  };
  for (int i = 1; i + 1 < sides; ++i) b.Triangle(at(0), at(i + 1), at(i));
}

void OpenBox(MeshBuilder& b, glm::vec3 o, glm::vec3 s) {
  const glm::vec3 h = s * 0.5f;
  const glm::vec3 b00 = o + glm::vec3(-h.x, -h.y, -h.z), b10 = o + glm::vec3(h.x, -h.y, -h.z);
  const glm::vec3 b01 = o + glm::vec3(-h.x, -h.y, h.z), b11 = o + glm::vec3(h.x, -h.y, h.z);
  const glm::vec3 t00 = b00 + glm::vec3(0, s.y, 0), t10 = b10 + glm::vec3(0, s.y, 0);
  const glm::vec3 t01 = b01 + glm::vec3(0, s.y, 0), t11 = b11 + glm::vec3(0, s.y, 0);
  b.Quad(t00, t01, t11, t10);
  b.Quad(b00, t00, t10, b10);
  b.Quad(b11, t11, t01, b01);
  b.Quad(b01, t01, t00, b00);
  b.Quad(b10, t10, t11, b11);
}

namespace {
constexpr glm::vec4 kBark{0.36f, 0.25f, 0.16f, 1};
}

void Tree(MeshBuilder b, glm::vec3 base, float s, float hue, Detail d) {
  b.ResetTransform();
  const glm::vec4 leaf(0.14f + 0.08f * hue, 0.38f + 0.14f * hue, 0.14f, 1);
  if (d == Detail::Far) {  // one cone over both tiers
    b.SetColor(leaf);
    Cone(b, base + glm::vec3(0, 1.2f * s, 0), 1.9f * s, 4.2f * s, 4, false);
    return;
  }
  b.SetColor(kBark);
  Prism(b, base, 0.25f * s, 1.6f * s, 4, 0.25f * s, false);
  b.SetColor(leaf);
  Cone(b, base + glm::vec3(0, 1.2f * s, 0), 1.9f * s, 3.2f * s, 6, true);
  b.SetColor(leaf * 1.15f);
  Cone(b, base + glm::vec3(0, 2.8f * s, 0), 1.4f * s, 2.6f * s, 5, true);
}

void RoundTree(MeshBuilder b, glm::vec3 base, float s, float hue, Detail d) {
  b.ResetTransform();
  const glm::vec4 leaf(0.25f + 0.15f * hue, 0.50f + 0.1f * hue, 0.16f, 1);
  b.SetColor(leaf);
  if (d == Detail::Far) {
    b.Sphere(base + glm::vec3(0, 3.0f * s, 0), glm::vec3(1.8f, 1.6f, 1.8f) * s, 2, 4);
    return;
  }
  b.Sphere(base + glm::vec3(0, 3.0f * s, 0), glm::vec3(1.8f, 1.6f, 1.8f) * s, 3, 6);
  b.SetColor(kBark);
  Prism(b, base, 0.22f * s, 2.0f * s, 4, 0.22f * s, false);
}

// A narrow pine of one cone over a short trunk: the forest's filler.
void Pine(MeshBuilder b, glm::vec3 base, float s, float hue, Detail d) {
  b.ResetTransform();
  b.SetColor({0.08f + 0.06f * hue, 0.26f + 0.12f * hue, 0.12f, 1});
  if (d == Detail::Far) {
    Cone(b, base + glm::vec3(0, 0.6f * s, 0), 1.5f * s, 6.3f * s, 3, false);
    return;
  }
  Cone(b, base + glm::vec3(0, 0.9f * s, 0), 1.5f * s, 6.0f * s, 5, true);
  b.SetColor({0.30f, 0.22f, 0.14f, 1});
  Prism(b, base, 0.2f * s, 1.2f * s, 3, 0.2f * s, false);
}

void Rock(MeshBuilder b, glm::vec3 base, float s, float yaw, glm::vec4 colour, Detail d) {
  b.SetTransform(base, glm::angleAxis(yaw, glm::vec3(0, 1, 0)), glm::vec3(1.6f, 0.9f, 1.2f) * s);
  b.SetColor(colour);
  if (d == Detail::Far) b.Sphere({0, 0.2f, 0}, glm::vec3(1.0f), 2, 4);
  else b.Sphere({0, 0.2f, 0}, glm::vec3(1.0f), 3, 5);
  b.ResetTransform();
}

void Building(MeshBuilder b, glm::vec3 base, glm::vec3 size, float yaw, float tint, Detail d) {
  b.SetTransform(base, glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
  glm::vec4 wall(0.75f + 0.2f * tint, 0.70f + 0.15f * tint, 0.62f + 0.1f * (1 - tint), 1);
  b.SetColor(wall);
  OpenBox(b, {0, size.y * 0.5f, 0}, size);
  if (d == Detail::Near) {
    // Window bands on the long sides, flat on the walls.
    b.SetColor({0.20f, 0.28f, 0.36f, 1});
    const float x = size.x * 0.4f, z = size.z * 0.5f + 0.02f;
    for (float y = 2.0f; y < size.y - 1.0f; y += 3.0f) {
      b.Quad({x, y - 0.5f, z}, {x, y + 0.5f, z}, {-x, y + 0.5f, z}, {-x, y - 0.5f, z});
      b.Quad({-x, y - 0.5f, -z}, {-x, y + 0.5f, -z}, {x, y + 0.5f, -z}, {x, y - 0.5f, -z});
    }
  }
  b.SetColor({0.55f, 0.22f, 0.18f, 1});
  b.Wedge({0, size.y + 0.8f, 0}, {size.x + 0.4f, 1.6f, size.z + 0.4f}, {0.05f, 1.0f});  // pitched roof
  b.ResetTransform();
}

}  // namespace detail

namespace {

constexpr float kChunkMetres = 120.0f;

float Hash2(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}

// Tileable grain: per-pixel hash mixed with a coarser one.
float Grain(int x, int y, int n) {
  float fine = Hash2(x, y);
  float coarse = Hash2((x / 8) % (n / 8), (y / 8) % (n / 8));
  return fine * 0.6f + coarse * 0.4f;
}

TextureRef AsphaltTexture() {
  static const TextureRef t = [] {
    const int n = 256;
    auto tex = Texture::Create("RoadAsphalt", n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float g = 0.28f + 0.07f * (Grain(x, y, n) - 0.5f);
        glm::vec3 c(g, g, g * 1.04f);
        float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
        // Edge lines and a dashed centre line; the texture spans the asphalt's width in u and the
        // same length in v (uv = metres / road width).
        if ((u > 0.03f && u < 0.05f) || (u > 0.95f && u < 0.97f)) c = glm::vec3(0.92f);
        if (u > 0.492f && u < 0.508f && v < 0.45f) c = glm::vec3(0.92f);
        // Darker racing line wear between the lanes.
        float wear = std::exp(-std::pow((u - 0.35f) / 0.08f, 2.0f)) * 0.05f;
        c -= glm::vec3(wear);
        tex->SetPixel(x, y, glm::vec4(c, 1.0f));
      }
    tex->MarkChanged();
    return tex;
  }();
  return t;
}

TextureRef GroundTexture(const char* name, glm::vec3 base, float variation, int seed) {
  const int n = 128;
  auto tex = Texture::Create(name, n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float g = Grain(x + seed * 31, y + seed * 17, n);
      float blade = Hash2(x * 3 + seed, y) > 0.82f ? 0.06f : 0.0f;
      glm::vec3 c = base * (1.0f - variation * 0.5f + variation * g) + glm::vec3(blade * 0.5f, blade, 0);
      tex->SetPixel(x, y, glm::vec4(glm::clamp(c, glm::vec3(0.0f), glm::vec3(1.0f)), 1.0f));
    }
  tex->MarkChanged();
  return tex;
}

TextureRef CheckerTexture() {
  static const TextureRef t = [] {
    auto tex = Texture::Create("Checker", 32, 8);
    tex->filter = TextureFilter::Point;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) tex->SetPixel(x, y, ((x / 2 + y / 2) % 2) ? glm::vec4(0.05f, 0.05f, 0.05f, 1) : glm::vec4(1));
    tex->MarkChanged();
    return tex;
  }();
  return t;
}

MaterialRef Mat(const char* name, glm::vec4 colour = glm::vec4(1.0f), const char* shader = "Standard") {
  return Material::Create(name, shader, colour);
}

GameObject* Child(const std::string& name, GameObject& parent, int layer = -1) {
  GameObject* g = CreateObject(name, &parent.transform());
  g->layer = layer >= 0 ? layer : static_cast<int>(parent.layer);
  return g;
}

MeshRenderer* AddVisual(GameObject& g, MeshRef mesh, MaterialRef material, bool shadows) {
  g.AddComponent<MeshFilter>()->mesh = std::move(mesh);
  auto* r = g.AddComponent<MeshRenderer>();
  r->SetMaterial(std::move(material));
  r->castShadows = shadows ? ShadowCasting::On : ShadowCasting::Off;
  return r;
}

void HideRenderers(GameObject* g) {
  if (!g) return;
  for (MeshRenderer* r : g->GetComponents<MeshRenderer>()) r->SetEnabled(false);
}

GameObject* FindChild(GameObject& root, const char* name) {
  Transform* t = root.transform().Find(name);
  return t ? t->gameObject() : nullptr;
}

// Chunks of `mesh` as children of `parent` (on `layer`, or the parent's).
void AddChunks(GameObject& parent, const char* name, const Mesh& mesh, const MaterialRef& material, bool shadows,
               int layer = -1) {
  for (MeshRef& piece : SplitByCell(mesh, kChunkMetres)) AddVisual(*Child(name, parent, layer), piece, material, shadows);
}

// ---------------------------------------------------------------- pieces

// The rows of the road, kerbs and barriers that are drawn: on straights and gentle bends most
// of the 2 m samples lie on the lines between their neighbours, and are left out. The stripes of
// kerbs and barriers come from textures along the route, so they keep their rhythm.
constexpr float kStripTolerance = 0.05f;  // metres
constexpr int kStripMaxSpan = 16;         // rows (32 m)

std::vector<int> StripRows(const TrackGeometry& geo) {
  const float edge = geo.SurfaceEdge() + 1.0f, barrier = geo.BarrierOffset(), h = geo.data.barrierHeight;
  return KeptSampleRows(geo, {{-barrier, h, 0}, {-edge, 0, 0}, {edge, 0, 0}, {barrier, h, 0}}, kStripTolerance, kStripMaxSpan);
}

// Red and white blocks along v (one period per texture height), and a plain grey column at u > 0.5
// for the barrier's cap.
TextureRef StripeTexture(const char* name) {
  auto tex = Texture::Create(name, 2, 2);
  tex->filter = TextureFilter::Point;
  tex->SetPixel(0, 0, {0.80f, 0.10f, 0.08f, 1});
  tex->SetPixel(0, 1, {0.95f, 0.95f, 0.93f, 1});
  tex->SetPixel(1, 0, {0.35f, 0.36f, 0.38f, 1});
  tex->SetPixel(1, 1, {0.35f, 0.36f, 0.38f, 1});
  tex->MarkChanged();
  return tex;
}

// Calls quad(f, g, vf, vg) for every span between consecutive kept rows, the last one closing the
// ring (v runs on past the route's length there, so that a texture along it has no seam).
template <typename Quad>
void ForEachSpan(const TrackGeometry& geo, const std::vector<int>& rows, Quad&& quad) {
  for (size_t k = 0; k < rows.size(); ++k) {
    const RouteFrame& f = geo.samples[static_cast<size_t>(rows[k])];
    const bool last = k + 1 == rows.size();
    const RouteFrame& g = geo.samples[last ? 0 : static_cast<size_t>(rows[k + 1])];
    quad(f, g, f.at, last ? geo.length : g.at);
  }
}

// Kerbs: a low ridge on each shoulder, flat on the outer two thirds; red and white every 4 m.
void Kerbs(const TrackGeometry& geo, const std::vector<int>& rows, Mesh& out) {
  MeshBuilder b(out);
  const float half = geo.HalfRoad(), edge = geo.SurfaceEdge(), period = 8.0f;
  ForEachSpan(geo, rows, [&](const RouteFrame& f, const RouteFrame& g, float vf, float vg) {
    b.SetUvRect({0.25f, vf / period, 0.25f, vg / period});
    for (int side = -1; side <= 1; side += 2) {
      const float inner = side * half, outer = side * edge;
      const glm::vec3 lift(0, 0.03f, 0), top(0, 0.07f, 0);
      glm::vec3 fi = f.position + f.right * inner + lift, fo = f.position + f.right * outer + top;
      glm::vec3 gi = g.position + g.right * inner + lift, go = g.position + g.right * outer + top;
      glm::vec3 fm = f.position + f.right * (inner + (outer - inner) * 0.35f) + top;
      glm::vec3 gm = g.position + g.right * (inner + (outer - inner) * 0.35f) + top;
      if (side > 0) {
        b.Quad(fi, gi, gm, fm);
        b.Quad(fm, gm, go, fo);
      } else {
        b.Quad(fm, gm, gi, fi);
        b.Quad(fo, go, gm, fm);
      }
    }
  });
}

// Barriers: the face towards the road, red and white every 6 m, and the grey cap; the outside is
// left open (seen only from afar).
void Barriers(const TrackGeometry& geo, const std::vector<int>& rows, Mesh& out) {
  MeshBuilder b(out);
  const float off = geo.BarrierOffset(), h = geo.data.barrierHeight, period = 12.0f;
  ForEachSpan(geo, rows, [&](const RouteFrame& f, const RouteFrame& g, float vf, float vg) {
    for (int side = -1; side <= 1; side += 2) {
      glm::vec3 fb = f.position + f.right * (side * off) - glm::vec3(0, 0.6f, 0);
      glm::vec3 gb = g.position + g.right * (side * off) - glm::vec3(0, 0.6f, 0);
      glm::vec3 fu = fb + glm::vec3(0, h + 0.6f, 0), gu = gb + glm::vec3(0, h + 0.6f, 0);
      glm::vec3 fback = (f.right * static_cast<float>(side)) * 0.5f, gback = (g.right * static_cast<float>(side)) * 0.5f;
      b.SetUvRect({0.25f, vf / period, 0.25f, vg / period});
      if (side < 0) b.Quad(fb, fu, gu, gb);
      else b.Quad(gb, gu, fu, fb);
      b.SetUvRect({0.75f, 0.0f, 0.75f, 1.0f});
      if (side < 0) b.Quad(fu, fu + fback, gu + gback, gu);
      else b.Quad(gu, gu + gback, fu + fback, fu);
    }
  });
}

// The road's drawn surface: the builder's cross-sections on the kept rows only.
void RoadSurface(const TrackGeometry& geo, const std::vector<int>& rows, Mesh& out) {
  const Mesh& road = *geo.road;
  constexpr int kColumns = 6;  // bevel, shoulder, asphalt, asphalt, shoulder, bevel edges
  const std::uint32_t stride = kColumns;
  for (size_t k = 0; k <= rows.size(); ++k) {
    const bool closing = k == rows.size();
    const size_t row = closing ? 0 : static_cast<size_t>(rows[k]);
    for (size_t c = 0; c < kColumns; ++c) {
      const size_t v = row * kColumns + c;
      out.vertices.push_back(road.vertices[v]);
      out.normals.push_back(road.normals[v]);
      glm::vec2 uv = road.uv[v];
      if (closing) uv.y += geo.length / geo.data.roadWidth;
      out.uv.push_back(uv);
    }
  }
  for (std::uint32_t j = 0; j < rows.size(); ++j)
    for (std::uint32_t c = 0; c + 1 < stride; ++c) {
      const std::uint32_t a = j * stride + c, b = (j + 1) * stride + c;
      out.triangles.insert(out.triangles.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  out.MarkChanged();
}

// The road as overview cameras draw it: the surface between the kerbs' outer edges, flat, on far
// fewer rows (a map shows no 4 cm bends).
void RoadMap(GameObject& road, const TrackGeometry& geo) {
  const float edge = geo.SurfaceEdge();
  const std::vector<int> rows = KeptSampleRows(geo, {{-edge, 0, 0}, {edge, 0, 0}}, 0.4f, 40);
  Mesh mesh;
  MeshBuilder b(mesh);
  ForEachSpan(geo, rows, [&](const RouteFrame& f, const RouteFrame& g, float, float) {
    b.Quad(f.position - f.right * edge, g.position - g.right * edge, g.position + g.right * edge, f.position + f.right * edge);
  });
  AddVisual(*Child("RoadMap", road, Layers::kMinimap), std::make_shared<Mesh>(std::move(mesh)),
            Mat("RoadMap", {0.30f, 0.30f, 0.32f, 1.0f}, "Unlit/Color"), false);
}

// A grandstand along the route: stepped seats with a crowd, a roof on posts. Local frame of the
// placement (z along the route, x away from the road on the right side, y up).
void Stand(MeshBuilder& b, const glm::mat4& m, float s, bool rightSide, int seed, Detail d) {
  const float dir = rightSide ? 1.0f : -1.0f;
  const float len = 30.0f * s;
  for (int step = 0; step < 5; ++step) {
    b.SetTransform(m);
    b.SetColor({0.55f, 0.56f, 0.60f, 1});
    float x = dir * (1.5f + step * 1.2f), y = 0.5f + step * 0.8f;
    OpenBox(b, {x, y * 0.5f, 0}, {1.2f, y, len});
    // Crowd: blocks of colour on each step (a grey blur from afar).
    for (int k = 0; k < 10 && d == Detail::Near; ++k) {
      float h = Hash2(seed + step * 13, k);
      glm::vec4 c(0.3f + 0.7f * h, 0.3f + 0.6f * Hash2(k, seed + step), 0.3f + 0.6f * Hash2(step, k + seed), 1);
      b.SetColor(c);
      float z = -len * 0.5f + (k + 0.5f) * len / 10.0f;
      OpenBox(b, {x, y + 0.35f, z}, {0.6f, 0.7f, len / 10.0f - 0.4f});
    }
  }
  b.SetColor({0.85f, 0.85f, 0.88f, 1});
  b.Box({dir * 4.5f, 6.2f, 0}, {8.0f, 0.25f, len + 1.0f});  // roof
  b.SetColor({0.35f, 0.35f, 0.38f, 1});
  for (int k = 0; k <= 3; ++k) OpenBox(b, {dir * 8.0f, 3.0f, -len * 0.5f + k * len / 3.0f}, {0.3f, 6.0f, 0.3f});
  b.ResetTransform();
}

void LightPole(MeshBuilder& b, const glm::mat4& m, float s, Detail d) {
  b.SetTransform(m);
  b.SetColor({0.55f, 0.56f, 0.58f, 1});
  OpenBox(b, {0, 4.0f * s, 0}, {0.25f, 8.0f * s, 0.25f});
  b.Box({0, 8.0f * s, 0}, {2.0f, 0.3f, 0.6f});
  b.SetColor({1.0f, 0.97f, 0.85f, 1});
  if (d == Detail::Near) b.Box({0, 7.8f * s, 0}, {1.6f, 0.1f, 0.4f});
  b.ResetTransform();
}

void Billboard(MeshBuilder& b, const glm::mat4& m, float s, int seed, Detail d) {
  b.SetTransform(m);
  b.SetColor({0.4f, 0.4f, 0.42f, 1});
  for (float x : {-1.5f, 1.5f}) OpenBox(b, {x * s, 1.5f * s, 0}, {0.2f, 3.0f * s, 0.2f});
  const glm::vec4 colours[] = {{0.95f, 0.45f, 0.05f, 1}, {0.1f, 0.45f, 0.9f, 1}, {0.9f, 0.1f, 0.2f, 1}, {0.95f, 0.85f, 0.1f, 1}};
  b.SetColor(colours[seed % 4]);
  b.Box({0, 3.8f * s, 0}, {4.2f * s, 2.4f * s, 0.25f});
  b.SetColor({0.97f, 0.97f, 0.97f, 1});
  if (d == Detail::Near) b.Box({0, 3.8f * s, -0.14f}, {3.2f * s, 0.5f * s, 0.05f});
  b.ResetTransform();
}

// The layout's light and sky, by its mood. Below the horizon the sky takes the fog's colour, so
// that the far ground fades into it with no band between them.
void Atmosphere(GameObject& root, const track::LayoutStyle& style) {
  RenderSettings& rs = RenderSettings::Current();
  glm::vec3 sunEuler(38.0f, 35.0f, 0.0f), sunColour(1.0f, 0.95f, 0.85f);
  rs.skyTop = {0.20f, 0.42f, 0.80f};
  rs.skyHorizon = {0.72f, 0.82f, 0.93f};
  rs.ambientSky = {0.46f, 0.52f, 0.62f};
  rs.ambientGround = {0.30f, 0.28f, 0.22f};
  float fogStart = 140.0f, intensity = 1.05f;
  switch (style.mood) {
    case track::Mood::Clear:
      break;
    case track::Mood::Warm:  // late afternoon
      sunEuler = {24.0f, -60.0f, 0.0f};
      sunColour = {1.0f, 0.82f, 0.62f};
      rs.skyTop = {0.28f, 0.42f, 0.72f};
      rs.skyHorizon = {0.93f, 0.78f, 0.62f};
      rs.ambientSky = {0.52f, 0.48f, 0.50f};
      rs.ambientGround = {0.40f, 0.30f, 0.20f};
      break;
    case track::Mood::Hazy:  // noon haze
      sunEuler = {58.0f, 120.0f, 0.0f};
      rs.skyTop = {0.32f, 0.50f, 0.78f};
      rs.skyHorizon = {0.82f, 0.85f, 0.88f};
      fogStart = 110.0f;
      break;
    case track::Mood::Bright:  // a clear sea-side morning
      sunEuler = {42.0f, 150.0f, 0.0f};
      rs.skyTop = {0.16f, 0.40f, 0.85f};
      rs.skyHorizon = {0.70f, 0.84f, 0.96f};
      rs.ambientSky = {0.48f, 0.56f, 0.68f};
      break;
    case track::Mood::Overcast:  // grey light under the trees
      sunEuler = {50.0f, 20.0f, 0.0f};
      sunColour = {0.92f, 0.94f, 0.92f};
      intensity = 0.85f;
      rs.skyTop = {0.42f, 0.50f, 0.58f};
      rs.skyHorizon = {0.70f, 0.74f, 0.74f};
      rs.ambientSky = {0.55f, 0.60f, 0.62f};
      rs.ambientGround = {0.26f, 0.30f, 0.22f};
      fogStart = 90.0f;
      break;
  }
  rs.fog = true;
  rs.fogMode = FogMode::Linear;
  rs.fogColor = rs.skyHorizon;
  rs.skyGround = rs.skyHorizon;
  // By the sea the haze thins: water far out keeps its colour.
  rs.fogStart = style.waterDepth > 0.0f ? fogStart + 90.0f : fogStart;
  rs.fogEnd = 620.0f;
  rs.shadowDistance = 70.0f;
  // 11 cm texels over the 84 m shadow box; the filtered lookup keeps the edges soft, and the
  // software rasteriser fills 44% fewer shadow texels than at 1024.
  rs.shadowResolution = 768;
  GameObject* sun = Child("Sun", root);
  sun->transform().SetRotation(Maths::Euler(sunEuler));
  auto* light = sun->AddComponent<Light>();
  light->color = sunColour;
  light->intensity = intensity;
  light->shadows = LightShadows::Soft;
  light->shadowStrength = 0.65f;
  rs.sun = Handle<Light>(light);  // over any default sun of the scene
}

// Strips around a square (corner `c0` in x/z, side `size`) out to `far` metres beyond it, in
// rings, so that fog (worked out per vertex) fades across them as it does on the ground. `inner`
// gives a point of the square's edge (x/z in the square's frame) in world space; ring vertices
// slope from there to `outerY` by the third ring.
template <typename Inner>
void RingStrips(MeshBuilder& b, glm::vec2 c0, float size, float outerY, int kSteps, Inner inner) {
  static constexpr float kRings[] = {0.0f, 50.0f, 120.0f, 240.0f, 480.0f, 1600.0f};
  // Corners in clockwise order seen from above, and each one's outward diagonal.
  const glm::vec2 corner[4] = {{0, 0}, {0, size}, {size, size}, {size, 0}};
  const glm::vec2 out[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  auto at = [&](int side, float t, int ring) {
    const glm::vec2 p = corner[side] + (corner[(side + 1) % 4] - corner[side]) * t;
    const glm::vec2 o = out[side] + (out[(side + 1) % 4] - out[side]) * t;
    const glm::vec3 e = inner(p);
    const float k = std::min(1.0f, static_cast<float>(ring) / 3.0f);
    const glm::vec2 q = glm::vec2(c0) + p + o * kRings[ring];
    return glm::vec3(q.x, e.y + (outerY - e.y) * k, q.y);
  };
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < kSteps; ++i) {
      const float t0 = static_cast<float>(i) / kSteps, t1 = static_cast<float>(i + 1) / kSteps;
      for (int r = 0; r + 1 < static_cast<int>(std::size(kRings)); ++r)
        b.Quad(at(side, t0, r + 1), at(side, t1, r + 1), at(side, t1, r), at(side, t0, r));
    }
}

// Ground out past the terrain's edges to beyond the far plane, from the edge's own heights down
// to the land's mean, so that raised views see land (or sea) to the horizon.
void Horizon(GameObject& root, const TrackGeometry& geo, const track::LayoutStyle& style) {
  if (!geo.terrain) return;
  const glm::vec3 c0 = geo.terrainCorner;
  const float outerY = geo.HasWater() ? geo.waterLevel - 4.0f : geo.land.meanRoad - 6.0f;
  Mesh mesh;
  MeshBuilder b(mesh);
  b.SetColor(glm::vec4(style.ground * 0.9f, 1.0f));
  RingStrips(b, {c0.x, c0.z}, geo.terrain->size.x, outerY, 24, [&](glm::vec2 p) {
    return glm::vec3(c0.x + p.x, c0.y + geo.terrain->GetInterpolatedHeight(p.x, p.y) - 0.3f, c0.z + p.y);
  });
  GameObject* g = Child("Horizon", root);
  for (MeshRef& piece : SplitByCell(mesh, 400.0f)) AddVisual(*Child("HorizonPiece", *g), piece, Mat("HorizonLook"), false)->receiveShadows = false;
}

// The water: a sheet at the layout's water level over every part of the terrain that dips under
// it and out to the horizon, mirroring the scene (the game adds its Reflection), and a plain
// twin on the minimap's layer for overview cameras. The sheet is a grid, not one big quad: fog is
// worked out per vertex.
void Water(GameObject& root, const TrackGeometry& geo) {
  if (!geo.HasWater() || !geo.terrain) return;
  const glm::vec2 c = geo.land.centre;
  const glm::vec3 c0 = geo.terrainCorner;
  const float size = geo.terrain->size.x, level = geo.waterLevel;
  // In the water object's frame: its origin on the surface above the route's centre.
  const glm::vec3 origin(c.x, level, c.y);
  Mesh mesh;
  MeshBuilder b(mesh);
  const int cells = std::max(1, static_cast<int>(size / 48.0f));
  const float cell = size / static_cast<float>(cells);
  auto local = [&](float x, float z) { return glm::vec3(c0.x + x, level, c0.z + z) - origin; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const float x0 = i * cell, z0 = j * cell;
      float lowest = 1e9f;
      for (float fx : {0.0f, 0.5f, 1.0f})
        for (float fz : {0.0f, 0.5f, 1.0f})
          lowest = std::min(lowest, c0.y + geo.terrain->GetInterpolatedHeight(x0 + fx * cell, z0 + fz * cell));
      if (lowest > level) continue;  // dry land all over
      b.Quad(local(x0, z0), local(x0, z0 + cell), local(x0 + cell, z0 + cell), local(x0 + cell, z0));
    }
  RingStrips(b, {c0.x - origin.x, c0.z - origin.z}, size, 0.0f, 6, [&](glm::vec2 p) { return local(p.x, p.y); });
  auto sea = Mat("SeaWater", {0.02f, 0.12f, 0.20f, 1.0f}, "Reflective/Planar");
  sea->specular = 0.35f;
  sea->shininess = 80.0f;
  sea->SetFloat("_ReflectionStrength", 0.4f);
  auto sheet = std::make_shared<Mesh>(std::move(mesh));
  GameObject* water = Child("Water", root, Layers::kWater);
  water->transform().SetPosition(origin);
  AddVisual(*water, sheet, sea, false);
  GameObject* flat = Child("WaterMap", root, Layers::kMinimap);
  flat->transform().SetPosition(origin);
  AddVisual(*flat, sheet, Mat("SeaMap", {0.16f, 0.36f, 0.50f, 1.0f}, "Unlit/Color"), false);
}

// Crop rows for the farmland's fields.
TextureRef FieldTexture(glm::vec3 crop) {
  const int n = 64;
  auto tex = Texture::Create("FieldGround", n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float row = (x / 4) % 2 ? 1.0f : 0.82f;
      const glm::vec3 c = crop * row * (0.9f + 0.2f * Grain(x, y, n));
      tex->SetPixel(x, y, glm::vec4(glm::clamp(c, glm::vec3(0.0f), glm::vec3(1.0f)), 1.0f));
    }
  tex->MarkChanged();
  return tex;
}

// A "tree" of the layout's scenery list, in the layout's own kind: cacti in the desert, stone
// spires in the canyon, stacked containers on the quays.
void PlacedTree(MeshBuilder b, glm::vec3 base, float s, float hue, track::Land land, int seed, Detail d) {
  switch (land) {
    case track::Land::Dunes: Cactus(b, base, s, hue, d); break;
    case track::Land::Canyon: Spire(b, base, s, hue, d); break;
    case track::Land::Harbour: Containers(b, base, hue * 3.14f, 1 + seed % 2, seed); break;
    default: (seed % 3 ? Tree(b, base, s, hue, d) : RoundTree(b, base, s, hue, d)); break;
  }
}

void StartArch(GameObject& root, const TrackGeometry& geo) {
  GameObject* line = FindChild(root, "FinishLine");
  if (!line) return;
  for (int i = 0; i < line->transform().ChildCount(); ++i) HideRenderers(line->transform().GetChild(i)->gameObject());
  RouteFrame f = geo.At(geo.data.finishLine);
  GameObject* arch = Child("StartArch", root);
  arch->transform().SetPositionAndRotation(f.position, Maths::LookRotation(glm::normalize(glm::vec3(f.forward.x, 0, f.forward.z)), {0, 1, 0}));
  const float x = geo.SurfaceEdge() + 1.2f;
  auto frame = std::make_shared<Mesh>();
  MeshBuilder b(*frame);
  b.SetColor({0.18f, 0.18f, 0.2f, 1});
  for (float side : {-1.0f, 1.0f}) {
    b.Box({side * x, 3.5f, 0}, {1.0f, 7.0f, 1.0f});
    b.SetColor({0.9f, 0.1f, 0.08f, 1});
    b.Box({side * x, 7.2f, 0}, {1.2f, 0.4f, 1.2f});
    b.SetColor({0.18f, 0.18f, 0.2f, 1});
  }
  b.Box({0, 8.6f, 0}, {2 * x + 1.0f, 0.5f, 0.8f});
  b.Box({0, 9.5f, 0}, {2 * x - 1.0f, 1.3f, 0.3f});  // the name board: each side hides the other's text
  AddVisual(*arch, frame, Mat("ArchFrame"), true);
  auto bannerMesh = std::make_shared<Mesh>();
  MeshBuilder bb(*bannerMesh);
  bb.SetUvRect({0, 0, 4, 1});
  bb.Box({0, 7.6f, 0}, {2 * x - 1.0f, 1.6f, 0.3f});
  auto checker = Mat("ArchChecker");
  checker->mainTexture = CheckerTexture();
  AddVisual(*Child("Banner", *arch), bannerMesh, checker, true);
  for (float side : {-1.0f, 1.0f}) {  // readable from both directions
    GameObject* t = Child("ArchText", *arch);
    t->transform().SetLocalPosition({0, 9.5f, side * 0.5f});
    if (side < 0) t->transform().SetLocalEulerAngles({0, 0, 0});
    else t->transform().SetLocalEulerAngles({0, 180, 0});
    auto* text = t->AddComponent<TextMesh>();
    text->text = "SLIPSTREAM";
    text->characterSize = 1.6f;
    text->color = {1.0f, 0.85f, 0.2f, 1.0f};
  }
}

void GateBanners(GameObject& root, const char* containerPath, const char* label, glm::vec4 colour, const TrackGeometry& geo) {
  GameObject* container = FindChild(root, containerPath);
  if (!container) return;
  for (int i = 0; i < container->transform().ChildCount(); ++i) {
    GameObject* gate = container->transform().GetChild(i)->gameObject();
    // A board between the two texts, so that each reads from its own side only.
    auto board = std::make_shared<Mesh>();
    MeshBuilder bb(*board);
    int glyphs = 0;  // UTF-8 code points: the labels are full-width Chinese
    for (const char* c = label; *c; ++c) glyphs += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    bb.Box({0, 6.2f, 0}, {1.25f * static_cast<float>(glyphs) + 1.0f, 1.4f, 0.2f});
    AddVisual(*Child("GateBoard", *gate), board, Mat("ArchFrame"), true);
    for (float side : {-1.0f, 1.0f}) {
      GameObject* t = Child("GateText", *gate);
      t->transform().SetLocalPosition({0, 6.2f, side * 0.3f});
      t->transform().SetLocalEulerAngles({0, side < 0 ? 0.0f : 180.0f, 0});
      auto* text = t->AddComponent<TextMesh>();
      text->text = label;
      text->characterSize = 1.1f;
      text->color = colour;
    }
    (void)geo;
  }
}

}  // namespace

std::vector<MeshRef> SplitByCell(const Mesh& m, float cell) {
  std::map<std::pair<int, int>, std::pair<MeshRef, std::map<std::uint32_t, std::uint32_t>>> parts;
  const bool hasN = m.normals.size() == m.vertices.size(), hasUv = m.uv.size() == m.vertices.size(),
             hasC = m.colors.size() == m.vertices.size();
  for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
    glm::vec3 c = (m.vertices[m.triangles[i]] + m.vertices[m.triangles[i + 1]] + m.vertices[m.triangles[i + 2]]) / 3.0f;
    auto key = std::make_pair(static_cast<int>(std::floor(c.x / cell)), static_cast<int>(std::floor(c.z / cell)));
    auto& [mesh, remap] = parts[key];
    if (!mesh) mesh = std::make_shared<Mesh>();
    for (int k = 0; k < 3; ++k) {
      std::uint32_t v = m.triangles[i + k];
      auto it = remap.find(v);
      if (it == remap.end()) {
        it = remap.emplace(v, static_cast<std::uint32_t>(mesh->vertices.size())).first;
        mesh->vertices.push_back(m.vertices[v]);
        if (hasN) mesh->normals.push_back(m.normals[v]);
        if (hasUv) mesh->uv.push_back(m.uv[v]);
        if (hasC) mesh->colors.push_back(m.colors[v]);
      }
      mesh->triangles.push_back(it->second);
    }
  }
  std::vector<MeshRef> out;
  for (auto& [k, p] : parts) {
    p.first->MarkChanged();
    out.push_back(p.first);
  }
  return out;
}

void DressTrack(GameObject& root, const TrackGeometry& geo) {
  const track::LayoutStyle& style = track::StyleOf(geo.data.name);
  Atmosphere(root, style);
  Horizon(root, geo, style);
  Water(root, geo);

  // Road, kerbs and barriers: textured, on the rows they need, in chunks. The road's chunks are
  // scenery to overview cameras, which draw its flat twin instead.
  const std::vector<int> rows = StripRows(geo);
  if (GameObject* road = FindChild(root, "Road"); road && geo.road) {
    HideRenderers(road);
    auto asphalt = Mat("RoadAsphalt");
    asphalt->mainTexture = AsphaltTexture();
    asphalt->specular = 0.08f;
    Mesh m;
    RoadSurface(geo, rows, m);
    AddChunks(*road, "RoadChunk", m, asphalt, false, kSceneryLayer);
    RoadMap(*road, geo);
  }
  if (GameObject* kerbs = FindChild(root, "Kerbs")) {
    HideRenderers(kerbs);
    Mesh m;
    Kerbs(geo, rows, m);
    auto look = Mat("KerbLook");
    look->mainTexture = StripeTexture("KerbStripes");
    AddChunks(*kerbs, "KerbChunk", m, look, false, kSceneryLayer);
  }
  if (GameObject* barriers = FindChild(root, "Barriers")) {
    HideRenderers(barriers);
    Mesh m;
    Barriers(geo, rows, m);
    auto look = Mat("BarrierLook");
    look->mainTexture = StripeTexture("BarrierStripes");
    AddChunks(*barriers, "BarrierChunk", m, look, true, kSceneryLayer);
  }
  if (GameObject* terrain = FindChild(root, "Terrain"))
    if (auto* t = terrain->GetComponent<Terrain>(); t && t->materialTemplate) {
      // Own copy: the builder's material stays as it is for other levels of the same layout.
      auto m = std::make_shared<Material>(*t->materialTemplate);
      m->terrainLayers[0] = GroundTexture("AsphaltGround", {0.30f, 0.30f, 0.32f}, 0.3f, 1);
      m->terrainLayers[1] = GroundTexture("LandGround", style.ground, 0.35f, 2);
      m->terrainLayers[2] = GroundTexture("SandGround", style.sand, 0.25f, 3);
      m->terrainLayers[3] = FieldTexture(style.field);
      m->terrainTileMetres[0] = 6.0f;
      m->terrainTileMetres[1] = 9.0f;
      m->terrainTileMetres[2] = 7.0f;
      m->terrainTileMetres[3] = 12.0f;
      t->materialTemplate = m;
      if (geo.HasWater()) t->hiddenBelow = geo.waterLevel - 0.05f;
    }

  // Scenery: the builder's placements, drawn as low-poly models merged per ground cell.
  Cells cells;
  Rng rng{std::hash<std::string>{}(geo.data.name) | 1ull};
  if (GameObject* scenery = FindChild(root, "Scenery"))
    scenery->VisitTree(true, [](GameObject& g) {
      HideRenderers(&g);
      return true;
    });
  int seed = 0;
  for (const trackdata::Scenery& s : geo.data.scenery) {
    RouteFrame f = geo.At(s.at, s.offset);
    float y = Ground(geo, f.position.x, f.position.z);
    glm::vec3 base(f.position.x, y, f.position.z);
    ++seed;
    const float pick = rng.Next();
    cells.Both(base, [&](MeshBuilder b, Detail d) {
      if (s.kind == "tree") PlacedTree(b, base, s.scale, pick, style.land, seed, d);
      else if (s.kind == "rock") Rock(b, base, s.scale * 1.5f, pick * 6.28f, glm::vec4(0.50f, 0.47f, 0.44f, 1.0f), d);
      else if (s.kind == "stand") Stand(b, Frame(f, y), s.scale, s.offset > 0, seed, d);
      else if (s.kind == "light") LightPole(b, Frame(f, y), s.scale, d);
      else Billboard(b, Frame(f, y) * glm::mat4_cast(glm::angleAxis(glm::radians(s.offset > 0 ? -90.0f : 90.0f), glm::vec3(0, 1, 0))), s.scale, seed, d);
    });
  }
  // Woods and a few houses beyond the barriers, out to the fog, as the layout has them.
  if (geo.terrain && style.trees > 0) {
    const float size = geo.terrain->size.x;
    const float minD = geo.BarrierOffset() + style.treesFrom;
    int trees = 0, houses = 0;
    for (int attempt = 0; attempt < style.trees * 7 && trees < style.trees; ++attempt) {
      glm::vec2 p(geo.terrainCorner.x + rng.Range(20, size - 20), geo.terrainCorner.z + rng.Range(20, size - 20));
      float d = RouteDistance(geo, p);
      if (d < minD || d > 320.0f) continue;
      // Clumps: keep a point with a probability that follows smooth noise.
      if (Maths::PerlinNoise(p.x / 90.0f, p.y / 90.0f) < style.treeClumping) continue;
      glm::vec3 base(p.x, Seat(geo, p, 0.4f), p.y);
      if (base.y < geo.waterLevel + 0.5f) continue;
      if (houses < 14 && d > 40.0f && rng.Next() < 0.03f && style.land != track::Land::Canyon) {
        const glm::vec3 size(rng.Range(8, 14), rng.Range(5, 10), rng.Range(7, 11));
        base.y = Seat(geo, p, 0.5f * glm::length(glm::vec2(size.x, size.z)));
        const float yaw = rng.Range(0, 6.28f), tint = rng.Next();
        cells.Both(base, [&](MeshBuilder b, Detail dt) { Building(b, base, size, yaw, tint, dt); });
        ++houses;
        continue;
      }
      const float sc = rng.Range(0.8f, 1.5f);
      const bool round = style.land != track::Land::Forest && rng.Next() >= 0.7f;
      const float hue = rng.Next();
      cells.Both(base, [&](MeshBuilder b, Detail dt) {
        // Dense woods: tall narrow pines, many of them, a cheap shape each.
        if (style.land == track::Land::Forest) Pine(b, base, sc * 1.2f, hue, dt);
        else if (round) RoundTree(b, base, sc, hue, dt);
        else Tree(b, base, sc, hue, dt);
      });
      ++trees;
    }
  }
  // The forest's edge: a belt of pines close behind the barriers all the way round.
  if (style.land == track::Land::Forest)
    for (float at = 0.0f; at < geo.length; at += 7.0f)
      for (float side : {-1.0f, 1.0f})
        for (int k = 0; k < 2; ++k) {
          const float offset = geo.BarrierOffset() + style.treesFrom + rng.Range(0.0f, 30.0f) * rng.Next();
          const RouteFrame f = geo.At(at + rng.Range(-3.0f, 3.0f), side * offset);
          const glm::vec3 base(f.position.x, Seat(geo, {f.position.x, f.position.z}, 0.4f), f.position.z);
          const float sc = rng.Range(1.1f, 1.8f), hue = rng.Next();
          cells.Both(base, [&](MeshBuilder b, Detail dt) { Pine(b, base, sc, hue, dt); });
        }
  DressLand(root, geo, cells, rng);
  GameObject* look = Child("SceneryLook", root, kSceneryLayer);
  auto sceneryMat = Mat("SceneryLook");
  auto* lod = look->AddComponent<SceneryLod>();
  for (auto& [k, mesh] : cells.meshes) {
    SceneryLod::Cell cell;
    cell.min = glm::vec2(static_cast<float>(k.first), static_cast<float>(k.second)) * kSceneryCell;
    cell.max = cell.min + glm::vec2(kSceneryCell);
    cell.near = AddVisual(*Child("Cell", *look), mesh, sceneryMat, true);
    if (auto far = cells.far.find(k); far != cells.far.end()) {
      // Beyond the switch the shadow box (70 m) is far behind: the far mesh casts none.
      MeshRenderer* r = AddVisual(*Child("FarCell", *look), far->second, sceneryMat, false);
      r->SetEnabled(false);
      cell.far = r;
    }
    lod->cells.push_back(cell);
  }
  GameObject* landmarks = Child("LandmarkLook", root, Layers::kDefault);
  for (auto& [k, mesh] : cells.landmarks) AddVisual(*Child("Cell", *landmarks), mesh, sceneryMat, true);

  StartArch(root, geo);
  GateBanners(root, "Checkpoints/TimeCheckpoints", "检查点", {1.0f, 0.85f, 0.1f, 1.0f}, geo);
  GateBanners(root, "Checkpoints/SpeedTraps", "测速区", {1.0f, 0.45f, 0.2f, 1.0f}, geo);
}

void InstallTrackLook() { SetTrackDresser(&DressTrack); }

}  // namespace tracklook
