// Input scripts: parsing (with the errors a bad line gives), playing into the input system and
// the UI, and recording what was played back into the same format.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/render.h"
#include "platform/ui/ui.h"

using namespace platform;

TEST(InputScriptTest, BadLinesNameTheFileTheLineAndTheFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"0.5 key down Jump", "demo.txt:1: unknown key 'Jump'"},
      {"# fine\n\nabc key down Up", "demo.txt:3: 'abc' is not a time in seconds"},
      {"1 key down Up\n0.5 key up Up", "demo.txt:2: time 0.5 goes back before 1"},
      {"1 pad down z", "demo.txt:1: unknown pad button 'z'"},
      {"1 pad axis leftx 2", "demo.txt:1: pad axis value '2' is not in -1..1"},
      {"1 pointer down 10", "demo.txt:1: pointer needs X and Y in canvas pixels"},
      {"1 click", "demo.txt:1: click needs the name of a UI element"},
      {"1 jump", "demo.txt:1: unknown event 'jump' (key, pad, pointer, click, type, quit)"},
      {"-1 quit", "demo.txt:1: '-1' is not a time in seconds"},
  };
  // Parsing stops the test from seeing leftovers: script and message are new for each case.
  for (const Case& c : cases) {
    InputScript s;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, "demo.txt", s, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  InputScript s;
  std::string error;
  // Covers the awkward parts of the syntax: a key name with a space in it, a trailing comment
  // after that name, and typed text that is not ASCII and keeps its own #1 instead of losing it as
  // a comment.
  ASSERT_TRUE(ParseInputScript("0 key down Left Shift  # nitro\n0.5 type 名字 #1\n1 pad axis lefty -1\n2 quit\n",
                               "ok.txt", s, error))
      << error;
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events[0].key, KeyCode::LeftShift);
  EXPECT_EQ(s.events[1].text, "名字 #1");
  EXPECT_FLOAT_EQ(s.events[2].value, 1.0f);  // SDL's up is negative; the game's is positive
  EXPECT_TRUE(s.usesPad);
}

TEST(InputScriptTest, APlayedScriptDrivesKeysThePadAndClicksAndRecordsBackTheSame) {
  Engine engine;
  Screen::SetSize(1920, 1080);  // pointer positions are canvas pixels whatever the window
  auto sys = std::make_unique<InputSystem>();
  // The engine takes ownership of the system on the next line, so a plain pointer is kept for
  // adding the player and the recorder. The player is handled the same way below.
  InputSystem* input = sys.get();
  engine.SetInput(std::move(sys));
  GameObject* canvas = ui::CreateCanvas("c");
  auto* go = ui::Add<ui::Button>(canvas, "go");
  go->Place(ui::Anchors::TopLeft, {100, -100}, {200, 100});  // canvas 100..300 x 100..200 from the top
  int clicks = 0;
  go->onClick.Add([&] { ++clicks; });

  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("0.1 key down Up\n0.3 key up Up\n0.4 pad down a\n0.5 pad up a\n"
                               "0.6 pointer down 150 150\n0.6 pointer up 150 150\n0.8 click go\n"
                               "1.0 click missing\n1.2 quit\n",
                               "s.txt", script, error));
  auto player = std::make_unique<ScriptPlayer>(script);
  ScriptPlayer* p = player.get();
  bool quit = false;
  std::vector<std::string> errors;
  p->onQuit = [&] { quit = true; };
  p->onError = [&](const std::string& e) { errors.push_back(e); };
  input->AddDevice(std::move(player));
  std::ostringstream recorded;
  // The recorder stamps events with the input system's own unscaled clock, so the recorded times
  // can be compared with those in the script.
  InputRecorder recorder(recorded, [input] { return input->UnscaledTime(); });
  input->SetTap(&recorder);

  HeadlessDriver driver(engine, 0.02);
  bool sawUp = false, sawPadA = false;
  // The script quits at 1.2 s; the 3 s limit ends the loop if that event never arrives, so a
  // failure cannot hang the run.
  while (!quit && engine.time().unscaledTime < 3.0) {
    driver.RunFrames(1);
    // Up is held only from 0.1 to 0.3 s and pad A from 0.4 to 0.5 s. Both are released by the end,
    // so each sighting has to be remembered as the frames go by.
    sawUp = sawUp || Input::GetKey(KeyCode::UpArrow);
    sawPadA = sawPadA || Input::GetButton("A");
  }
  recorder.Finish();
  // The screen size is not part of this engine, so it is set again before the checks: a failing
  // ASSERT returns at once and would skip anything placed after it.
  Screen::SetSize(1280, 720);
  EXPECT_TRUE(quit);
  EXPECT_TRUE(sawUp);
  EXPECT_TRUE(sawPadA);
  EXPECT_EQ(clicks, 3);  // Up focused the button, pad A pressed it, then the pointer and the click
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "line 8: click missing: no active UI element of that name");

  // The recording replays: the same lines, the clicks as pointer events at the element's centre.
  const std::string r = recorded.str();
  EXPECT_NE(r.find("0.100 key down Up\n"), std::string::npos) << r;
  EXPECT_NE(r.find("0.300 key up Up\n"), std::string::npos);
  EXPECT_NE(r.find("0.400 pad down a\n"), std::string::npos);
  EXPECT_NE(r.find("0.600 pointer down 150.0 150.0\n"), std::string::npos);
  // The button spans 100..300 by 100..200, so its centre is 200, 150. The script's click by name
  // has become a position here, unlike the pointer line above, which keeps its 150, 150.
  EXPECT_NE(r.find("0.800 pointer up 200.0 150.0\n"), std::string::npos);
  InputScript again;
  EXPECT_TRUE(ParseInputScript(r, "recorded", again, error)) << error;
  EXPECT_EQ(again.events.back().type, ScriptEvent::Type::Quit);
}
