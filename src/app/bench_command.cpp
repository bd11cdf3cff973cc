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

// One row of the table behind `bench`: the name is matched exactly against the first argument, and
// the exit code from `run` becomes the command's own. `all` is tested before the table is
// searched, so a kind of that name could not be reached.
struct Kind {
  std::string name;
  BenchFn run;
  const char* usage;  // what `bench NAME --help` prints
};

// Kinds in the order `bench all` runs them.
const std::vector<Kind>& Kinds() {
  // Built once, on the first call, and shared by the name list, `bench all` and the lookup, so a
  // kind added here shows up in all three.
  static const std::vector<Kind> kinds = {
      {"physics", RunBenchPhysics,
       "usage: slipstream bench physics [--json] [--seconds N]\n"
       "  twelve two-wheeled bodies lapping a generated road for N simulated seconds (default 600)\n"},
      {"race", RunBenchRace,
       "usage: slipstream bench race [--json] [--level N] [--difficulty Easy|...|TooHard3]\n"
       "  one headless three-lap race of eight physics bikes ridden by the AI (default level 8)\n"},
      {"ai", RunBenchAi,
       "usage: slipstream bench ai [--levels 1,2,...] [--difficulties Easy,...] [--seeds N] [--jobs N] [--laps N] "
       "[--json]\n"
       "  AI races per level x difficulty x seed: finish rate, lap times, respawns\n"},
      {"ride", RunBenchRide,
       "usage: slipstream bench ride [--json]\n"
       "  the starter bike on flat ground with scripted keys, and into a barrier\n"},
      {"render", RunBenchRender,
       "usage: slipstream bench render [--json] [--seconds S] [--warmup S] [--quality Q] [--no-hud] [--ui-demo] [window options of `race`]\n"
       "  a race drawn off-screen at 1280 x 720 while the AI rides every bike: level N, or levels 1 and 20\n"
       "  (one report each; with --json an array); at quality level Q, or the level the game starts at\n"},
      {"career", RunBenchCareer,
       "usage: slipstream bench career [--skill Easy|...|TooHard3] [--tries N] [--json]\n"
       "  a whole career on a fresh save: the AI at skill D (default Meduim) rides every level in order,\n"
       "  buying the best bike it can afford before each; seeds 1..N (default 3) per level until won\n"},
  };
  return kinds;
}

}  // namespace

int RunBenchCommand(const Args& args, const GlobalOptions& global) {
  std::string names;
  // Gives "physics|race|ai|ride|render|career"; the empty test keeps a bar from leading the list.
  for (const Kind& k : Kinds()) names += (names.empty() ? "" : "|") + k.name;
  // The empty test must come first, since `args[0]` does not exist without arguments. A bare
  // `bench` prints the same help but exits with 2, as a usage error.
  if (args.empty() || args[0] == "--help") {
    std::printf("usage: slipstream bench all|%s [--json] [options]\n"
                "  `slipstream bench KIND --help` for the options of each kind\n",
                names.c_str());
    return args.empty() ? 2 : 0;
  }
  // The kind's name is dropped because the runners read options from index 0.
  Args rest(args.begin() + 1, args.end());
  // Found at any position, so `bench ai --seeds 4 --help` prints the usage and races nothing.
  const bool help = std::find(rest.begin(), rest.end(), "--help") != rest.end();
  if (args[0] == "all") {
    if (help) {
      std::printf("usage: slipstream bench all [--json]\n  runs every kind in turn: %s\n", names.c_str());
      return 0;
    }
    int worst = 0;
    for (const Kind& k : Kinds()) {
      std::printf("== bench %s\n", k.name.c_str());
      // Puts the heading out before anything the kind writes to stderr, even when stdout is a
      // buffered pipe.
      std::fflush(stdout);
      // Every kind gets the same options, and a failure does not stop the later ones; codes 0, 1,
      // 0 give 1.
      worst = std::max(worst, k.run(rest, global));
    }
    return worst;
  }
  for (const Kind& k : Kinds()) {
    if (k.name != args[0]) continue;
    if (help) {
      std::fputs(k.usage, stdout);
      return 0;
    }
    return k.run(rest, global);
  }
  std::fprintf(stderr, "slipstream bench: unknown kind '%s' (kinds: all|%s)\n", args[0].c_str(), names.c_str());
  return 2;
}

}  // namespace app
