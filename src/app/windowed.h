#pragma once
// The windowed game: a race in a window (or drawn off-screen), in real time, with the game's
// devices. The race is set up the way the headless runner does it (menu start-up, race set-up
// keys, the level's race scene), then drawn every frame by the OpenGL renderer.
//
//   RunWindowedRace(options)           the whole thing; returns a process exit code
//   kExitNoDisplay                     returned when there is no display to open a window on:
//                                      the caller should run the race headless instead
//
// Keys in the window, besides the player's (arrows or WASD, Shift nitro, V camera button, Q / E / C
// look left / right / back, Escape pause, Return respawn): F11 fullscreen, F12 screenshot
// (slipstream-<n>.png in the working folder), Ctrl+Q quits. Losing the focus calls
// options.onFocusLost (by default: pause a race that is running). Sound plays through the
// system's device when one opens.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "control/ai_difficulty.h"
#include "hud/hud_layout.h"

namespace platform {
class Engine;
}

namespace app {

inline constexpr int kExitNoDisplay = 4;

// Rider: a close look at the rider of the racer nearest the player's (how the riders move).
enum class WindowedView { Chase = 0, FirstPerson = 1, Wide = 2, Grid = 3, Rider = 4 };

struct WindowedRaceOptions {
  int level = 1;  // 1-based
  int bike = 0;   // 0..11
  std::optional<int> laps, opponents;
  std::optional<std::string> raceType, difficulty;
  std::uint64_t seed = 1;
  bool offscreen = false;    // EGL surfaceless, no window, no devices
  bool autopilot = false;    // the AI rides the player's bike
  AiDifficulty playerSkill = AiDifficulty::Custom;  // the autopilot's difficulty row (Custom: the level's)
  bool replay = false;       // watch the race's replay after the finish
  bool kinematic = false;    // scripted riders (no physics), as the quick headless races
  int width = 1280, height = 720;
  bool vsync = true, fullscreen = false;
  WindowedView view = WindowedView::Chase;
  hud::ControlType controls = hud::ControlType::Keys;  // --controls keys|touch|tilt
  bool headless = false;     // no window and no GL: fixed 50 Hz frames as fast as the machine allows
  std::string scene;         // a registered scene to open instead of the race: "Menu" (the game,
                             // which goes on to races from there) or "UiDemo"
  std::string dataDir;       // the save folder: native.json lives there ("" = no desktop native side)
  // Input script, recording, UI snapshots, screenshots at --at times, --quit-after, --log. Without
  // a window the run ends after the last --at (or the script's quit, or --quit-after).
  SessionOptions session;
  bool trace = false;        // prints view changes, pauses, resizes and, at the end, the player's ride
                             // (also with SLIP_TRACE=1 in the environment)
  std::function<void()> onFocusLost;  // empty: pause a running race
};

// Parses `[--level N] [--bike N] [--seed N] [--offscreen] [--headless] [--autopilot] [--kinematic]
// [--view chase|first|wide|grid|rider] [--controls keys|touch|tilt] [--size WxH] [--fullscreen] [--no-vsync] [--trace]` and the
// session's options (session.h); an error line on failure. Unknown options are errors unless
// `ignoreUnknown` (the race command shares its options with the headless runner).
std::optional<std::string> ParseWindowedOptions(const std::vector<std::string>& args, WindowedRaceOptions& out,
                                                bool ignoreUnknown = false);

// Runs the race (or options.scene). Needs the save store set up (platform::SetPrefs) like the
// headless runner.
int RunWindowedRace(const WindowedRaceOptions& options);

// The UI demo scene "UiDemo": a button, a slider with a radial gauge, a text field, a toggle, a
// drop-down and fills, to try the toolkit with the mouse, the keyboard and a pad.
void RegisterUiDemoScene();
// The demo's canvas, built into the active scene (the render bench lays it over a race).
void BuildUiDemo();

// Installs the bike and track dressers and, when `kinematic`, racer templates of scripted riders
// with bike models on them. The bench and the windowed race share it.
void PrepareRaceLook(bool kinematic);
// Applies `view` to the race's player camera (first person: its first-person position; wide and
// grid: a spectator camera in its place) and, when the scene has no main camera, makes a "Main
// Camera" spectator. Also keeps the scenery off the minimap. Call every frame once the race
// manager exists; it does its work once.
void EnsureViewCamera(WindowedView view);
// Menu start-up, race set-up keys and the level's scene name ("" with `error` set).
std::string SetUpRace(const WindowedRaceOptions& options, std::string& error);
// Per-frame race chores of unattended runs: with `autopilot`, closes the help page that holds
// levels 1-5 at time scale 0 and (unless a script works the screens) the start pop-up on the grid,
// and hands the player's bike, the time trial's start line included, to the AI riding at
// `playerSkill` (Custom: the level's difficulty) once the racers exist.
void RaceChores(bool autopilot, bool replay = false, bool scripted = false, AiDifficulty playerSkill = AiDifficulty::Custom);

}  // namespace app
