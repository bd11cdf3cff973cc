#include "vehicle/bike_look.h"

#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/handle.h"
#include "platform/maths.h"
#include "platform/render_shapes.h"
#include "platform/scene.h"
#include "vehicle/bike_factory.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/rider_model.h"
#include "vehicle/skid_surfaces.h"

using namespace platform;

namespace vehicle {

namespace {

struct Palette {
  glm::vec3 main, second, accent, suit, trim, helmet;
};

// Twelve bikes that read apart at a glance: different main colours, contrasting seconds.
const std::array<Palette, kBikeSkinCount>& Palettes() {
  static const std::array<Palette, kBikeSkinCount> p = {{
      {{0.85f, 0.08f, 0.06f}, {0.95f, 0.95f, 0.95f}, {0.10f, 0.10f, 0.10f}, {0.12f, 0.12f, 0.14f}, {0.85f, 0.08f, 0.06f}, {0.95f, 0.95f, 0.95f}},
      {{0.07f, 0.25f, 0.80f}, {0.95f, 0.80f, 0.10f}, {0.95f, 0.95f, 0.95f}, {0.07f, 0.20f, 0.60f}, {0.95f, 0.80f, 0.10f}, {0.07f, 0.25f, 0.80f}},
      {{0.98f, 0.78f, 0.05f}, {0.08f, 0.08f, 0.08f}, {0.85f, 0.10f, 0.05f}, {0.10f, 0.10f, 0.10f}, {0.98f, 0.78f, 0.05f}, {0.98f, 0.78f, 0.05f}},
      {{0.10f, 0.62f, 0.20f}, {0.95f, 0.95f, 0.95f}, {0.05f, 0.30f, 0.10f}, {0.08f, 0.35f, 0.12f}, {0.95f, 0.95f, 0.95f}, {0.10f, 0.62f, 0.20f}},
      {{1.00f, 0.45f, 0.02f}, {0.10f, 0.12f, 0.30f}, {0.95f, 0.95f, 0.95f}, {0.10f, 0.12f, 0.30f}, {1.00f, 0.45f, 0.02f}, {1.00f, 0.45f, 0.02f}},
      {{0.45f, 0.12f, 0.70f}, {0.95f, 0.70f, 0.95f}, {0.15f, 0.05f, 0.25f}, {0.30f, 0.08f, 0.45f}, {0.95f, 0.95f, 0.95f}, {0.45f, 0.12f, 0.70f}},
      {{0.94f, 0.94f, 0.92f}, {0.05f, 0.35f, 0.85f}, {0.85f, 0.08f, 0.06f}, {0.94f, 0.94f, 0.92f}, {0.05f, 0.35f, 0.85f}, {0.94f, 0.94f, 0.92f}},
      {{0.07f, 0.07f, 0.08f}, {0.95f, 0.55f, 0.05f}, {0.40f, 0.40f, 0.42f}, {0.07f, 0.07f, 0.08f}, {0.95f, 0.55f, 0.05f}, {0.20f, 0.20f, 0.22f}},
      {{0.05f, 0.75f, 0.85f}, {0.08f, 0.08f, 0.10f}, {0.95f, 0.95f, 0.95f}, {0.05f, 0.45f, 0.55f}, {0.08f, 0.08f, 0.10f}, {0.05f, 0.75f, 0.85f}},
      {{0.95f, 0.30f, 0.60f}, {0.98f, 0.98f, 0.98f}, {0.40f, 0.05f, 0.25f}, {0.98f, 0.98f, 0.98f}, {0.95f, 0.30f, 0.60f}, {0.95f, 0.30f, 0.60f}},
      {{0.60f, 0.90f, 0.10f}, {0.10f, 0.10f, 0.10f}, {0.20f, 0.45f, 0.05f}, {0.12f, 0.12f, 0.12f}, {0.60f, 0.90f, 0.10f}, {0.60f, 0.90f, 0.10f}},
      {{0.62f, 0.64f, 0.68f}, {0.75f, 0.05f, 0.05f}, {0.15f, 0.15f, 0.18f}, {0.30f, 0.32f, 0.36f}, {0.75f, 0.05f, 0.05f}, {0.62f, 0.64f, 0.68f}},
  }};
  return p;
}

int Wrap(int i) { return ((i % kBikeSkinCount) + kBikeSkinCount) % kBikeSkinCount; }

glm::vec4 V4(const glm::vec3& c) { return glm::vec4(c, 1.0f); }

// The bike's pattern band: stripes, chevrons or a two-tone split, by index.
glm::vec3 PatternAt(const Palette& p, int kind, int x, int y) {
  switch (kind) {
    case 0: return ((y / 6) % 3 == 0) ? p.second : p.main;                       // racing stripes
    case 1: return (((y + std::abs(x - 8) * 2) / 8) % 2 == 0) ? p.main : p.second;  // chevrons
    default: return y < 32 ? p.main : (y < 38 ? p.accent : p.second);            // two-tone
  }
}

TextureRef MakeBodyTexture(const Palette& p, int i, std::string name) {
  auto t = Texture::Create(std::move(name), 64, 64);
  t->filter = TextureFilter::Bilinear;
  t->wrap = TextureWrap::Clamp;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      int band = x / 16;
      glm::vec3 c = band == 0 ? p.main : band == 1 ? p.second : band == 2 ? PatternAt(p, i % 3, x - 32, y) : p.accent;
      float sheen = 0.9f + 0.2f * static_cast<float>(y) / 63.0f;  // a little lighter towards the top
      t->SetPixel(x, y, glm::vec4(glm::min(c * sheen, glm::vec3(1.0f)), 1.0f));
    }
  t->MarkChanged();
  return t;
}

TextureRef MakeBodyTexture(int i) { return MakeBodyTexture(Palettes()[static_cast<size_t>(i)], i, "BikeSkin" + std::to_string(i + 1)); }

// A rim: the colour with a darker inner ring and lighter spoke bands, so that it reads as a wheel
// and not a flat disc (u runs round the rim on the cylinder's faces).
TextureRef MakeRimTexture(const glm::vec3& colour) {
  auto t = Texture::Create("Rim", 16, 16);
  t->filter = TextureFilter::Bilinear;
  t->wrap = TextureWrap::Clamp;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      float k = (x / 2) % 2 == 0 ? 1.12f : 0.88f;
      if (y < 3) k *= 0.7f;
      t->SetPixel(x, y, glm::vec4(glm::min(colour * k, glm::vec3(1.0f)), 1.0f));
    }
  t->MarkChanged();
  return t;
}

