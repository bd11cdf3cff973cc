#pragma once
// What every run of the game may be asked to do besides playing: read its input from a script,
// record the player's input, write UI snapshots and screenshots at given times, log to a file and
// stop at a given time. The window, the off-screen run and the headless run share it.
//
//   --input-script FILE   timed input events (platform/input_script.h); a bad line: exit 2
//   --record-input FILE   what the player did, in the same format
//   --ui-json FILE        one UI snapshot (a JSON object) per line at each --at time
//   --screenshot FILE     a PNG at each --at time (FILE-1.png, FILE-2.png, ... for several)
//   --at S                seconds of unscaled run time; repeatable; the run lasts until the last
//   --quit-after S        ends the run after S seconds
//   --log FILE            every log line, with the game time, to FILE
//   --key-pilot           the arrow keys ride the player's bike round the route (app/key_pilot.h);
//                         with --record-input it makes a keyboard script of a lap
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/render.h"

namespace app {

struct SessionOptions {
  std::string inputScript, recordInput, uiJson, screenshot, logFile;
  std::vector<double> at;
  double quitAfter = 0.0;
  bool keyPilot = false;
  bool Any() const {
    return !inputScript.empty() || !recordInput.empty() || !uiJson.empty() || !logFile.empty() || quitAfter > 0 || keyPilot;
  }
};

// Reads the session option at args[i] (advancing i past its value). Returns true when it was
// one; `error` is set when its value is bad.
bool ParseSessionOption(const std::vector<std::string>& args, size_t& i, SessionOptions& out, std::string& error);

class Session {
 public:
  // Opens the log, loads the script and opens the outputs. Returns 0, or the exit code (2 for a
  // bad script or option, 1 when a file cannot be written) with `error` set.
  int Open(const SessionOptions& options, std::string& error);
  ~Session();
  // Plugs the script's player and the recorder into the input system.
  void Attach(platform::InputSystem& input);
  // Before the input system goes: closes the recording with its "quit" line.
  void Detach();
  bool scripted() const { return player_ != nullptr || options_.keyPilot; }

  // After each frame, with `t` seconds of unscaled run time: writes what is due. Returns false
  // when the run should end: the script's quit, --quit-after, or past the last --at when
  // `endAfterLastAt` (off-screen and headless runs).
  bool AfterFrame(double t, platform::RenderBackend* renderer, bool endAfterLastAt);
  // Whether anything asks the run to last (an --at, --quit-after or a script).
  bool HasEnd() const { return !options_.at.empty() || options_.quitAfter > 0 || player_; }
  int exitCode() const { return exitCode_; }

 private:
  SessionOptions options_;
  platform::ScriptPlayer* player_ = nullptr;
  std::unique_ptr<platform::ScriptPlayer> pendingPlayer_;  // until Attach
  std::unique_ptr<std::ofstream> record_, snapshots_;
  std::unique_ptr<platform::InputRecorder> recorder_;
  platform::InputSystem* input_ = nullptr;
  size_t nextAt_ = 0;
  int shots_ = 0;
  bool quit_ = false;
  int exitCode_ = 0;
};

}  // namespace app
