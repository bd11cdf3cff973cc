// `slipstream race`: one level raced as if chosen in the menu and started with Play.
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "app/commands.h"
#include "app/session.h"
#include "platform/input_script.h"
#include "app/windowed.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/window.h"
#include "race/headless_race.h"
#include "race/race_manager.h"

namespace app {
namespace {

// The ranges quoted here repeat the literals that RunRace checks, such as 0 to 11 for --bike and 1
// to 1000 for --laps, so a changed limit has to be edited in both places.
constexpr const char* kRaceUsage = R"(usage: slipstream race [options]

Races one level as if it had been chosen in the menu: the menu's start-up runs on the save, the
race set-up keys are written and the level's race scene is loaded. In a window the player rides
(keyboard or game pad); headless, the AI rides the player's bike. Without a display the race runs
headless.

options:
  --level N          level number, from 1 (default 1)
  --bike I           bike index 0-11 (default 0)
  --laps N           laps (1-1000), overriding the level's
  --opponents N      AI opponents (0-11), overriding the level's
  --type NAME        Circuit, LapKnockout, TimeTrial, SpeedTrap, Checkpoints, Elimination, Drift
  --difficulty NAME  Custom, Easy, EasyMedium, Meduim, Hard, veryHard1, extremHard2, TooHard3
  --player-skill D   the difficulty row of the AI riding your bike (headless, --autopilot); your
                     bike keeps its own top speed (default: the level's difficulty)
  --seed N           random seed (default 1)
  --headless         no window and no sound, as fast as the machine allows
  --kinematic        scripted riders moved along the route instead of physics bikes
  --time-limit S     stop a headless race after S simulated seconds (exit code 3); by default
                     900, or 150 a lap when the race has more than six laps
  --data-dir DIR     where the save lives

headless only:
  --json             print the result as one JSON object

any run (window, off-screen or headless):
  --input-script F   play timed input events from F (see the README); the script rides the bike
  --record-input F   write what the player did to F, in the script format
  --ui-json F        write a UI snapshot to F (one JSON object a line) at each --at
  --screenshot FILE  write a PNG at each --at (F12 in the window: slipstream-N.png)
  --at S             seconds of run time for snapshots and screenshots; repeatable
  --quit-after S     close after S seconds
  --log F            write every log line, with the game time, to F

window only:
  --autopilot        the AI rides the player's bike (demos, screenshots; also with a script)
  --replay           after the finish, watch the race's replay from the trackside cameras
  --offscreen        draw off-screen (no window, no devices); ends after the last --at
  --view NAME        chase, first (the race camera's own views), wide or grid (a spectator camera)
  --controls TYPE    keys (default), touch (on-screen buttons, the mouse as the finger) or tilt
                     (steering from the mouse's horizontal position or the pad's left stick)
  --size WxH         window size (default 1280x720)
  --fullscreen       start fullscreen (F11 toggles)
  --no-vsync         draw as fast as possible
  --trace            log view changes, pauses and resizes, and the ride and sound state at the end

exit codes: 0 the race ended, 1 another game holds the save, or (headless) the results could not
be saved, 2 a bad option, 3 stopped at the time limit
)";

// Opens the save of the run, held by this process alone (one game per save: the race's set-up keys
// pass through the store on their way to the race). Null, said on stderr, when another game holds it.
std::unique_ptr<platform::SessionLock> OpenSave(const GlobalOptions& g, const char* what, bool sayNotKept) {
  // Set first, so that it already applies to what is logged while the save opens, including the
  // warning further down.
  platform::Log::SetStderrLevel(platform::LogLevel::Warning);
  const std::string dir = g.dataDir.empty() ? platform::DefaultDataDir() : g.dataDir;
  std::string lockError;
  // The lock comes before the store, so a second game is turned away without having opened the
  // save. The caller must keep the returned lock for the whole run, since dropping it releases the
  // save to others.
  auto lock = platform::SessionLock::Acquire(dir, what, &lockError);
  if (!lock) {
    std::fprintf(stderr, "%s: %s\n", what, lockError.c_str());
    return nullptr;
  }
  // A store that cannot persist is not a failure here: it is installed all the same and the run
  // goes on. Only a refused lock stops the run.
  platform::PrefOpenResult opened = platform::OpenPrefStore(dir);
  if (!opened.persistent && sayNotKept)
    platform::Log::Warningf("{}; {}nothing this run wins will be kept", opened.error,
                            opened.readExisting ? "the save is read, but " : "");
  // Installs the store for the whole process, so every later platform::Prefs() call reads this
  // one. `opened.store` is empty after the move.
  platform::SetPrefs(std::move(opened.store));
  return lock;
}

// Hands back exit code 2, which lets a check report its message and leave RunRace in one
// statement.
int Bad(const std::string& message) {
  std::fprintf(stderr, "slipstream race: %s\nTry 'slipstream race --help'.\n", message.c_str());
  return 2;
}

}  // namespace

namespace {

// Reads the words twice: the loop fills `o` and `session`, then ParseWindowedOptions fills `w`
// from the same words. Checks that need several options wait until both are done, the save is
// opened only after they pass, and the race then goes to RunWindowedRace or RunHeadlessRace.
int RunRace(const Args& args, const GlobalOptions& g) {
  HeadlessRaceOptions o;
  o.seed = g.seed;
  o.kinematic = false;
  bool json = false, headless = false, windowOnly = false, scriptedOrWindow = false;
  SessionOptions session;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word whatever it looks like, even one starting with dashes, and moves `i`
    // onto it so the loop does not read it again as an option. It fails only when the option is
    // the last word.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto intValue = [&](long long lo, long long hi, long long& out) {
      // `out` may already hold the parsed number when the range test fails, so it is to be used
      // only after a true result. With the range 0 to 11, "12" gives false but leaves 12 in `n`.
      std::string v;
      return value(v) && ParseInt(v, out) && out >= lo && out <= hi;
    };
    long long n = 0;
    std::string text;
    if (a == "--help") {
      std::fputs(kRaceUsage, stdout);
      return 0;
    } else if (a == "--level") {
      // The upper limit keeps the number well inside an int, so the cast below cannot lose
      // anything.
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
      // The parse is only a test of the name. `t` is dropped and the text itself is passed on,
      // because the options carry the type as a string.
      if (!value(text) || !ParseRaceType(text, t)) return Bad("--type needs a race type name (see --help)");
      o.raceType = text;
    } else if (a == "--difficulty") {
      AiDifficulty d;
      // "Custom" is let through before the parser is asked, so it is accepted whether or not
      // ParseAiDifficulty knows it.
      if (!value(text) || (text != "Custom" && !ParseAiDifficulty(text, d)))
        return Bad("--difficulty needs a difficulty name (see --help)");
      // The options carry the name as text, so Medium is turned into the spelling the usage text
      // lists. Other accepted names pass unchanged.
      o.difficulty = text == "Medium" ? "Meduim" : text;
    } else if (a == "--player-skill") {
      // Unlike --difficulty, this stores the parsed value rather than the text, and "Custom" gets
      // no exception of its own.
      if (!value(text) || !ParseAiDifficulty(text, o.playerSkill))
        return Bad("--player-skill needs a difficulty name (Easy ... TooHard3)");
    } else if (a == "--time-limit") {
      double s = 0.0;
      if (!value(text) || !ParseFloat(text, s) || s <= 0.0) return Bad("--time-limit needs a number of seconds above 0");
      o.timeLimit = s;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--kinematic") {
      o.kinematic = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--offscreen" || a == "--fullscreen" || a == "--no-vsync" || a == "--replay") {
      windowOnly = true;  // read again below by the window's own parser
    } else if (a == "--autopilot" || a == "--trace") {
      scriptedOrWindow = true;
    } else if (a == "--view" || a == "--size" || a == "--controls") {
      // The value is skipped here so that in `--size 800x600` the second word is not taken for an
      // unknown option. ParseWindowedOptions reads it later.
      if (!value(text)) return Bad(a + " needs a value");
      windowOnly = true;
    } else if (std::string err; ParseSessionOption(args, i, session, err)) {
      // ParseSessionOption also returns true for a known option with a bad value, so reaching this
      // branch does not mean success. `err` decides.
      if (!err.empty()) return Bad(err);
    } else {
      return Bad(fmt::format("unknown option '{}'", a));
    }
  }