TextureRef MakeRiderTexture(int i) {
  const Palette& p = Palettes()[static_cast<size_t>(i)];
  auto t = Texture::Create("RiderSkin" + std::to_string(i + 1), 64, 64);
  t->filter = TextureFilter::Bilinear;
  t->wrap = TextureWrap::Clamp;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      int band = x / 16;
      glm::vec3 c;
      if (band == 0) c = ((y / 10) % 4 == 1) ? p.trim : p.suit;  // suit with a band across
      else if (band == 1) c = p.trim;
      else if (band == 2) c = (y > 40 && y < 48) ? p.trim : p.helmet;
      else c = glm::vec3(0.05f, 0.06f, 0.08f) + glm::vec3(0.25f) * static_cast<float>(y > 50);
      t->SetPixel(x, y, V4(c));
    }
  t->MarkChanged();
  return t;
}

constexpr glm::vec4 kMain = kSkinMain, kSecond = kSkinSecond, kPattern = kSkinPattern, kAccent = kSkinAccent;

MeshRef BodyMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetUvRect(kMain);
    b.Wedge({0, 0.33f, 0.18f}, {0.34f, 0.22f, 0.5f}, {0.7f, 0.8f});  // tank
    b.SetTransform({0, 0.36f, 0.58f}, glm::angleAxis(glm::radians(-28.0f), glm::vec3(1, 0, 0)));
    b.SetUvRect(kSecond);
    b.Wedge({0, 0, 0}, {0.40f, 0.42f, 0.22f}, {0.55f, 0.6f});  // fairing, leaning back
    b.ResetTransform();
    b.SetUvRect(kPattern);
    b.Box({0, 0.08f, 0.12f}, {0.38f, 0.22f, 0.56f});  // side panels
    b.SetTransform({0, 0.36f, -0.48f}, glm::angleAxis(glm::radians(-12.0f), glm::vec3(1, 0, 0)));
    b.Wedge({0, 0, 0}, {0.26f, 0.16f, 0.5f}, {0.6f, 0.9f});  // tail
    b.ResetTransform();
    b.SetUvRect(kMain);
    b.Box({0, 0.23f, 0.72f}, {0.16f, 0.04f, 0.42f});  // front mudguard
    b.SetUvRect(kAccent);
    b.Box({0, 0.49f, 0.66f}, {0.30f, 0.03f, 0.12f});  // nose trim
    return m;
  }();
  return mesh;
}

