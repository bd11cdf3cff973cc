// The start scene, the publisher's pages and buttons, and the small animators: what a player sees
// open and close, the rules of the stars and of the native side's answers, the once-a-run notice.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "shell/ad.h"
#include "shell/animators.h"
#include "shell/pages.h"
#include "shell/publisher_buttons.h"
#include "shell/start_scene.h"

using namespace platform;
using namespace shell;

namespace {

// Plays the start scene, the publisher's pages and buttons and the small animators frame by frame,
// with a save in memory, a 1280 by 720 screen, and scripted input and native sides. The engine
// owns both scripted parts; the fixture keeps raw pointers to feed keys in and read calls back.
// Tests act through Tap and Click, which each run one frame, or call a page directly, and then
// look elements up by path. Components that need their fields when enabled are built under an
// inactive object that is switched on last. The advert provider and the notice flag are static, so
// the fixture resets them around each test.
struct ShellTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  ScriptedNative* native = nullptr;
  ScriptedDevice* device = nullptr;

  void SetUp() override {
    SetPrefs(MakeMemoryPrefStore());
    Screen::SetSize(1280, 720);
    auto n = std::make_unique<ScriptedNative>();
    native = n.get();
    engine.SetNative(std::move(n));
    auto sys = std::make_unique<InputSystem>();
    auto dev = std::make_unique<ScriptedDevice>();
    device = dev.get();
    sys->AddDevice(std::move(dev));
    engine.SetInput(std::move(sys));
    shell::InstallAdverts();
    StrtGameBtn::advice = false;
  }
  void TearDown() override { Adverts::SetProvider(nullptr); }

  void Tap(KeyCode k) {
    // Press and release both come before the frame, so a component sees the whole tap within a
    // single frame.
    device->Press(k);
    device->Release(k);
    driver.RunFrames(1);
  }
  void Click(const char* path) {
    auto* b = ui::FindElement<ui::Button>(path);
    // A failed ASSERT returns from this helper only; the test that called it carries on after the
    // recorded failure.
    ASSERT_NE(b, nullptr) << path;
    b->Click();
    driver.RunFrames(1);
  }
  // Hidden elements are not found by path, so this tells what is on screen, not what exists.
  static bool Shown(const char* path) { return ui::FindElement(path) != nullptr; }

  // A start scene and a second scene at build position 1.
  void StartScene() {
    // Registered first so that it takes build position 0 and "Second" gets position 1, the one the
    // start button loads.
    RegisterStartScene();
    SceneManager::Register("Second", [](Scene&) { CreateObject("second"); });
    SceneManager::LoadScene("Start");
    driver.RunFrames(2);
  }
};

}  // namespace

TEST_F(ShellTest, StartButtonReportsTheStartMomentThenLoadsPositionOneAndTheNoticeShowsOncePerRun) {
  StartScene();
  EXPECT_TRUE(Shown("notice"));
  // The notice is gone by 2.1 s; the other start scene tests wait as long before they send keys or
  // clicks.
  driver.RunSeconds(2.1);
  EXPECT_FALSE(Shown("notice"));
  LogCapture log;
  Click("StrtGameBtn");
  // Click has already run one frame; this second one gives the scene change time to finish.
  driver.RunFrames(1);
  EXPECT_EQ(SceneManager::ActiveScene().name(), "Second");
  EXPECT_TRUE(log.Contains("startAD"));
  EXPECT_EQ(native->Count("ShowStartAD"), 1);
  // Back at the start scene in the same run: no notice from its first frame on.
  SceneManager::LoadScene("Start");
  driver.RunFrames(2);
  EXPECT_FALSE(Shown("notice"));
  EXPECT_TRUE(Shown("StrtGameBtn"));
}

