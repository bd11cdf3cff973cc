/*
 * Builds car templates in code. MakeCarTemplate wraps a builder that assembles the body, collider,
 * four wheel corners and sounds, lets the caller add a driver, then adds a Car_Controller and
 * wires the parts into it. The dresser is one shared slot that the builder reads when it runs, so
 * it may be installed after the template is made.
 */
#include "vehicle/car_factory.h"

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"
#include "vehicle/car_controller.h"
#include "vehicle/wheels_link.h"

using namespace platform;

namespace vehicle {

namespace {

constexpr float kMass = 1100.0f;
constexpr float kWheelRadius = 0.34f;
// Half distances from the centre: the wheels sit 1.5 apart across the car and the axles 2.5 apart.
constexpr float kHalfTrack = 0.75f;
constexpr float kHalfBase = 1.25f;
constexpr float kSuspension = 0.25f;

std::function<void(GameObject&, int)>& Dresser() {
  // Created on first use and returned by reference, so the setter and the builder work on the same
  // function; it is empty until one is installed.
  static std::function<void(GameObject&, int)> dresser;
  return dresser;
}

GameObject* Child(GameObject& parent, const std::string& name, glm::vec3 localPosition) {
  GameObject* g = CreateObject(name, &parent.transform());
  g->transform().SetLocalPosition(localPosition);
  return g;
}

}  // namespace

void ApplyCarTuning(Car_Controller& car) {
  car._speedUnit = Car_Controller::SpeedUnit::KPH;
  car._propulsion = Car_Controller::Propulsion::RWD;
  car.centerOfMass = {0.0f, -0.2f, 0.0f};
  // Overrides the constructor's 800; values not listed here, such as the brake torque of 2000,
  // keep their defaults.
  car.engineTorque = 900.0f;
  car.maxSteerAngle = 32.0f;
  car.slipstreamRayHeight = 0.4f;
}

TemplateRef MakeCarTemplate(const CarParams& params, std::function<void(GameObject&)> addDriver) {
  // The lambda holds its own copies of params and addDriver, so the caller's may be gone by the
  // time it runs.
  return MakeTemplate(params.name, [params, addDriver](GameObject& root) {
    if (params.player) root.tag = "Player";
    auto* body = root.AddComponent<Rigidbody>();
    body->mass = kMass;
    body->collisionDetectionMode = CollisionDetectionMode::Discrete;
    auto* box = root.AddComponent<BoxCollider>();
    box->center = {0.0f, 0.25f, 0.0f};
    box->size = {1.7f, 0.7f, 3.9f};

    Child(root, "Body", {0.0f, 0.0f, 0.0f});
    GameObject* brakeLights = Child(root, "BrakeLights", {0.0f, 0.35f, -1.95f});

    // The order FL, FR, RL, RR matters: the wiring below picks corners by index. Negative x is
    // left and positive z is ahead.
    struct Corner {
      const char* name;
      float x, z;
      GameObject* model = nullptr;
      WheelCollider* collider = nullptr;
    } corners[4] = {{"FL", -kHalfTrack, kHalfBase}, {"FR", kHalfTrack, kHalfBase},
                    {"RL", -kHalfTrack, -kHalfBase}, {"RR", kHalfTrack, -kHalfBase}};
    for (Corner& c : corners) {
      // Model and collider are siblings under the root; WheelAllignment later moves the model to
      // the collider's pose.
      c.model = Child(root, std::string(c.name) + "Wheel", {c.x, -0.2f, c.z});
      GameObject* w = Child(root, std::string(c.name) + "WheelCollider", {c.x, 0.0f, c.z});
      c.collider = w->AddComponent<WheelCollider>();
      c.collider->radius = kWheelRadius;
      c.collider->suspensionDistance = kSuspension;
      w->AddComponent<Wheels>();
    }

    auto* engineAudio = root.AddComponent<AudioSource>();
    auto* nitroAudio = Child(root, "NitroSound", {0.0f, 0.2f, -1.9f})->AddComponent<AudioSource>();

    // Runs before the controller exists, so a driver callback cannot look up Car_Controller on the
    // root yet.
    if (addDriver) addDriver(root);

    auto* car = root.AddComponent<Car_Controller>();
    ApplyCarTuning(*car);
    car->topSpeed = params.topSpeed;
    car->FL_Wheel = corners[0].model;
    car->FR_Wheel = corners[1].model;
    car->RL_Wheel = corners[2].model;
    car->RR_Wheel = corners[3].model;
    car->FL_WheelCollider = corners[0].collider;
    car->FR_WheelCollider = corners[1].collider;
    car->RL_WheelCollider = corners[2].collider;
    car->RR_WheelCollider = corners[3].collider;
    car->brakelightGroup = brakeLights;
    car->engineAudioSource = engineAudio;
    car->nitroAudioSource = nitroAudio;

    // Last, so the dresser finds every child in place and the controller wired. The check matters
    // because calling an empty std::function throws.
    if (Dresser()) Dresser()(root, params.bikeIndex);
  });
}

// Replaces the earlier dresser; passing an empty function turns dressing off.
void SetCarDresser(std::function<void(GameObject& carRoot, int bikeIndex)> dresser) { Dresser() = std::move(dresser); }

}  // namespace vehicle