MeshRef MechanicsMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    const glm::vec4 dark(0.13f, 0.13f, 0.14f, 1), metal(0.55f, 0.56f, 0.58f, 1), chrome(0.80f, 0.80f, 0.82f, 1);
    b.SetColor(dark);
    b.Box({0, -0.02f, 0.02f}, {0.26f, 0.30f, 0.46f});  // engine
    b.Box({0, -0.12f, -0.38f}, {0.22f, 0.06f, 0.62f}); // swing arm
    b.SetColor({0.05f, 0.05f, 0.05f, 1});
    b.Wedge({0, 0.46f, -0.18f}, {0.26f, 0.07f, 0.46f}, {0.9f, 0.9f});  // seat
    b.SetColor(chrome);
    b.SetTransform({0.17f, -0.02f, -0.45f}, glm::angleAxis(glm::radians(-10.0f), glm::vec3(1, 0, 0)));
    b.Box({0, 0, 0}, {0.09f, 0.09f, 0.52f});  // exhaust
    b.ResetTransform();
    b.SetColor(metal);
    for (float x : {-0.09f, 0.09f}) LimbBox(b, {x, -0.15f, 0.72f}, {x, 0.55f, 0.56f}, 0.05f, 0.05f);  // forks
    b.ResetTransform();
    b.SetColor({0.25f, 0.30f, 0.36f, 1});
    b.SetTransform({0, 0.62f, 0.52f}, glm::angleAxis(glm::radians(-35.0f), glm::vec3(1, 0, 0)));
    b.Wedge({0, 0, 0}, {0.28f, 0.16f, 0.03f}, {0.75f, 1.0f});  // windscreen
    b.ResetTransform();
    b.SetColor({1.0f, 0.98f, 0.85f, 1});
    b.Box({0, 0.40f, 0.73f}, {0.15f, 0.09f, 0.04f});  // headlight
    b.SetColor({0.35f, 0.02f, 0.02f, 1});
    b.Box({0, 0.40f, -0.73f}, {0.12f, 0.05f, 0.03f});  // tail light lens
    return m;
  }();
  return mesh;
}

// The first-person eye (racecam::kHelmet*) sits under the rider's visor at about (0, 0.92, 0.26)
// in the bike's frame, looking 10 degrees down, with a 0.2 m near plane and 30 degrees of view
// below its axis: what the rider sees of the bike (grips, levers, clocks) lies 0.35-0.5 m ahead of
// it and no more than about 32 degrees below the horizontal.