  // These checks stand after the loop so that the order of the words does not matter: `--view wide
  // --headless` and `--headless --view wide` are refused alike.
  if (headless && windowOnly) return Bad("the window's options (--offscreen, --view, ...) need a window, not --headless");
  if (!headless && json) return Bad("--json needs --headless");
  if (headless && json && session.Any()) return Bad("--json prints the race result; it does not mix with a session's options");
  if (headless && !session.screenshot.empty()) return Bad("--screenshot needs a window or --offscreen");
  WindowedRaceOptions w;
  // Unknown words are ignored because `args` still holds the options the loop above has dealt
  // with. A word that neither parser knows never gets this far, since the loop has already refused
  // it.
  if (auto err = ParseWindowedOptions(args, w, /*ignoreUnknown=*/true)) return Bad(*err);
  // A headless run with a script, snapshots or a log is the game's own loop, not the race runner.
  const bool sessionHeadless = headless && (session.Any() || !session.at.empty());
  if (headless && scriptedOrWindow && !sessionHeadless)
    return Bad("--autopilot and --trace need a window, or a headless run with a script, snapshots or a log");
  // A bad script stops the run before anything is touched.
  if (!session.inputScript.empty()) {
    platform::InputScript script;
    std::string error;
    // The script is loaded only to find its errors and is then dropped; Session::Open loads the
    // file again for itself.
    if (!platform::LoadInputScript(session.inputScript, script, error)) {
      std::fprintf(stderr, "slipstream race: %s\n", error.c_str());
      return 2;
    }
  }

