// The UI demo: one screen with every kind of element, to try the toolkit by mouse, keyboard and
// pad, in a window or off-screen, and to measure what a full screen of UI costs.
#include <cmath>

#include <fmt/format.h>

#include "app/windowed.h"
#include "hud/framerate_counter.h"
#include "hud/text_alpha.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

using namespace platform;
using namespace platform::ui;

namespace app {

namespace {

// Keeps the demo's readouts in step with its controls, and says which device acted last.
class UiDemoScreen : public Component {
 public:
  // Filled in by BuildUiDemo once the elements exist. Update tests each Get(), so an element that
  // is gone is skipped and the rest still refresh.
  Handle<Slider> volume;
  Handle<Text> volumeText, device;
  Handle<Image> ring, bar, column;

  // Polls the controls each frame and writes the readouts from them, so the slider needs no change
  // callback. Text set elsewhere on `volumeText` or `device` lasts only until the next Update.
  void Update() override {
    if (Slider* s = volume.Get()) {
      // Rounding rather than cutting off: a value of 0.126 shows as 13, where a plain cast would
      // show 12.
      if (Text* t = volumeText.Get()) t->text = fmt::format("音量 {}%", static_cast<int>(std::lround(s->value() * 100)));
      if (Image* r = ring.Get()) r->fillAmount = s->value();
    }
    // The bars breathe on unscaled time so that a picture shows a part-filled bar.
    const float wave = 0.5f + 0.5f * std::sin(static_cast<float>(Time::UnscaledTime()) * 1.3f);
    // `wave` stays between 0 and 1, so the bar moves between 0.2 and 0.9 while the column runs the
    // other way, from 0.9 down to 0.3. At the middle, 0.5, they stand at 0.55 and 0.6. Neither is
    // ever quite empty or full.
    if (Image* b = bar.Get()) b->fillAmount = 0.2f + 0.7f * wave;
    if (Image* c = column.Get()) c->fillAmount = 0.9f - 0.6f * wave;
    if (Text* d = device.Get()) {
      InputSystem* in = Input::System();
      // The three tests run in the order mouse, keyboard, pad, and each overwrites `last_`, so the
      // later one wins when two devices act in the same frame. With nothing held, `last_` keeps
      // its earlier value.
      if (in && in->RawKeyDown(KeyCode::Mouse0)) last_ = "鼠标";
      if (in)
        for (KeyCode k : {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::RightArrow,
                          KeyCode::Return, KeyCode::Escape})
          if (in->RawKeyDown(k)) last_ = "键盘";
      if (in && !in->ConnectedPadSlots().empty())
        for (int b = 0; b < kPadButtonCount; ++b)
          if (in->RawKeyDown(JoystickButton(0, b))) last_ = "手柄";
      d->text = "最近的输入：" + last_;
    }
  }

