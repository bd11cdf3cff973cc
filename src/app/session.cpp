/*
 * Carries out the timed and recorded side work of a run, from option words to files on disk.
 * ParseSessionOption collects the words, Open sorts the times and opens the files, Attach connects
 * the script and the recorder to the input system, and AfterFrame writes what is due and tells the
 * loop when to stop. Open must come before Attach, and Detach must run while the input system
 * still exists, because the session keeps a plain pointer to it. The script's callbacks just set
 * flags, which take effect at the next AfterFrame.
 */
#include "app/session.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "app/cli.h"
#include "app/key_pilot.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

using namespace platform;

namespace app {

bool ParseSessionOption(const std::vector<std::string>& args, size_t& i, SessionOptions& o, std::string& error) {
  const std::string& a = args[i];
  auto value = [&](std::string& out) {
    // An empty word counts as a missing value, so `--log ""` is an error and does not silently
    // switch the log off.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = a + " needs a value";
      return false;
    }
    out = args[++i];
    return true;
  };
  std::string v;
  double d = 0;
  std::string* file = a == "--input-script"   ? &o.inputScript
                      : a == "--record-input" ? &o.recordInput
                      : a == "--ui-json"      ? &o.uiJson
                      : a == "--log"          ? &o.logFile
                      : a == "--screenshot"   ? &o.screenshot
                                              : nullptr;
  if (file) {
    value(*file);  // sets `error` when the value is missing
    return true;
  }
  if (a == "--key-pilot") {
    o.keyPilot = true;
    return true;
  }
  if (a == "--at" || a == "--quit-after") {
    if (!value(v)) return true;
    if (!ParseFloat(v, d) || d < 0) {
      error = a + " needs a number of seconds";
      return true;
    }
    if (a == "--at") o.at.push_back(d);
    else o.quitAfter = d;
    return true;
  }
  return false;
}

int Session::Open(const SessionOptions& options, std::string& error) {
  options_ = options;
  // A screenshot with no time is due at 0, which means the first frame that counts as ready.
  // Adding it before the --ui-json check lets that option share the time.
  if (!options_.screenshot.empty() && options_.at.empty()) options_.at.push_back(0.0);
  // AfterFrame walks the times with one index and never looks back, so `--at 9 --at 3` must become
  // 3, 9.
  std::sort(options_.at.begin(), options_.at.end());
  if (!options_.uiJson.empty() && options_.at.empty()) {
    error = "--ui-json needs at least one --at";
    return 2;
  }
  if (!options_.logFile.empty() && !Log::OpenFile(options_.logFile)) {
    error = fmt::format("cannot write the log {}", options_.logFile);
    return 1;
  }
  if (!options_.inputScript.empty()) {
    InputScript script;
    if (!LoadInputScript(options_.inputScript, script, error)) return 2;
    auto player = std::make_unique<ScriptPlayer>(std::move(script));
    // A plain pointer is kept because ownership moves to the input system in Attach, while
    // AfterFrame still asks the player whether it has finished.
    player_ = player.get();
    // Both callbacks capture `this`, so the session must stay at the same address and outlive the
    // player's last event.
    player_->onQuit = [this] { quit_ = true; };
    player_->onError = [this](const std::string& e) {
      Log::Errorf("{}: {}", options_.inputScript, e);
      std::fprintf(stderr, "slipstream: %s: %s\n", options_.inputScript.c_str(), e.c_str());
      exitCode_ = 1;
      quit_ = true;
    };
    pendingPlayer_ = std::move(player);
  }
  if (!options_.recordInput.empty()) {
    record_ = std::make_unique<std::ofstream>(options_.recordInput, std::ios::binary);
    if (!*record_) {
      error = fmt::format("cannot write {}", options_.recordInput);
      return 1;
    }
    *record_ << "# slipstream input recording: replay with --input-script\n";
  }
  if (!options_.uiJson.empty()) {
    snapshots_ = std::make_unique<std::ofstream>(options_.uiJson, std::ios::binary);
    if (!*snapshots_) {
      error = fmt::format("cannot write {}", options_.uiJson);
      return 1;
    }
  }
  return 0;
}

Session::~Session() {
  Detach();
  if (!options_.logFile.empty()) Log::CloseFile();
}

void Session::Detach() {
  // A null `input_` makes a second call harmless, so the destructor may follow an explicit Detach.
  if (!input_) return;
  if (recorder_) recorder_->Finish();
  recorder_.reset();
  input_->SetTap(nullptr);
  input_ = nullptr;
}

void Session::Attach(InputSystem& input) {
  input_ = &input;
  if (pendingPlayer_) input.AddDevice(std::move(pendingPlayer_));
  if (options_.keyPilot) input.AddDevice(std::make_unique<KeyPilot>());
  if (record_) {
    recorder_ = std::make_unique<InputRecorder>(*record_, [&input] { return input.UnscaledTime(); });
    input.SetTap(recorder_.get());
  }
}

bool Session::AfterFrame(double t, RenderBackend* renderer, bool endAfterLastAt) {
  // A picture needs a drawn frame or two first.
  const bool ready = !renderer || Time::FrameCount() > 2;
  // A loop, since one slow frame can pass several times: with 1 and 1.5 asked, a frame at 1.6
  // writes both. The 1e-9 absorbs rounding in `t`.
  while (ready && nextAt_ < options_.at.size() && t + 1e-9 >= options_.at[nextAt_]) {
    const double at = options_.at[nextAt_++];
    if (snapshots_) {
      *snapshots_ << ui::SnapshotJson(at) << '\n';
      snapshots_->flush();
    }
    if (!options_.screenshot.empty() && renderer) {
      std::string file = options_.screenshot;
      // With several times, shot.png becomes shot-1.png, shot-2.png and so on; a name without a
      // dot gets the number at its end.
      if (options_.at.size() > 1) {
        const size_t dot = file.rfind('.');
        const std::string n = fmt::format("-{}", ++shots_);
        file = dot == std::string::npos ? file + n : file.substr(0, dot) + n + file.substr(dot);
      }
      if (renderer->SaveScreenshot(file)) std::printf("screenshot %s (%.1f s)\n", file.c_str(), t);
      else exitCode_ = 1;
    }
  }
  // Tested after the writing above, so output due on the last frame is not lost.
  if (quit_) return false;
  if (options_.quitAfter > 0 && t + 1e-9 >= options_.quitAfter) return false;
  if (endAfterLastAt && !options_.at.empty() && nextAt_ >= options_.at.size() && options_.quitAfter <= 0 &&
      (!player_ || player_->Finished()))
    return false;
  return true;
}

}  // namespace app
