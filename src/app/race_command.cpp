// `slipstream race`: one level raced as if chosen in the menu and started with Play.
#include <cstdio>

#include <fmt/format.h>

#include "app/commands.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "race/headless_race.h"
#include "race/race_manager.h"

namespace app {
namespace {

constexpr const char* kRaceUsage = R"(usage: slipstream race [options]

Races one level as if it had been chosen in the menu: the menu's start-up runs on the save, the
race set-up keys are written and the level's race scene is loaded. The AI rides the player's bike.

options:
  --level N          level number, from 1 (default 1)
  --bike I           bike index 0-11 (default 0)
  --laps N           laps (1-1000), overriding the level's
  --opponents N      AI opponents (0-11), overriding the level's
  --type NAME        Circuit, LapKnockout, TimeTrial, SpeedTrap, Checkpoints, Elimination, Drift
  --difficulty NAME  Custom, Easy, EasyMedium, Meduim, Hard, veryHard1, extremHard2, TooHard3
  --seed N           random seed (default 1)
  --headless         no window and no sound
  --json             print the result as one JSON object
  --time-limit S     stop after S simulated seconds (exit code 3)
  --data-dir DIR     where the save lives

exit codes: 0 the race ended, 2 a bad option, 3 stopped at the time limit
)";

int Bad(const std::string& message) {
  std::fprintf(stderr, "slipstream race: %s\nTry 'slipstream race --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int RunRaceCommand(const Args& args, const GlobalOptions& g) {
  HeadlessRaceOptions o;
  o.seed = g.seed;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto intValue = [&](long long lo, long long hi, long long& out) {
      std::string v;
      return value(v) && ParseInt(v, out) && out >= lo && out <= hi;
    };
    long long n = 0;
    std::string text;
    if (a == "--help") {
      std::fputs(kRaceUsage, stdout);
      return 0;
    } else if (a == "--level") {
      if (!intValue(1, 1000000, n)) return Bad("--level needs a level number from 1");
      o.level = static_cast<int>(n);
    } else if (a == "--bike") {
      if (!intValue(0, 11, n)) return Bad("--bike needs a bike index from 0 to 11");
      o.bike = static_cast<int>(n);
    } else if (a == "--laps") {
      if (!intValue(1, 1000, n)) return Bad("--laps needs a number from 1 to 1000");
      o.laps = static_cast<int>(n);
    } else if (a == "--opponents") {
      if (!intValue(0, 11, n)) return Bad("--opponents needs a number from 0 to 11");
      o.opponents = static_cast<int>(n);
    } else if (a == "--type") {
      RaceType t;
      if (!value(text) || !ParseRaceType(text, t)) return Bad("--type needs a race type name (see --help)");
      o.raceType = text;
    } else if (a == "--difficulty") {
      AiDifficulty d;
      if (!value(text) || (text != "Custom" && !ParseAiDifficulty(text, d)))
        return Bad("--difficulty needs a difficulty name (see --help)");
      o.difficulty = text == "Medium" ? "Meduim" : text;
    } else if (a == "--time-limit") {
      double s = 0.0;
      if (!value(text) || !ParseFloat(text, s) || s <= 0.0) return Bad("--time-limit needs a number of seconds above 0");
      o.timeLimit = s;
    } else if (a == "--headless") {
      // The only mode this build has.
    } else if (a == "--json") {
      json = true;
    } else {
      return Bad(fmt::format("unknown option '{}'", a));
    }
  }

  platform::Log::SetStderrLevel(platform::LogLevel::Warning);
  const std::string dir = g.dataDir.empty() ? platform::DefaultDataDir() : g.dataDir;
  platform::PrefOpenResult opened = platform::OpenPrefStore(dir);
  if (!opened.persistent) platform::Log::Warning("save not persistent: " + opened.error);
  platform::SetPrefs(std::move(opened.store));

  const HeadlessRaceResult r = RunHeadlessRace(o);
  if (!r.error.empty()) return Bad(r.error);
  if (json)
    std::printf("%s\n", HeadlessRaceJson(r).c_str());
  else
    std::fputs(HeadlessRaceTable(r).c_str(), stdout);
  return r.timedOut ? 3 : 0;
}

}  // namespace app
