// The UI toolkit headless: layout at several window sizes, hit testing, pointer blocking, focus
// navigation, text fields, drop-downs, finding by path and the snapshot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui/ui.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Shared set-up for the headless UI tests: an engine stepped at 0.02 s a frame, a scripted input
// device and one canvas. The engine is declared before the driver because the driver is built from
// it. The raw pointers are for reaching objects owned elsewhere, so tests must not delete them.
struct UiTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  InputSystem* input = nullptr;
  ScriptedDevice* device = nullptr;
  GameObject* canvas = nullptr;

  void SetUp() override {
    // Screen size is static state shared between tests, so it is set before the canvas exists. At
    // 1280x720 one canvas unit is one pixel, which is why tests can click at literal points such
    // as (640, 360).
    Screen::SetSize(1280, 720);
    auto sys = std::make_unique<InputSystem>();
    // The raw pointer is taken before the move further down, since the unique_ptr is empty
    // afterwards. The device below follows the same pattern.
    input = sys.get();
    auto dev = std::make_unique<ScriptedDevice>();
    device = dev.get();
    input->AddDevice(std::move(dev));
    engine.SetInput(std::move(sys));
    canvas = CreateCanvas("screen");
  }
  // Puts back the size that the layout test changes, because Screen outlives the fixture.
  void TearDown() override { Screen::SetSize(1280, 720); }

  // A mouse click at a point of the canvas (bottom-left origin), one frame.
  void ClickAt(glm::vec2 canvasPoint) {
    // The device speaks in screen coordinates while tests think in canvas ones, so points are
    // converted at the current window size.
    const glm::vec2 p = Canvas::CanvasToScreen(canvasPoint);
    device->Now([p](InputEvents& e) {
      // The move comes first so that the press lands at the new point. Press and release share one
      // frame, so a click has to register without the button being held across frames.
      e.PointerMove(InputEvents::kMousePointer, p);
      e.PointerDown(InputEvents::kMousePointer, p);
      e.PointerUp(InputEvents::kMousePointer, p);
    });
    driver.RunFrames(1);
  }
  // Press and release are both queued before the frame runs, so each tap is one complete key
  // stroke within a single frame.
  void Tap(KeyCode k) {
    device->Press(k);
    device->Release(k);
    driver.RunFrames(1);
  }
};

// Reads the mouse and the Return key the way game code does, in its Update.
struct GameReader : Component {
  // Both flags latch: once an Update has seen the input they stay true. A test can therefore run
  // several frames and check once at the end, but cannot reuse a flag that has already been set.
  bool sawMouse = false, sawReturn = false;
  void Update() override {
    sawMouse = sawMouse || Input::GetKeyDown(KeyCode::Mouse0) || Input::GetKey(KeyCode::Mouse0);
    sawReturn = sawReturn || Input::GetKeyDown(KeyCode::Return);
  }
};

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 0.01f);
  EXPECT_NEAR(r.y, y, 0.01f);
  EXPECT_NEAR(r.w, w, 0.01f);
  EXPECT_NEAR(r.h, h, 0.01f);
}

}  // namespace