TEST_F(ShellTest, EscapeOpensAndClosesTheExitPopUpYesQuitsNoCloses) {
  StartScene();
  driver.RunSeconds(2.1);
  EXPECT_FALSE(Shown("ExitPopUp"));
  Tap(KeyCode::Escape);
  ASSERT_TRUE(Shown("ExitPopUp"));
  ExitPopUp* exit = ExitPopUp::instance();
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit->isNativeExtiOpened);
  // The box slides in from above and the buttons pop in; all of it settles in place.
  EXPECT_GT(Find("ExitPopUp")->transform().Find("Box")->LocalPosition().y, 500.0f);
  // Long enough for both the slide of the box and the pop of the buttons, so the checks below see
  // the resting state.
  driver.RunSeconds(1.2);
  EXPECT_NEAR(Find("ExitPopUp")->transform().Find("Box")->LocalPosition().y, 0.0f, 0.5f);
  EXPECT_NEAR(exit->YesBtn->transform().LocalScale().x, 1.0f, 1e-3f);
  Tap(KeyCode::Escape);
  EXPECT_FALSE(Shown("ExitPopUp"));
  // exit is still valid here: closing hides the pop-up and does not destroy it.
  EXPECT_FALSE(exit->isNativeExtiOpened);
  // The same key opens it again, so each of the two buttons is tried on a freshly opened pop-up.
  Tap(KeyCode::Escape);
  Click("ExitPopUp/Box/NoBtn");
  EXPECT_FALSE(Shown("ExitPopUp"));
  EXPECT_FALSE(engine.QuitRequested());
  Tap(KeyCode::Escape);
  Click("ExitPopUp/Box/YesBtn");
  // Quitting is a request the engine records, so the test itself goes on and can read it.
  EXPECT_TRUE(engine.QuitRequested());
}

TEST_F(ShellTest, ThePopUpLeavesWithItsSceneSoEscapeInTheNextOneIsNotAnExit) {
  StartScene();
  driver.RunSeconds(2.1);
  Click("StrtGameBtn");
  driver.RunFrames(1);
  // The static instance must be cleared when the scene goes; otherwise it would point at a
  // destroyed component.
  EXPECT_EQ(ExitPopUp::instance(), nullptr);
  Tap(KeyCode::Escape);
  EXPECT_FALSE(Shown("ExitPopUp"));
  EXPECT_EQ(FindObjectOfType<ExitPopUp>(true), nullptr);
}

TEST_F(ShellTest, FullScreenFollowsThePlayersSettingAndIsNeverSwitchedUnasked) {
  int switched = 0;
  // The getter reports a window that is not full screen, so the stored setting 1 disagrees with
  // it, and even then the first handler must not be called.
  Quality::SetFullScreenHandlers([&](bool) { ++switched; }, [] { return false; });
  // -1 stands for a missing setting, 0 for off and 1 for on.
  for (int setting : {-1, 0, 1}) {
    SetPrefs(MakeMemoryPrefStore());
    if (setting >= 0) Prefs().SetInt("FullScreen", setting);
    CreateObject("fs")->AddComponent<FullScreenController>();
    driver.RunSeconds(1.5);
    // The controller copies FullScreen into EnableFullScreen. With nothing stored, the fallback -1
    // equals the case's value, so this line also holds when no copy was made.
    EXPECT_EQ(Prefs().GetInt("EnableFullScreen", -1), setting) << setting;
    if (setting < 0) {
      EXPECT_TRUE(Prefs().All().empty()) << "a fresh save stays a first start";
    }
  }
  EXPECT_EQ(switched, 0);
  // The handlers are static and the first one holds a reference to the local counter, so they must
  // be removed before the test returns.
  Quality::SetFullScreenHandlers(nullptr, nullptr);
}

// ------------------------------------------------------------------ pages

