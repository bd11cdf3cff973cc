// `slipstream bench physics [--json] [--seconds N]`: twelve two-wheeled bodies lapping a generated
// 2 km closed road at 50 Hz with a simple look-ahead steering rule.
#include <sys/resource.h>

#include <algorithm>
#include <ranges>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/commands.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/wheel_collider.h"

namespace app {

namespace {

using namespace platform;

constexpr int kSegments = 1000;
constexpr float kLength = 2000.0f;
constexpr float kRoadWidth = 14.0f;

// The centre line: a circle of 2 km with gentle bends and hills.
glm::vec3 Centre(float t) {
  // The bends and hills use whole multiples of a, so t = 0 and t = 1 give the same point and the
  // road closes without a step. Values of t past 1 simply continue the lap.
  const float a = t * 2.0f * Maths::kPi;
  // The base radius is 2000 / 2π, about 318 m, and the 12 % wave swings it between about 280 m and
  // 357 m three times a lap.
  const float r = kLength / (2.0f * Maths::kPi) * (1.0f + 0.12f * std::sin(3.0f * a));
  return {r * std::cos(a), 6.0f * std::sin(2.0f * a) + 3.0f * std::sin(5.0f * a), r * std::sin(a)};
}

// The centre line sampled once per segment, for the riders' nearest-point search.
const std::vector<glm::vec3>& CentreTable() {
  // Built once on first use. The riders search this table on every step, so the trigonometry in
  // Centre is not repeated there.
  static const std::vector<glm::vec3> table = [] {
    std::vector<glm::vec3> t(kSegments);
    for (int i = 0; i < kSegments; ++i) t[i] = Centre(static_cast<float>(i) / kSegments);
    return t;
  }();
  return table;
}

// Each segment adds a row of four vertices: road edge on the -side, road edge on the +side, then
// the kerb tops outside them in the same order. The index arithmetic in the second loop relies on
// that order.
MeshRef RoadMesh() {
  auto mesh = std::make_shared<Mesh>();
  for (int i = 0; i < kSegments; ++i) {
    const float t = static_cast<float>(i) / kSegments;
    const glm::vec3 c = Centre(t);
    const glm::vec3 d = glm::normalize(Centre(t + 1.0f / kSegments) - c);
    // Crossing with world up keeps side horizontal, so the road never banks, even on a slope. Its
    // length is half the road width, 7 m, which puts the kerb tops 8.05 m from the centre line.
    const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0, 1, 0), d)) * (kRoadWidth * 0.5f);
    mesh->vertices.push_back(c - side);
    mesh->vertices.push_back(c + side);
    // A low kerb on both edges keeps wayward bikes on the road.
    mesh->vertices.push_back(c - side * 1.15f + glm::vec3(0, 0.6f, 0));
    mesh->vertices.push_back(c + side * 1.15f + glm::vec3(0, 0.6f, 0));
  }
  for (int i = 0; i < kSegments; ++i) {
    // The modulo joins the last row to the first: for i = 999, a is 3996 and b is 0.
    const std::uint32_t a = 4 * i, b = 4 * ((i + 1) % kSegments);
    // All three quads list their corners from the -side to the +side, so the triangles below wind
    // the same way and face upwards. Swapping a pair would turn that strip over.
    const std::uint32_t quads[3][4] = {{a, a + 1, b, b + 1}, {a + 2, a, b + 2, b}, {a + 1, a + 3, b + 1, b + 3}};
    for (const auto& q : quads) mesh->triangles.insert(mesh->triangles.end(), {q[0], q[2], q[1], q[1], q[2], q[3]});
  }
  return mesh;
}

// Between the kerbs and close above the surface, wherever on the lap (the road itself runs from
// 9 m below to 9 m above its start).
bool OnRoad(const glm::vec3& p) {
  // The nearest sample is chosen by horizontal distance alone and its height is compared
  // afterwards. A position that is NaN never beats best, which stays infinite, so such a bike
  // counts as off the road.
  float best = INFINITY, dy = 0.0f;
  for (const glm::vec3& c : CentreTable()) {
    const float d = glm::length(glm::vec2(p.x - c.x, p.z - c.z));
    if (d < best) best = d, dy = p.y - c.y;
  }
  // The limit is the kerb distance plus a metre: 7 * 1.15 + 1 = 9.05 m.
  return best < kRoadWidth * 0.5f * 1.15f + 1.0f && std::fabs(dy) < 3.0f;
}

