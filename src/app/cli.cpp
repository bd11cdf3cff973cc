#include "app/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/commands.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace app {
namespace {

constexpr const char* kUsage = R"(slipstream - a motorbike racing game

usage: slipstream [--data-dir DIR] [--seed N] [command [args...]]

With no command the game opens in a window on level 1 (headless when there is no display);
`slipstream [--headless | --offscreen] [--input-script F] [--ui-json G --at S...] [--quit-after S]`
runs the game so (see `slipstream race --help` for every option of a run).

commands:
  race [options]           race one level (see `slipstream race --help`)
  levels [--json]          the level table; `levels --check FILE` validates a data file;
                           `levels --load-times [--level N] [--repeat N] [--json]` times the loads
  prefs list [--json]      the saved keys and values
  prefs get KEY            one value (exit 1 when absent)
  prefs set KEY int|float|string VALUE
  prefs delete KEY
  prefs clear
  bench all|physics|race|ai|render|career [--json]
                           benchmarks (`slipstream bench KIND --help` for each one's options)
  ui-demo [options]        a screen of every UI element, to try mouse, keys and pad

global options (anywhere on the line):
  --data-dir DIR           where the save lives (default $XDG_DATA_HOME/slipstream,
                           else ~/.local/share/slipstream)
  --seed N                 seed of the run's random generator (default 1)
  --help, --version
)";

int Usage(const std::string& message) {
  std::fprintf(stderr, "slipstream: %s\nTry 'slipstream --help'.\n", message.c_str());
  return 2;
}

}  // namespace

bool ParseInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

bool ParseUInt64(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

bool ParseFloat(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

std::optional<std::string> ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--data-dir" || a.rfind("--data-dir=", 0) == 0) {
      std::string v;
      if (a == "--data-dir") {
        if (i + 1 >= args.size()) return "--data-dir needs a directory";
        v = args[++i];
      } else {
        v = a.substr(11);
      }
      if (v.empty()) return "--data-dir needs a directory";
      out.dataDir = v;
    } else if (a == "--seed" || a.rfind("--seed=", 0) == 0) {
      std::string v;
      if (a == "--seed") {
        if (i + 1 >= args.size()) return "--seed needs a number";
        v = args[++i];
      } else {
        v = a.substr(7);
      }
      if (!ParseUInt64(v, out.seed)) return fmt::format("--seed needs a whole number from 0, not '{}'", v);
      out.seedGiven = true;
    } else {
      out.rest.push_back(a);
    }
  }
  return std::nullopt;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  GlobalOptions g;
  if (auto err = ParseGlobalOptions(args, g)) return Usage(*err);
  if (g.version) {
    std::printf("slipstream %s\n", SLIP_VERSION);
    return 0;
  }
  const std::string command = g.rest.empty() ? "" : g.rest.front();
  std::vector<std::string> rest = g.rest.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>(g.rest.begin() + 1, g.rest.end());
  if (g.help && command.empty()) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (g.help) rest.push_back("--help");
  const std::string dataDir = g.dataDir.empty() ? platform::DefaultDataDir() : g.dataDir;
  platform::Random::Seed(g.seed);

  if (command == "prefs") return RunPrefsCommand(rest, dataDir);
  if (command == "race") return RunRaceCommand(rest, g);
  if (command == "bench") return RunBenchCommand(rest, g);
  if (command == "levels") return RunLevelsCommand(rest, g);
  if (command == "ui-demo") return RunUiDemoCommand(rest, g);
  // The game: its first scene (level 1 in a window until the garage opens), with the options of
  // any run (--headless, --offscreen, --input-script, --ui-json, --at, ...).
  if (command.empty()) return RunRaceCommand({}, g, /*gameStart=*/true);
  if (command.rfind("--", 0) == 0) return RunRaceCommand(g.rest, g, /*gameStart=*/true);
  return Usage(fmt::format("unknown command '{}'", command));
}

}  // namespace app
