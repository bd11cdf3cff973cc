// `slipstream bench ride [--json]`: the starter bike on a flat test ground, ridden with scripted
// keyboard input through the player's own controls, and thrown at a barrier built as the tracks
// build theirs.
//   liftOffG               mean deceleration from 120 to 60 km/h with no key held, in g
//   brakeG                 mean deceleration from 120 to 20 km/h with the brake key held, in g
//   rolledMetres60s        distance moved in the 60 s after stopping, no key held
//   headingRateDegPerSec   {"40","80","120"}: heading change in the second second of full lean
//                          (right arrow held, throttle keeping the speed)
//   barrier                per impact at 100 km/h at 15, 45 and 90 degrees: trackSide (the bike
//                          ends on the road's side of the face), maxHeightM (the body origin's
//                          highest point above the road), speedAfterKmh (1 s after the hit),
//                          impactKmh (speed at the first contact)
// Every scenario runs in a fresh world; the run is deterministic.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "control/input_manager.h"
#include "control/player_control.h"
#include "menu/menu_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "track/track_builder.h"
#include "vehicle/bike_factory.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

namespace app {

namespace {

using namespace platform;

constexpr double kStep = 0.02;

// Remembers when the bike first touched the barrier.
class BarrierWatch final : public Component {
 public:
  GameObject* barrier = nullptr;
  std::optional<double> firstHit;
  float speedBefore = 0.0f, impactKmh = 0.0f;
  void OnCollisionEnter(const Collision& c) override {
    if (!firstHit && c.gameObject && c.gameObject->transform().Parent() == &barrier->transform()) {
      firstHit = Time::GameTime();
      impactKmh = speedBefore;
    }
  }
};

// One fresh world: ground, input, the starter bike under the player's controls.
struct Ground {
  Engine engine;
  HeadlessDriver driver{engine, kStep};
  ScriptedDevice* keys = nullptr;
  GameObject* bikeObject = nullptr;
  Motorbike_Controller* bike = nullptr;
  GameObject* barrier = nullptr;

