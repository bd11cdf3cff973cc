// The garage menu scene headless, driven the way a player drives it: clicks on named elements
// through the input system, frames of the fixed clock. Screens and fades, returning from a race,
// locked and bought levels and bikes, the arrows' lock, the share reward, the adjust controls,
// colours and rims with their basket, and settings kept across starts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "camera/menu_camera.h"
#include "menu/garage_scene.h"
#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/engine.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui/ui.h"

using namespace platform;
using State = MenuManager::State;
using platform::Prefs;

namespace {

// Builds the real menu scene in a headless engine, and the tests check what the player would see
// against what gets stored. A click travels from an element's name to its centre on the canvas, to
// a screen point, to scripted pointer events, and one frame later its effect can be read from the
// UI, the MenuManager or the preferences. The preference store and the MenuManager statics outlive
// a Garage, so the fixture resets them before each test, and a second Garage within a test acts as
// the next start of the game. Whatever the menu should read at its start must therefore be set
// before the Garage is constructed. Screen changes through a fade need Settle() before the panels
// are checked.
struct Garage {
  Engine engine;
  // Must stay declared after the engine, because it is initialised with a reference to it. At 0.02
  // s a frame, one second is 50 frames.
  HeadlessDriver driver{engine, 0.02};
  // Not owned: the input system holds the device, and the engine holds the input system, so the
  // pointer is good for as long as the engine keeps that input.
  ScriptedDevice* device = nullptr;

  Garage() {
    // A fixed size keeps the conversion from canvas to screen points, and so every click position,
    // the same on each run.
    Screen::SetSize(1280, 720);
    auto input = std::make_unique<InputSystem>();
    auto dev = std::make_unique<ScriptedDevice>();
    // Taken before the move below, which leaves dev empty.
    device = dev.get();
    input->AddDevice(std::move(dev));
    engine.SetInput(std::move(input));
    // The scene has to be registered before LoadScene can find it by name.
    RegisterMenuScene();
    SceneManager::LoadScene("Menu");
    // Gives the scene its first frames, so that a test starts with a menu that is already running.
    driver.RunFrames(2);
  }
  // Dereferences without a check, so it may be called only while a menu exists; the first test
  // asserts that one does after construction.
  MenuManager& menu() { return *MenuManager::instance(); }

  // A click at the centre of the active element of that name; false when there is none.
  bool Click(std::string_view name) {
    ui::Element* e = ui::FindElement(name);
    if (!e) return false;
    ui::Layout();  // an element shown this frame has not been laid out yet
    const glm::vec2 p = ui::Canvas::CanvasToScreen(e->Centre());
    // Move, press and release are handed over together at one point, so the input system sees a
    // click and not a drag. The point is captured by value because the events are produced by a
    // callback.
    device->Now([p](InputEvents& ev) {
      ev.PointerMove(InputEvents::kMousePointer, p);
      ev.PointerDown(InputEvents::kMousePointer, p);
      ev.PointerUp(InputEvents::kMousePointer, p);
    });
    // The frame lets the UI handle the click, so callers can check its immediate effects without
    // running another one.
    driver.RunFrames(1);
    // True means only that the element was found and the events were sent, not that the element
    // reacted to them.
    return true;
  }
  // Relies on the lookup finding active elements only: an element on a hidden panel counts as not
  // shown.
  bool Shown(std::string_view name) { return ui::FindElement(name) != nullptr; }
  std::string TextOf(std::string_view name) {
    auto* t = ui::FindElement<ui::Text>(name);
    // The marker keeps a missing text apart from one that is present but empty, which the bike
    // test expects of itemPrice after a purchase.
    return t ? t->text : "<absent>";
  }
  // Until the fade (if any) is over.
  void Settle() { driver.RunSeconds(1.2); }
};

struct MenuSceneTest : ::testing::Test {
  void SetUp() override {
    // A new in-memory store makes each test a first start, with no currency, purchases or settings
    // left over from the test before.
    SetPrefs(MakeMemoryPrefStore());
    // The statics live as long as the process, so without these resets the result of a test would
    // depend on which tests ran earlier.
    MenuManager::ComingForLevels = false;
    MenuManager::CurrentLevel = 1;
    MenuManager::CurrentLevelReward = 1;
  }
};

}  // namespace