  // A picture asked of a window there is no display for cannot be drawn: say so, race nothing.
  if (!headless && !w.offscreen && !w.session.screenshot.empty() && !platform::DisplayAvailable()) {
    std::fprintf(stderr, "slipstream race: no display to draw %s on (--offscreen draws without one)\n",
                 w.session.screenshot.c_str());
    return 1;
  }
  // Headless, the result's last line says it (once); a window says it now.
  const auto lock = OpenSave(g, "slipstream race", /*sayNotKept=*/!headless);
  // `lock` lives until RunRace returns, so the save stays held through the race, the headless
  // fallback and the saving of results.
  if (!lock) return 1;

  // Only a headless run without session work skips this block. With `--headless --at 5`, for
  // example, sessionHeadless is true and the game loop runs with no window.
  if (!headless || sessionHeadless) {
    w.headless = headless;
    w.dataDir = g.dataDir.empty() ? platform::DefaultDataDir() : g.dataDir;
    // The race set-up was parsed into `o`, so it is copied over whatever the second parse left in
    // these fields of `w`. An option added to the loop for both kinds of run needs a line here
    // too.
    w.level = o.level;
    w.bike = o.bike;
    w.laps = o.laps;
    w.opponents = o.opponents;
    w.raceType = o.raceType;
    w.difficulty = o.difficulty;
    w.playerSkill = o.playerSkill;
    w.seed = o.seed;
    w.kinematic = o.kinematic;
    const int code = RunWindowedRace(w);
    // Every other code is the run's final answer. kExitNoDisplay alone falls through to
    // RunHeadlessRace, which uses the same `o` and the save already open.
    if (code != kExitNoDisplay) return code;
    // No display: the window said so. A picture cannot be taken headless.
    if (!w.session.screenshot.empty()) {
      std::fprintf(stderr, "slipstream race: no display to draw %s on (--offscreen draws without one)\n",
                   w.session.screenshot.c_str());
      return 1;
    }
  }

  const HeadlessRaceResult r = RunHeadlessRace(o);
  // A race that could not be run ends like a bad option, with the help hint and exit code 2.
  if (!r.error.empty()) return Bad(r.error);
  if (json)
    std::printf("%s\n", HeadlessRaceJson(r).c_str());
  else
    std::fputs(HeadlessRaceTable(r).c_str(), stdout);
  // The result is printed before this test, so a failed save still leaves the player the table or
  // JSON. Code 1 also wins over 3 when a race both timed out and could not be saved.
  if (!r.saved) {
    std::fprintf(stderr, "slipstream race: the results were not saved: %s\n", r.saveFailure.c_str());
    return 1;
  }
  return r.timedOut ? 3 : 0;
}

}  // namespace

int RunRaceCommand(const Args& args, const GlobalOptions& g) { return RunRace(args, g); }

// Opens the game at the "Start" scene with the player's own save and window settings. If the
// window run reports no display, it races once headless instead, on a store kept in memory.
int RunGameCommand(const Args& args, const GlobalOptions& g) {
  WindowedRaceOptions w;
  if (auto err = ParseWindowedOptions(args, w)) {
    std::fprintf(stderr, "slipstream: %s\nTry 'slipstream --help'.\n", err->c_str());
    return 2;
  }
  const auto lock = OpenSave(g, "slipstream", /*sayNotKept=*/true);
  if (!lock) return 1;
  // The window as the player left it in the settings, unless the command line says otherwise.
  bool sizeGiven = false;
  for (const std::string& a : args) sizeGiven = sizeGiven || a == "--fullscreen";
  // This has to follow OpenSave, which installs the store that Prefs() reads. The setting can only
  // turn fullscreen on, so a stored value other than 1 leaves the parsed option as it is.
  if (!sizeGiven && platform::Prefs().GetInt("FullScreen") == 1) w.fullscreen = true;
  // A missing key counts as 1 and changes nothing. Only a stored 0 acts, so a saved setting cannot
  // undo --no-vsync.
  if (platform::Prefs().GetInt("VSync", 1) == 0) w.vsync = false;
  w.scene = "Start";
  w.seed = g.seed;
  w.dataDir = g.dataDir.empty() ? platform::DefaultDataDir() : g.dataDir;
  const int code = RunWindowedRace(w);
  if (code != kExitNoDisplay) return code;
  // No display: level 1 races headless instead. The AI rides it, so it runs on a scratch save:
  // nothing it does (a best lap, a reward) belongs in the player's save.
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  std::printf("No display: racing level 1 headless on a scratch save (your save is left as it was).\n");
  HeadlessRaceOptions o;
  // Only the seed and the kinematic choice carry over; level, bike, laps and the rest keep the
  // defaults of HeadlessRaceOptions.
  o.seed = g.seed;
  o.kinematic = w.kinematic;
  const HeadlessRaceResult r = RunHeadlessRace(o);
  // Here the player chose no race options, so a race that cannot run gives 1, where RunRace gives
  // 2.
  if (!r.error.empty()) {
    std::fprintf(stderr, "slipstream: %s\n", r.error.c_str());
    return 1;
  }
  std::fputs(HeadlessRaceTable(r).c_str(), stdout);
  return 0;
}

}  // namespace app