// Steers at a point ahead on the centre line and holds a target speed.
class BenchRider final : public Component {
 public:
  // SpawnBike must fill in these three pointers before the first physics step, because FixedUpdate
  // uses them unchecked.
  Rigidbody* body = nullptr;
  WheelCollider* front = nullptr;
  WheelCollider* rear = nullptr;
  float progress = 0.0f;  // 0..1 round the lap
  float targetSpeed = 25.0f;

  void FixedUpdate() override {
    // Bikes are root objects, so their local pose is their world pose (and cheaper to read).
    const glm::vec3 p = transform().LocalPosition();
    const glm::quat q = transform().LocalRotation();
    // Nearest sample near the last one.
    const auto& table = CentreTable();
    // Truncation can land one sample low after the float round trip; the search below starts three
    // samples back, so this does no harm.
    const int at = static_cast<int>(progress * kSegments);
    int best = at;
    float bestD = 1e30f;
    // Samples lie about 2 m apart, so the window reaches some 6 m back and 20 m ahead. A bike at
    // 31 m/s covers only 0.62 m in a step, so its nearest sample stays inside, and a full search
    // of 1000 points is avoided.
    for (int k = -3; k <= 10; ++k) {
      // The remainder of a negative number is negative in C++, hence the second wrap: at = 0 with
      // k = -3 gives -3, then 997.
      const int i = ((at + k) % kSegments + kSegments) % kSegments;
      const float d = glm::distance(table[i], p);
      if (d < bestD) bestD = d, best = i;
    }
    progress = static_cast<float>(best) / kSegments;
    const glm::vec3 target = table[(best + 12) % kSegments];  // about 24 m ahead
    // In the bike's own frame z is forward and x is the side it steers to, so a target at x = 5, z
    // = 20 asks for about 14 degrees.
    const glm::vec3 local = glm::inverse(q) * (target - p);
    const float steer = std::atan2(local.x, local.z) * Maths::kRad2Deg;
    front->steerAngle = Maths::Clamp(steer, -25.0f, 25.0f);
    const float speed = glm::dot(body->velocity(), q * glm::vec3(0, 0, 1));
    // Between targetSpeed and 3 m/s above it the bike coasts, which keeps throttle and brake from
    // alternating on every step.
    rear->motorTorque = speed < targetSpeed ? 500.0f : 0.0f;
    rear->brakeTorque = speed > targetSpeed + 3.0f ? 300.0f : 0.0f;
  }
};

void SpawnBike(int index) {
  // The float divisor matters, as an integer one would give 0 for every bike. The twelve start
  // over the first half of the lap, 1/24 of it apart, from 0 to about 0.458.
  const float t = index / 12.0f * 0.5f;
  const glm::vec3 c = Centre(t);
  const glm::vec3 d = glm::normalize(Centre(t + 0.001f) - c);
  GameObject* root = CreateObject("Bike" + std::to_string(index));
  // The index modulo 3 picks a lane 3 m to one side, on the centre line or 3 m to the other.
  root->transform().SetPositionAndRotation(c + glm::vec3(0, 0.9f, 0) + glm::cross(glm::vec3(0, 1, 0), d) * ((index % 3) - 1.0f) * 3.0f,
                                           Maths::LookRotation(d));
  auto* box = root->AddComponent<BoxCollider>();
  box->size = {0.4f, 0.5f, 1.6f};
  box->center = {0, 0.2f, 0};
  auto* rb = root->AddComponent<Rigidbody>();
  rb->mass = 150.0f;
  // Two wheels in line cannot balance by themselves, and the rider only steers and drives, so roll
  // is locked.
  rb->constraints = kFreezeRotationZ;
  rb->SetCenterOfMass({0, 0, 0});
  WheelCollider* wheels[2];
  for (int w = 0; w < 2; ++w) {
    GameObject* g = CreateObject(w == 0 ? "Front" : "Rear", &root->transform());
    g->transform().SetLocalPosition({0, 0, w == 0 ? 0.72f : -0.72f});
    auto* wc = g->AddComponent<WheelCollider>();
    wc->radius = 0.35f;
    wc->mass = 150.0f;  // the motorbike's tuning
    wc->suspensionSpring.spring = 60000.0f;
    wc->suspensionSpring.damper = 4500.0f;
    wc->wheelDampingRate = 1.0f;
    wheels[w] = wc;
  }
  auto* rider = root->AddComponent<BenchRider>();
  rider->body = rb;
  rider->front = wheels[0];
  rider->rear = wheels[1];
  // The search in FixedUpdate is local, so progress has to start at the bike's real place on the
  // lap.
  rider->progress = t;
  // Targets run from 20 to 31 m/s, with the fastest bike starting furthest round the lap.
  rider->targetSpeed = 20.0f + index;
}

}  // namespace