TEST_F(MenuSceneTest, FirstStartGoesFromTheMainScreenToTheFirstLevelAndPlaysIt) {
  Garage g;
  ASSERT_NE(MenuManager::instance(), nullptr);
  EXPECT_EQ(g.menu().state, State::Main);
  // The default of -1 tells a stored zero from a missing key: the first start must really write
  // the currency.
  EXPECT_EQ(Prefs().GetInt("Currency", -1), 0);
  g.Settle();
  EXPECT_TRUE(g.Shown("mainPanel"));
  EXPECT_FALSE(g.Shown("vehicleSelectPanel"));

  ASSERT_TRUE(g.Click("VehicleSelect"));
  EXPECT_EQ(g.menu().state, State::VehicleSelect);
  g.Settle();
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));
  EXPECT_FALSE(g.Shown("mainPanel"));
  EXPECT_EQ(g.TextOf("menuState"), "车辆选择");
  // Nothing has been chosen yet, so the bike on show is the first in the list.
  EXPECT_EQ(g.TextOf("vehicleName"), g.menu().data.menuVehicles[0].resourceName);
  EXPECT_TRUE(g.Shown("vehicleStats"));

  ASSERT_TRUE(g.Click("selectVehicleButton"));
  g.Settle();
  EXPECT_EQ(g.menu().state, State::TrackSelect);
  EXPECT_EQ(g.TextOf("trackLength"), "关卡 1");
  EXPECT_EQ(g.TextOf("trackName"), g.menu().data.menuTracks[0].name);
  // The placeholder stands for a level that has no recorded time.
  EXPECT_EQ(g.TextOf("bestTime"), "--:--:--");
  EXPECT_TRUE(g.Shown("raceButton"));
  EXPECT_FALSE(g.Shown("buyTrackButton"));
  EXPECT_FALSE(g.Shown("locked"));

  // Play with the adjusted level: the race set-up keys, the loading screen only, and the level's
  // scene loading (no race scene is registered here, so it stays on the loading screen).
  ASSERT_TRUE(g.Click("AdjustLaps/1"));
  // Read after the click on the lap control, so the check on the stored key below compares with
  // the adjusted value and not with the default.
  const int laps = g.menu().data.menuTracks[0].laps;
  ASSERT_TRUE(g.Click("raceButton"));
  EXPECT_EQ(g.menu().state, State::Loading);
  EXPECT_TRUE(g.Shown("loadingPanel"));
  EXPECT_FALSE(g.Shown("trackSelectPanel"));
  EXPECT_EQ(Prefs().GetInt("Laps"), laps);
  EXPECT_EQ(Prefs().GetInt("MVehicleIndex"), 0);
  EXPECT_EQ(MenuManager::CurrentLevel, 1);
  // The reward for winning a level equals its price in the level list.
  EXPECT_EQ(MenuManager::CurrentLevelReward, g.menu().data.menuTracks[0].price);
}

TEST_F(MenuSceneTest, ReturningFromARaceOpensTheBikeScreen) {
  // Set before the Garage is built, because the menu looks at the flag while it starts.
  MenuManager::ComingForLevels = true;
  Garage g;
  EXPECT_EQ(g.menu().state, State::VehicleSelect);
  // The flag is used up by the start, so the next one opens on the main screen again.
  EXPECT_FALSE(MenuManager::ComingForLevels);
  // No Settle() here: the bike screen must be up within the two frames run by the constructor.
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));
  EXPECT_FALSE(g.Shown("mainPanel"));
}

TEST_F(MenuSceneTest, BackDuringAFadeChangesTheStateAndThePanelsFollowWhenItEnds) {
  Garage g;
  g.Settle();
  g.menu().VehicleSelect();
  // 0.6 s is 30 frames, which falls inside the fade; the two assertions below confirm that the
  // moment was hit before the test relies on it.
  g.driver.RunSeconds(0.6);  // past the darkest moment: the bike screen shows, the fade clears
  ASSERT_TRUE(g.menu().Fading());
  ASSERT_TRUE(g.Shown("vehicleSelectPanel"));
  g.menu().Back();
  // The state changes inside the call itself, while the panels lag behind until the fade lets go
  // of them.
  EXPECT_EQ(g.menu().state, State::Main);
  g.driver.RunFrames(1);
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));  // the fade still owns the panels
  EXPECT_FALSE(g.Shown("mainPanel"));
  // By now the fade is over, and the panels must have caught up with the state set during it.
  g.Settle();
  EXPECT_FALSE(g.menu().Fading());
  EXPECT_TRUE(g.Shown("mainPanel"));
  EXPECT_FALSE(g.Shown("vehicleSelectPanel"));
}