// In the Handlebars frame (bike (0, 0.55, 0.55), on the fork tops, turned with the front wheel):
// the top clamp, risers and bars sweeping up and forward to the grips at (+-0.29, 0.64, 0.74),
// levers ahead of the grips, and the clocks on a stalk between them, looking back at the rider.
// `rider`: with the levers and clocks, which only the player's own view comes close enough to see.
MeshRef HandlebarMesh(bool rider) {
  auto build = [](bool withClocks) {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    const glm::vec4 dark(0.16f, 0.16f, 0.18f, 1), metal(0.55f, 0.56f, 0.58f, 1);
    b.SetColor(metal);
    b.Box({0, 0, 0.01f}, {0.26f, 0.03f, 0.09f});  // top clamp
    for (float s : {-1.0f, 1.0f}) {
      b.SetColor(dark);
      LimbBox(b, {0.05f * s, 0.01f, 0.03f}, {0.08f * s, 0.08f, 0.12f}, 0.035f, 0.035f);   // riser
      LimbBox(b, {0.07f * s, 0.08f, 0.12f}, {0.22f * s, 0.09f, 0.18f}, 0.032f, 0.032f);   // bar
      b.SetColor({0.04f, 0.04f, 0.04f, 1});
      LimbBox(b, {0.22f * s, 0.09f, 0.18f}, {0.35f * s, 0.088f, 0.20f}, 0.05f, 0.05f);    // grip
      if (withClocks) {
        b.SetColor(metal);
        LimbBox(b, {0.16f * s, 0.085f, 0.23f}, {0.33f * s, 0.075f, 0.265f}, 0.018f, 0.012f);  // lever
      }
      b.ResetTransform();
    }
    if (!withClocks) return m;
    // The clocks: a dark pod on a stalk, its face tilted up towards the eye.
    b.SetColor(dark);
    LimbBox(b, {0, 0.01f, 0.06f}, {0, 0.10f, 0.13f}, 0.03f, 0.03f);
    const glm::mat4 pod = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.13f, 0.15f)) *
                          glm::mat4_cast(glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0)));
    auto at = [&](const glm::vec3& p, float spinDegrees = 0.0f) {
      b.SetTransform(pod * glm::translate(glm::mat4(1.0f), p) *
                     glm::mat4_cast(glm::angleAxis(glm::radians(spinDegrees), glm::vec3(0, 0, 1))));
    };
    at({0, 0, 0});
    b.SetColor({0.05f, 0.05f, 0.06f, 1});
    b.Wedge({0, 0, 0}, {0.15f, 0.08f, 0.05f}, {0.9f, 0.8f});  // housing
    b.SetColor({0.86f, 0.88f, 0.90f, 1});
    at({0.026f, 0.003f, -0.026f});
    b.Box({0, 0, 0}, {0.064f, 0.056f, 0.004f});  // rev counter face
    b.SetColor({0.35f, 0.95f, 0.45f, 1});
    at({-0.037f, -0.008f, -0.027f});
    b.Box({0, 0, 0}, {0.045f, 0.024f, 0.004f});  // speed read-out
    b.ResetTransform();
    return m;
  };
  static const MeshRef withClocks = build(true), plain = build(false);
  return rider ? withClocks : plain;
}

// The clocks' pod in the Handlebars frame, and the needle's pivot on the rev counter's face.
const glm::mat4& ClockPod() {
  static const glm::mat4 pod = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.13f, 0.15f)) *
                               glm::mat4_cast(glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0)));
  return pod;
}
constexpr glm::vec3 kNeedlePivot{0.026f, 0.0f, -0.029f};

// The needle, pointing along +x from its pivot.
MeshRef NeedleMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetColor({0.92f, 0.12f, 0.05f, 1});
    b.Box({0.012f, 0, 0}, {0.03f, 0.005f, 0.003f});
    b.SetColor({0.05f, 0.05f, 0.05f, 1});
    b.Box({0, 0, 0}, {0.008f, 0.008f, 0.004f});  // hub
    return m;
  }();
  return mesh;
}

