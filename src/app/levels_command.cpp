// `slipstream levels [--json]` and `slipstream levels --check FILE`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "race/scene_load.h"
#include "track/track_builder.h"
#include "track/track_data.h"
#include "track/track_look.h"

namespace app {
namespace {

constexpr const char* kLevelsUsage =
    "usage: slipstream levels [--json]\n"
    "       slipstream levels --check FILE\n"
    "       slipstream levels --load-times [--level N] [--repeat N] [--kinematic] [--warm] [--dressed]\n"
    "                                  [--json]\n"
    "The level table, or a check of one track layout or level list file (exit 0 valid, 1 not).\n"
    "--load-times loads each level's race scene headless as Play does (on a scratch save) and\n"
    "prints the seconds from Play to the racers on the grid and the first physics step: the median\n"
    "of --repeat loads (default 3), after one first load that fills the session's caches. --warm\n"
    "keeps the track geometry cached from an earlier level; --kinematic spawns scripted riders\n"
    "instead of the bikes; --dressed also builds the window's track look (its meshes, not their\n"
    "upload to the graphics card).\n";

int LevelsUsage(const std::string& message) {
  std::fprintf(stderr, "slipstream: levels: %s\n%s", message.c_str(), kLevelsUsage);
  return 2;
}

// A layout that fails to load counts as length 0, so the level table still prints its row.
float LayoutLength(const std::string& layout) {
  auto t = trackdata::LoadTrack(layout);
  return t ? t.value->RouteLength() : 0.0f;
}

// Times one level, or every level when onlyLevel is 0, and returns 1 if any was skipped for an
// error. repeat must be at least 1, since the first run is read without a check for an empty list.
int LoadTimes(int onlyLevel, int repeat, bool kinematic, bool warm, bool dressed, bool json) {
  platform::Log::SetStderrLevel(platform::LogLevel::Error);
  const std::function<void()> dress = dressed ? std::function<void()>(&tracklook::InstallTrackLook) : nullptr;
  // The in-memory store is put in place before the level list and the scenes are loaded, so the
  // runs do not work on the player's save.
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  const trackdata::LevelList list = trackdata::LoadLevels();
  const int count = static_cast<int>(list.levels.size());
  // The upper bound can be checked only here, once the list is loaded; the argument parser just
  // limits the number to 1000000.
  if (onlyLevel > count) return LevelsUsage(fmt::format("there is no level {} (levels 1 to {})", onlyLevel, count));
  // Four decimals for the JSON output: 0.123456 becomes 1234.56, then 1235, then 0.1235.
  auto rounded = [](double s) { return std::round(s * 10000.0) / 10000.0; };

  // The first load of a session also fills the process-wide caches (synthesised sounds, shared
  // looks): measured once on its own, so that the table shows what each level costs.
  const SceneLoadTime first = MeasureSceneLoad(onlyLevel > 0 ? onlyLevel : 1, !kinematic, !warm, dress);
  if (!json) {
    std::printf("first load of the session (level %d): %.4f s\n", first.level, first.readySeconds);
    std::printf("%-5s  %-9s  %-9s  %9s  %9s  %6s   (median of %d)\n", "level", "sceneName", "track", "built s", "ready s",
                "racers", repeat);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  double worst = 0.0;
  int failures = 0;
  for (int level = 1; level <= count; ++level) {
    if (onlyLevel > 0 && level != onlyLevel) continue;
    std::vector<SceneLoadTime> runs;
    for (int k = 0; k < repeat; ++k) runs.push_back(MeasureSceneLoad(level, !kinematic, !warm, dress));
    // The error is read before the sort, while the front is still the first run. A level that
    // reports one there gets no row and raises the exit code, but the levels after it are still
    // measured.
    if (!runs.front().error.empty()) {
      std::fprintf(stderr, "slipstream: %s\n", runs.front().error.c_str());
      ++failures;
      continue;
    }
    std::sort(runs.begin(), runs.end(), [](const SceneLoadTime& x, const SceneLoadTime& y) { return x.readySeconds < y.readySeconds; });
    // With 3 runs this is index 1, the middle one; with 4 it is index 2, the slower of the middle
    // pair, with no averaging. The whole run is taken, so the build time shown belongs to that run
    // and is not a median itself.
    const SceneLoadTime& t = runs[runs.size() / 2];
    const std::string& track = list.levels[static_cast<size_t>(level - 1)].track;
    worst = std::max(worst, t.readySeconds);
    if (json) {
      out.push_back({{"level", level},
                     {"sceneName", t.sceneName},
                     {"track", track},
                     {"buildSeconds", rounded(t.buildSeconds)},
                     {"readySeconds", rounded(t.readySeconds)},
                     {"racers", t.racers}});
    } else {
      std::printf("%s\n", fmt::format("{:<5}  {:<9}  {:<9}  {:>9.4f}  {:>9.4f}  {:>6}", level, t.sceneName, track,
                                      t.buildSeconds, t.readySeconds, t.racers)
                              .c_str());
    }
  }
  // JSON goes out as one document after the last load, whereas the table's rows are printed as
  // each level is done.
  if (json)
    std::printf("%s\n", nlohmann::ordered_json{{"firstLoadSeconds", rounded(first.readySeconds)}, {"levels", out}}.dump(1).c_str());
  else
    std::printf("slowest: %.4f s\n", worst);
  return failures == 0 ? 0 : 1;
}

}  // namespace

// Reads all the words first and checks the combinations afterwards, so the order of the options
// does not matter to those checks. Then it runs one of three modes: load times, a file check or
// the level table.
int RunLevelsCommand(const Args& args, const GlobalOptions& global) {
  (void)global;
  bool json = false;
  std::string checkFile;
  bool check = false;
  bool loadTimes = false, kinematic = false, warm = false, dressed = false, repeatGiven = false;
  int onlyLevel = 0, repeat = 3;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--help") {
      std::fputs(kLevelsUsage, stdout);
      return 0;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--load-times") {
      loadTimes = true;
    } else if (a == "--kinematic") {
      kinematic = true;
    } else if (a == "--warm") {
      warm = true;
    } else if (a == "--dressed") {
      dressed = true;
    } else if (a == "--level") {
      long long n = 0;
      // The test for a next word comes first, so args[k + 1] is read only when it exists. The
      // limit of 1000000 keeps the cast to int in range.
      if (k + 1 >= args.size() || !ParseInt(args[k + 1], n) || n < 1 || n > 1000000)
        return LevelsUsage("--level needs a level number from 1");
      onlyLevel = static_cast<int>(n);
      ++k;
    } else if (a == "--repeat") {
      long long n = 0;
      if (k + 1 >= args.size() || !ParseInt(args[k + 1], n) || n < 1 || n > 100)
        return LevelsUsage("--repeat needs a count from 1 to 100");
      repeat = static_cast<int>(n);
      // Needed because `--repeat 3` equals the default and could not be told from no option;
      // onlyLevel can use 0 for that, as 0 is refused as input.
      repeatGiven = true;
      ++k;
    } else if (a == "--check") {
      if (check) return LevelsUsage("--check given twice");
      if (k + 1 >= args.size()) return LevelsUsage("--check needs a file");
      check = true;
      checkFile = args[++k];
    } else {
      return LevelsUsage(fmt::format("unknown argument '{}'", a));
    }
  }
  // Refused rather than ignored, as the other two modes never read these settings.
  if ((kinematic || warm || dressed || onlyLevel > 0 || repeatGiven) && !loadTimes)
    return LevelsUsage("--level, --repeat, --kinematic, --warm and --dressed go with --load-times");
  if (loadTimes) {
    if (check) return LevelsUsage("--load-times and --check do not go together");
    return LoadTimes(onlyLevel, repeat, kinematic, warm, dressed, json);
  }
  if (check) {
    if (json) return LevelsUsage("--check takes no --json");
    // CheckFile answers with the problem as text, empty for a valid file. An invalid file gives
    // exit code 1, keeping 2 for a wrong command line.
    const std::string problem = trackdata::CheckFile(checkFile);
    if (!problem.empty()) {
      std::fprintf(stderr, "slipstream: %s\n", problem.c_str());
      return 1;
    }
    std::printf("%s: valid\n", checkFile.c_str());
    return 0;
  }