  Ground(float topSpeed, glm::vec3 start, float headingDeg) {
    vehicle::Hooks() = {};
    SetPrefs(MakeMemoryPrefStore());
    Random::Seed(1);
    InstallPhysics(engine);
    auto input = std::make_unique<InputSystem>();
    auto device = std::make_unique<ScriptedDevice>();
    keys = device.get();
    input->AddDevice(std::move(device));
    engine.SetInput(std::move(input));
    CreateObject("InputManager")->AddComponent<InputManager>();

    // A flat mesh 6 km square in 250 m cells (a box that size makes the wheels' ray tests coarse).
    auto flat = std::make_shared<Mesh>();
    constexpr int kCells = 24;
    constexpr float kCell = 250.0f, kHalf = kCells * kCell * 0.5f;
    for (int i = 0; i <= kCells; ++i)
      for (int j = 0; j <= kCells; ++j) flat->vertices.push_back({i * kCell - kHalf, 0.0f, j * kCell - kHalf});
    for (std::uint32_t i = 0; i < kCells; ++i)
      for (std::uint32_t j = 0; j < kCells; ++j) {
        const std::uint32_t a = i * (kCells + 1) + j, b = a + kCells + 1;
        flat->triangles.insert(flat->triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
      }
    flat->RecalculateNormals();
    GameObject* ground = CreateObject("Ground");
    ground->layer = Layers::kGround;
    ground->AddComponent<MeshCollider>()->mesh = flat;

    vehicle::BikeParams p;
    p.player = true;
    p.topSpeed = topSpeed;
    auto addDriver = [](GameObject& root) { root.AddComponent<PlayerControl>()->inputType = PlayerControl::InputTypes::Desktop; };
    bikeObject = Instantiate(*vehicle::MakeBikeTemplate(p, addDriver), start + glm::vec3(0, 0.55f, 0),
                             Maths::Euler(0.0f, headingDeg, 0.0f));
    bike = bikeObject->GetComponent<Motorbike_Controller>();
    bike->controllable = true;
    driver.RunFrames(30);  // settle on the suspension
  }
  ~Ground() { vehicle::Hooks() = {}; }

  // A straight barrier along z through x = 0, its block on the +x side, as long as the ground.
  void AddBarrier() {
    std::vector<glm::vec3> feet, away;
    for (float z = -1000.0f; z <= 1000.0f; z += 8.0f) {  // the bikes hit at a joint
      feet.push_back({0.0f, 0.0f, z});
      away.push_back({1.0f, 0.0f, 0.0f});
    }
    barrier = CreateObject("Barrier");
    AddBarrierColliders(*barrier, BarrierBlocks(feet, away, 1.0f, false), PhysicMaterial::Create("Barrier", 0.3f));
  }

  float Kmh() const { return glm::length(bike->rigid->velocity()) * 3.6f; }
  float Heading() const { return bikeObject->transform().EulerAngles().y; }
  glm::vec3 Position() const { return bikeObject->transform().Position(); }
  void Press(KeyCode k) { keys->Press(k); }
  void Release(KeyCode k) { keys->Release(k); }
  void Step() { driver.RunFrames(1); }
  // Frames until `done`, at most `seconds`; false on the time-out.
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
      Step();
      if (done()) return true;
    }
    return false;
  }
  // Throttle held until the speed reaches `kmh` (false when it never does in a minute).
  bool RunUpTo(float kmh) {
    Press(KeyCode::UpArrow);
    const bool ok = StepUntil([&] { return Kmh() >= kmh; }, 60.0);
    Release(KeyCode::UpArrow);
    return ok;
  }
};

// Seconds from `from` km/h down to `to` km/h, given the keys already set; NAN if it never gets there.
double SecondsBetween(Ground& g, float from, float to) {
  if (!g.StepUntil([&] { return g.Kmh() <= from; }, 30.0)) return NAN;
  const double start = Time::GameTime();
  if (!g.StepUntil([&] { return g.Kmh() <= to; }, 120.0)) return NAN;
  return Time::GameTime() - start;
}

double MeanG(float from, float to, double seconds) {
  return std::isnan(seconds) || seconds <= 0 ? NAN : (from - to) / 3.6 / seconds / 9.81;
}

struct Figures {
  double liftOffG = NAN, brakeG = NAN, rolled = NAN;
  double heading[3] = {NAN, NAN, NAN};
  struct Impact {
    int angle = 0;
    bool trackSide = false;
    double maxHeight = 0, speedAfter = 0, impact = 0;
  };
  std::vector<Impact> barrier;
};

constexpr float kSpeeds[3] = {40.0f, 80.0f, 120.0f};

Figures Measure(float topSpeed) {
  Figures f;
  {
    Ground g(topSpeed, {0, 0, -2000}, 0.0f);
    if (g.RunUpTo(121.0f)) f.liftOffG = MeanG(120, 60, SecondsBetween(g, 120.0f, 60.0f));
  }
  {
    Ground g(topSpeed, {0, 0, -2000}, 0.0f);
    if (g.RunUpTo(121.0f)) {
      g.Press(KeyCode::DownArrow);
      f.brakeG = MeanG(120, 20, SecondsBetween(g, 120.0f, 20.0f));
      // Held on to the stop, released as the bike stands; then nothing is touched for a minute.
      g.StepUntil([&] { return g.Kmh() < 0.5f; }, 30.0);
      g.Release(KeyCode::DownArrow);
      g.Step();
      double moved = 0.0;
      glm::vec3 last = g.Position();
      for (int i = 0; i < static_cast<int>(60.0 / kStep); ++i) {
        g.Step();
        const glm::vec3 p = g.Position();
        moved += glm::length(glm::vec2(p.x - last.x, p.z - last.z));
        last = p;
      }
      f.rolled = moved;
    }
  }
  for (int k = 0; k < 3; ++k) {
    Ground g(topSpeed, {0, 0, -2000}, 0.0f);
    if (!g.RunUpTo(kSpeeds[k])) continue;
    // Full lean to the right; the throttle is blipped as a player holds a speed.
    g.Press(KeyCode::RightArrow);
    bool throttle = false;
    double h1 = 0.0, turned = 0.0, last = g.Heading();
    for (int i = 1; i <= static_cast<int>(2.0 / kStep); ++i) {
      const bool want = g.Kmh() < kSpeeds[k];
      if (want != throttle) {
        want ? g.Press(KeyCode::UpArrow) : g.Release(KeyCode::UpArrow);
        throttle = want;
      }
      g.Step();
      turned += Maths::DeltaAngle(static_cast<float>(last), g.Heading());
      last = g.Heading();
      if (i == static_cast<int>(1.0 / kStep)) h1 = turned;
    }
    f.heading[k] = turned - h1;
  }
  for (int angle : {15, 45, 90}) {
    // The bike starts 12 m from the face (along its path) on the -x side, aimed at it.
    const float a = static_cast<float>(angle) * Maths::kDeg2Rad;
    const glm::vec3 dir{std::sin(a), 0.0f, std::cos(a)};
    Ground g(topSpeed, -dir * 12.0f, static_cast<float>(angle));
    g.AddBarrier();
    auto* watch = g.bikeObject->AddComponent<BarrierWatch>();
    watch->barrier = g.barrier;
    const float v = 100.0f / 3.6f;
    g.bike->rigid->SetVelocity(dir * v);
    for (WheelCollider* w : {g.bike->frontWheelCollider, g.bike->rearWheelCollider}) w->WorldSetOmega(v / w->radius);
    Figures::Impact r;
    r.angle = angle;
    double hitAt = -1.0;
    for (int i = 0; i < static_cast<int>(6.0 / kStep); ++i) {
      watch->speedBefore = g.Kmh();
      g.Step();
      r.maxHeight = std::max(r.maxHeight, static_cast<double>(g.Position().y));
      if (watch->firstHit && hitAt < 0) {
        hitAt = *watch->firstHit;
        r.impact = watch->impactKmh;
      }
      if (hitAt >= 0 && Time::GameTime() - hitAt >= 1.0 && r.speedAfter == 0.0) r.speedAfter = std::max(0.01, static_cast<double>(g.Kmh()));
    }
    r.trackSide = g.Position().x < 0.0f;
    f.barrier.push_back(r);
  }
  return f;
}

nlohmann::ordered_json Num(double v, double scale) {
  return std::isnan(v) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::round(v * scale) / scale);
}

}  // namespace