// Turns the clock's needle with the bike's speed: from the stop at 225 degrees round through the
// top to -45 degrees at the dial's end (the top gear's speed).
class SpeedNeedle final : public Component {
 public:
  Handle<Motorbike_Controller> bike;
  void Update() override {
    const Motorbike_Controller* b = bike.Get();
    if (!b) return;
    const float full = b->gearSpeeds.empty() ? b->topSpeed + 60.0f : b->gearSpeeds.back();
    const float share = full > 0.0f ? Maths::Clamp01(b->currentSpeed / full) : 0.0f;
    const float angle = 225.0f - 270.0f * share;
    const glm::mat4 pose = ClockPod() * glm::translate(glm::mat4(1.0f), kNeedlePivot);
    transform().SetLocalPositionAndRotation(glm::vec3(pose[3]),
                                            glm::quat_cast(ClockPod()) * glm::angleAxis(glm::radians(angle), glm::vec3(0, 0, 1)));
  }
};

// A cowl over the clocks in the bike's colours, with its accent along the top.
MeshRef CowlMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.13f, 0.15f)) *
                   glm::mat4_cast(glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0))));
    b.SetUvRect(kMain);
    b.Wedge({0, 0.05f, 0.01f}, {0.17f, 0.02f, 0.07f}, {0.85f, 0.8f});  // peak over the face
    b.SetUvRect(kAccent);
    b.Box({0, 0.062f, 0.01f}, {0.12f, 0.005f, 0.058f});
    return m;
  }();
  return mesh;
}

MeshRef WheelMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetColor({0.06f, 0.06f, 0.06f, 1});
    b.CylinderX({0, 0, 0}, 0.35f, 0.13f, 14);  // tyre
    b.SetColor({0.25f, 0.25f, 0.27f, 1});
    b.CylinderX({0, 0, 0}, 0.07f, 0.2f, 6);    // hub
    return m;
  }();
  return mesh;
}

// The rim, drawn with the bike's rim material (its texture is the chosen rim).
MeshRef RimMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.CylinderX({0, 0, 0}, 0.23f, 0.145f, 7);
    return m;
  }();
  return mesh;
}

MaterialRef Shared(const char* name, glm::vec4 colour, const char* shader = "Standard", float specular = 0.0f) {
  auto m = Material::Create(name, shader, colour);
  m->specular = specular;
  return m;
}

}  // namespace

void AddModel(GameObject& parent, const char* name, const MeshRef& mesh, const MaterialRef& material,
              glm::vec3 localPosition) {
  GameObject* g = CreateObject(name, &parent.transform());
  g->layer = parent.layer;
  g->transform().SetLocalPosition(localPosition);
  g->AddComponent<MeshFilter>()->mesh = mesh;
  g->AddComponent<MeshRenderer>()->SetMaterial(material);
}

TextureRef BikeBodyTexture(int i) {
  static std::array<TextureRef, kBikeSkinCount> cache;
  TextureRef& t = cache[static_cast<size_t>(Wrap(i))];
  if (!t) t = MakeBodyTexture(Wrap(i));
  return t;
}

TextureRef RiderTexture(int i) {
  static std::array<TextureRef, kBikeSkinCount> cache;
  TextureRef& t = cache[static_cast<size_t>(Wrap(i))];
  if (!t) t = MakeRiderTexture(Wrap(i));
  return t;
}

MaterialRef BikeBodyMaterial(int i) {
  static std::array<MaterialRef, kBikeSkinCount> cache;
  MaterialRef& m = cache[static_cast<size_t>(Wrap(i))];
  if (!m) {
    m = Shared("BikeBody", glm::vec4(1.0f), "Standard", 0.6f);
    m->shininess = 48.0f;
    m->mainTexture = BikeBodyTexture(i);
  }
  return m;
}

