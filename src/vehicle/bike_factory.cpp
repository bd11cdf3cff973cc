#include "vehicle/bike_factory.h"

#include <cmath>
#include <vector>

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/wheel_collider.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/wheels_link.h"

using namespace platform;

namespace vehicle {

namespace {

constexpr float kMass = 250.0f;          // bike and rider, kg
constexpr float kWheelRadius = 0.35f;
constexpr float kWheelBase = 1.44f;      // axle to axle
constexpr float kSuspension = 0.3f;

// The dresser belongs to the engine: a new engine builds bare bikes until one is set.
struct BikeDresser {
  std::function<void(GameObject&, int)> dress;
};
std::function<void(GameObject&, int)>& Dresser() { return platform::Engine::Current().State<BikeDresser>().dress; }

// Placeholder sounds, made once: an engine buzz (a 60 Hz saw with a 120 Hz partial), a nitro hiss
// and two crash thumps. Real clips replace them when the game is dressed.
struct Clips {
  AudioClipRef engine, nitro;
  std::vector<AudioClipRef> crashes;
};

const Clips& PlaceholderClips() {
  static const Clips clips = [] {
    constexpr int rate = 11025;
    Clips c;
    std::vector<float> s(rate / 2);
    for (size_t i = 0; i < s.size(); ++i) {
      const float t = static_cast<float>(i) / rate;
      s[i] = 0.3f * (2.0f * std::fmod(t * 60.0f, 1.0f) - 1.0f) + 0.1f * std::sin(t * 120.0f * 6.2831853f);
    }
    c.engine = AudioClip::FromFloat("BikeEngine", rate, s);
    std::uint32_t noise = 12345u;
    auto next = [&noise] {
      noise = noise * 1664525u + 1013904223u;
      return static_cast<float>(noise >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    for (auto& v : s) v = 0.2f * next();
    c.nitro = AudioClip::FromFloat("NitroHiss", rate, s);
    for (int k = 0; k < 2; ++k) {
      std::vector<float> hit(rate / 4);
      for (size_t i = 0; i < hit.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        hit[i] = std::exp(-t * (18.0f + 8.0f * k)) * (0.6f * next() + 0.4f * std::sin(t * (70.0f + 30.0f * k) * 6.2831853f));
      }
      c.crashes.push_back(AudioClip::FromFloat(k == 0 ? "Crash1" : "Crash2", rate, hit));
    }
    return c;
  }();
  return clips;
}

GameObject* Child(GameObject& parent, const char* name, glm::vec3 localPosition) {
  GameObject* g = CreateObject(name, &parent.transform());
  g->transform().SetLocalPosition(localPosition);
  return g;
}

WheelCollider* AddWheel(GameObject& root, const char* name, float z) {
  GameObject* g = Child(root, name, {0.0f, 0.0f, z});
  auto* wc = g->AddComponent<WheelCollider>();
  wc->radius = kWheelRadius;
  wc->suspensionDistance = kSuspension;
  g->AddComponent<Wheels>();
  return wc;
}

}  // namespace

void ApplyBikeTuning(Motorbike_Controller& bike) {
  // Shared model values that differ from the controller's defaults.
  bike._speedUnit = Motorbike_Controller::SpeedUnit::KPH;
  bike.centerOfMass = {0.0f, -0.25f, 0.0f};
  bike.slipstreamRayHeight = 0.3f;
  // Brakes of about 1 g with the lever fully in, a rear wheel that does not lock at speed, and
  // some engine braking when the throttle is shut.
  bike.brakeForce = 1500.0f;
  bike.brakeTorque = 600.0f;
  bike.engineBraking = 80.0f;
  // Leans up to about 48 degrees: about 1 g in a bend at town speeds, more with the downforce of a
  // fast bend.
  bike.leanLimit = 48.0f;
  bike.leanSlipAngle = 0.8f;
  // The end of a nitro burn or a tow fades over about a second; a tow is worth a few km/h.
  bike.limiterEase = 0.35f;
  bike.slipstreamAddedSpeed = 6.0f;
  // Braked to a stop, the bike waits a moment before the held brake becomes reverse.
  bike.reverseDelay = 0.4f;
}

TemplateRef MakeBikeTemplate(const BikeParams& params, DriverHook addDriver) {
  return MakeTemplate(params.name, [params, addDriver](GameObject& root) {
    const Clips& clips = PlaceholderClips();
    if (params.player) root.tag = "Player";

    auto* body = root.AddComponent<Rigidbody>();
    body->mass = kMass;
    // Discrete contacts: at 50 Hz a bike at 190 km/h moves 1.06 m a step, well under the 1.9 m
    // box, and the barriers are 10 m of run-off away. The continuous sweep is a sphere at the
    // centre of mass, a few centimetres above the road when the suspension compresses, and a
    // sweep that starts touching the road holds the bike where it is, speed and all; a bike
    // that still reads fast is never taken for stuck, so it would never be put back.
    body->collisionDetectionMode = CollisionDetectionMode::Discrete;
    auto* box = root.AddComponent<BoxCollider>();
    box->center = {0.0f, 0.3f, 0.0f};
    box->size = {0.45f, 0.75f, 1.9f};

    GameObject* chassis = Child(root, "Chassis", {0, 0, 0});
    GameObject* handlebars = Child(*chassis, "Handlebars", {0.0f, 0.55f, 0.55f});
    GameObject* rider = Child(*chassis, "Rider", {0.0f, 0.45f, -0.1f});
    auto* animator = rider->AddComponent<Animator>();
    GameObject* brakeLights = Child(*chassis, "BrakeLights", {0.0f, 0.45f, -0.9f});

    GameObject* frontModel = Child(root, "FrontWheel", {0.0f, -0.15f, kWheelBase * 0.5f});
    GameObject* rearModel = Child(root, "RearWheel", {0.0f, -0.15f, -kWheelBase * 0.5f});
    WheelCollider* front = AddWheel(root, "FrontWheelCollider", kWheelBase * 0.5f);
    WheelCollider* rear = AddWheel(root, "RearWheelCollider", -kWheelBase * 0.5f);

    GameObject* nitro = Child(root, "NitroGroup", {0.0f, 0.2f, -1.0f});
    for (float x : {-0.12f, 0.12f}) {
      GameObject* flame = Child(*nitro, "NitroFlame", {x, 0.0f, 0.0f});
      flame->transform().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
      auto* ps = flame->AddComponent<ParticleSystem>();
      ps->startLifetime = 0.15f;
      ps->startSpeed = 4.0f;
      ps->startSize = 0.2f;
      ps->maxParticles = 60;
      ps->playOnAwake = false;
    }

    auto* engineAudio = root.AddComponent<AudioSource>();
    auto* nitroAudio = Child(root, "NitroSound", {0.0f, 0.2f, -0.9f})->AddComponent<AudioSource>();

    if (addDriver) addDriver(root);

    auto* bike = root.AddComponent<Motorbike_Controller>();
    ApplyBikeTuning(*bike);
    bike->topSpeed = params.topSpeed;
    bike->vehicleName = params.vehicleName;
    bike->IsAi = !params.player;
    bike->enableNitro = params.enableNitro;
    bike->enableSlipstream = params.enableSlipstream;
    bike->frontWheelTransform = frontModel;
    bike->rearWheelTransform = rearModel;
    bike->frontWheelCollider = front;
    bike->rearWheelCollider = rear;
    bike->MyANim = animator;
    bike->chassis = chassis;
    bike->handlebars = handlebars;
    bike->brakelightGroup = brakeLights;
    bike->nitroGroup = nitro;
    bike->engineAudioSource = engineAudio;
    bike->nitroAudioSource = nitroAudio;
    bike->engineSound = clips.engine;
    bike->nitroSound = clips.nitro;
    bike->crashSounds = clips.crashes;

    if (Dresser()) Dresser()(root, params.bikeIndex);
  });
}

void SetBikeDresser(std::function<void(GameObject& bikeRoot, int bikeIndex)> dresser) { Dresser() = std::move(dresser); }

}  // namespace vehicle
