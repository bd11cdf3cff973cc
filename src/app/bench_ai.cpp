// `slipstream bench ai [--levels LIST] [--difficulties LIST] [--seeds N] [--jobs N] [--laps N]
//                      [--json]`
// Headless races of the physics bikes, all ridden by the AI (the player's bike too), for every
// level x difficulty x seed; one row per level x difficulty:
//   races, racers (per race), finishRate (share of racers that ended by the race's rules before
//   the time limit), medianLapSeconds (median over racers of their mean lap: the race clock at
//   their last lap line over the laps they completed, finished or not, so that races where most
//   are knocked out or run out of time still show the pace), respawns (total), rescueLoops (racers respawned three times within 30 s),
//   nonFinite (steps in which a bike's state was not finite), realtimeFactor (simulated / wall
//   seconds of one race, median), contacts (racer-on-racer hits above 2 m/s while both are still
//   racing, median per race),
//   positionChanges (places gained by overtaking while racing, median per race) and
//   brakeSwitchesPerMinute (the brake going on or off, per racer and minute raced, median over
//   racers).
// Respawns count only while a racer is still racing: one that has finished or is out and lies
// still after the line is not put back in the race.
// A time trial has no last lap: its lone rider laps on until the player leaves. Here the rider
// counts as ended once it has ridden the level's laps, and the race stops there; its mean lap is
// its race time (from the flying start) over those laps.
// SLIP_BENCH_CONTACTS=1 (or 2, with the three seconds before) describes every contact on stderr.
// --jobs N runs up to N races at once in child processes; every race is single-threaded and
// reproducible from its seed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "control/ai_difficulty.h"
#include "control/opponent_control.h"
#include "control/player_control.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "race/headless_race.h"
#include "race/race_manager.h"
#include "track/statistics.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

namespace app {

namespace {

using platform::GameObject;

const char* const kDifficultyNames[] = {"Easy", "EasyMedium", "Meduim", "Hard", "veryHard1", "extremHard2", "TooHard3"};
constexpr int kLevelCount = 20;

struct RaceSummary {
  int level = 0;
  std::string difficulty;
  std::uint64_t seed = 0;
  std::string error;
  int racers = 0, ended = 0, respawns = 0, rescueLoops = 0, nonFinite = 0;
  int contacts = 0, positionChanges = 0;
  bool timedOut = false;
  std::vector<double> laps;  // mean lap seconds of each racer that completed a lap
  std::vector<double> brakeSwitchesPerMinute;  // one per racer
  double simSeconds = 0.0, wallSeconds = 0.0;
};

nlohmann::json ToJson(const RaceSummary& s) {
  return {{"level", s.level},     {"difficulty", s.difficulty}, {"seed", s.seed},         {"error", s.error},
          {"racers", s.racers},   {"ended", s.ended},           {"respawns", s.respawns}, {"rescueLoops", s.rescueLoops},
          {"nonFinite", s.nonFinite}, {"timedOut", s.timedOut}, {"laps", s.laps},         {"sim", s.simSeconds},
          {"wall", s.wallSeconds}, {"contacts", s.contacts}, {"positionChanges", s.positionChanges},
          {"brakeSwitches", s.brakeSwitchesPerMinute}};
}

RaceSummary FromJson(const nlohmann::json& j) {
  RaceSummary s;
  s.level = j.value("level", 0);
  s.difficulty = j.value("difficulty", "");
  s.seed = j.value("seed", std::uint64_t{0});
  s.error = j.value("error", "");
  s.racers = j.value("racers", 0);
  s.ended = j.value("ended", 0);
  s.respawns = j.value("respawns", 0);
  s.rescueLoops = j.value("rescueLoops", 0);
  s.nonFinite = j.value("nonFinite", 0);
  s.timedOut = j.value("timedOut", false);
  s.laps = j.value("laps", std::vector<double>{});
  s.simSeconds = j.value("sim", 0.0);
  s.wallSeconds = j.value("wall", 0.0);
  s.contacts = j.value("contacts", 0);
  s.positionChanges = j.value("positionChanges", 0);
  s.brakeSwitchesPerMinute = j.value("brakeSwitches", std::vector<double>{});
  return s;
}

// SLIP_BENCH_CONTACTS=2: the last three seconds of every AI bike, five steps a line, printed for
// both bikes of a contact.
struct BikeTrace {
  int steps = 0;
  std::vector<std::string> lines;
};
std::map<const GameObject*, BikeTrace>& Traces() {
  static std::map<const GameObject*, BikeTrace> traces;
  return traces;
}
void Trace(GameObject& bike) {
  BikeTrace& trace = Traces()[&bike];
  const auto* b = bike.GetComponent<Motorbike_Controller>();
  const auto* ai = bike.GetComponent<OpponentControl>();
  if (!b || !ai || ++trace.steps % 5) return;
  GameObject* a = ai->aheadRacer.Get();
  const auto* as = a ? a->GetComponent<Statistics>() : nullptr;
  trace.lines.push_back(fmt::format(
      "t{:.1f} v{:.0f} req{:.0f} free{:.0f} br{:.2f} lane{:+.1f} aim{:+.1f} min{:+.1f} max{:+.1f} st{} ahead:{} {:.1f} bend{:.0f}",
      platform::Time::GameTime(), b->currentSpeed, ai->requiredSpeed, ai->freeSpeed, b->brakeInput, ai->lane, ai->aimLane,
      ai->laneMin, ai->laneMax, static_cast<int>(ai->aiState), as ? as->racerDetails.racerName : "-", ai->aheadDistance,
      ai->aproachingAngle));
  if (trace.lines.size() > 15) trace.lines.erase(trace.lines.begin());
}

// Counts this bike's hits on other racers above 2 m/s while both are racing. Both bikes of a hit
// hear it; the one with the lower address counts it.
class ContactCounter final : public platform::Component {
 public:
  int* contacts = nullptr;
  void OnCollisionEnter(const platform::Collision& c) override {
    if (!contacts || !c.gameObject || glm::length(c.relativeVelocity) <= 2.0f) return;
    GameObject* other = c.gameObject->transform().Root()->gameObject();
    if (other == gameObject() || !other->GetComponent<Statistics>()) return;
    auto racing = [](GameObject* g) {
      const auto* s = g->GetComponent<Statistics>();
      return s && !s->finishedRace && !s->knockedOut;
    };
    if (!racing(gameObject()) || !racing(other)) return;  // a bike at rest past the line is not traffic
    if (!std::less<const GameObject*>()(gameObject(), other)) return;
    ++*contacts;
    if (std::getenv("SLIP_BENCH_CONTACTS")) Describe(*other, c);
  }

