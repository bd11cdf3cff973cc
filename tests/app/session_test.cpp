// Runs of the game driven by input scripts: a bad script stops the run before it starts, a
// scripted headless run repeats exactly, and the UI snapshot shows what the script did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "command_run.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using testing_support::Outcome;

class SessionTest : public testing_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The save gets its own subfolder, apart from the scripts, logs and recordings that the tests
    // keep in dir_. It is only named here, not created.
    global_.dataDir = dir_ + "/save";
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream closes at the end of the statement, so the text is on disk before a
    // command opens the file.
    std::ofstream(path) << text;
    return path;
  }
  // A file that cannot be opened gives an empty string, so callers check the content to notice
  // missing output.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  Outcome Run(int (*command)(const Args&, const GlobalOptions&), const Args& args) {
    return testing_support::RunCaptured(command, args, global_);
  }
  GlobalOptions global_;
};

TEST_F(SessionTest, ABadScriptLineStopsTheRunBeforeItStarts) {
  // The first line is valid and the mistake is on the second, so the message must carry line
  // number 2. Stopping before any play means the script is checked as a whole, not line by line as
  // its times come up.
  const std::string script = File("bad.txt", "0.5 key down Up\n1.0 key down Throttle\n");
  const Outcome o = Run(RunRaceCommand, {"--headless", "--input-script", script});
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("bad.txt:2: unknown key 'Throttle'"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(global_.dataDir + "/prefs.sqlite")) << "the run started";

  const Outcome missing = Run(RunRaceCommand, {"--headless", "--input-script", dir_ + "/none.txt"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot read the input script"), std::string::npos);
}

TEST_F(SessionTest, TheDemoScreenShowsWhatTheScriptDidTheSameEveryRun) {
  // Mixes mouse, keyboard, gamepad and pointer input on one timeline. The last event is at 1.9 s
  // and the snapshot is taken at 2.5 s, so it shows the result of all of them.
  const std::string script = File("demo.txt",
                                  "0.5 click clickMe\n"
                                  "0.7 click clickMe\n"
                                  "0.9 click playerName\n"
                                  "1.0 type 小明\n"
                                  "1.1 key down Return\n"
                                  "1.2 key up Return\n"
                                  "1.3 pad down dpdown\n"  // from the field down to the toggle
                                  "1.4 pad up dpdown\n"
                                  "1.5 pad down a\n"
                                  "1.6 pad up a\n"
                                  "1.8 pointer down 300 278\n"  // the slider, a fifth along
                                  "1.9 pointer up 300 278\n");
  std::string lines[2];
  for (int run = 0; run < 2; ++run) {
    // Each run writes a file of its own, ui0.jsonl and ui1.jsonl, so the comparison below cannot
    // read one run twice.
    const std::string out = dir_ + "/ui" + std::to_string(run) + ".jsonl";
    const Outcome o = Run(RunUiDemoCommand, {"--headless", "--input-script", script, "--ui-json", out, "--at", "2.5",
                                             "--log", dir_ + "/log.txt"});
    ASSERT_EQ(o.code, 0) << o.err;
    lines[run] = Read("ui" + std::to_string(run) + ".jsonl");
  }
  ASSERT_FALSE(lines[0].empty());
  const auto j = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(j["scene"], "UiDemo");
  std::map<std::string, nlohmann::json> e;
  // Indexed by name so the checks do not depend on the order of elements. A name absent from the
  // snapshot yields null, which fails the comparison.
  for (const auto& el : j["elements"]) e[el["name"]] = el;
  EXPECT_EQ(e["clicks"]["text"], "按钮按下 2 次");
  EXPECT_EQ(e["playerName"]["text"], "小明");
  EXPECT_EQ(e["greeting"]["text"], "你好，小明！");
  EXPECT_EQ(e["autoAccel"]["value"], true);
  // Accepts 0.16 to 0.18, as the value follows from where the pointer lands on the slider.
  EXPECT_NEAR(e["volume"]["value"].get<double>(), 0.17, 0.01);
  EXPECT_EQ(e["clickMe"]["rect"], nlohmann::json::parse("[230.0, 170.0, 260.0, 56.0]"));
  // Identical but for the frame-rate text, which a headless run fixes too: every byte the same.
  EXPECT_EQ(lines[0], lines[1]);

  // A click on an element that is not there ends the run with an error naming the line.
  const std::string wrong = File("wrong.txt", "0.5 click startButton\n");
  // The script is well formed, so the fault shows only when the click is played at 0.5 s. That is
  // why the code is 1 and not the 2 of a script that cannot be read.
  const Outcome o = Run(RunUiDemoCommand, {"--headless", "--input-script", wrong, "--quit-after", "2"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("line 1: click startButton: no active UI element of that name"), std::string::npos) << o.err;
}

TEST_F(SessionTest, AScriptRidesTheBikeAndTheSameScriptRidesItTheSameWay) {
  // Up is never released, so the bike is driven until the run quits at 9 s, with a left turn of
  // 0.6 s from 3.0 to 3.6.
  const std::string script = File("ride.txt", "0.1 key down Up\n3.0 key down Left\n3.6 key up Left\n");
  std::string out[2];
  for (int run = 0; run < 2; ++run) {
    const Outcome o = Run(RunRaceCommand, {"--headless", "--level", "1", "--input-script", script, "--quit-after",
                                           "9", "--trace", "--record-input", dir_ + "/rec.txt"});
    ASSERT_EQ(o.code, 0) << o.err;
    out[run] = o.out;
  }
  const size_t at = out[0].find("player rode ");
  ASSERT_NE(at, std::string::npos) << out[0];
  // Only the text from "player rode " onward has to match; anything printed before it may differ
  // between the runs.
  EXPECT_EQ(out[0].substr(at), out[1].substr(out[1].find("player rode ")));
  // Two runs that both stood still would also be equal, so the distance must not be zero.
  EXPECT_EQ(out[0].find("player rode 0 m"), std::string::npos) << "the script did not ride the bike";
  // The recording holds what the script played, ready to replay.
  const std::string rec = Read("rec.txt");
  // The recorder writes times with three decimals, so the script's 0.1 comes back as 0.100.
  EXPECT_NE(rec.find("0.100 key down Up"), std::string::npos) << rec;
  // The script has no quit line, so this one was added by the recording.
  EXPECT_NE(rec.find("quit"), std::string::npos);
}

}  // namespace
}  // namespace app
