// `slipstream race` as a player or a script calls it: bad options exit 2 before anything is
// touched, the time limit exits 3, and without a display the race says so and runs headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "command_run.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using testing_support::Outcome;

class RaceCommandTest : public testing_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The base SetUp has to run first, since it fills dir_. Each test then races on its own empty
    // save folder.
    global_.dataDir = dir_;
  }
  Outcome Run(const Args& args) { return testing_support::RunCaptured(RunRaceCommand, args, global_); }
  GlobalOptions global_;
};

TEST_F(RaceCommandTest, BadOptionsExitTwoAndLeaveTheSaveAlone) {
  // Covers values out of range, unknown names, options lacking their value, and options that are
  // valid alone but clash with the mode.
  const std::vector<Args> bad = {
      {"--level", "0"},
      {"--level"},
      {"--bike", "12"},
      {"--laps", "0"},
      {"--opponents", "-1"},
      {"--type", "Sprint"},
      {"--difficulty", "Impossible"},
      {"--time-limit", "nan"},
      {"--time-limit", "-5"},
      {"--wings"},
      {"--json"},                                // a window prints no JSON
      {"--headless", "--autopilot"},             // window-only options need a window
      {"--headless", "--screenshot", "x.png"},
      {"--screenshot"},
  };
  for (const Args& args : bad) {
    const Outcome o = Run(args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(o.code, 2) << line;
    EXPECT_NE(o.err.find("slipstream race:"), std::string::npos) << line << o.err;
    EXPECT_TRUE(o.out.empty()) << line;
  }
  // All the refused runs share this folder, so one check covers them: no file or subfolder may be
  // left behind.
  EXPECT_TRUE(fs::is_empty(global_.dataDir)) << "a refused command opened the save";
}

TEST_F(RaceCommandTest, TimeLimitExitsThreeWithTheStandingsSoFar) {
  // The 20 second limit stops the race while it is still running, so the JSON has to be complete
  // although the exit code is not 0.
  const Outcome o = Run({"--headless", "--kinematic", "--level", "8", "--json", "--time-limit", "20"});
  ASSERT_EQ(o.code, 3) << o.err;
  const auto j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["level"], 8);
  EXPECT_NEAR(j["simSeconds"].get<double>(), 20.0, 0.05);
  EXPECT_EQ(j["raceState"], "Racing");
  EXPECT_FALSE(j["racers"].empty());
}

TEST_F(RaceCommandTest, WithoutADisplayTheRaceRunsHeadless) {
  const char* display = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may no longer be valid after unsetenv. From here on,
  // display only tells whether the variable was set.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // No --headless is given, so running without a window is the command's own choice. The code 3
  // checked below comes from the 5 second limit, not from the lack of a display.
  const Outcome o = Run({"--level", "1", "--kinematic", "--time-limit", "5"});
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(o.code, 3) << o.err;
  EXPECT_NE(o.err.find("headless"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("Level 1 (Level01)"), std::string::npos) << o.out;  // the readable table
}

TEST_F(RaceCommandTest, WithoutADisplayAScreenshotFailsAndTheGameStartKeepsTheSaveClean) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Unlike a plain race, a screenshot cannot fall back to headless: the command fails with code 1
  // and one line naming the file.
  const Outcome shot = Run({"--level", "1", "--kinematic", "--screenshot", "shot.png", "--at", "1"});
  // The game's own start: level 1 headless on a scratch save (kinematic here to keep it short).
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = RunGameCommand({"--kinematic"}, global_);
  const std::string out = testing::internal::GetCapturedStdout();
  // The text is not needed, but this call is what ends the capture.
  testing::internal::GetCapturedStderr();
  if (display) setenv("DISPLAY", saved.c_str(), 1);

  EXPECT_EQ(shot.code, 1);
  EXPECT_NE(shot.err.find("shot.png"), std::string::npos) << shot.err;
  EXPECT_EQ(std::count(shot.err.begin(), shot.err.end(), '\n'), 1) << shot.err;
  // The name is relative, so the picture would have landed in the working directory rather than
  // the temporary folder.
  EXPECT_FALSE(fs::exists("shot.png"));

  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("scratch save"), std::string::npos) << out;
  EXPECT_NE(out.find("Level 1 (Level01)"), std::string::npos) << out;
  // Exit code 1 from get means the key is missing. A stored best time would give 0, so this shows
  // that the headless ride stayed out of the player's save.
  EXPECT_EQ(RunPrefsCommand({"get", "BestTimeLevel01"}, global_.dataDir), 1) << "a lap the player never rode was saved";
}

}  // namespace
}  // namespace app