 private:
  // SLIP_BENCH_CONTACTS=1: one line per contact on standard error: who, how fast, where the
  // other was, what each AI was doing; =2 the bikes' traces before it too. For finding out why
  // racers touch.
  void Describe(GameObject& other, const platform::Collision& c) {
    if (std::getenv("SLIP_BENCH_CONTACTS")[0] == '2') {
      GameObject* behind = gameObject();
      if (behind->transform().InverseTransformPoint(other.transform().Position()).z < 0) behind = &other;
      GameObject* front = behind == gameObject() ? &other : gameObject();
      for (const std::string& h : Traces()[behind].lines) std::fprintf(stderr, "  B %s\n", h.c_str());
      for (const std::string& h : Traces()[front].lines) std::fprintf(stderr, "  F %s\n", h.c_str());
    }
    auto line = [](GameObject& a, GameObject& b) {
      const auto& t = a.transform();
      const glm::vec3 local = t.InverseTransformPoint(b.transform().Position());
      const auto* bike = a.GetComponent<Motorbike_Controller>();
      const auto* ai = a.GetComponent<OpponentControl>();
      const float yaw = platform::Maths::SignedAngle(t.Forward(), b.transform().Forward(), {0, 1, 0});
      return fmt::format("{} v{:.0f} other@({:+.1f},{:+.1f}) dyaw{:+.0f} bend{:.0f} ahead{} st{} av{:+.2f} req{:.0f}",
                         a.GetComponent<Statistics>()->racerDetails.racerName, bike ? bike->currentSpeed : 0.0f, local.x,
                         local.z, yaw, ai ? ai->aproachingAngle : 0.0f, ai && ai->aheadRacer.Get() ? ai->aheadDistance : -1.0f,
                         ai ? static_cast<int>(ai->aiState) : -1, ai ? ai->avoidanceSteer : 0.0f, ai ? ai->requiredSpeed : 0.0f);
    };
    std::fprintf(stderr, "contact t%.1f rel%.1f | %s | %s | lap%d\n", platform::Time::GameTime(), glm::length(c.relativeVelocity),
                 line(*gameObject(), other).c_str(), line(other, *gameObject()).c_str(),
                 gameObject()->GetComponent<Statistics>()->lap);
  }
};

// Watches every bike after each of its fixed steps: finite state, the times of its respawns, its
// place, its brake.
struct RaceProbe {
  struct Racer {
    int seenRespawns = 0;
    std::vector<double> respawnTimes;
    int rank = 0;
    bool braking = false;
    int brakeSwitches = 0;
    double racingSeconds = 0.0;
    // Laps completed and the race clock at the last of their lines.
    int lapsDone = 0;
    double lastLineSeconds = 0.0;
  };
  std::map<const GameObject*, Racer> racers;
  int nonFinite = 0;
  int contacts = 0, positionChanges = 0, respawns = 0;
  // The time trial's rider, once it has ridden the level's laps: its race time then.
  bool timeTrialDone = false;
  double timeTrialSeconds = 0.0;