  trackdata::LevelList list = trackdata::LoadLevels();
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (size_t k = 0; k < list.levels.size(); ++k) {
      const auto& l = list.levels[k];
      // Levels are numbered from 1, the list from 0. The length is widened to double before it is
      // rounded to one decimal: 1234.56 becomes 12345.6, then 12346, then 1234.6.
      out.push_back({{"level", k + 1},
                     {"name", l.name},
                     {"sceneName", l.sceneName},
                     {"raceType", l.raceType},
                     {"laps", l.laps},
                     {"opponents", l.aiCount},
                     {"difficulty", l.aiDifficulty},
                     {"reward", l.price},
                     {"track", l.track},
                     {"trackLength", std::round(static_cast<double>(LayoutLength(l.track)) * 10.0) / 10.0}});
    }
    std::printf("%s\n", out.dump(1).c_str());
  } else {
    // The widths here and in the row format below must change together or the columns drift apart.
    std::printf("%-5s  %-12s  %-9s  %-11s  %4s  %9s  %-11s  %6s  %-9s  %11s\n", "level", "name", "sceneName",
                "raceType", "laps", "opponents", "difficulty", "reward", "track", "trackLength");
    for (size_t k = 0; k < list.levels.size(); ++k) {
      const auto& l = list.levels[k];
      std::printf("%s\n", fmt::format("{:<5}  {:<12}  {:<9}  {:<11}  {:>4}  {:>9}  {:<11}  {:>6}  {:<9}  {:>11.1f}", k + 1,
                                      l.name, l.sceneName, l.raceType, l.laps, l.aiCount, l.aiDifficulty, l.price,
                                      l.track, LayoutLength(l.track))
                                  .c_str());
    }
  }
  // The errors follow the output and go to stderr, so the levels in the list are still shown and
  // stdout stays pure JSON under --json. Any error makes the exit code 1.
  for (const std::string& e : list.errors) std::fprintf(stderr, "slipstream: %s\n", e.c_str());
  return list.errors.empty() ? 0 : 1;
}

}  // namespace app
