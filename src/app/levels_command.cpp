// `slipstream levels [--json]` and `slipstream levels --check FILE`.
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "track/track_data.h"

namespace app {
namespace {

constexpr const char* kLevelsUsage =
    "usage: slipstream levels [--json]\n"
    "       slipstream levels --check FILE\n"
    "The level table, or a check of one track layout or level list file (exit 0 valid, 1 not).\n";

int LevelsUsage(const std::string& message) {
  std::fprintf(stderr, "slipstream: levels: %s\n%s", message.c_str(), kLevelsUsage);
  return 2;
}

float LayoutLength(const std::string& layout) {
  auto t = trackdata::LoadTrack(layout);
  return t ? t.value->RouteLength() : 0.0f;
}

}  // namespace

int RunLevelsCommand(const Args& args, const GlobalOptions& global) {
  (void)global;
  bool json = false;
  std::string checkFile;
  bool check = false;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--help") {
      std::fputs(kLevelsUsage, stdout);
      return 0;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--check") {
      if (check) return LevelsUsage("--check given twice");
      if (k + 1 >= args.size()) return LevelsUsage("--check needs a file");
      check = true;
      checkFile = args[++k];
    } else {
      return LevelsUsage(fmt::format("unknown argument '{}'", a));
    }
  }
  if (check) {
    if (json) return LevelsUsage("--check takes no --json");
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
  for (const std::string& e : list.errors) std::fprintf(stderr, "slipstream: %s\n", e.c_str());
  return list.errors.empty() ? 0 : 1;
}

}  // namespace app