  void Step(GameObject& bike) {
    using platform::Maths::IsFinite;
    if (std::getenv("SLIP_BENCH_CONTACTS")) Trace(bike);
    const auto& t = bike.transform();
    bool finite = IsFinite(t.Position()) && IsFinite(t.Rotation());
    if (auto* rb = bike.GetComponent<platform::Rigidbody>())
      finite = finite && IsFinite(rb->velocity()) && IsFinite(rb->angularVelocity());
    if (!finite) ++nonFinite;
    if (auto* s = bike.GetComponent<Statistics>()) {
      const bool fresh = racers.find(&bike) == racers.end();
      Racer& r = racers[&bike];
      if (fresh) bike.AddComponent<ContactCounter>()->contacts = &contacts;
      const bool racing = !s->finishedRace && !s->knockedOut;
      while (r.seenRespawns < s->respawnCount) {
        ++r.seenRespawns;
        if (!racing) continue;  // put back after the line: not a respawn in the race
        ++respawns;
        r.respawnTimes.push_back(platform::Time::GameTime());
      }
      RaceManager* race = RaceManager::instance();
      if (racing && race && race->raceStarted && race->_raceState == RaceState::Racing) {
        if (r.rank > 0 && s->rank > 0 && s->rank < r.rank) positionChanges += r.rank - s->rank;
        if (auto* ctl = bike.GetComponent<Motorbike_Controller>(); ctl && ctl->controllable) {
          const bool braking = ctl->brakeInput > 0.0f;
          if (braking != r.braking) ++r.brakeSwitches;
          r.braking = braking;
          r.racingSeconds += platform::Time::FixedDeltaTime();
        }
      }
      if (s->lap - 1 > r.lapsDone) {
        r.lapsDone = s->lap - 1;
        r.lastLineSeconds = s->totalTimeCounter;
      }
      r.rank = s->rank;
      // The player's bike stays with the AI: the time trial's start line hands it to the player.
      if (auto* pc = bike.GetComponent<PlayerControl>(); pc && pc->enabled()) s->AIMode();
      RaceManager* rm = RaceManager::instance();
      if (rm && rm->_raceType == RaceType::TimeTrial && !timeTrialDone && s->lap > rm->totalLaps) {
        timeTrialDone = true;
        timeTrialSeconds = s->totalTimeCounter;
        platform::Engine::Current().RequestQuit();  // the race stops after this frame
      }
    }
  }
  // Every racer's mean lap over the laps it completed (finished or not: in an elimination or a
  // race against the clock most racers are out before the last lap).
  std::vector<double> MeanLaps() const {
    std::vector<double> out;
    for (const auto& [bike, r] : racers)
      if (r.lapsDone > 0 && r.lastLineSeconds > 0.0) out.push_back(r.lastLineSeconds / r.lapsDone);
    return out;
  }
  std::vector<double> BrakeSwitchesPerMinute() const {
    std::vector<double> out;
    for (const auto& [bike, r] : racers)
      if (r.racingSeconds > 10.0) out.push_back(r.brakeSwitches / (r.racingSeconds / 60.0));
    return out;
  }
  // Racers with three respawns inside any 30 s window.
  int Loops() const {
    int loops = 0;
    for (const auto& [bike, r] : racers)
      for (size_t i = 2; i < r.respawnTimes.size(); ++i)
        if (r.respawnTimes[i] - r.respawnTimes[i - 2] < 30.0) {
          ++loops;
          break;
        }
    return loops;
  }
};

RaceSummary RunOne(int level, const std::string& difficulty, std::uint64_t seed, std::optional<int> laps) {
  RaceSummary s;
  s.level = level;
  s.difficulty = difficulty;
  s.seed = seed;
  platform::SetPrefs(platform::MakeMemoryPrefStore());  // never the player's save
  RaceProbe probe;
  HeadlessRaceOptions o;
  o.afterBikeStep = [&probe](GameObject& bike) { probe.Step(bike); };
  o.level = level;
  o.bike = 0;
  o.seed = seed;
  o.difficulty = difficulty;
  o.opponents = 7;  // a field of eight
  o.laps = laps;
  o.kinematic = false;
  o.timeLimit = 900.0;
  const HeadlessRaceResult r = RunHeadlessRace(o);
  if (std::getenv("SLIP_BENCH_VERBOSE")) std::fprintf(stderr, "%s", HeadlessRaceTable(r).c_str());

  s.error = r.error;
  s.timedOut = r.timedOut;
  s.simSeconds = r.simSeconds;
  s.wallSeconds = r.wallSeconds;
  s.racers = static_cast<int>(r.racers.size());
  for (const auto& x : r.racers)
    if (x.finished || x.knockedOut) ++s.ended;
  s.laps = probe.MeanLaps();
  if (probe.timeTrialDone && r.laps > 0) {
    s.timedOut = false;
    s.ended = s.racers;
    s.laps = {probe.timeTrialSeconds / r.laps};
  }
  s.respawns = probe.respawns;
  s.rescueLoops = probe.Loops();
  s.nonFinite = probe.nonFinite;
  s.contacts = probe.contacts;
  s.positionChanges = probe.positionChanges;
  s.brakeSwitchesPerMinute = probe.BrakeSwitchesPerMinute();
  return s;
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  // Empty items stay, so that "1,,2" is refused rather than read as "1,2".
  for (std::string item; std::getline(ss, item, ',');) out.push_back(item);
  if (!text.empty() && text.back() == ',') out.emplace_back();  // getline drops a last empty item
  return out;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "slipstream bench ai: %s\n", message.c_str());
  std::fprintf(stderr,
               "usage: slipstream bench ai [--levels 1,2,...] [--difficulties Easy,...] [--seeds N] [--jobs N] "
               "[--laps N] [--json]\n");
  return 2;
}

struct Job {
  int level;
  std::string difficulty;
  std::uint64_t seed;
};

// Runs the jobs, up to `jobs` at a time in child processes (in this process when jobs is 1).
std::vector<RaceSummary> RunAll(const std::vector<Job>& list, int jobs, std::optional<int> laps) {
  std::vector<RaceSummary> out;
  if (jobs <= 1) {
    for (const Job& j : list) out.push_back(RunOne(j.level, j.difficulty, j.seed, laps));
    return out;
  }
  struct Child {
    pid_t pid;
    int fd;
  };
  std::vector<Child> running;
  size_t next = 0;
  auto reap = [&](Child c) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(c.fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
      RaceSummary s;
      s.error = fmt::format("race process failed (status {})", status);
      out.push_back(s);
    } else {
      out.push_back(FromJson(j));
    }
  };
  while (next < list.size() || !running.empty()) {
    while (next < list.size() && static_cast<int>(running.size()) < jobs) {
      int fds[2];
      if (pipe(fds) != 0) break;
      std::fflush(stdout);
      std::fflush(stderr);
      const Job job = list[next++];
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        const std::string text = ToJson(RunOne(job.level, job.difficulty, job.seed, laps)).dump();
        for (size_t done = 0; done < text.size();) {
          const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
      }
      close(fds[1]);
      running.push_back({pid, fds[0]});
    }
    if (running.empty()) break;
    // Reads block until the child is done; the oldest finishes first often enough.
    Child c = running.front();
    running.erase(running.begin());
    reap(c);
  }
  return out;
}

}  // namespace