namespace {
// A rating page of five stars on its own canvas, as the menu builds it.
RatePage* MakeRatePage() {
  GameObject* canvas = ui::CreateCanvas("c");
  // Kept inactive until every field is set, so that RatePage does not wake with empty handles.
  canvas->SetActive(false);
  auto* rate = canvas->AddComponent<RatePage>();
  auto* page = ui::Add<ui::Panel>(canvas, "RatePage");
  auto* box = ui::Add<ui::Panel>(page, "Box");
  rate->page = Handle<GameObject>(page->gameObject());
  rate->PopUp = Handle<GameObject>(box->gameObject());
  // Stars are named "1" to "5", so index i holds the star that a tap reports as i + 1.
  for (int i = 0; i < RatePage::kStars; ++i) rate->FillStars.emplace_back(ui::Add<ui::Image>(box, std::to_string(i + 1))->gameObject());
  rate->RateBtn = ui::Add<ui::Button>(box, "RateBtn");
  rate->ThankYouBtn = ui::Add<ui::Button>(box, "ThankYouBtn");
  canvas->SetActive(true);
  return rate;
}
int StarsShown(const RatePage& r) {
  int n = 0;
  // ActiveSelf looks at the star's own switch and not its parents', so the count does not depend
  // on the page being open.
  for (const auto& s : r.FillStars) n += s->ActiveSelf() ? 1 : 0;
  return n;
}
}  // namespace

TEST_F(ShellTest, StarsFillUpToTheTappedOneAndFourOrMoreAskForARating) {
  RatePage* rate = MakeRatePage();
  EXPECT_FALSE(Shown("RatePage"));
  struct Case {
    int tapped, stars;
    bool rateButton;
  };
  // Both sides of the four-star limit, then values off the scale: 9 fills all five stars and asks
  // for a rating, -2 fills none and gives thanks.
  for (const Case c : {Case{5, 5, true}, Case{4, 4, true}, Case{3, 3, false}, Case{1, 1, false}, Case{0, 0, false},
                       Case{9, 5, true}, Case{-2, 0, false}}) {
    // Nothing closes the page between cases, so Open itself has to clear the stars and buttons of
    // the case before.
    rate->Open();
    EXPECT_EQ(StarsShown(*rate), 0);
    EXPECT_FALSE(Shown("RatePage/Box/RateBtn"));
    EXPECT_FALSE(Shown("RatePage/Box/ThankYouBtn"));
    rate->StarClick(c.tapped);
    EXPECT_EQ(StarsShown(*rate), c.stars) << c.tapped;
    EXPECT_EQ(Shown("RatePage/Box/RateBtn"), c.rateButton) << c.tapped;
    EXPECT_EQ(Shown("RatePage/Box/ThankYouBtn"), !c.rateButton) << c.tapped;
  }
  // Fewer stars after more: the buttons change, the filled stars stay.
  rate->Open();
  rate->StarClick(4);
  // StarClick only switches stars on; taking them away is left to Open. The buttons follow the
  // last tap, here 2.
  rate->StarClick(2);
  EXPECT_EQ(StarsShown(*rate), 4);
  EXPECT_TRUE(Shown("RatePage/Box/ThankYouBtn"));
  EXPECT_FALSE(Shown("RatePage/Box/RateBtn"));
  rate->Close();
  EXPECT_FALSE(Shown("RatePage"));
}

TEST_F(ShellTest, ThanksMarkTheGameRatedAndDisableEveryEnabledRateButtonOnce) {
  RatePage* rate = MakeRatePage();
  auto make = [](const char* name) {
    GameObject* canvas = ui::CreateCanvas(name);
    auto* b = ui::Add<ui::Button>(canvas, "rate");
    auto* h = b->gameObject()->AddComponent<RateBtnHandler>();
    // Set after AddComponent on an active canvas, so the handler can work on its button only from
    // the next frame; hence the frame run after each make.
    h->button = b;
    return b;
  };
  ui::Button* shown = make("a");
  ui::Button* hidden = make("b");
  driver.RunFrames(1);
  hidden->gameObject()->SetActive(false);  // its success action is unregistered
  rate->Open();
  rate->StarClick(2);
  LogCapture log;
  // Saves the mark, runs the success action of the handlers registered at that moment and closes
  // the page.
  rate->ThankYouClick();
  EXPECT_EQ(Prefs().GetString("IsRated"), "true");
  EXPECT_FALSE(shown->interactable);
  EXPECT_TRUE(hidden->interactable);
  // One line for two handlers shows that only the enabled one was told.
  EXPECT_EQ(log.Count("-------------- InAppSuccessCallBack"), 1);
  EXPECT_FALSE(Shown("RatePage"));
  // Once rated, a rate button made later starts disabled.
  ui::Button* later = make("c");
  driver.RunFrames(1);
  // This button did not exist when the success action ran, so it can only have been disabled by
  // the saved IsRated.
  EXPECT_FALSE(later->interactable);
}

