/*
 * Builds a car's meshes and materials in code and hangs them on the named children of a finished
 * car. The meshes, glass, rubber and lamp materials are function-local statics, made for the first
 * car dressed and handed to later ones too. Only the body's material follows the bike index. The
 * same pass gives the controller its sound clips.
 */
#include "vehicle/car_look.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/render_shapes.h"
#include "platform/scene.h"
#include "vehicle/bike_look.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_factory.h"

using namespace platform;

namespace vehicle {

namespace {

// Local to the car's root, which rides 0.55 m above the road; the body box spans 1.7 x 3.9 m.
MeshRef BodyMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    // The UV rect holds for the boxes added after it, so the order of these calls decides which
    // skin band a part wears.
    b.SetUvRect(kSkinMain);
    b.Box({0.0f, 0.05f, 0.0f}, {1.7f, 0.42f, 3.9f});              // lower body
    b.SetUvRect(kSkinPattern);
    // Sunk into the body so that no gap shows: its underside is at 0.30 - 0.06 = 0.24, the body's
    // top at 0.05 + 0.21 = 0.26.
    b.Box({0.0f, 0.30f, 1.25f}, {1.62f, 0.12f, 1.3f});            // bonnet
    b.SetUvRect(kSkinSecond);
    b.Box({0.0f, 0.76f, -0.35f}, {1.26f, 0.07f, 1.15f});          // roof over the glass
    b.SetUvRect(kSkinAccent);
    b.Box({0.0f, -0.12f, 1.98f}, {1.72f, 0.18f, 0.12f});           // front bumper
    b.Box({0.0f, -0.12f, -1.98f}, {1.72f, 0.18f, 0.12f});          // rear bumper
    b.Box({0.0f, 0.62f, -1.78f}, {1.5f, 0.05f, 0.28f});            // spoiler
    b.Box({-0.62f, 0.47f, -1.78f}, {0.06f, 0.25f, 0.08f});
    b.Box({0.62f, 0.47f, -1.78f}, {0.06f, 0.25f, 0.08f});
    return m;
  }();
  return mesh;
}

MeshRef GlassMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.Wedge({0.0f, 0.5f, -0.3f}, {1.5f, 0.46f, 1.9f}, {0.84f, 0.62f});  // the cabin's windows
    return m;
  }();
  return mesh;
}

MeshRef WheelMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetColor({0.08f, 0.08f, 0.09f, 1.0f});
    b.CylinderX({0, 0, 0}, 0.34f, 0.22f, 14);
    b.SetColor({0.7f, 0.7f, 0.72f, 1.0f});
    // The hub is 0.015 m wider than the tyre and stands 7.5 mm proud on each side; at equal width
    // the end faces would share a plane and flicker.
    b.CylinderX({0, 0, 0}, 0.22f, 0.235f, 8);
    return m;
  }();
  return mesh;
}

// Both lamps are one mesh, 0.6 m either side of the middle, so switching the single BrakeLights
// child shows or hides the pair.
MeshRef LampMesh() {
  static const MeshRef mesh = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.Box({-0.6f, 0.0f, 0.0f}, {0.34f, 0.1f, 0.04f});
    b.Box({0.6f, 0.0f, 0.0f}, {0.34f, 0.1f, 0.04f});
    return m;
  }();
  return mesh;
}

}  // namespace

void DressCar(GameObject& root, int bikeIndex) {
  static const MaterialRef glass = [] {
    auto m = Material::Create("CarGlass", "Standard", {0.08f, 0.1f, 0.14f, 1.0f});
    m->specular = 0.8f;
    m->shininess = 64.0f;
    return m;
  }();
  static const MaterialRef rubber = Material::Create("CarWheel", "Standard", glm::vec4(1.0f));
  static const MaterialRef lamp = Material::Create("CarBrakeLight", "Unlit/Color", {1.0f, 0.1f, 0.05f, 1.0f});
  Transform& t = root.transform();
  if (Transform* body = t.Find("Body")) {
    AddModel(*body->gameObject(), "BodyModel", BodyMesh(), BikeBodyMaterial(bikeIndex));
    AddModel(*body->gameObject(), "GlassModel", GlassMesh(), glass);
  }
  for (const char* wheel : {"FLWheel", "FRWheel", "RLWheel", "RRWheel"})
    if (Transform* w = t.Find(wheel)) AddModel(*w->gameObject(), "WheelModel", WheelMesh(), rubber);
  if (Transform* lights = t.Find("BrakeLights")) AddModel(*lights->gameObject(), "BrakeLamps", LampMesh(), lamp);
  if (auto* car = root.GetComponent<Car_Controller>()) {
    car->engineSound = AudioClips::Get("engine");
    car->nitroSound = AudioClips::Get("nitro");
    car->crashSounds = {AudioClips::Get("crash1"), AudioClips::Get("crash2"), AudioClips::Get("crash3")};
  }
}

// Must run before a car is built: the factory calls the dresser during the build, so cars made
// earlier stay bare.
void InstallCarLook() { SetCarDresser(&DressCar); }

}  // namespace vehicle