int RunBenchAi(const Args& args, const GlobalOptions& global) {
  std::vector<int> levels;
  std::vector<std::string> difficulties(std::begin(kDifficultyNames), std::end(kDifficultyNames));
  int seeds = 2, jobs = 1;
  std::optional<int> laps;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    long long n = 0;
    if (a == "--json") {
      json = true;
    } else if (a == "--levels") {
      const std::string* v = value();
      if (!v || Split(*v).empty()) return Usage("--levels needs a list such as 1,2,8");
      for (const std::string& item : Split(*v)) {
        if (!ParseInt(item, n) || n < 1 || n > kLevelCount) return Usage("bad level '" + item + "'");
        levels.push_back(static_cast<int>(n));
      }
    } else if (a == "--difficulties") {
      const std::string* v = value();
      if (!v || Split(*v).empty()) return Usage("--difficulties needs a list such as Easy,TooHard3");
      difficulties.clear();
      for (const std::string& item : Split(*v)) {
        AiDifficulty d;
        if (!ParseAiDifficulty(item, d)) return Usage("bad difficulty '" + item + "'");
        difficulties.push_back(item);
      }
    } else if (a == "--seeds" || a == "--jobs" || a == "--laps") {
      const std::string* v = value();
      if (!v || !ParseInt(*v, n) || n < 1 || n > 1000) return Usage(a + " needs a number from 1 to 1000");
      if (a == "--seeds") seeds = static_cast<int>(n);
      else if (a == "--jobs") jobs = static_cast<int>(n);
      else laps = static_cast<int>(n);
    } else {
      return Usage("unknown option '" + a + "'");
    }
  }
  if (levels.empty())
    for (int l = 1; l <= kLevelCount; ++l) levels.push_back(l);
  platform::Log::SetStderrLevel(platform::LogLevel::Error);

  std::vector<Job> list;
  for (int level : levels)
    for (const std::string& d : difficulties)
      for (int s = 0; s < seeds; ++s) list.push_back({level, d, global.seed + static_cast<std::uint64_t>(s)});
  const std::vector<RaceSummary> races = RunAll(list, jobs, laps);

  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (!json)
    std::printf("%5s  %-11s %5s %6s %10s %10s %8s %11s %9s %14s %8s %15s %22s\n", "level", "difficulty", "races", "racers",
                "finishRate", "medianLap", "respawns", "rescueLoops", "nonFinite", "realtimeFactor", "contacts",
                "positionChanges", "brakeSwitchesPerMinute");
  int worst = 0;
  for (int level : levels)
    for (const std::string& d : difficulties) {
      int count = 0, racers = 0, ended = 0, respawns = 0, loops = 0, nonFinite = 0;
      std::vector<double> lapTimes, factors, contacts, changes, brakes;
      std::string error;
      for (const RaceSummary& s : races) {
        if (s.level != level || s.difficulty != d) continue;
        if (!s.error.empty()) {
          error = s.error;
          continue;
        }
        ++count;
        racers = std::max(racers, s.racers);
        ended += s.ended;
        respawns += s.respawns;
        loops += s.rescueLoops;
        nonFinite += s.nonFinite;
        lapTimes.insert(lapTimes.end(), s.laps.begin(), s.laps.end());
        if (s.wallSeconds > 0) factors.push_back(s.simSeconds / s.wallSeconds);
        contacts.push_back(s.contacts);
        changes.push_back(s.positionChanges);
        brakes.insert(brakes.end(), s.brakeSwitchesPerMinute.begin(), s.brakeSwitchesPerMinute.end());
      }
      auto median0 = [](const std::vector<double>& v) {
        const double m = Median(v);
        return std::isnan(m) ? 0.0 : m;
      };
      const double medContacts = median0(contacts), medChanges = median0(changes), medBrakes = median0(brakes);
      int totalRacers = 0;
      for (const RaceSummary& s : races)
        if (s.level == level && s.difficulty == d && s.error.empty()) totalRacers += s.racers;
      const double finishRate = totalRacers > 0 ? static_cast<double>(ended) / totalRacers : 0.0;
      const double medianLap = Median(lapTimes);
      const double factor = Median(factors);
      if (!error.empty()) worst = 1;
      if (json) {
        nlohmann::ordered_json row;
        row["level"] = level;
        row["difficulty"] = d;
        row["races"] = count;
        row["racers"] = racers;
        row["finishRate"] = std::round(finishRate * 1000.0) / 1000.0;
        row["medianLapSeconds"] = std::isnan(medianLap) ? nlohmann::ordered_json(nullptr)
                                                         : nlohmann::ordered_json(std::round(medianLap * 100.0) / 100.0);
        row["respawns"] = respawns;
        row["rescueLoops"] = loops;
        row["nonFinite"] = nonFinite;
        row["realtimeFactor"] = std::isnan(factor) ? 0.0 : std::round(factor * 10.0) / 10.0;
        row["contacts"] = medContacts;
        row["positionChanges"] = medChanges;
        row["brakeSwitchesPerMinute"] = std::round(medBrakes * 10.0) / 10.0;
        if (!error.empty()) row["error"] = error;
        rows.push_back(row);
      } else {
        std::printf("%5d  %-11s %5d %6d %10.3f %10.2f %8d %11d %9d %14.1f %8.1f %15.1f %22.1f%s\n", level, d.c_str(), count,
                    racers, finishRate, medianLap, respawns, loops, nonFinite, std::isnan(factor) ? 0.0 : factor, medContacts,
                    medChanges, medBrakes, error.empty() ? "" : ("  " + error).c_str());
      }
    }
  if (json) std::printf("%s\n", rows.dump(1).c_str());
  return worst;
}

}  // namespace app