TEST_F(ShellTest, EveryPageOpensSlidingInAndClosesAndTheirClicksKeepTheirKeys) {
  GameObject* canvas = ui::CreateCanvas("c");
  canvas->SetActive(false);
  // Builds a panel with a "Box" inside for any page component and returns the box, so the caller
  // can put the page's own elements on it.
  auto page = [&](const char* name, auto* c) {
    auto* p = ui::Add<ui::Panel>(canvas, name);
    auto* box = ui::Add<ui::Panel>(p, "Box");
    c->page = Handle<GameObject>(p->gameObject());
    // Page types without a PopUp field skip this line at compile time, so one helper serves both
    // kinds.
    if constexpr (requires { c->PopUp; }) c->PopUp = Handle<GameObject>(box->gameObject());
    return box;
  };
  auto* share = canvas->AddComponent<SharePage>();
  page("SharePage", share);
  share->CloseBtn = ui::Add<ui::Button>(canvas->transform().Find("SharePage/Box")->gameObject(), "CloseBtn");
  auto* gift = canvas->AddComponent<WelcomeGiftPage>();
  gift->ClaimBtn = ui::Add<ui::Button>(page("WelcomeGiftPage", gift), "ClaimBtn");
  auto* coins = canvas->AddComponent<CoinsAddedPopUp>();
  coins->RewardDesc = ui::Add<ui::Text>(page("CoinsAddedPopUp", coins), "RewardDesc");
  auto* ad = canvas->AddComponent<MenuAdPage>();
  ad->MenuAdImg = ui::Add<ui::Image>(page("MenuAdPage", ad), "MenuAdImg");
  // Switching the canvas on wakes the four pages, and each hides its own panel, as the loop below
  // checks.
  canvas->SetActive(true);
  for (const char* n : {"SharePage", "WelcomeGiftPage", "CoinsAddedPopUp", "MenuAdPage"}) EXPECT_FALSE(Shown(n)) << n;

  share->Open();
  EXPECT_TRUE(Shown("SharePage"));
  // Read before any frame has run: Open puts the box 1000 units up at once and the slide then
  // brings it to 0.
  EXPECT_NEAR(Find("SharePage")->transform().Find("Box")->LocalPosition().y, 1000.0f, 1.0f);
  EXPECT_NEAR(share->CloseBtn->transform().LocalScale().x, 0.0f, 1e-3f);  // comes after 2.5 s
  // Covers the 2.5 s wait of the close button and leaves 0.7 s for it to grow to full size.
  driver.RunSeconds(3.2);
  EXPECT_NEAR(Find("SharePage")->transform().Find("Box")->LocalPosition().y, 0.0f, 0.5f);
  EXPECT_NEAR(share->CloseBtn->transform().LocalScale().x, 1.0f, 1e-3f);
  share->ShareClick();
  // The mark is the text "true", as with IsRated, so it must be read back as a string and not as a
  // number.
  EXPECT_EQ(Prefs().GetString("IsFBShared"), "true");
  EXPECT_FALSE(Shown("SharePage"));

  gift->Open();
  EXPECT_TRUE(Shown("WelcomeGiftPage"));
  gift->claimBtnClick();
  // claimBtnClick both disables the button and closes the page; the button is read through its
  // pointer because its path is no longer found.
  EXPECT_FALSE(gift->ClaimBtn->interactable);
  EXPECT_FALSE(Shown("WelcomeGiftPage"));

  coins->Show(500);
  EXPECT_EQ(coins->RewardDesc->text, "+500");
  coins->Close();
  EXPECT_FALSE(Shown("CoinsAddedPopUp"));

  // The advert's picture fades in over a second of real time, also in a paused game.
  Time::SetTimeScale(0.0f);
  ad->showMenuAd();
  EXPECT_TRUE(Shown("MenuAdPage"));
  EXPECT_NEAR(ad->MenuAdImg->color.a, 0.0f, 1e-3f);
  driver.RunSeconds(0.5);
  EXPECT_GT(ad->MenuAdImg->color.a, 0.3f);
  // Brings the total to 1.2 s, past the one-second fade, so the picture must be fully opaque.
  driver.RunSeconds(0.7);
  EXPECT_NEAR(ad->MenuAdImg->color.a, 1.0f, 1e-3f);
  Time::SetTimeScale(1.0f);
  ad->Close();
  EXPECT_FALSE(Shown("MenuAdPage"));
}