TEST_F(MenuSceneTest, WithoutAFadeImageScreensChangeAtOnce) {
  Garage g;
  g.Settle();
  // With the fade handle empty the menu has nothing to wait for, so a single frame per step is
  // enough in the rest of this test.
  g.menu().screenFade.Reset();
  g.menu().VehicleSelect();
  g.driver.RunFrames(1);
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));
  g.menu().TrackSelect();
  g.driver.RunFrames(1);
  EXPECT_TRUE(g.Shown("trackSelectPanel"));
  // Back goes up one level, from the level screen to the bike screen, and not straight to the main
  // screen.
  g.menu().Back();
  g.driver.RunFrames(1);
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));
}

TEST_F(MenuSceneTest, SettingsPressedTwiceReturnsToTheScreenItWasOpenedFrom) {
  Garage g;
  // Starts from the bike screen and not the main one, so that returning to a fixed screen would
  // fail the test.
  g.menu().VehicleSelect();
  g.Settle();
  ASSERT_TRUE(g.Click("Settings"));
  EXPECT_EQ(g.menu().state, State::Settings);
  // Checked right after the click's own frame: opening the settings does not go through the fade.
  EXPECT_TRUE(g.Shown("settingsPanel"));
  EXPECT_EQ(g.TextOf("menuState"), "设置");
  ASSERT_TRUE(g.Click("Settings"));
  EXPECT_EQ(g.menu().state, State::VehicleSelect);
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));
  // Escape leaves the settings the same way as their Back button.
  ASSERT_TRUE(g.Click("Settings"));
  // Press and release are both scripted before the next frame runs; Settle() then gives the menu
  // time to react.
  g.device->Press(KeyCode::Escape);
  g.device->Release(KeyCode::Escape);
  g.Settle();
  EXPECT_EQ(g.menu().state, State::VehicleSelect);
  EXPECT_TRUE(g.Shown("vehicleSelectPanel"));
}

TEST_F(MenuSceneTest, LockedLevelsShowTheBuyButtonAndCannotBeRaced) {
  Garage g;
  g.menu().TrackSelect();
  g.Settle();
  ASSERT_TRUE(g.Click("nextArrow"));
  // The label counts from 1 while the list counts from 0, so index 1 reads as level 2.
  EXPECT_EQ(g.TextOf("trackLength"), "关卡 2");
  EXPECT_TRUE(g.Shown("buyTrackButton"));
  EXPECT_TRUE(g.Shown("locked"));
  EXPECT_FALSE(g.Shown("raceButton"));
  EXPECT_EQ(MenuManager::CurrentLevel, 1);  // a locked level is not the current one
  // Called directly because the race button is hidden: Play() itself has to refuse a locked level,
  // not just the UI.
  g.menu().Play();
  EXPECT_EQ(g.menu().state, State::TrackSelect);
  // The race set-up keys are written only when a race really starts, so a missing key proves that
  // the refusal came before any writing.
  EXPECT_FALSE(Prefs().HasKey("Laps"));

  // Too little currency: the prompt, nothing bought.
  ASSERT_TRUE(g.Click("buyTrackButton"));
  EXPECT_TRUE(g.Shown("promptPanel"));
  EXPECT_EQ(g.TextOf("promptTitle"), "NOT ENOUGH CURRENCY");
  EXPECT_EQ(g.TextOf("promptText"), "您没有足够的货币购买此关卡");
  // There is nothing to decide here, so the prompt offers accept alone, as a way to close it.
  EXPECT_FALSE(g.Shown("cancel"));
  ASSERT_TRUE(g.Click("accept"));
  EXPECT_FALSE(g.Shown("promptPanel"));
  // The number in the key is the list index, so levelss1 belongs to the level shown as 2.
  EXPECT_EQ(Prefs().GetInt("levelss1"), 0);

  // Enough: bought at once, and still unlocked at the next start.
  const int price = g.menu().data.menuTracks[1].price;
  // The extra 7 must be what remains, which shows that exactly the price was taken, and only once.
  PlayerData::AddCurrency(price + 7);
  ASSERT_TRUE(g.Click("buyTrackButton"));
  EXPECT_FALSE(g.Shown("promptPanel"));
  EXPECT_EQ(PlayerData::GetCurrency(), 7);
  EXPECT_EQ(Prefs().GetInt("levelss1"), 1);
  EXPECT_TRUE(g.Shown("raceButton"));
  // Buying the level also makes it the current one, which it was not while it was locked.
  EXPECT_EQ(MenuManager::CurrentLevel, 2);
  ASSERT_TRUE(g.Click("buyTrackButton") == false);  // hidden once bought: nothing to pay twice
  EXPECT_EQ(PlayerData::GetCurrency(), 7);

  // The second menu reads the same preference store, so the unlocked flag has to come from what
  // the purchase saved.
  Garage again;
  EXPECT_TRUE(again.menu().data.menuTracks[1].unlocked);
}