int RunBenchPhysics(const Args& args, const GlobalOptions& global) {
  bool json = false;
  double seconds = 600.0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") json = true;
    else if (args[i] == "--seconds" && i + 1 < args.size()) {
      double v;
      if (!ParseFloat(args[++i], v) || v <= 0) {
        std::fprintf(stderr, "slipstream bench physics: bad --seconds\n");
        return 2;
      }
      seconds = v;
    } else {
      std::fprintf(stderr, "usage: slipstream bench physics [--json] [--seconds N]\n");
      return 2;
    }
  }
  Log::SetStderrLevel(LogLevel::Warning);
  Random::Seed(global.seed);
  Engine engine;
  InstallPhysics(engine);
  GameObject* road = CreateObject("Road");
  road->AddComponent<MeshCollider>()->mesh = RoadMesh();
  for (int i = 0; i < 12; ++i) SpawnBike(i);

  HeadlessDriver driver(engine, 0.02);
  // Rounded to whole steps of 0.02 s: the default 600 s makes 30000.
  const int steps = static_cast<int>(std::lround(seconds * 50.0));
  std::vector<double> micros;
  // Reserved up front so that growing the vector does not add to the wall time.
  micros.reserve(steps);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    const auto a = std::chrono::steady_clock::now();
    driver.RunFrames(1);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  // With 30000 samples this reads sorted index 29700, and the median reads 15000.
  const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux reports ru_maxrss in kilobytes.
  const double peakMb = ru.ru_maxrss / 1024.0;
  const auto stats = Physics::Stats();
  int onRoad = 0;
  // A digest of the final state: equal runs of the same seed give equal digests.
  std::uint64_t digest = 1469598103934665603ull;
  // An xor and multiply in the style of FNV-1a, but over whole 32-bit words. Working on the raw
  // bits makes the smallest difference show, even 0.0 against -0.0, and the result depends on the
  // order in which the values are mixed.
  auto mix = [&](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    digest = (digest ^ bits) * 1099511628211ull;
  };
  for (BenchRider* r : FindObjectsOfType<BenchRider>()) {
    const Transform& t = r->transform();
    if (OnRoad(t.Position())) ++onRoad;
    const glm::vec3 p = t.Position(), v = r->body->velocity();
    const glm::quat q = t.Rotation();
    for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z, v.x, v.y, v.z, r->front->rpm(), r->rear->rpm()}) mix(f);
  }
  const double factor = seconds / wall;
  if (json) {
    std::printf("{\"bench\":\"physics\",\"simulatedSeconds\":%.1f,\"realtimeFactor\":%.1f,\"stepMicrosMedian\":%.1f,"
                "\"stepMicrosP99\":%.1f,\"peakMemoryMB\":%.1f,\"nonFinite\":%lld,\"bodiesOnRoad\":%d,\"stateDigest\":\"%016llx\"}\n",
                seconds, factor, median, p99, peakMb, static_cast<long long>(stats.nonFinite), onRoad,
                static_cast<unsigned long long>(digest));
  } else {
    std::printf("physics: %.0f simulated s, 12 bikes, 2 km road\n", seconds);
    std::printf("  realtimeFactor   %.1f x\n", factor);
    std::printf("  step median      %.1f us\n", median);
    std::printf("  step p99         %.1f us\n", p99);
    std::printf("  peak memory      %.1f MB\n", peakMb);
    std::printf("  nonFinite        %lld\n", static_cast<long long>(stats.nonFinite));
    std::printf("  bodies on road   %d of 12\n", onRoad);
    std::printf("  state digest     %016llx\n", static_cast<unsigned long long>(digest));
  }
  // Only non-finite physics values fail the run; bikes off the road are merely reported. Bad
  // arguments return 2.
  return stats.nonFinite == 0 ? 0 : 1;
}

}  // namespace app