 private:
  std::string last_ = "—";
};

// Adds a text with the demo's common dark outline. It returns the element so that the caller can
// still change its alignment or colour, or attach a component to it.
Text* Label(Element* parent, const std::string& name, const std::string& text, glm::vec2 anchor, glm::vec2 pos,
            glm::vec2 size, float fontSize) {
  auto* t = Add<Text>(parent, name);
  t->Place(anchor, pos, size);
  t->text = text;
  t->fontSize = fontSize;
  t->outlineColor = {0, 0, 0, 0.7f};
  return t;
}

}  // namespace

// Builds the whole screen under one canvas. UiDemoScreen is added first but gets its handles last,
// after every element it refreshes has been made. Controls that Update does not poll, such as the
// button and the name field, report through their own callbacks.
void BuildUiDemo() {
  GameObject* root = CreateCanvas("uiDemo", 10);
  auto* screen = root->AddComponent<UiDemoScreen>();
  auto* panel = Add<Panel>(root, "demoPanel");
  panel->Place(Anchors::Centre, {0, 0}, {900, 600});
  panel->color = {0.05f, 0.07f, 0.11f, 0.78f};

  auto* title = Label(panel, "title", "界面演示", Anchors::Top, {0, -20}, {860, 56}, 44);
  title->alignment = TextAnchor::MiddleCenter;
  title->color = {1.0f, 0.82f, 0.3f, 1.0f};

  // A button that counts its clicks.
  auto* clicks = Label(panel, "clicks", "按钮按下 0 次", Anchors::TopLeft, {330, -110}, {300, 44}, 26);
  auto* button = Add<Button>(panel, "clickMe");
  button->Place(Anchors::TopLeft, {40, -110}, {260, 56});
  button->text = "点击我";
  button->fontSize = 28;
  // The count has to outlive this function, so it sits in a shared_ptr held by the callback.
  // Copies of the callback share the one number.
  auto count = std::make_shared<int>(0);
  // The callback holds a handle and not the bare pointer, so a click after the text has gone does
  // nothing instead of touching freed memory.
  Handle<Text> clicksText(clicks);
  button->onClick.Add([count, clicksText] {
    // The count goes up before it is formatted, so the first click shows 1, following the 0 in the
    // starting text.
    if (Text* t = clicksText.Get()) t->text = fmt::format("按钮按下 {} 次", ++*count);
  });

  // A slider driving a radial gauge.
  auto* volume = Add<Slider>(panel, "volume");
  volume->Place(Anchors::TopLeft, {40, -200}, {420, 36});
  // Matches the 50% in the label and the 0.5 fill of the ring below, so the three agree before the
  // first Update. Change them together.
  volume->SetValueWithoutNotify(0.5f);
  auto* volumeText = Label(panel, "volumeValue", "音量 50%", Anchors::TopLeft, {480, -196}, {180, 44}, 26);
  auto* ringBack = Add<Image>(panel, "ringBack");
  // The same place, size and inner radius as `ring`, so the dim circle shows the part of the gauge
  // that is not filled. Move or resize both together.
  ringBack->Place(Anchors::TopRight, {-50, -100}, {170, 170});
  ringBack->color = {1, 1, 1, 0.15f};
  ringBack->circle = true;
  ringBack->innerRadius = 0.7f;
  auto* ring = Add<Image>(panel, "ring");
  ring->Place(Anchors::TopRight, {-50, -100}, {170, 170});
  ring->fillMethod = FillMethod::Radial;
  ring->fillAmount = 0.5f;
  ring->color = {0.3f, 0.8f, 1.0f, 0.95f};
  ring->circle = true;
  ring->innerRadius = 0.7f;
  // A child of the ring and not of the panel, so Centre means the ring's middle and the dot
  // follows when the ring is moved.
  auto* dot = Add<Image>(ring, "ringDot");  // a round dot in the middle
  dot->Place(Anchors::Centre, {0, 0}, {40, 40});
  dot->circle = true;
  dot->color = {1.0f, 0.82f, 0.3f, 1.0f};

  // A text field and what it was given.
  auto* name = Add<InputField>(panel, "playerName");
  name->Place(Anchors::TopLeft, {40, -270}, {420, 56});
  name->placeholder = "输入你的名字";
  name->characterLimit = 16;
  auto* greeting = Label(panel, "greeting", "", Anchors::TopLeft, {480, -270}, {380, 56}, 26);
  Handle<Text> greetingText(greeting);
  // Clearing the field clears the greeting too, so no greeting is left with an empty name in it.
  name->onEndEdit.Add([greetingText](const std::string& t) {
    if (Text* g = greetingText.Get()) g->text = t.empty() ? "" : "你好，" + t + "！";
  });

  // A toggle and a drop-down.
  auto* toggle = Add<Toggle>(panel, "autoAccel");
  toggle->Place(Anchors::TopLeft, {40, -350}, {300, 40});
  toggle->text = "自动加速";
  auto* level = Add<Dropdown>(panel, "graphicLevel");
  level->Place(Anchors::TopLeft, {480, -350}, {260, 44});
  level->options = {"画质：低", "画质：中", "画质：高"};
  level->SetValueWithoutNotify(1);

  // Horizontal and vertical fills.
  auto* barBack = Add<Image>(panel, "nitroBack");
  barBack->Place(Anchors::TopLeft, {40, -430}, {420, 22});
  barBack->color = {1, 1, 1, 0.15f};
  auto* bar = Add<Image>(panel, "nitroBar");
  bar->Place(Anchors::TopLeft, {40, -430}, {420, 22});
  // No fill amount is given here because Update sets it each frame; the same goes for `column`.
  // The back images share the place and size of their bars and show the full length.
  bar->fillMethod = FillMethod::Horizontal;
  bar->color = {0.2f, 0.9f, 0.4f, 1.0f};
  auto* columnBack = Add<Image>(panel, "columnBack");
  columnBack->Place(Anchors::TopRight, {-120, -300}, {30, 150});
  columnBack->color = {1, 1, 1, 0.15f};
  auto* column = Add<Image>(panel, "column");
  column->Place(Anchors::TopRight, {-120, -300}, {30, 150});
  column->fillMethod = FillMethod::Vertical;
  column->color = {1.0f, 0.5f, 0.2f, 1.0f};

  auto* device = Label(panel, "lastInput", "最近的输入：—", Anchors::BottomLeft, {40, 70}, {500, 36}, 22);
  auto* hint = Label(panel, "hint", "方向键 / 十字键移动焦点 · 回车 / A 确认 · Esc / B 返回", Anchors::Bottom,
                     {0, 20}, {860, 36}, 22);
  hint->alignment = TextAnchor::MiddleCenter;
  hint->gameObject()->AddComponent<TextAlpha>();
  auto* fps = Label(panel, "fps", "", Anchors::TopLeft, {20, -20}, {160, 30}, 20);
  fps->gameObject()->AddComponent<FramerateCounter>();
  fps->color = {0, 1, 0, 1};

  Handle<Text> deviceText(device);
  panel->onBack.Add([deviceText] {
    if (Text* d = deviceText.Get()) d->text = "返回：演示里没有上一页";
  });
  // From here on Update has something to refresh. A handle left out would raise no error: its
  // readout would just stay at the starting text or fill.
  screen->volume = Handle<Slider>(volume);
  screen->volumeText = Handle<Text>(volumeText);
  screen->ring = Handle<Image>(ring);
  screen->bar = Handle<Image>(bar);
  screen->column = Handle<Image>(column);
  screen->device = Handle<Text>(device);
}

// May be called more than once: when the name is already in the list it returns without
// registering a second scene.
void RegisterUiDemoScene() {
  if (SceneManager::SceneCount() > 0)
    for (int i = 0; i < SceneManager::SceneCount(); ++i)
      if (SceneManager::NameAt(i) == "UiDemo") return;
  // The function given here builds the scene when it is run, not at registration. It captures
  // nothing, so it can be run again for a fresh screen.
  SceneManager::Register("UiDemo", [](Scene&) {
    // A sky behind the screen: the UI draws after the 3D views.
    GameObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->clearFlags = CameraClearFlags::Skybox;
    cam->transform().SetEulerAngles({-8.0f, 0.0f, 0.0f});
    BuildUiDemo();
  });
}

}  // namespace app

