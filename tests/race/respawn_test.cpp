// A physics bike knocked off the route (across the track, upside down beside it) and put back by
// the respawn: once it has landed it stands on the route, upright, facing along it, at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "control/opponent_control.h"
#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/headless_race.h"
#include "race/race_manager.h"
#include "track/statistics.h"
#include "track/waypoint_circuit.h"
#include "vehicle/motorbike_controller.h"

using namespace platform;

namespace {

// The route point nearest to `p` (metre steps) and the route's direction there.
RoutePoint NearestOnRoute(WaypointCircuit& circuit, const glm::vec3& p) {
  RoutePoint best;
  float bestDistance = 1e9f;
  for (float d = 0.0f; d < circuit.Length(); d += 1.0f) {
    const RoutePoint r = circuit.GetRoutePoint(d);
    const float distance = glm::length(r.position - p);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = r;
    }
  }
  return best;
}

// The respawn drops the bike from 5 m (a second's fall): it is looked at once it has landed.
constexpr double kWatchSeconds = 1.5;

struct Knock {
  const char* what;
  glm::vec3 offset;     // from the bike's place on the route, metres
  glm::vec3 eulerDeg;   // the pose it is thrown into
};

struct Landing {
  float fromRoute, headingError, tilt, speedAcross, speed;
};

// Rides level 1 for a few seconds, knocks the player's bike as told, respawns it at its last
// passed node and watches it for a second with nobody riding.
std::optional<Landing> KnockAndRespawn(const Knock& knock) {
  SetPrefs(MakeMemoryPrefStore());
  std::optional<Landing> pose;
  double respawnedAt = -1.0;
  HeadlessRaceOptions o;
  o.level = 1;
  o.seed = 5;
  o.opponents = 1;
  o.laps = 1;
  o.raceType = "Circuit";
  o.kinematic = false;
  o.timeLimit = 40.0;
  o.afterBikeStep = [&](GameObject& bike) {
    if (!bike.CompareTag("Player") || pose) return;
    RaceManager* rm = RaceManager::instance();
    auto* stats = bike.GetComponent<Statistics>();
    if (!rm || !rm->raceStarted || !stats) return;
    const double now = Time::GameTime();
    if (respawnedAt < 0.0) {
      if (stats->totalTimeCounter < 3.0f) return;
      // Nobody rides it from here: what it does is the respawn's doing.
      if (auto* ai = bike.GetComponent<OpponentControl>()) ai->SetEnabled(false);
      auto* ctl = bike.GetComponent<Motorbike_Controller>();
      ctl->motorInput = ctl->brakeInput = ctl->steerInput = 0.0f;
      // Put back at the node where the route turns most, so that facing along the route is no
      // accident of a straight.
      Transform* node = nullptr;
      float sharpest = -1.0f;
      const size_t n = stats->path.size();
      for (size_t k = 0; k < n; ++k) {
        const glm::vec3 in = stats->path[k]->Position() - stats->path[(k + n - 1) % n]->Position();
        const glm::vec3 out = stats->path[(k + 1) % n]->Position() - stats->path[k]->Position();
        const float turn = Maths::Angle(glm::vec3(in.x, 0.0f, in.z), glm::vec3(out.x, 0.0f, out.z));
        if (turn > sharpest) {
          sharpest = turn;
          node = stats->path[k];
        }
      }
      bike.transform().SetPositionAndRotation(node->Position() + knock.offset, Maths::Euler(knock.eulerDeg));
      rm->RespawnRacer(bike.transform(), node, 3.0f);
      respawnedAt = now;
      return;
    }
    if (now - respawnedAt < kWatchSeconds) return;
    auto* circuit = FindObjectOfType<WaypointCircuit>();
    if (!circuit) return;
    const Transform& t = bike.transform();
    const RoutePoint r = NearestOnRoute(*circuit, t.Position());
    glm::vec3 forward = t.Forward();
    forward.y = 0.0f;
    glm::vec3 along = r.direction;
    along.y = 0.0f;
    Landing p;
    p.fromRoute = glm::length(glm::vec2(t.Position().x - r.position.x, t.Position().z - r.position.z));
    p.headingError = Maths::Angle(glm::normalize(forward), glm::normalize(along));
    p.tilt = Maths::Angle(t.Up(), glm::vec3(0, 1, 0));
    const glm::vec3 v = bike.GetComponent<Rigidbody>()->velocity();
    p.speed = glm::length(v);
    p.speedAcross = std::abs(glm::dot(v, glm::normalize(glm::cross(glm::vec3(0, 1, 0), along))));
    pose = p;
    Engine::Current().RequestQuit();
  };
  const HeadlessRaceResult result = RunHeadlessRace(o);
  EXPECT_TRUE(result.error.empty()) << result.error;
  return pose;
}

}  // namespace

TEST(Respawn, APhysicsBikeKnockedOffTheRouteIsPutBackOnItFacingAlongItUprightAndAtRest) {
  const Knock knocks[] = {
      {"across the track", {3.0f, 0.0f, 0.0f}, {0.0f, 90.0f, 0.0f}},
      {"upside down off the road", {25.0f, 1.0f, 10.0f}, {180.0f, 200.0f, 0.0f}},
  };
  for (const Knock& k : knocks) {
    SCOPED_TRACE(k.what);
    const std::optional<Landing> pose = KnockAndRespawn(k);
    ASSERT_TRUE(pose.has_value());
    EXPECT_LT(pose->fromRoute, 1.0f);
    EXPECT_LT(pose->headingError, 3.0f);
    EXPECT_LT(pose->tilt, 10.0f);
    // Landed from the drop it may roll on along the route a little, never off it.
    EXPECT_LT(pose->speedAcross, 0.3f);
    EXPECT_LT(pose->speed, 3.0f);
  }
}