TEST_F(MenuSceneTest, TheLevelScreenStaysInTheListAfterTheLastLevelIsWon) {
  {
    // The scope ends this menu before the key is changed, so the value set below reaches a store
    // that is past its first start.
    Garage first;  // writes the first-start keys
  }
  // One past the last level, as it stands once level 20 is won; the screen has to come back to 20
  // instead of indexing beyond the list.
  Prefs().SetInt("UnlockedLevels", 21);
  Garage g;
  g.menu().TrackSelect();
  g.Settle();
  EXPECT_EQ(g.TextOf("trackLength"), "关卡 20");
  EXPECT_TRUE(g.Shown("raceButton"));
  EXPECT_EQ(MenuManager::CurrentLevel, 20);
}

TEST_F(MenuSceneTest, BuyingABikeWithAndWithoutEnoughCurrency) {
  Garage g;
  g.menu().VehicleSelect();
  g.Settle();
  ASSERT_TRUE(g.Click("VnextArrow"));
  // A reference into the menu's own data, so its price and resourceName below are the ones the
  // menu uses.
  const MenuVehicle& bike = g.menu().data.menuVehicles[1];
  ASSERT_FALSE(bike.unlocked);
  EXPECT_TRUE(g.Shown("buyVehicleButton"));
  EXPECT_FALSE(g.Shown("selectVehicleButton"));
  EXPECT_EQ(g.TextOf("itemPrice"), "$ " + Format::N0(bike.price));

  ASSERT_TRUE(g.Click("buyVehicleButton"));
  EXPECT_EQ(g.TextOf("promptTitle"), "CONFIRM ACTION");
  EXPECT_EQ(g.TextOf("promptText"), "您没有足够的货币购买");
  EXPECT_FALSE(g.Shown("cancel"));
  ASSERT_TRUE(g.Click("accept"));
  EXPECT_EQ(Prefs().GetInt(bike.resourceName), 0);

  // Exactly the price and nothing more: a balance equal to the price has to be enough, and it ends
  // at 0.
  PlayerData::AddCurrency(bike.price);
  ASSERT_TRUE(g.Click("buyVehicleButton"));
  EXPECT_FALSE(g.Shown("promptPanel"));  // enough currency asks nothing
  EXPECT_EQ(PlayerData::GetCurrency(), 0);
  // Ownership is stored under the bike's resourceName, not under its index.
  EXPECT_EQ(Prefs().GetInt(bike.resourceName), 1);
  EXPECT_TRUE(g.Shown("selectVehicleButton"));
  EXPECT_TRUE(g.Shown("customizeButton"));
  EXPECT_FALSE(g.Shown("buyVehicleButton"));
  EXPECT_EQ(g.TextOf("itemPrice"), "");
}

TEST_F(MenuSceneTest, BikeArrowsWrapAndIgnoreASecondPressWithinTheLock) {
  Garage g;
  g.menu().VehicleSelect();
  g.Settle();
  ASSERT_TRUE(g.Click("VprevArrow"));
  // Stepping back from index 0 wraps to 11, the last of twelve bikes.
  EXPECT_EQ(g.menu().data.vehicleIndex, 11);
  EXPECT_FALSE(ui::FindElement<ui::Button>("VprevArrow")->interactable);
  // Calling the methods directly goes around the disabled buttons, so this proves that the lock is
  // kept by the menu itself and covers both directions.
  g.menu().PreviousArrow();  // within 0.8 s: ignored
  g.menu().NextArrow();
  EXPECT_EQ(g.menu().data.vehicleIndex, 11);
  // Slightly longer than the 0.8 s lock, so that a frame of rounding does not matter.
  g.driver.RunSeconds(0.85);
  EXPECT_TRUE(ui::FindElement<ui::Button>("VprevArrow")->interactable);
  ASSERT_TRUE(g.Click("VnextArrow"));
  // The wrap works the other way as well, from 11 to 0.
  EXPECT_EQ(g.menu().data.vehicleIndex, 0);
  EXPECT_EQ(g.TextOf("vehicleName"), g.menu().data.menuVehicles[0].resourceName);

  // The level arrows wrap too: back from the first level to the last.
  g.menu().screenFade.Reset();
  g.menu().TrackSelect();
  g.driver.RunFrames(1);
  ASSERT_TRUE(g.Click("prevArrow"));
  // The label of the last level equals the size of the list, since labels count from 1.
  EXPECT_EQ(g.TextOf("trackLength"), fmt::format("关卡 {}", g.menu().data.menuTracks.size()));
}