// `slipstream ui-demo`: the demo screen with the options of any run.
#include <cstdio>

#include "app/commands.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace app {

// Runs the same loop as the game, but on the "UiDemo" scene and with preferences kept in memory.
// It takes no session lock, so the demo can run while a game holds the save.
int RunUiDemoCommand(const Args& args, const GlobalOptions& global) {
  // All the words are searched for --help before the parser sees them, so help is printed even
  // next to a bad option.
  for (const std::string& a : args)
    if (a == "--help") {
      std::fputs("usage: slipstream ui-demo [--headless | --offscreen] [--size WxH] [--input-script F]\n"
                 "         [--record-input F] [--ui-json F --at S...] [--screenshot F --at S...]\n"
                 "         [--quit-after S] [--log F]\n"
                 "A screen of every UI element. Arrows or the d-pad move the focus, Return or pad A\n"
                 "presses, Escape or pad B goes back, the mouse works everything.\n",
                 stdout);
      return 0;
    }
  WindowedRaceOptions w;
  if (auto err = ParseWindowedOptions(args, w)) {
    std::fprintf(stderr, "slipstream ui-demo: %s\nTry 'slipstream ui-demo --help'.\n", err->c_str());
    return 2;
  }
  w.seed = global.seed;
  // Has to be the exact name that RegisterUiDemoScene registers.
  w.scene = "UiDemo";
  w.dataDir = global.dataDir.empty() ? DefaultDataDir() : global.dataDir;
  Log::SetStderrLevel(LogLevel::Warning);
  // Replaces the store before the run starts, so what the demo's controls or components write to
  // the preferences is gone when the process ends.
  SetPrefs(MakeMemoryPrefStore());
  const int code = RunWindowedRace(w);
  // Only a missing display leads to the second run. It reuses `w`, so the script, the times and
  // the output files asked for still apply, now without a window.
  if (code != kExitNoDisplay) return code;
  w.headless = true;
  return RunWindowedRace(w);
}

}  // namespace app
