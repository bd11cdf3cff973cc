// `slipstream bench KIND [args]` and `bench all`.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/commands.h"

namespace app {

namespace {

using BenchFn = int (*)(const Args&, const GlobalOptions&);

// Kinds in the order `bench all` runs them. A kind whose subsystem is not built yet is absent.
const std::vector<std::pair<std::string, BenchFn>>& Kinds() {
  static const std::vector<std::pair<std::string, BenchFn>> kinds = {
      {"physics", RunBenchPhysics},
      {"race", RunBenchRace},
      {"ai", RunBenchAi},
      {"render", RunBenchRender},
      {"career", RunBenchCareer},
  };
  return kinds;
}

}  // namespace

int RunBenchCommand(const Args& args, const GlobalOptions& global) {
  std::string names;
  for (auto& [name, fn] : Kinds()) names += (names.empty() ? "" : "|") + name;
  if (args.empty() || args[0] == "--help") {
    std::printf("usage: slipstream bench all|%s [--json] [options]\n", names.c_str());
    return args.empty() ? 2 : 0;
  }
  Args rest(args.begin() + 1, args.end());
  if (args[0] == "all") {
    int worst = 0;
    for (auto& [name, fn] : Kinds()) {
      std::printf("== bench %s\n", name.c_str());
      std::fflush(stdout);
      worst = std::max(worst, fn(rest, global));
    }
    return worst;
  }
  for (auto& [name, fn] : Kinds())
    if (name == args[0]) return fn(rest, global);
  std::fprintf(stderr, "slipstream bench: unknown kind '%s' (kinds: all|%s)\n", args[0].c_str(), names.c_str());
  return 2;
}

}  // namespace app