TEST_F(MenuSceneTest, TheShareRewardUnlocksItsBikeOnceFiveSecondsLater) {
  Garage g;
  g.menu().VehicleSelect();
  g.Settle();
  ASSERT_TRUE(g.Click("VnextArrow"));
  ASSERT_TRUE(g.Click("shareUnlockBtn"));
  EXPECT_EQ(Prefs().GetString("shared"), "true");
  // The two waits bracket the delay: nothing at 4.5 s, and the bike is there by 5.5 s.
  g.driver.RunSeconds(4.5);
  EXPECT_FALSE(g.menu().data.menuVehicles[1].unlocked);
  g.driver.RunSeconds(1.0);
  EXPECT_TRUE(g.menu().data.menuVehicles[1].unlocked);
  EXPECT_EQ(Prefs().GetInt(g.menu().data.menuVehicles[1].resourceName), 1);

  g.driver.RunSeconds(0.9);
  ASSERT_TRUE(g.Click("VnextArrow"));
  EXPECT_FALSE(g.Shown("shareUnlockBtn"));  // given once: no longer offered
  // Called directly because the button is gone: the method must also refuse a second reward, and 6
  // s is more than the delay it would need.
  g.menu().SharetoUnlock(2);
  g.driver.RunSeconds(6.0);
  EXPECT_FALSE(g.menu().data.menuVehicles[2].unlocked);
}

TEST_F(MenuSceneTest, AShareRewardOnItsWayIsGivenWhenTheMenuIsLeft) {
  // Declared outside the scope and copied, because the menu's data is gone by the time the key is
  // checked.
  std::string resource;
  {
    Garage g;
    resource = g.menu().data.menuVehicles[4].resourceName;
    g.menu().SharetoUnlock(4);
    // Only 1 s of the 5 s delay has passed when the menu is destroyed, so the timer cannot have
    // given the bike.
    g.driver.RunSeconds(1.0);
  }
  EXPECT_EQ(Prefs().GetInt(resource), 1);
}

TEST_F(MenuSceneTest, AdjustControlsStayInTheirRangesAndNeverPickCustom) {
  Garage g;
  g.menu().TrackSelect();
  g.Settle();
  MenuTrack& t = g.menu().data.menuTracks[0];
  // One step at a time, going on at the bottom of the range: laps stop at 1, as a race needs at
  // least one.
  for (int i = 0; i < 5; ++i) g.menu().AdjustLaps(-1);
  EXPECT_EQ(t.laps, 1);
  // A single large step is clamped too: 1 + 5000 ends at 1000.
  g.menu().AdjustLaps(5000);
  EXPECT_EQ(t.laps, 1000);
  for (int i = 0; i < 10; ++i) g.menu().AdjustAiCount(1);
  EXPECT_EQ(t.aiCount, kMaxOpponents);
  // Opponents, unlike laps, may go down to 0, which is a race alone.
  g.menu().AdjustAiCount(-100);
  EXPECT_EQ(t.aiCount, 0);
  EXPECT_EQ(g.TextOf("aiCount"), "0");
  // Checked after every step and not only at the end, so that Custom cannot turn up on the way
  // either.
  for (int step : {-1, -1, 1, 1, 1, 1, 1}) {
    g.menu().AdjustAiDifficulty(step);
    EXPECT_NE(t.aiDifficulty, "Custom");
    EXPECT_GE(AiDifficultyIndex(t.aiDifficulty), 1);
  }
  EXPECT_EQ(t.aiDifficulty, "Hard");
  // A step far beyond the list stops at its last entry and does not wrap; -100 below does the same
  // at the first.
  g.menu().AdjustRaceType(100);
  EXPECT_EQ(t.raceType, "Drift");
  // The track keeps the English name as its value, and only the label is translated.
  EXPECT_EQ(g.TextOf("raceType"), "漂移");
  g.menu().AdjustRaceType(-100);
  EXPECT_EQ(t.raceType, "Circuit");
}