int RunBenchRide(const Args& args, const GlobalOptions&) {
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else {
      std::fprintf(stderr, "usage: slipstream bench ride [--json]\n");
      return 2;
    }
  }
  Log::SetStderrLevel(LogLevel::Error);
  const BikeList bikes = LoadBikes();
  const float topSpeed = bikes.bikes.empty() ? 150.0f : static_cast<float>(bikes.bikes.front().topSpeed);
  const Figures f = Measure(topSpeed);

  nlohmann::ordered_json out;
  out["bench"] = "ride";
  out["bike"] = bikes.bikes.empty() ? "" : bikes.bikes.front().name;
  out["topSpeedKmh"] = topSpeed;
  out["liftOffG"] = Num(f.liftOffG, 1000);
  out["brakeG"] = Num(f.brakeG, 1000);
  out["rolledMetres60s"] = Num(f.rolled, 100);
  nlohmann::ordered_json heading;
  for (int k = 0; k < 3; ++k) heading[std::to_string(static_cast<int>(kSpeeds[k]))] = Num(f.heading[k], 10);
  out["headingRateDegPerSec"] = heading;
  nlohmann::ordered_json barrier = nlohmann::ordered_json::array();
  for (const auto& r : f.barrier)
    barrier.push_back({{"angleDeg", r.angle},
                       {"trackSide", r.trackSide},
                       {"maxHeightM", Num(r.maxHeight, 100)},
                       {"speedAfterKmh", Num(r.speedAfter, 10)},
                       {"impactKmh", Num(r.impact, 10)}});
  out["barrier"] = barrier;
  if (json) {
    std::printf("%s\n", out.dump().c_str());
    return 0;
  }
  std::printf("ride: %s, top speed %.0f km/h, flat ground, keyboard\n", out["bike"].get<std::string>().c_str(), topSpeed);
  auto show = [](const nlohmann::ordered_json& v) { return v.is_null() ? std::string("-") : v.dump(); };
  std::printf("  liftOffG           %s\n", show(out["liftOffG"]).c_str());
  std::printf("  brakeG             %s\n", show(out["brakeG"]).c_str());
  std::printf("  rolledMetres60s    %s\n", show(out["rolledMetres60s"]).c_str());
  for (int k = 0; k < 3; ++k)
    std::printf("  heading at %3.0f     %s deg/s\n", kSpeeds[k], show(heading[std::to_string(static_cast<int>(kSpeeds[k]))]).c_str());
  for (const auto& r : barrier)
    std::printf("  barrier %2d deg     trackSide %s, maxHeight %s m, impact %s km/h, after 1 s %s km/h\n", r["angleDeg"].get<int>(),
                r["trackSide"].get<bool>() ? "yes" : "NO", show(r["maxHeightM"]).c_str(), show(r["impactKmh"]).c_str(),
                show(r["speedAfterKmh"]).c_str());
  return 0;
}

}  // namespace app