TEST_F(UiTest, AnchorsKeepTheirEdgesAndTheCanvasScalesWithTheHeight) {
  auto* panel = Add<Panel>(canvas, "panel");
  // The insets run left, bottom, right, top: the expected rectangle starts at (10, 20) and loses
  // 10 + 30 of the width and 20 + 40 of the height.
  panel->Stretch(10, 20, 30, 40);
  auto* corner = Add<Button>(panel, "corner");
  corner->Place(Anchors::TopRight, {-20, -20}, {100, 40});
  auto* centre = Add<Image>(canvas, "centre");
  centre->Place(Anchors::Centre, {0, 0}, {200, 100});
  int clicks = 0;
  corner->onClick.Add([&] { ++clicks; });

  struct Case {
    int w, h;
    float canvasWidth;
  };
  // The canvas is 720 units tall at each size and its width follows the aspect ratio: 800 x 720 /
  // 600 = 960, while 1920 x 720 / 1080 stays 1280.
  const Case cases[] = {{1280, 720, 1280.0f}, {1920, 1080, 1280.0f}, {800, 600, 960.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Screen::SetSize(c.w, c.h);
    driver.RunFrames(1);
    EXPECT_NEAR(Canvas::Size().x, c.canvasWidth, 0.01f);
    EXPECT_NEAR(Canvas::Size().y, 720.0f, 0.01f);
    const float W = c.canvasWidth;
    ExpectRect(panel->WorldRect(), 10, 20, W - 40, 720 - 60);
    // The panel's top-right corner is (W - 30, 680): the button hangs 20 in from it.
    ExpectRect(corner->WorldRect(), W - 30 - 20 - 100, 680 - 20 - 40, 100, 40);
    ExpectRect(centre->WorldRect(), W / 2 - 100, 360 - 50, 200, 100);

    // The counter runs on across the window sizes, so each round compares with its own starting
    // count.
    const int before = clicks;
    ClickAt(corner->Centre());
    EXPECT_EQ(clicks, before + 1);
    // The button is 100 wide, so 60 left of its centre is 10 units outside its edge.
    ClickAt(corner->Centre() - glm::vec2(60, 0));  // just left of it
    EXPECT_EQ(clicks, before + 1);
  }
}

TEST_F(UiTest, ScaleAndRotationMoveTheHitAreaAboutThePivot) {
  auto* bar = Add<Button>(canvas, "bar");
  bar->Place(Anchors::BottomLeft, {400, 300}, {200, 20});
  bar->pivot = Anchors::Centre;  // turns about its centre, at (400, 300)
  bar->SetRotation(90.0f);  // now 20 wide, 200 tall, about its centre
  driver.RunFrames(1);
  ExpectRect(bar->WorldRect(), 390, 200, 20, 200);
  // This point is inside only because of the turn: unrotated, the bar spans y 290 to 310. The next
  // point is the reverse, inside the unrotated x range of 300 to 500 but outside the turned one.
  EXPECT_TRUE(bar->Contains({400, 380}));
  EXPECT_FALSE(bar->Contains({480, 300}));
  bar->SetRotation(0.0f);
  // Half the width and twice the height about (400, 300) gives x 350 to 450 and y 280 to 320. The
  // two points checked below would each give the opposite answer at the unscaled size.
  bar->transform().SetLocalScale({0.5f, 2.0f, 1.0f});
  driver.RunFrames(1);
  ExpectRect(bar->WorldRect(), 350, 280, 100, 40);
  EXPECT_TRUE(bar->Contains({352, 318}));
  EXPECT_FALSE(bar->Contains({460, 300}));
}

TEST_F(UiTest, APressOnTheUiIsHiddenFromTheGameUntilReleased) {
  auto* button = Add<Button>(canvas, "button");
  button->Place(Anchors::Centre, {0, 0}, {200, 80});
  auto* reader = CreateObject("reader")->AddComponent<GameReader>();
  driver.RunFrames(1);
  ClickAt({640, 360});
  // Further frames after the release check that the click does not reach the game late.
  driver.RunFrames(2);
  EXPECT_FALSE(reader->sawMouse);
  EXPECT_FALSE(PointerOverUi() && button->pressed());
  ClickAt({100, 100});  // on nothing: the game's
  EXPECT_TRUE(reader->sawMouse);

  // Text and plain panels let pointers through unless told otherwise.
  auto* label = Add<Text>(canvas, "label");
  // The label is larger than the button and was added after it, so the click below has to pass
  // through the text to count.
  label->Place(Anchors::Centre, {0, 0}, {400, 200});
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  ClickAt({640, 360});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ClickHandlersAreAddedAndRemovedAndInteractableGatesThem) {
  auto* button = Add<Button>(canvas, "b");
  button->Place(Anchors::Centre, {0, 0}, {200, 80});
  int a = 0, b = 0;
  // Add returns a handle that Remove takes. Removing it succeeds once and then reports false, and
  // the other handler goes on counting.
  auto ia = button->onClick.Add([&] { ++a; });
  button->onClick.Add([&] { ++b; });
  ClickAt({640, 360});
  EXPECT_EQ(a + b, 2);
  EXPECT_TRUE(button->onClick.Remove(ia));
  EXPECT_FALSE(button->onClick.Remove(ia));
  ClickAt({640, 360});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  button->interactable = false;
  ClickAt({640, 360});
  EXPECT_EQ(b, 2);
  // Made interactable again first, so that the next click is refused for being inactive and for no
  // other reason.
  button->interactable = true;
  button->SetActive(false);
  ClickAt({640, 360});
  EXPECT_EQ(b, 2);
}

TEST_F(UiTest, ArrowsMoveTheFocusReturnPressesEscapeGoesBackAndTheGameSeesNone) {
  // Two rows: [play] [shop] / [slider] and a back handler on the panel.
  auto* panel = Add<Panel>(canvas, "menu");
  panel->Stretch();
  auto* play = Add<Button>(panel, "play");
  play->Place(Anchors::Centre, {-150, 100}, {200, 60});
  auto* shop = Add<Button>(panel, "shop");
  // Ten units higher than play, which makes shop the topmost element and so the first to take the
  // focus.
  shop->Place(Anchors::Centre, {150, 110}, {200, 60});
  auto* volume = Add<Slider>(panel, "volume");
  volume->Place(Anchors::Centre, {-140, -50}, {300, 30});
  auto* hidden = Add<Button>(panel, "hidden");
  hidden->Place(Anchors::Centre, {150, -50}, {200, 60});
  // Left navigable, this button would be a candidate to the right of the slider and below shop.
  hidden->navigable = false;
  int played = 0, backs = 0;
  play->onClick.Add([&] { ++played; });
  panel->onBack.Add([&] { ++backs; });
  auto* reader = CreateObject("reader")->AddComponent<GameReader>();
  driver.RunFrames(1);

  Tap(KeyCode::RightArrow);  // the first key only shows the focus: the top one
  EXPECT_EQ(Focused(), shop);
  Tap(KeyCode::LeftArrow);
  EXPECT_EQ(Focused(), play);
  Tap(KeyCode::Return);
  EXPECT_EQ(played, 1);
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(Focused(), volume);
  Tap(KeyCode::RightArrow);  // a focused slider takes left / right
  EXPECT_NEAR(volume->value(), 0.1f, 1e-5f);
  Tap(KeyCode::DownArrow);  // nothing below: the focus stays
  EXPECT_EQ(Focused(), volume);
  Tap(KeyCode::UpArrow);
  EXPECT_EQ(Focused(), play);  // straight up, not the nearer-looking one up and to the right
  Tap(KeyCode::DownArrow);
  // The slider has the focus here, yet the handler that counts is on the panel containing it.
  Tap(KeyCode::Escape);
  EXPECT_EQ(backs, 1);
  EXPECT_FALSE(reader->sawReturn);

  // The pad works the same way.
  device->Pad(7);
  // A frame runs between the pad appearing and its first button, and between each press and
  // release, so every change is seen in a frame of its own.
  driver.RunFrames(1);
  device->Button(7, PadButton::DPadUp, true);
  driver.RunFrames(1);
  device->Button(7, PadButton::DPadUp, false);
  driver.RunFrames(1);
  EXPECT_EQ(Focused(), play);
  device->Button(7, PadButton::A, true);
  driver.RunFrames(1);
  device->Button(7, PadButton::A, false);
  driver.RunFrames(1);
  EXPECT_EQ(played, 2);

  // With nothing to navigate the keys stay the game's.
  panel->SetActive(false);
  driver.RunFrames(1);
  Tap(KeyCode::Return);
  EXPECT_TRUE(reader->sawReturn);
  EXPECT_EQ(Focused(), nullptr);
}

TEST_F(UiTest, AModalPanelTakesPointersAndFocusFromWhatLiesBehind) {
  auto* behind = Add<Button>(canvas, "behind");
  behind->Place(Anchors::Centre, {0, 0}, {300, 100});
  auto* prompt = Add<Panel>(canvas, "promptPanel");
  prompt->Place(Anchors::Centre, {0, 200}, {400, 150});
  prompt->modal = true;
  auto* accept = Add<Button>(prompt, "accept");
  accept->Place(Anchors::Centre, {0, 0}, {200, 50});
  int behindClicks = 0;
  behind->onClick.Add([&] { ++behindClicks; });
  driver.RunFrames(1);
  // The prompt spans y 485 to 635 and the button behind it y 310 to 410. They do not overlap, so
  // the click is stopped by the panel being modal and not by its covering the point.
  ClickAt({640, 360});
  EXPECT_EQ(behindClicks, 0);
  // Nothing has the focus yet, so this key picks a first element, and it must come from inside the
  // modal panel.
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(Focused(), accept);
  prompt->SetActive(false);
  ClickAt({640, 360});
  EXPECT_EQ(behindClicks, 1);
}

TEST_F(UiTest, TextFieldsTakeCleanUtf8UpToTheirLimit) {
  struct Case {
    const char* typed;
    int limit;
    const char* expected;
  };
  // A limit of 0 means no limit. The literal in the control character case is split because the d
  // would otherwise be read as another hex digit of \x7f.
  const Case cases[] = {
      {"Rider", 0, "Rider"},
      {"骑手小明", 3, "骑手小"},          // the limit counts characters, not bytes
      {"a\tb\nc\x7f" "d", 0, "abcd"},    // control characters refused
      {"ok\xff\xfe!", 0, "ok!"},          // malformed bytes dropped
      {"\xe4\xbd", 0, ""},                // a cut-off sequence
      {"x\xc2\x85y", 0, "xy"},            // C1 controls too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(InputField::Clean(c.typed, c.limit), c.expected);
  }

  auto* name = Add<InputField>(canvas, "playerName");
  name->Place(Anchors::Centre, {0, 0}, {300, 50});
  name->characterLimit = 4;
  std::string ended;
  name->onEndEdit.Add([&](const std::string& t) { ended = t; });
  auto* reader = CreateObject("reader")->AddComponent<GameReader>();
  driver.RunFrames(1);
  ClickAt({640, 360});
  EXPECT_TRUE(name->editing());
  // Four characters but eight bytes, which exactly fills the limit of 4.
  device->Now([](InputEvents& e) { e.TextInput("你好ab"); });
  driver.RunFrames(1);
  device->Now([](InputEvents& e) { e.TextInput("cd"); });  // full: refused
  driver.RunFrames(1);
  EXPECT_EQ(name->text(), "你好ab");
  // Three presses remove b, a and then the whole three-byte 好, so deletion goes by character and
  // leaves valid UTF-8.
  Tap(KeyCode::Backspace);
  Tap(KeyCode::Backspace);
  Tap(KeyCode::Backspace);
  EXPECT_EQ(name->text(), "你");
  Tap(KeyCode::Return);
  EXPECT_FALSE(name->editing());
  EXPECT_EQ(ended, "你");
  EXPECT_FALSE(reader->sawReturn);  // the edit's keys were not the game's
}

TEST_F(UiTest, DropdownsOpenPickAndCloseByKeysAndPointer) {
  auto* level = Add<Dropdown>(canvas, "graphicLevel");
  level->Place(Anchors::Centre, {0, 100}, {240, 40});
  level->options = {"低", "中", "高"};
  std::vector<int> changes;
  level->onValueChanged.Add([&](int v) { changes.push_back(v); });
  driver.RunFrames(1);

  Tap(KeyCode::DownArrow);  // focus
  Tap(KeyCode::Return);     // open
  EXPECT_TRUE(level->expanded());
  // Two steps down from option 0 reach option 2, and Return then picks it and closes the list.
  Tap(KeyCode::DownArrow);
  Tap(KeyCode::DownArrow);
  Tap(KeyCode::Return);
  EXPECT_FALSE(level->expanded());
  EXPECT_EQ(level->value(), 2);

  ClickAt(level->Centre());
  // An assertion that stops the test, because clicking an option makes sense only while the list
  // is open.
  ASSERT_TRUE(level->expanded());
  ClickAt(level->OptionRect(1).Centre());
  EXPECT_FALSE(level->expanded());
  EXPECT_EQ(level->value(), 1);
  // Exactly two notifications, one for each pick: opening the list and stepping through it report
  // nothing.
  EXPECT_EQ(changes, (std::vector<int>{2, 1}));
  EXPECT_EQ(level->SnapshotText(), "中");
}

TEST_F(UiTest, FindWalksPathsOfActiveElements) {
  auto* results = Add<Panel>(canvas, "raceResults");
  for (int i = 0; i < 3; ++i) {
    auto* row = Add<Panel>(results, std::to_string(i));
    // The text is one more than the row's name, so finding "2" under raceResults/1 proves that the
    // path chose the row by name.
    Add<Text>(row, "position")->text = std::to_string(i + 1);
  }
  EXPECT_EQ(FindElement<Text>("raceResults/1/position")->text, "2");
  EXPECT_EQ(FindElement("raceResults/7/position"), nullptr);
  EXPECT_EQ(FindElement<Panel>("raceResults"), results);
  // Only the row is switched off, but the text beneath it can no longer be found either: a path
  // stops at an inactive ancestor.
  FindElement("raceResults/2")->SetActive(false);
  EXPECT_EQ(FindElement("raceResults/2/position"), nullptr);
  results->SetActive(false);
  EXPECT_EQ(FindElement("raceResults"), nullptr);
}

TEST_F(UiTest, TheSnapshotListsActiveElementsInPictureCoordinates) {
  auto* panel = Add<Panel>(canvas, "demo");
  panel->Stretch();
  auto* title = Add<Text>(panel, "title");
  title->Place(Anchors::TopLeft, {20, -10}, {300, 40});
  title->text = "演示";
  title->color = {1, 0.5f, 0, 1};
  auto* ring = Add<Image>(panel, "ring");
  ring->Place(Anchors::BottomRight, {-10, 10}, {100, 100});
  ring->fillMethod = FillMethod::Radial;
  ring->fillAmount = 0.25f;
  auto* go = Add<Button>(panel, "go");
  go->text = "开始";
  go->interactable = false;
  auto* off = Add<Text>(panel, "off");
  off->SetActive(false);
  auto* vol = Add<Slider>(panel, "vol");
  vol->SetValue(0.5f);
  driver.RunFrames(1);

  // Picture coordinates have their origin at the top left with y downwards. The ring's right edge
  // is at 1280 - 10 and its bottom at 720 - 10, so its 100 x 100 box starts at (1170, 610).
  const auto j = nlohmann::json::parse(SnapshotJson(1.5));
  EXPECT_EQ(j["time"], 1.5);
  EXPECT_EQ(j["canvas"], nlohmann::json::parse("[1280.0, 720.0]"));
  std::map<std::string, nlohmann::json> byName;
  // Keyed by name, so two elements sharing a name would collapse into one and spoil the count
  // below.
  for (const auto& e : j["elements"]) byName[e["name"]] = e;
  // The panel, title, ring, go and vol. The inactive text is left out, and the canvas itself is
  // not counted.
  EXPECT_EQ(byName.size(), 5u);
  EXPECT_FALSE(byName.count("off"));
  EXPECT_EQ(byName["title"]["kind"], "text");
  EXPECT_EQ(byName["title"]["text"], "演示");
  EXPECT_EQ(byName["title"]["rect"], nlohmann::json::parse("[20.0, 10.0, 300.0, 40.0]"));
  EXPECT_EQ(byName["title"]["color"], nlohmann::json::parse("[1.0, 0.5, 0.0, 1.0]"));
  // Fields appear just where they apply: a text has no interactable entry and a panel no value.
  EXPECT_FALSE(byName["title"].contains("interactable"));
  EXPECT_EQ(byName["ring"]["fill"], 0.25);
  EXPECT_EQ(byName["ring"]["rect"], nlohmann::json::parse("[1170.0, 610.0, 100.0, 100.0]"));
  EXPECT_EQ(byName["go"]["interactable"], false);
  EXPECT_EQ(byName["go"]["text"], "开始");
  EXPECT_EQ(byName["vol"]["value"], 0.5);
  EXPECT_FALSE(byName["demo"].contains("value"));
}