TEST_F(MenuSceneTest, ColoursAndRimsPreviewRevertBuyAndStayWithTheirBike) {
  Garage g;
  MenuManager& m = g.menu();
  m.VehicleSelect();
  g.Settle();
  ASSERT_TRUE(g.Click("customizeButton"));
  ASSERT_EQ(m.state, State::Customize);
  EXPECT_TRUE(g.Shown("cart"));
  // The looks before any preview, kept as the baseline that a cancelled purchase has to restore.
  const TextureRef body = m.bodyMaterial->mainTexture, rim = m.rimMaterial->mainTexture;

  // A free item is owned: applying it costs nothing.
  ASSERT_TRUE(g.Click("SelectColor/0"));
  EXPECT_TRUE(g.Shown("apply"));
  EXPECT_FALSE(g.Shown("buy"));

  // Two unowned items: both prices in the basket; closing the confirmation restores both looks.
  const VisualUpgrade& colour = m.data.bodyColors[3];
  const VisualUpgrade& wheel = m.data.rims[2];
  ASSERT_TRUE(g.Click(fmt::format("SelectColor/{}", colour.ID)));
  ASSERT_TRUE(g.Click(fmt::format("SelectRim/{}", wheel.ID)));
  // The basket is the sum over both kinds of item, so picking a rim adds to the colour's price and
  // does not replace it.
  EXPECT_EQ(m.incartCr, colour.price + wheel.price);
  EXPECT_EQ(g.TextOf("itemPrice"), "$ " + Format::N0(colour.price + wheel.price));
  EXPECT_NE(m.bodyMaterial->mainTexture, body);
  EXPECT_NE(m.rimMaterial->mainTexture, rim);
  // With unowned items in the basket, apply must be hidden, or they could be worn without paying.
  EXPECT_FALSE(g.Shown("apply"));
  PlayerData::AddCurrency(colour.price + wheel.price + 5);
  ASSERT_TRUE(g.Click("buy"));
  EXPECT_EQ(g.TextOf("promptTitle"), "CONFIRM ACTION");
  EXPECT_EQ(g.TextOf("promptText"), "你真的想买这个吗？");
  ASSERT_TRUE(g.Click("cancel"));
  EXPECT_EQ(m.bodyMaterial->mainTexture, body);
  EXPECT_EQ(m.rimMaterial->mainTexture, rim);
  // Cancelling takes no currency; the whole amount, including the extra 5, is still there.
  EXPECT_EQ(PlayerData::GetCurrency(), colour.price + wheel.price + 5);

  // Bought: paid once, owned and worn by this bike, back on the bike screen.
  ASSERT_TRUE(g.Click(fmt::format("SelectColor/{}", colour.ID)));
  ASSERT_TRUE(g.Click(fmt::format("SelectRim/{}", wheel.ID)));
  ASSERT_TRUE(g.Click("buy"));
  ASSERT_TRUE(g.Click("accept"));
  EXPECT_EQ(PlayerData::GetCurrency(), 5);
  const std::string r = m.data.menuVehicles[0].resourceName;
  // The ownership key joins the kind, the item's ID and the bike's resourceName, so each bike owns
  // its items separately.
  EXPECT_EQ(Prefs().GetInt(fmt::format("BodyColor{}{}", colour.ID, r)), 1);
  EXPECT_EQ(Prefs().GetInt(fmt::format("VehicleRim{}{}", wheel.ID, r)), 1);
  // The worn look is kept apart from ownership, as one number per bike: 3 for bodyColors[3], and 2
  // for rims[2] below.
  EXPECT_EQ(Prefs().GetInt("CurrentBodyColor" + r), 3);
  EXPECT_EQ(Prefs().GetInt("CurrentRim" + r), 2);
  EXPECT_EQ(MenuManager::mee().BikeMaterial[0], m.data.ColorTexture(3, 0));
  g.Settle();
  EXPECT_EQ(m.state, State::VehicleSelect);
  EXPECT_EQ(m.bodyMaterial->mainTexture, m.data.ColorTexture(3, 0));

  // Another bike owns none of it.
  m.data.CheckForUnlockedCustomizations(1);
  EXPECT_FALSE(m.data.bodyColors[3].unlocked);
  EXPECT_FALSE(m.data.rims[2].unlocked);

  // A new start wears it again.
  Garage again;
  EXPECT_EQ(again.menu().bodyMaterial->mainTexture, again.menu().data.ColorTexture(3, 0));
  EXPECT_EQ(again.menu().rimMaterial->mainTexture, again.menu().data.RimTexture(2, 0));
}

