/*
 * Turns argv into one call of a subcommand and hands its exit code back. Main gives the words to
 * ParseGlobalOptions, which lifts the global options into a GlobalOptions and leaves the remaining
 * words, in order, in its rest list; Main then splits the command name off that list and picks the
 * handler. The parser has to follow which command it is inside, because a word such as --help is
 * an option in one place and a plain value in another. The number parsers accept a text only as a
 * whole and write their output only on success.
 */
#include "app/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "app/commands.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace app {
namespace {

constexpr const char* kUsage = R"(slipstream - a motorbike racing game

usage: slipstream [--data-dir DIR] [--seed N] [command [args...]]

With no command the game opens in a window at its title screen, then the garage (without a
display it says so and races level 1 headless). `slipstream [--headless | --offscreen] [--input-script F] [--ui-json G
--at S...] [--quit-after S]` runs the game so (see `slipstream race --help` for every option of a
run).

commands:
  race [options]           race one level (see `slipstream race --help`)
  levels [--json]          the level table; `levels --check FILE` validates a data file;
                           `levels --load-times [--level N] [--repeat N] [--json]` times the loads
  prefs list [--json]      the saved keys and values
  prefs get KEY            one value (exit 1 when absent)
  prefs set KEY int|float|string VALUE
  prefs delete KEY
  prefs clear
  bench all|physics|race|ai|ride|render|career [--json]
                           benchmarks (`slipstream bench KIND --help` for each one's options)
  ui-demo [options]        a screen of every UI element, to try mouse, keys and pad

global options (before the command or among its options; never in place of a value, so
`prefs set K string --help` stores "--help"; `--` ends them):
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
  // strtoll reports overflow through errno but does not clear it on success, so a value left by an
  // earlier call would make a good number look bad. The end check refuses "12x", where parsing
  // stops at the x.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

bool ParseUInt64(const std::string& text, std::uint64_t& out) {
  // strtoull accepts "-1" and wraps it to 18446744073709551615, so a sign in first place is
  // refused before it is called.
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
  // strtod reads "inf" and "nan" without setting errno, hence the extra finite test.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

namespace {

// The options of each command that take the next word as their value. That word belongs to the
// option, whatever it looks like: `race --screenshot --help` names a file "--help".
bool TakesValue(const std::string& command, const std::string& option) {
  // An option missing from its command's set has the next word examined as a possible global
  // option, so a new option with a value needs an entry here as well as in the command's own
  // parser.
  static const std::set<std::string> race = {"--level", "--bike", "--laps", "--opponents", "--type",
                                             "--difficulty", "--time-limit", "--screenshot", "--at",
                                             "--quit-after", "--view", "--size", "--player-skill",
                                             "--input-script", "--record-input", "--ui-json", "--log"};
  static const std::set<std::string> bench = {"--seconds", "--warmup", "--level", "--difficulty", "--levels",
                                              "--difficulties", "--seeds", "--jobs", "--laps", "--skill", "--tries"};
  static const std::set<std::string> levels = {"--check", "--level", "--repeat"};
  if (command == "race" || command == "ui-demo") return race.count(option) != 0;
  if (command == "bench") return bench.count(option) != 0;
  if (command == "levels") return levels.count(option) != 0;
  return false;
}

// How many words after `prefs VERB` are its operands (KEY, TYPE, VALUE): taken as they stand.
int PrefsOperands(const std::string& verb) {
  if (verb == "set") return 3;
  if (verb == "get" || verb == "delete") return 1;
  return 0;
}

}  // namespace

// The order of the tests decides who owns a word: `--` first, then prefs operands, then option
// values, and only then the global options. A `--` therefore ends the scan even where a prefs
// operand is due.
std::optional<std::string> ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& out) {
  std::string command, verb;
  int operands = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The rest is the command's own, word for word.
      out.rest.insert(out.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (operands > 0) {
      out.rest.push_back(a);
      --operands;
      continue;
    }
    // An option at the very end has no value to take; it falls through to rest and is left for the
    // command to judge.
    if (TakesValue(command, a) && i + 1 < args.size()) {
      out.rest.push_back(a);
      out.rest.push_back(args[++i]);
      continue;
    }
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
      // An empty dataDir means the default directory, so `--data-dir=` is refused rather than
      // quietly using the default save.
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
      if (command.empty()) {
        command = a;
      } else if (command == "prefs" && verb.empty()) {
        verb = a;
        // For `prefs set K string --help` the count starts at 3 and reaches 0 after --help, which
        // thus lands in rest and is not tested as an option.
        operands = PrefsOperands(verb);
      }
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
  // Options with no command before them are the game's own (slipstream --offscreen ...).
  const bool noCommand = g.rest.empty() || g.rest.front().rfind("--", 0) == 0;
  const std::string command = noCommand ? "" : g.rest.front();
  std::vector<std::string> rest = noCommand ? g.rest : std::vector<std::string>(g.rest.begin() + 1, g.rest.end());
  if (g.help && command.empty()) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // ParseGlobalOptions removed the word from where it stood; it goes back at the end as --help,
  // even if typed as -h, so a command that reads its words in order meets any bad argument before
  // it.
  if (g.help) rest.push_back("--help");
  const std::string dataDir = g.dataDir.empty() ? platform::DefaultDataDir() : g.dataDir;
  // Seeded before any command runs; with no --seed the value is 1, so such runs start from the
  // same seed.
  platform::Random::Seed(g.seed);

  if (command == "prefs") return RunPrefsCommand(rest, dataDir);
  if (command == "race") return RunRaceCommand(rest, g);
  if (command == "bench") return RunBenchCommand(rest, g);
  if (command == "levels") return RunLevelsCommand(rest, g);
  if (command == "ui-demo") return RunUiDemoCommand(rest, g);
  // The game: the garage menu, with the options of any run (--headless, --offscreen,
  // --input-script, --ui-json, --at, ...).
  if (command.empty()) return RunGameCommand(rest, g);
  return Usage(fmt::format("unknown command '{}'", command));
}

}  // namespace app