TextureRef BikeBodyTexture(int i, const glm::vec3& main, const glm::vec3& second) {
  static std::map<std::tuple<int, float, float, float, float, float, float>, TextureRef> cache;
  const int w = Wrap(i);
  TextureRef& t = cache[{w, main.r, main.g, main.b, second.r, second.g, second.b}];
  if (!t) {
    Palette p = Palettes()[static_cast<size_t>(w)];
    p.main = main;
    p.second = second;
    t = MakeBodyTexture(p, w, "BikeSkin" + std::to_string(w + 1) + "Paint");
  }
  return t;
}

TextureRef RimTexture(const glm::vec3& colour) {
  static std::map<std::tuple<float, float, float>, TextureRef> cache;
  TextureRef& t = cache[{colour.r, colour.g, colour.b}];
  if (!t) t = MakeRimTexture(colour);
  return t;
}

TextureRef StockRimTexture() { return RimTexture(kStockRim); }

MaterialRef BikeRimMaterial(int i) {
  static std::array<MaterialRef, kBikeSkinCount> cache;
  MaterialRef& m = cache[static_cast<size_t>(Wrap(i))];
  if (!m) {
    m = Shared("BikeRim", glm::vec4(1.0f), "Standard", 0.7f);
    m->shininess = 64.0f;
    m->mainTexture = StockRimTexture();
  }
  return m;
}

MaterialRef RiderMaterial(int i) {
  static std::array<MaterialRef, kBikeSkinCount> cache;
  MaterialRef& m = cache[static_cast<size_t>(Wrap(i))];
  if (!m) {
    m = Shared("Rider", glm::vec4(1.0f), "Standard", 0.25f);
    m->mainTexture = RiderTexture(i);
  }
  return m;
}