TEST_F(MenuSceneTest, SettingsAreWrittenCleanedAndKeptAcrossStarts) {
  {
    Garage g;
    g.menu().Settings();
    g.driver.RunFrames(1);
    // Setting the value must store it at once; there is no save step that a player could miss.
    ui::FindElement<ui::Slider>("masterVolume")->SetValue(0.25f);
    EXPECT_FLOAT_EQ(Prefs().GetFloat("MasterVolume"), 0.25f);
    auto* name = ui::FindElement<ui::InputField>("playerName");
    // The field takes typed text only while it is being edited, and the click starts that.
    ASSERT_TRUE(g.Click("playerName"));
    ASSERT_TRUE(name->editing());
    // The tab is dropped before the length is counted: two spaces, six letters and eight letters
    // make 16, so the rest is cut, and trimming the spaces leaves 14 characters. Had the tab
    // counted, the final s would be lost.
    name->Type("  Speedy\tGonzales the Third  ");
    g.device->Press(KeyCode::Return);
    g.device->Release(KeyCode::Return);
    g.driver.RunFrames(1);
    const std::string stored = Prefs().GetString("PlayerName");
    EXPECT_EQ(stored, "SpeedyGonzales");  // the field takes 16 characters; then trimmed
    EXPECT_LE(stored.size(), 16u);
    ui::FindElement<ui::Dropdown>("graphicLevel")->SetValue(2);
    EXPECT_EQ(Prefs().GetInt("GraphicLevel"), 2);
    ASSERT_TRUE(g.Click("mobileTiltSteer"));
    EXPECT_EQ(Prefs().GetString("MobileControlType"), "Tilt");
    ASSERT_TRUE(g.Click("mobileAutoAcceleration"));
    EXPECT_EQ(Prefs().GetString("AutoAcceleration"), "True");
  }
  // A new menu on the same store: the values below can only come from the preferences.
  Garage g;
  g.menu().Settings();
  g.driver.RunFrames(1);
  EXPECT_FLOAT_EQ(ui::FindElement<ui::Slider>("masterVolume")->value(), 0.25f);
  EXPECT_EQ(ui::FindElement<ui::InputField>("playerName")->text(), "SpeedyGonzales");
  EXPECT_EQ(ui::FindElement<ui::Dropdown>("graphicLevel")->value(), 2);  // the player's choice is kept
  EXPECT_EQ(Prefs().GetInt("GraphicLevel"), 2);
  EXPECT_TRUE(ui::FindElement<ui::Toggle>("mobileAutoAcceleration")->isOn());
  // Touch steering again at every start.
  EXPECT_TRUE(ui::FindElement<ui::Toggle>("mobileTouchSteer")->isOn());
  // Holds although Tilt was stored above, while the automatic acceleration chosen next to it is
  // kept.
  EXPECT_FALSE(ui::FindElement<ui::Toggle>("mobileTiltSteer")->isOn());
}

TEST(PlayerName, TrimmedLimitedAndWithoutControlCharacters) {
  // Each case pairs raw input with the expected name. Input that is empty or only spaces gives an
  // empty name, and the limit of 16 counts characters, not bytes: 18 Chinese characters are cut to
  // 16, although each takes three bytes in UTF-8.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Mei  ", "Mei"}, {"\tA\nB\x01", "AB"}, {"", ""}, {"    ", ""},
      {"12345678901234567890", "1234567890123456"}, {"李小龙李小龙李小龙李小龙李小龙李小龙", "李小龙李小龙李小龙李小龙李小龙李"},
      {"abcdefghijklmno p", "abcdefghijklmno"},  // cut at 16, then the trailing space trimmed
  };
  // The raw input is printed on failure, since the loop would not otherwise tell which case broke.
  for (const Case& c : cases) EXPECT_EQ(MenuManager::CleanPlayerName(c.in), c.out) << c.in;
}

