// The advert scheduler: the moments' log lines and native methods, rewarded videos, the interval
// adverts, the single instance, and the desktop native side that answers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/adverts.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/native_desktop.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "shell/ad.h"

using namespace platform;

namespace {

// Checks the advert scheduler through a scripted native side that records each call, while a
// headless driver steps the game, so the tests can count calls after a known stretch of play.
// SetUp gives the native side to the engine first, then creates the AD component and installs the
// provider that Adverts forwards to. The engine owns the native side and the fixture keeps only a
// raw pointer to it. The provider is static, so TearDown clears it. The desktop test stands
// outside the fixture and builds its own engines over a DesktopNative that reads a temporary
// directory.
struct AdTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  ScriptedNative* native = nullptr;
  AD* ad = nullptr;
  void SetUp() override {
    auto n = std::make_unique<ScriptedNative>();
    native = n.get();
    engine.SetNative(std::move(n));
    ad = CreateObject("AD")->AddComponent<AD>();
    shell::InstallAdverts();
  }
  void TearDown() override { Adverts::SetProvider(nullptr); }
};

}  // namespace

TEST_F(AdTest, EveryMomentLogsItsNameAndCallsItsNativeMethod) {
  struct Case {
    std::function<void(AD&)> op;
    const char* log;
    const char* method;
  };
  // Log text and native method are listed separately because neither follows from the other:
  // SceneAD logs "ButtonClickAD" but calls ShowSceneAD.
  const Case cases[] = {
      {[](AD& a) { a.StartAD(); }, "startAD", "ShowStartAD"},
      {[](AD& a) { a.ButtonClickAD(); }, "ButtonClickAD", "ShowButtonClickAD"},
      {[](AD& a) { a.SceneAD(); }, "ButtonClickAD", "ShowSceneAD"},
      {[](AD& a) { a.WinLoseAD(); }, "WinLoseAD", "ShowWinLoseAD"},
      {[](AD& a) { a.PauseAD(); }, "PauseAD", "ShowPauseAD"},
      {[](AD& a) { a.Show30YSAD(); }, "30AD", "Show30AD"},
  };
  for (const Case& c : cases) {
    // A new capture and cleared calls for each case let the checks demand exactly one of each; the
    // size assertions also guard the [0] reads.
    LogCapture log;
    native->calls.clear();
    c.op(*ad);
    ASSERT_EQ(log.Lines().size(), 1u) << c.method;
    EXPECT_EQ(log.Lines()[0].text, c.log);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Info);
    ASSERT_EQ(native->calls.size(), 1u);
    EXPECT_EQ(native->calls[0].method, c.method);
    EXPECT_TRUE(native->calls[0].args.empty());
  }
  // Through the seam the lower modules use.
  LogCapture log;
  Adverts::Report(AdvertMoment::Pause);
  EXPECT_TRUE(log.Contains("PauseAD"));
  EXPECT_EQ(native->calls.back().method, "ShowPauseAD");

  // Without a native side every moment only logs, and the game goes on.
  engine.SetNative(nullptr);
  // Counts only what is logged from here on. The engine has let go of the ScriptedNative, so the
  // native pointer must not be used any more.
  LogCapture quiet;
  ad->WinLoseAD();
  EXPECT_EQ(quiet.Lines().size(), 1u);
}

TEST_F(AdTest, OnlyTheLastVideoRequestPaysAndOnlyOnce) {
  int first = 0, second = 0;
  ad->VideoAD([&] { ++first; });
  // This replaces the waiting action although both requests reach the native side, so the first
  // answer pays second and the next finds nothing left to pay.
  Adverts::RequestVideo(ad, [&] { ++second; });
  EXPECT_EQ(native->Count("ShowVideoAD"), 2);
  // The native side answers by operation name on the object "AD", twice by mistake.
  EXPECT_TRUE(Native::Answer("AD", "CallBack"));
  // Still true: the result does not tell whether a reward was paid.
  EXPECT_TRUE(Native::Answer("AD", "CallBack"));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  // An action whose owner left with its scene is dropped.
  GameObject* popup = CreateObject("preLCScoreDoublePopup");
  int paid = 0;
  Adverts::RequestVideo(popup, [&] { ++paid; });
  Destroy(popup);
  driver.RunFrames(1);
  ad->CallBack();
  EXPECT_EQ(paid, 0);
}

