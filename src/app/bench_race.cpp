// `slipstream bench race [--json] [--level N] [--difficulty NAME]`: one headless three-lap race
// of eight physics bikes (all ridden by the AI) on one thread, timed (the seed is the global
// --seed):
//   realtimeFactor      simulated seconds per wall second
//   cpuMsPerSimSecond   process CPU time per simulated second
//   peakRssMb           the process's peak resident memory
// Targets: at least 200x real time, at most 50 MB.
// SLIP_TRACE_BIKES=N prints every bike's state every N physics steps (250, i.e. 5 s, when N is
// not a number above 1): for tuning the AI.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "control/ai_difficulty.h"
#include "control/opponent_control.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "race/headless_race.h"
#include "race/race_manager.h"
#include "track/track_data.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

namespace app {

namespace {
// Holds the physics counters that the atEnd callback copies out during RunHeadlessRace, so that
// they can be printed after it returns. Being static, it starts zeroed.
platform::PhysicsStats& PhysicsAtEnd() {
  static platform::PhysicsStats s;
  return s;
}
// User plus system time of the whole process, summed over its threads. Only the difference between
// two calls is meaningful for the race.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}
}  // namespace

int RunBenchRace(const Args& args, const GlobalOptions& global) {
  bool json = false;
  HeadlessRaceOptions o;
  // The default when --level is absent; o.seed likewise comes from the global options, while laps,
  // opponents and race type are fixed further down.
  o.level = 8;  // a circuit
  o.seed = global.seed;
  auto bad = [](const std::string& message) {
    std::fprintf(stderr, "slipstream bench race: %s\nTry 'slipstream bench race --help'.\n", message.c_str());
    return 2;
  };
  // Loaded before the arguments are parsed because --level is checked against the number of
  // levels.
  const int levels = static_cast<int>(trackdata::LoadLevels().levels.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    long long n = 0;
    if (a == "--json") {
      json = true;
    } else if (a == "--level") {
      // The bounds test comes first, so args[i + 1] is read only when a value follows the option.
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], n) || n < 1 || n > levels)
        return bad(fmt::format("--level needs a level number from 1 to {}", levels));
      o.level = static_cast<int>(n);
      ++i;
    } else if (a == "--difficulty") {
      // Parsed only to validate the name; the race options take the string itself.
      AiDifficulty d;
      if (i + 1 >= args.size() || !ParseAiDifficulty(args[i + 1], d))
        return bad("--difficulty needs a difficulty name (Easy ... TooHard3)");
      o.difficulty = args[++i];
    } else {
      return bad("unknown option '" + a + "'");
    }
  }
  platform::Log::SetStderrLevel(platform::LogLevel::Error);
  // Preferences live in memory for this run, so the race is set up without the player's saved
  // ones. This has to happen before the race starts.
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  o.laps = 3;
  o.opponents = 7;
  o.raceType = "Circuit";
  o.kinematic = false;
  const char* traceEnv = std::getenv("SLIP_TRACE_BIKES");
  const bool trace = traceEnv != nullptr;
  // Testing trace first keeps a null pointer away from atoi. A value of 50 prints every 50 steps,
  // while "abc" parses as 0 and falls back to 250, as does 1.
  const int tracePeriod = trace && std::atoi(traceEnv) > 1 ? std::atoi(traceEnv) : 250;
  o.atEnd = [] { PhysicsAtEnd() = platform::Physics::Stats(); };
  // The callback is installed only when tracing, so an ordinary timed run does not carry its cost.
  if (trace)
    o.afterBikeStep = [tracePeriod](platform::GameObject& g) {
      const std::int64_t tick = platform::Time::FixedTicks();
      // The test uses the shared tick count rather than a counter per bike, so the bikes are
      // printed on the same steps and their lines can be compared.
      if (tick % tracePeriod != 0) return;
      auto* b = g.GetComponent<Motorbike_Controller>();
      auto* ai = g.GetComponent<OpponentControl>();
      auto p = g.transform().Position();
      // The target hook is optional; without it, or without a target, the trace shows the origin.
      // A bike with no OpponentControl prints zeros for the AI fields, and sleep=-1 means it has
      // no rigid body.
      auto* t = vehicle::Hooks().racerTarget ? vehicle::Hooks().racerTarget(g) : nullptr;
      glm::vec3 tp = t ? t->Position() : glm::vec3(0);
      std::fprintf(stderr, "t=%.1f %s pos=(%.1f %.1f %.1f) v=%.0f ctl=%d in=(%.2f %.2f %.2f) tgt=(%.1f %.1f %.1f) ai=%d en=%d req=%.0f top=%.0f stuck=%.1f rev=%d front=%d sleep=%d layer=%d\n",
                   platform::Time::GameTime(), g.name.c_str(), p.x, p.y, p.z, b->currentSpeed, b->controllable, b->motorInput, b->brakeInput,
                   b->steerInput, tp.x, tp.y, tp.z, ai != nullptr, ai ? ai->enabled() : 0, ai ? ai->requiredSpeed : 0.f, ai ? ai->topSpeed : 0.f,
                   ai ? ai->stuckTimer : 0.f, ai ? ai->reverse : 0, ai ? ai->somethingFront : 0, b->rigid ? b->rigid->IsSleeping() : -1, static_cast<int>(g.layer));
    };
  // These readings enclose the whole call, so any set-up and tear-down inside RunHeadlessRace
  // counts towards the CPU figure.
  const double cpu0 = CpuSeconds();
  const HeadlessRaceResult r = RunHeadlessRace(o);
  const double cpu = CpuSeconds() - cpu0;
  const platform::PhysicsStats& ps = PhysicsAtEnd();
  // Checked before any figure is worked out, so a race that failed prints its error and no report.
  if (!r.error.empty()) {
    std::fprintf(stderr, "slipstream bench race: %s\n", r.error.c_str());
    return 1;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // The peak covers the process's whole life up to here, including the level list loaded above.
  const double rssMb = u.ru_maxrss / 1024.0;
  // For example, 180 s simulated in 0.6 s gives 300. Both ratios fall back to 0 when their divisor
  // is not positive.
  const double factor = r.wallSeconds > 0 ? r.simSeconds / r.wallSeconds : 0.0;
  const double cpuMs = r.simSeconds > 0 ? cpu * 1000.0 / r.simSeconds : 0.0;
  int finished = 0;
  // Each racer adds 0 or 1, and a knocked-out racer counts as well as a finisher, which is why the
  // output says "ended".
  for (const auto& x : r.racers) finished += x.finished || x.knockedOut;
  if (json) {
    // The ordered variant prints the keys in the order they are added here.
    nlohmann::ordered_json j;
    j["level"] = r.level;
    j["racers"] = r.racers.size();
    j["ended"] = finished;
    j["timedOut"] = r.timedOut;
    j["simSeconds"] = r.simSeconds;
    j["wallSeconds"] = r.wallSeconds;
    j["realtimeFactor"] = factor;
    j["cpuMsPerSimSecond"] = cpuMs;
    j["peakRssMb"] = rssMb;
    std::printf("%s\n", j.dump().c_str());
  } else {
    std::printf("%s", HeadlessRaceTable(r).c_str());
    std::printf("level %d, %zu racers, %d ended%s, %.1f s simulated in %.2f s\n", r.level, r.racers.size(), finished,
                r.timedOut ? " (timed out)" : "", r.simSeconds, r.wallSeconds);
    // The physics counters appear only in the text report, not in the JSON.
    std::printf("physics: %d bodies, %d static colliders, %d triggers, %d wheels, %lld non-finite\n", ps.bodies,
                ps.staticColliders, ps.triggers, ps.wheels, static_cast<long long>(ps.nonFinite));
    std::printf("realtimeFactor     %8.1f   (target >= 200)\n", factor);
    std::printf("cpuMsPerSimSecond  %8.2f\n", cpuMs);
    std::printf("peakRssMb          %8.1f   (target <= 50)\n", rssMb);
  }
  // Missing a target or timing out still returns 0; the caller has to read the figures to judge
  // them.
  return 0;
}

}  // namespace app