TEST(MenuCameraTest, ADragUpLowersThePitchWhichStaysInItsLimits) {
  Engine engine;
  HeadlessDriver driver(engine, 0.02);
  auto input = std::make_unique<InputSystem>();
  auto dev = std::make_unique<ScriptedDevice>();
  ScriptedDevice* device = dev.get();
  input->AddDevice(std::move(dev));
  engine.SetInput(std::move(input));
  GameObject* target = CreateObject("Turntable");
  GameObject* camObject = CreateObject("Camera");
  auto* cam = camObject->AddComponent<MenuCamera>();
  // The target is set before the first frame, so the camera starts with something to look at.
  cam->target = target;
  driver.RunFrames(1);
  // The starting angles, which the comparisons below are measured against.
  EXPECT_FLOAT_EQ(cam->velX, -4.0f);
  EXPECT_FLOAT_EQ(cam->velY, 18.0f);
  // The drag counts only while this button is held, so it goes down before the mouse moves.
  device->Now([](InputEvents& e) { e.KeyDown(KeyCode::Mouse1); });
  device->Now([](InputEvents& e) { e.MouseMoved({0, 40}); });
  driver.RunFrames(1);
  EXPECT_LT(cam->velY, 18.0f);
  // 60 moves of 200 pixels go far past the lower limit. Both values are checked on every frame, so
  // even a brief overshoot would be caught.
  for (int i = 0; i < 60; ++i) {
    device->Now([](InputEvents& e) { e.MouseMoved({0, 200}); });
    driver.RunFrames(1);
    EXPECT_GE(cam->y, -20.0f);
    EXPECT_GE(cam->velY, -20.0f);
  }
  EXPECT_FLOAT_EQ(cam->velY, -20.0f);
  // Without the button nothing turns; the camera looks at its target from `distance` away.
  device->Now([](InputEvents& e) { e.KeyUp(KeyCode::Mouse1); });
  driver.RunFrames(1);
  const float before = cam->velX;
  device->Now([](InputEvents& e) { e.MouseMoved({300, 0}); });
  driver.RunFrames(1);
  // A sideways move of 300 pixels would show clearly if the released button were still taken as
  // held.
  EXPECT_FLOAT_EQ(cam->velX, before);
  EXPECT_NEAR(glm::distance(camObject->transform().Position(), target->transform().Position()), cam->distance, 1e-3f);
}

TEST_F(MenuSceneTest, DraggingTheBikeTurnsItAndLettingGoSetsTheTurnDirection) {
  Garage g;
  g.Settle();
  MenuManager& m = g.menu();
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  GameObject* bike = m.vehicle.Get();
  ASSERT_NE(bike, nullptr);
  // The auto-rotation turns the bike while nobody holds it.
  const float before = bike->transform().LocalEulerAngles().y;
  g.driver.RunSeconds(0.5);
  EXPECT_NE(bike->transform().LocalEulerAngles().y, before);

  // Aims 0.6 above the bike's origin and projects that point to the screen, so the press lands on
  // the bike wherever the camera stands.
  const glm::vec2 on = glm::vec2(cam->WorldToScreenPoint(bike->transform().Position() + glm::vec3(0, 0.6f, 0)));
  // A press without a release: the pointer stays down over the next frames until the PointerUp
  // further below.
  g.device->Now([on](InputEvents& e) {
    e.PointerMove(InputEvents::kMousePointer, on);
    e.PointerDown(InputEvents::kMousePointer, on);
  });
  g.driver.RunFrames(1);
  ASSERT_TRUE(m.raycastTarget);
  EXPECT_FALSE(m.autoRotateVehicles);
  // The pose at the moment of grabbing, used both to prove that the bike stands still and to
  // measure the turn.
  const glm::quat held = bike->transform().LocalRotation();
  g.driver.RunFrames(5);
  EXPECT_EQ(bike->transform().LocalRotation(), held);  // held still: no auto-rotation
  g.device->Now([on](InputEvents& e) { e.PointerMove(InputEvents::kMousePointer, on + glm::vec2(40, 0)); });
  g.driver.RunFrames(1);
  // The angle of the rotation from the held pose to the current one. Unlike a difference of Euler
  // angles, it does not jump where an angle passes 360 degrees.
  const float turned = glm::degrees(glm::angle(glm::inverse(held) * bike->transform().LocalRotation()));
  EXPECT_NEAR(turned, 40.0f, 1.0f);  // a degree per pixel
  // Let go on the right half of the screen: the auto-rotation comes back, turning the other way.
  const glm::vec2 right(Screen::Width() * 0.8f, on.y);
  g.device->Now([right](InputEvents& e) { e.PointerUp(InputEvents::kMousePointer, right); });
  g.driver.RunFrames(1);
  EXPECT_FALSE(m.raycastTarget);
  EXPECT_TRUE(m.autoRotateVehicles);
  EXPECT_EQ(m.rotateDir, -1.0f);

  // A press beside the bike is not a drag.
  g.device->Now([](InputEvents& e) {
    // A corner of the screen, away from the bike, so the press has nothing to grab and the
    // auto-rotation goes on.
    e.PointerMove(InputEvents::kMousePointer, {5, 5});
    e.PointerDown(InputEvents::kMousePointer, {5, 5});
  });
  g.driver.RunFrames(1);
  EXPECT_FALSE(m.raycastTarget);
  EXPECT_TRUE(m.autoRotateVehicles);
}