TEST_F(AdTest, IntervalAdvertsEveryTwentySecondsOfGameTimeFrozenByAPause) {
  ad->isPlaying = true;
  // 19.9 s is just short of the interval; the next 0.2 s carries play to 20.1 s, past the first
  // advert.
  driver.RunSeconds(19.9);
  EXPECT_EQ(native->Count("Show30AD"), 0);
  driver.RunSeconds(0.2);
  EXPECT_EQ(native->Count("Show30AD"), 1);
  driver.RunSeconds(15.0);  // 4.9 s left
  Time::SetTimeScale(0.0f);
  driver.RunSeconds(60.0);
  EXPECT_EQ(native->Count("Show30AD"), 1);
  // The field counts down. Play stands at 35.1 s and the next advert is due at 40 s; the 60 s at
  // time scale 0 take nothing off.
  EXPECT_NEAR(ad->time, 4.9f, 0.001f);
  Time::SetTimeScale(1.0f);
  driver.RunSeconds(4.8);
  EXPECT_EQ(native->Count("Show30AD"), 1);
  driver.RunSeconds(0.2);
  EXPECT_EQ(native->Count("Show30AD"), 2);
  ad->isPlaying = false;
  // Two whole intervals pass with isPlaying off and bring no advert.
  driver.RunSeconds(40.0);
  EXPECT_EQ(native->Count("Show30AD"), 2);
}

TEST_F(AdTest, OneSchedulerSurvivesScenesASecondDestroysItselfAndInsMakesOneWhenMissing) {
  GameObject* other = CreateObject("AD");
  other->AddComponent<AD>();
  driver.RunFrames(1);
  EXPECT_EQ(AD::ins(), ad);
  EXPECT_EQ(FindObjectsOfType<AD>().size(), 1u);

  Destroy(ad->gameObject());
  driver.RunFrames(1);
  LogCapture log;
  AD* made = AD::ins();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "对象为空  'AD' "));
  // The name matters: native answers are addressed to the object called "AD".
  EXPECT_EQ(made->gameObject()->name, "AD");
  EXPECT_EQ(AD::ins(), made);
}

TEST(DesktopNativeTest, VideosRewardAfterTheCardButtonsAnswerFromTheFileAndADamagedFileIsKeptAside) {
  namespace fs = std::filesystem;
  // The process id keeps test binaries running side by side out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("slip-native-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    // The closing brace is absent, so parsing fails. The stream is a temporary that closes at the
    // end of the statement, so the text is on disk before LoadConfig reads it.
    std::ofstream(dir / "native.json") << "{\"videos\": \"maybe\"";  // damaged
  }
  DesktopNative::Config c;
  {
    LogCapture log;
    c = DesktopNative::LoadConfig(dir.string());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "damaged"));
  }
  EXPECT_TRUE(fs::exists(dir / "native.json.damaged"));
  EXPECT_TRUE(c.rewardVideos);
  EXPECT_EQ(c.buttons.at("Policy"), "-1");
  {
    std::ofstream(dir / "native.json") << R"({"videos": "refuse", "buttons": {"Email": "help"}})";
  }
  c = DesktopNative::LoadConfig(dir.string());
  EXPECT_FALSE(c.rewardVideos);
  EXPECT_EQ(c.buttons.at("Email"), "help");
  // The file names only Email; Policy keeps its default, so listed buttons are laid over the
  // defaults instead of replacing them.
  EXPECT_EQ(c.buttons.at("Policy"), "-1");

  for (bool refuse : {false, true}) {
    {
      std::ofstream(dir / "native.json") << (refuse ? R"({"videos": "refuse"})" : R"({"videoSeconds": 1})");
    }
    Engine engine;
    engine.SetNative(std::make_unique<DesktopNative>(dir.string()));
    AD* ad = CreateObject("AD")->AddComponent<AD>();
    int paid = 0;
    LogCapture log;
    ad->VideoAD([&] { ++paid; });
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Native: ShowVideoAD()"));
    HeadlessDriver driver(engine, 0.02);
    driver.RunFrames(2);
    EXPECT_NE(ui::FindElement("videoCard"), nullptr);
    Time::SetTimeScale(0.0f);  // the card counts on unscaled time
    driver.RunSeconds(2.0);
    EXPECT_EQ(paid, refuse ? 0 : 1);
    EXPECT_EQ(ui::FindElement("videoCard"), nullptr);

    // A publisher button registers; the answer arrives on the next frame.
    struct Policy : Component {
      std::string answer;
      void OnCreate() override { DefineOperation("setPolicy", [this](std::string_view v) { answer = v; }); }
    };
    auto* policy = CreateObject("PolicyBtn")->AddComponent<Policy>();
    EXPECT_TRUE(Native::Call("SetPolicy", {"PolicyBtn", "setPolicy", "-1"}));
    // Call has returned but the answer has not come yet, unlike a native side that answers inside
    // the call.
    EXPECT_EQ(policy->answer, "");
    driver.RunFrames(1);
    EXPECT_EQ(policy->answer, "-1");
  }
  fs::remove_all(dir);
}