TEST_F(ShellTest, LoadingHintsComeFromTheListAndAnEmptyListLeavesTheHintEmpty) {
  GameObject* canvas = ui::CreateCanvas("c");
  auto* page = canvas->AddComponent<LoadingPage>();
  auto* text = ui::Add<ui::Text>(canvas, "Hint_txt");
  page->Hint_txt = text;
  // Old text shows that an empty list clears the hint and does not just leave it alone.
  text->text = "old";
  page->Show();
  EXPECT_EQ(text->text, "");
  page->HelpText = {"a", "b", "c"};
  std::set<std::string> seen;
  // With even, independent picks, the chance that 60 draws miss one of three hints is about 3 ×
  // (2/3)^60, less than one in ten billion, so the test does not fail by luck.
  for (int i = 0; i < 60; ++i) {
    page->Show();
    seen.insert(text->text);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
  // On the loading screen's own panel: every time the panel shows, a hint.
  auto* panel = ui::Add<ui::Panel>(canvas, "LoadingPage");
  // Hidden first, so the component is not enabled before its text and list are set.
  panel->SetActive(false);
  auto* onPanel = panel->gameObject()->AddComponent<LoadingPage>();
  onPanel->Hint_txt = text;
  onPanel->HelpText = {"x"};
  // Emptied so that the "x" can only come from switching the panel on; Show is not called here.
  text->text.clear();
  panel->SetActive(true);
  EXPECT_EQ(text->text, "x");
}

// ------------------------------------------------------------------ native buttons

TEST_F(ShellTest, NativeButtonsRegisterOnEveryEnablingHideOnMinusOneAndKeepAnyOtherAnswer) {
  std::map<std::string, std::string> answers{{"SetPolicy", "-1"}, {"SetMoreGame", "1"}, {"SetZhuxiao", "-1"}, {"SetEmail", "help"}};
  // Answers a registration inside the call itself: args[0] names the object and args[1] its
  // operation. Click methods such as MoreGame are not in the map and simply succeed.
  native->handler = [&](const ScriptedNative::Record& r) {
    if (auto it = answers.find(r.method); it != answers.end() && r.args.size() == 3) Native::Answer(r.args[0], r.args[1], it->second);
    return true;
  };
  GameObject* canvas = ui::CreateCanvas("c");
  // tag is passed only for its type. The object's name matters, since the native side finds the
  // button by it.
  auto button = [&](const char* name, auto tag) {
    auto* b = ui::Add<ui::Button>(canvas, name);
    b->gameObject()->AddComponent<decltype(tag)>();
    return b;
  };
  LogCapture log;
  ui::Button* policy = button("PolicyManager", PolicyManager{});
  ui::Button* more = button("MoreGameManager", MoreGameManager{});
  ui::Button* zhuxiao = button("ZhuxiaoManager", ZhuxiaoManager{});
  auto* mail = ui::Add<ui::Button>(canvas, "EmailManager");
  mail->gameObject()->SetActive(false);  // enabled once its fields are set, as a scene has it
  auto* mailText = ui::Add<ui::Text>(mail, "EmailNum");
  mail->gameObject()->AddComponent<EmailManager>()->EmailNum = mailText;
  mail->gameObject()->SetActive(true);
  // Registration waits for a frame and is not done in AddComponent, so without this no call would
  // have been recorded.
  driver.RunFrames(1);

  ASSERT_GE(native->calls.size(), 4u);
  EXPECT_EQ(native->calls[0].method, "SetPolicy");
  // Object name, operation to answer on, and a default value, in that order; the handler above
  // relies on it.
  EXPECT_EQ(native->calls[0].args, (std::vector<std::string>{"PolicyManager", "setPolicy", "-1"}));
  EXPECT_FALSE(policy->gameObject()->ActiveSelf());
  EXPECT_FALSE(zhuxiao->gameObject()->ActiveSelf());
  EXPECT_TRUE(log.Contains("隐藏PolicyManager"));
  EXPECT_TRUE(more->gameObject()->ActiveSelf());
  EXPECT_TRUE(mail->gameObject()->ActiveSelf());
  // An answer other than -1 is put between the label and the mail domain, and the button then only
  // displays the address and takes no clicks.
  EXPECT_EQ(mailText->text, std::string("客服邮箱：help") + kMailDomain);
  EXPECT_FALSE(mail->interactable);

  // A shown button's click calls its native method; enabling it again registers again, and
  // binds no second click.
  native->calls.clear();
  more->Click();
  EXPECT_EQ(native->Count("MoreGame"), 1);
  // Off and on again without a frame between; the one frame after it must bring exactly one new
  // registration.
  more->gameObject()->SetActive(false);
  more->gameObject()->SetActive(true);
  driver.RunFrames(1);
  EXPECT_EQ(native->Count("SetMoreGame"), 1);
  // Switched on and off within one frame: nothing asked.
  zhuxiao->gameObject()->SetActive(true);
  zhuxiao->gameObject()->SetActive(false);
  driver.RunFrames(1);
  EXPECT_EQ(native->Count("SetZhuxiao"), 0);
  more->Click();
  // One click before the second enabling and one after make 2; a listener bound on each enabling
  // would make it 3.
  EXPECT_EQ(native->Count("MoreGame"), 2);

  // Without a native side nothing answers and the buttons stay as they are.
  engine.SetNative(nullptr);
  // Registered with nobody to answer, so no -1 can arrive to hide it, even after two frames.
  ui::Button* quiet = button("PolicyManager2", PolicyManager{});
  driver.RunFrames(2);
  EXPECT_TRUE(quiet->gameObject()->ActiveSelf());
}

TEST_F(ShellTest, SessionCountShowsHalfASecondAfterStartOnlyWhenAsked) {
  struct Case {
    bool asked;
    int stored;  // -1: missing
    const char* text;
  };
  // A missing count reads as 1, a stored one is shown unchanged, and without the request the text
  // stays empty.
  for (const Case c : {Case{true, -1, "会话计数=1"}, Case{true, 7, "会话计数=7"}, Case{false, 7, ""}}) {
    SetPrefs(MakeMemoryPrefStore());
    if (c.stored >= 0) Prefs().SetInt("SessionCount", c.stored);
    auto* t = ui::Add<ui::Text>(ui::CreateCanvas("c"), "count");
    t->gameObject()->AddComponent<Session_N_PageNav_CountDisplay>()->isSessionNavteCount = c.asked;
    // Two steps of 0.3 s stand on either side of the half second: nothing at 0.3 s, the count at
    // 0.6 s.
    driver.RunSeconds(0.3);
    EXPECT_EQ(t->text, "");
    driver.RunSeconds(0.3);
    EXPECT_EQ(t->text, c.text);
  }
}

// ------------------------------------------------------------------ animators

TEST_F(ShellTest, ArrowPanelOffsetWrapsAndScrollsTheChosenAxisInTheChosenDirection) {
  struct Case {
    bool front, backward, toLeft;
    glm::vec2 sign;  // expected direction of (x, y)
  };
  // Without front the x axis scrolls and ToLeft turns it round; with front it is the y axis, and
  // backward turns that round.
  for (const Case c : {Case{false, false, false, {1, 0}}, Case{false, false, true, {-1, 0}}, Case{true, false, false, {0, 1}},
                       Case{true, true, false, {0, -1}}}) {
    GameObject* g = CreateObject("arrows");
    g->AddComponent<MeshFilter>();
    // A new material for each case, so no texture offset is left over from the one before.
    g->AddComponent<MeshRenderer>()->SetMaterial(Material::Create("m"));
    auto* a = g->AddComponent<ArrowPanelAnimation>();
    a->AnimationSpeed = 4.0f;
    a->front = c.front;
    a->backward = c.backward;
    a->ToLeft = c.toLeft;
    driver.RunSeconds(1.0);
    const glm::vec2 o = g->GetComponent<MeshRenderer>()->material()->mainTextureOffset;
    // offset itself does not go negative; the direction is applied only to the texture. A sign of
    // 0 also checks that the other axis stays still.
    EXPECT_NEAR(o.x, c.sign.x * a->offset, 1e-4f);
    EXPECT_NEAR(o.y, c.sign.y * a->offset, 1e-4f);
    // Speed 4 for one second gives 4, with a tolerance of about one frame's scrolling.
    EXPECT_NEAR(a->offset, 4.0f, 0.1f);
    driver.RunSeconds(30.0);  // 124 units of scrolling
    EXPECT_GE(a->offset, 0.0f);
    // Unwrapped, the offset would be near 124 by now; it has to stay within 0 to 10 for as long as
    // the panel runs.
    EXPECT_LT(a->offset, 10.0f);
    Destroy(g);
  }
}

TEST_F(ShellTest, EntryAnimationsBringEachElementToItsPlaceInTurnSkippingEmptyEntries) {
  GameObject* panel = CreateObject("panel");
  // The list has to be filled before the panel is enabled, because enabling is what starts the
  // moves.
  panel->SetActive(false);
  auto* tween = panel->AddComponent<Trackstweener>();
  GameObject* a = CreateObject("a", &panel->transform());
  GameObject* b = CreateObject("b", &panel->transform());
  a->transform().SetLocalPosition({10, 20, 0});
  b->transform().SetLocalPosition({30, 40, 0});
  tween->movefrom_obj = {Handle<GameObject>(a), Handle<GameObject>(), Handle<GameObject>(b)};
  panel->SetActive(true);
  // a waits 0.2 s, b 0.4 s (the empty entry keeps its turn), each coming from 500 above.
  EXPECT_NEAR(a->transform().LocalPosition().y, 520.0f, 1e-3f);
  // At 0.3 s a has come down more than 20 of its 500 units, while b still waits at its start, 40 +
  // 500 = 540.
  driver.RunSeconds(0.3);
  EXPECT_LT(a->transform().LocalPosition().y, 500.0f);
  EXPECT_NEAR(b->transform().LocalPosition().y, 540.0f, 1e-3f);
  driver.RunSeconds(1.2);
  EXPECT_NEAR(a->transform().LocalPosition().y, 20.0f, 1e-3f);
  EXPECT_NEAR(b->transform().LocalPosition().y, 40.0f, 1e-3f);
  // Shown again before the moves end: still back in place.
  panel->SetActive(false);
  panel->SetActive(true);
  // Stops a while it is still above its place. Had the next enabling taken that spot as the
  // target, a would settle too high instead of at 20.
  driver.RunSeconds(0.3);
  panel->SetActive(false);
  panel->SetActive(true);
  driver.RunSeconds(1.5);
  EXPECT_NEAR(a->transform().LocalPosition().y, 20.0f, 1e-3f);
  // The moves are vertical, so the sideways position has to come through the restarts unchanged.
  EXPECT_NEAR(b->transform().LocalPosition().x, 30.0f, 1e-3f);
}