void DressBike(GameObject& root, int bikeIndex) {
  static const MaterialRef mechanics = Shared("BikeMechanics", glm::vec4(1.0f), "Standard", 0.4f);
  static const MaterialRef brake = [] {
    auto m = Shared("BrakeLight", {1.0f, 0.1f, 0.05f, 1.0f}, "Unlit/Color");
    return m;
  }();
  static const MaterialRef flame = [] {
    auto m = Material::Create("NitroFlame", "Particles/Additive", {1.0f, 0.6f, 0.25f, 1.0f});
    return m;
  }();
  Transform& t = root.transform();
  if (Transform* chassis = t.Find("Chassis")) {
    AddModel(*chassis->gameObject(), "BodyModel", BodyMesh(), BikeBodyMaterial(bikeIndex));
    AddModel(*chassis->gameObject(), "MechanicsModel", MechanicsMesh(), mechanics);
    if (Transform* bars = chassis->Find("Handlebars")) {
      // Small parts, mostly seen from the saddle: no shadow pass for them.
      const Transform* up = root.transform().Parent();  // scripted racers carry the model one level down
      const bool player = root.tag == "Player" || (up && up->gameObject()->tag == "Player");
      AddModel(*bars->gameObject(), "BarsModel", HandlebarMesh(player), mechanics);
      if (player) {
        AddModel(*bars->gameObject(), "CowlModel", CowlMesh(), BikeBodyMaterial(bikeIndex));
        AddModel(*bars->gameObject(), "NeedleModel", NeedleMesh(), mechanics);
        if (Transform* needle = bars->Find("NeedleModel")) {
          auto* turn = needle->gameObject()->AddComponent<SpeedNeedle>();
          turn->bike = root.GetComponent<Motorbike_Controller>();
          if (!turn->bike.Get() && up) turn->bike = up->gameObject()->GetComponentInChildren<Motorbike_Controller>();
        }
      }
      for (MeshRenderer* r : bars->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) r->castShadows = ShadowCasting::Off;
    }
    if (Transform* rider = chassis->Find("Rider")) {
      Transform* bars = chassis->Find("Handlebars");
      DressRider(*rider->gameObject(), *chassis->gameObject(), bars ? bars->gameObject() : nullptr, RiderMaterial(bikeIndex));
    }
    if (Transform* lights = chassis->Find("BrakeLights")) {
      static const MeshRef lamp = [] {
        auto m = std::make_shared<Mesh>();
        MeshBuilder(*m).Box({0, -0.05f, 0.17f}, {0.13f, 0.06f, 0.02f});
        return m;
      }();
      AddModel(*lights->gameObject(), "BrakeLamp", lamp, brake);
      lights->gameObject()->GetComponentInChildren<MeshRenderer>(true)->castShadows = ShadowCasting::Off;
    }
  }
  for (const char* wheel : {"FrontWheel", "RearWheel"})
    if (Transform* w = t.Find(wheel)) {
      AddModel(*w->gameObject(), "WheelModel", WheelMesh(), mechanics);
      AddModel(*w->gameObject(), "RimModel", RimMesh(), BikeRimMaterial(bikeIndex));
      // Inside the tyre's outline: its shadow would add nothing to the tyre's.
      if (Transform* rim = w->Find("RimModel")) rim->gameObject()->GetComponent<MeshRenderer>()->castShadows = ShadowCasting::Off;
    }
  for (const char* wheel : {"FrontWheelCollider", "RearWheelCollider"})
    if (Transform* w = t.Find(wheel)) AddWheelEffects(*w->gameObject());
  // The game's own synthesised engine, nitro and crash sounds in place of the bare test tones.
  if (auto* bike = root.GetComponent<Motorbike_Controller>()) {
    bike->engineSound = AudioClips::Get("engine");
    bike->nitroSound = AudioClips::Get("nitro");
    bike->crashSounds = {AudioClips::Get("crash1"), AudioClips::Get("crash2"), AudioClips::Get("crash3")};
  }
  if (Transform* nitro = t.Find("NitroGroup"))
    for (int i = 0; i < nitro->ChildCount(); ++i)
      if (auto* ps = nitro->GetChild(i)->gameObject()->GetComponent<ParticleSystem>()) {
        ps->SetMaterial(flame);
        ps->startColor = {1.0f, 0.7f, 0.3f, 1.0f};
        ps->startSize = 0.28f;
        ps->sizeOverLife = 0.25f;
        ps->coneAngle = 8.0f;
        ps->rateOverTime = 90.0f;
      }
}

void AttachBikeModel(GameObject& racer, int bikeIndex) {
  auto child = [](GameObject& parent, const char* name, glm::vec3 p) {
    GameObject* g = CreateObject(name, &parent.transform());
    g->layer = parent.layer;
    g->transform().SetLocalPosition(p);
    return g;
  };
  GameObject* model = child(racer, "BikeModel", {0.0f, 0.5f, 0.0f});
  GameObject* chassis = child(*model, "Chassis", {0, 0, 0});
  child(*chassis, "Handlebars", {0.0f, 0.55f, 0.55f});
  child(*chassis, "Rider", {0.0f, 0.45f, -0.1f});
  child(*model, "FrontWheel", {0.0f, -0.15f, 0.72f});
  child(*model, "RearWheel", {0.0f, -0.15f, -0.72f});
  DressBike(*model, bikeIndex);
  // Scripted riders are always under way: nobody else tells them to ride.
  if (auto* rider = model->GetComponentInChildren<Animator>(true)) rider->SetTrigger("driveloopanim");
}

void SetBikeFinish(GameObject& root, const BikeFinish& finish) {
  for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) {
    const std::string& n = r->gameObject()->name;
    const TextureRef& t = (n == "BodyModel" || n == "CowlModel") ? finish.body
                          : n == "RiderModel"                    ? finish.rider
                          : n == "RimModel"                      ? finish.rim
                                                                 : TextureRef();
    if (t) r->OwnMaterial()->mainTexture = t;
  }
}

void InstallBikeLook() { SetBikeDresser(&DressBike); }

}  // namespace vehicle
