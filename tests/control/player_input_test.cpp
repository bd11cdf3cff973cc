// Player input: keyboard and pad tables, the device switch, touch and tilt controls, on-screen
// buttons, and how SendInputs reaches the motorbike and the car.
#include <gtest/gtest.h>

#include <memory>

#include "control/input_manager.h"
#include "control/mobile_control_manager.h"
#include "control/player_control.h"
#include "control/ui_button.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"
#include "vehicle/race_hooks.h"

using namespace platform;

namespace {

// Feeds scripted keys, pad sticks and on-screen buttons into a headless engine, runs frames of
// 0.02 s and reads back what lands on the bike or car. SetUp builds the chain in order: an
// in-memory preference store, hooks that count respawns and pauses, an input system owning one
// scripted device, and the input manager. A test then spawns a vehicle with its PlayerControl and
// runs frames, since input travels from device through manager and control to the vehicle once per
// frame. The second fixture adds a button HUD, which has to be built before the vehicle's first
// frame so that its buttons can be bound.
struct PlayerInputTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  ScriptedDevice* device = nullptr;
  InputManager* manager = nullptr;
  GameObject* vehicleObject = nullptr;
  Motorbike_Controller* bike = nullptr;
  PlayerControl* control = nullptr;
  int respawns = 0, pauses = 0;

  void SetUp() override {
    // A fresh store per test keeps a saved control type or auto-acceleration setting from leaking
    // into the next one.
    SetPrefs(MakeMemoryPrefStore());
    vehicle::Hooks().hasRaceManager = [] { return true; };
    // The hooks are global and capture this fixture, so the next SetUp has to replace them before
    // anything calls them. The inner check makes a respawn asked for with other than 3 seconds
    // fail whichever test triggered it.
    vehicle::Hooks().respawnRacer = [this](Transform&, Transform*, float seconds) {
      EXPECT_EQ(seconds, 3.0f);
      ++respawns;
    };
    vehicle::Hooks().pauseRace = [this] { ++pauses; };
    auto sys = std::make_unique<InputSystem>();
    auto dev = std::make_unique<ScriptedDevice>();
    // The raw pointer is taken before ownership moves to the input system and from there to the
    // engine; it stays usable as long as the engine keeps that system.
    device = dev.get();
    sys->AddDevice(std::move(dev));
    engine.SetInput(std::move(sys));
    manager = CreateObject("InputManager")->AddComponent<InputManager>();
  }

  void SpawnBike(PlayerControl::InputTypes type) {
    vehicleObject = CreateObject("Player");
    // Vehicle, control and input type are all in place before a frame runs, so the control finds
    // them on its first one.
    bike = vehicleObject->AddComponent<Motorbike_Controller>();
    control = vehicleObject->AddComponent<PlayerControl>();
    control->inputType = type;
  }
};

}  // namespace

TEST_F(PlayerInputTest, KeyboardBrakeAndRearBrakeReachTheBikeAndNoKeyMeansNoBrake) {
  SpawnBike(PlayerControl::InputTypes::Desktop);
  driver.RunFrames(1);
  EXPECT_EQ(bike->motorInput, 0.0f);
  EXPECT_EQ(bike->brakeInput, 0.0f);  // no key: the bike coasts, it is not braked
  // Keys drive axes that move gradually: 40 frames of 0.02 s give them 0.8 s, enough to reach
  // exactly 1. After one frame the values would still be partway.
  device->Press(KeyCode::DownArrow);
  device->Press(KeyCode::Space);
  driver.RunFrames(40);  // the axes have reached their ends
  EXPECT_EQ(bike->motorInput, 0.0f);
  EXPECT_FLOAT_EQ(bike->brakeInput, 1.0f);
  EXPECT_FLOAT_EQ(bike->handbrakeInput, 1.0f);

  // With throttle the brake passes on as given.
  device->Release(KeyCode::DownArrow);
  // Released axes ramp back as well, which is why the exact zeros below are checked after another
  // 40 frames and not at once.
  device->Release(KeyCode::Space);
  device->Press(KeyCode::UpArrow);
  device->Press(KeyCode::LeftShift);
  device->Press(KeyCode::LeftArrow);
  driver.RunFrames(40);
  EXPECT_FLOAT_EQ(bike->motorInput, 1.0f);
  EXPECT_EQ(bike->brakeInput, 0.0f);
  EXPECT_EQ(bike->handbrakeInput, 0.0f);
  EXPECT_TRUE(bike->usingNitro);
}

// On a car the brake wins over the throttle: 0.8 throttle sent together with 0.4 brake arrives as
// motor 0 and brake 0.4.
TEST_F(PlayerInputTest, CarGetsNoThrottleWhileBrakingAndTheHandbrakeAxis) {
  vehicleObject = CreateObject("PlayerCar");
  auto* car = vehicleObject->AddComponent<Car_Controller>();
  control = vehicleObject->AddComponent<PlayerControl>();
  control->inputType = PlayerControl::InputTypes::Desktop;
  driver.RunFrames(1);
  // The control finds its car during the first frame; stopping here avoids sending inputs to a car
  // that was not found.
  ASSERT_EQ(control->car_controller, car);
  // Called directly, so a steer of -2, beyond the range of an axis, can be sent. No frame runs
  // before the checks, because the control would then send the device's own values over these.
  control->SendInputs(0.8f, 0.4f, -2.0f, 0.5f, true);
  EXPECT_EQ(car->motorInput, 0.0f);
  EXPECT_FLOAT_EQ(car->brakeInput, 0.4f);
  EXPECT_FLOAT_EQ(car->steerInput, -2.0f);  // SendInputs passes values on; the readers clamp
  EXPECT_FLOAT_EQ(car->handbrakeInput, 0.5f);
  EXPECT_TRUE(car->usingNitro);

  device->Press(KeyCode::Space);
  driver.RunFrames(40);
  EXPECT_FLOAT_EQ(car->handbrakeInput, 1.0f);
}

TEST_F(PlayerInputTest, PadTableAndRespawnRepeatsWhileHeldButKeyboardOnlyOnThePress) {
  SpawnBike(PlayerControl::InputTypes::Desktop);
  device->Pad(1);
  device->Stick(1, PadAxis::RightTrigger, 0.6f);
  device->Stick(1, PadAxis::LeftTrigger, 0.25f);
  device->Stick(1, PadAxis::LeftX, 0.7f);
  device->Button(1, PadButton::A, true);
  device->Button(1, PadButton::Y, true);
  // Stick and trigger values arrive in full after a single frame; they do not ramp as the keys do.
  driver.RunFrames(1);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::XboxController);
  EXPECT_FLOAT_EQ(bike->motorInput, 0.6f);
  EXPECT_FLOAT_EQ(bike->brakeInput, 0.25f);
  EXPECT_FLOAT_EQ(bike->steerInput, 0.7f);
  EXPECT_TRUE(bike->usingNitro);
  // The buttons stay held, so the request is repeated per frame: 1 frame above and 4 here make 5
  // respawns.
  driver.RunFrames(4);
  EXPECT_EQ(respawns, 5);

  device->Button(1, PadButton::Start, true);
  driver.RunFrames(3);
  EXPECT_EQ(pauses, 1);  // on the press only

  // Back to the keyboard: the respawn key counts once per press.
  device->Unplug(1);
  driver.RunFrames(1);
  // Cleared after the pad is gone and a frame has passed, so the count below comes from the key
  // alone: five held frames, one respawn.
  respawns = 0;
  device->Press(KeyCode::Return);
  driver.RunFrames(5);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::Keyboard);
  EXPECT_EQ(respawns, 1);
}

// Going back to the keyboard takes two things in the same frame: a key that goes down and a pad at
// rest. The steps below supply them one at a time, then together.
TEST_F(PlayerInputTest, DeviceSwitchesToThePadOnAStickAndBackOnAKeyWhileThePadRests) {
  LogCapture log;
  driver.RunFrames(1);
  device->Pad(9);
  device->Stick(9, PadAxis::RightY, 0.5f);
  driver.RunFrames(1);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::XboxController);
  EXPECT_TRUE(log.Contains("Switched to Controller input"));

  // A key while the stick is still off centre keeps the pad.
  device->Press(KeyCode::W);
  driver.RunFrames(1);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::XboxController);

  // W is still held here, but a held key is not a new press, so centring the stick does not switch
  // by itself. D then goes down with the pad at rest and does.
  device->Stick(9, PadAxis::RightY, 0.0f);
  driver.RunFrames(1);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::XboxController);  // no key went down
  device->Press(KeyCode::D);
  driver.RunFrames(1);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::Keyboard);
  EXPECT_TRUE(log.Contains("Switched to Keyboard input"));

  // With detection off, a pad button that would otherwise switch the device leaves the keyboard
  // selected.
  manager->autoDetectInputDevice = false;
  device->Button(9, PadButton::X, true);
  driver.RunFrames(1);
  EXPECT_EQ(manager->inputDevice, InputManager::InputDevice::Keyboard);
}

// The stored text is compared exactly, case included. With no key held, a motor input of 1 can
// come only from auto-acceleration, so it shows that the setting reached the bike.
TEST_F(PlayerInputTest, AutoAccelerationOnlyForTheExactStringTrue) {
  struct Case {
    const char* stored;
    bool on;
  };
  for (Case c : {Case{"True", true}, Case{"true", false}, Case{"1", false}, Case{nullptr, false}}) {
    if (c.stored) Prefs().SetString("AutoAcceleration", c.stored);
    else Prefs().DeleteKey("AutoAcceleration");
    // The preference is written before the bike is spawned, so that a new control reads this
    // case's value when it starts.
    SpawnBike(PlayerControl::InputTypes::Desktop);
    driver.RunFrames(1);
    EXPECT_EQ(control->autoAcceleration, c.on) << (c.stored ? c.stored : "(absent)");
    EXPECT_EQ(bike->motorInput, c.on ? 1.0f : 0.0f);
    Destroy(vehicleObject);
    // A frame passes after Destroy so that the old vehicle is gone before the next case spawns its
    // own.
    driver.RunFrames(1);
  }
}

TEST_F(PlayerInputTest, WithoutAnInputManagerTheControlLogsAndSwitchesOff) {
  // SetUp has already made a manager, so it is removed first. The log capture starts after that,
  // and thus holds what the new control reports.
  Destroy(manager->gameObject());
  driver.RunFrames(1);
  LogCapture log;
  SpawnBike(PlayerControl::InputTypes::Desktop);
  driver.RunFrames(2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No Input Manager Found!"));
  EXPECT_FALSE(control->enabled());
}

namespace {

// A race HUD of on-screen buttons: touch panel (left, right, accelerate, brake), tilt panel
// (accelerate, brake), and a respawn button outside both.
struct MobileFixture : PlayerInputTest {
  MobileControlManager* mobile = nullptr;
  // These pointers have no initial value; BuildHud must run before a test uses them.
  UIButton *touchLeft, *touchRight, *touchAccel, *touchBrake, *tiltAccel, *tiltBrake, *respawn;

  UIButton* AddButton(GameObject* parent, UIButton::ButtonAction a) {
    // The parent decides which panel the button belongs to, and so whether hiding that panel hides
    // the button.
    auto* b = CreateObject("Button", &parent->transform())->AddComponent<UIButton>();
    b->buttonAction = a;
    return b;
  }
  void BuildHud() {
    GameObject* root = CreateObject("MobileControls");
    GameObject* touch = CreateObject("TouchPanel", &root->transform());
    GameObject* tilt = CreateObject("TiltPanel", &root->transform());
    touchLeft = AddButton(touch, UIButton::ButtonAction::SteerLeft);
    touchRight = AddButton(touch, UIButton::ButtonAction::SteerRight);
    touchAccel = AddButton(touch, UIButton::ButtonAction::Accelerate);
    touchBrake = AddButton(touch, UIButton::ButtonAction::Brake);
    tiltAccel = AddButton(tilt, UIButton::ButtonAction::Accelerate);
    tiltBrake = AddButton(tilt, UIButton::ButtonAction::Brake);
    respawn = AddButton(root, UIButton::ButtonAction::Respawn);
    // Added last, when the buttons exist; the panels are handed over before any frame runs. Tests
    // store the control type before calling BuildHud.
    mobile = root->AddComponent<MobileControlManager>();
    mobile->touchPanel = touch;
    mobile->tiltPanel = tilt;
  }
};

}  // namespace

TEST_F(MobileFixture, FreshStoreDefaultsToTiltAndBindsTheTiltPanel) {
  BuildHud();
  // No frame has run yet, so the default was written while BuildHud added the manager.
  EXPECT_EQ(Prefs().GetString("MobileControlType"), "Tilt");
  SpawnBike(PlayerControl::InputTypes::Automatic);
  driver.RunFrames(1);
  EXPECT_EQ(control->mobileSteerType, PlayerControl::MobileSteerType::TiltToSteer);
  EXPECT_EQ(manager->mobileInput.accelerate.Get(), tiltAccel);
  // The tilt panel has no steer buttons, so this slot stays empty and steering comes from the
  // device's tilt: x of -0.4 becomes a steer of -0.4 within one frame.
  EXPECT_FALSE(manager->mobileInput.steerLeft);
  device->Tilt({-0.4f, 0.0f, -0.9f});
  driver.RunFrames(1);
  EXPECT_FLOAT_EQ(bike->steerInput, -0.4f);
}

TEST_F(MobileFixture, TouchHidesTheTiltPanelBeforeBindingAndBothSteerButtonsCancel) {
  Prefs().SetString("MobileControlType", "Touch");
  BuildHud();
  SpawnBike(PlayerControl::InputTypes::Mobile);
  driver.RunFrames(1);
  EXPECT_EQ(control->mobileSteerType, PlayerControl::MobileSteerType::TouchSteer);
  EXPECT_FALSE(mobile->tiltPanel->ActiveSelf());
  // The tilt button was created later, and among active buttons the later one of an action wins.
  // Had the tilt panel still been active while binding, tiltAccel would be here.
  EXPECT_EQ(manager->mobileInput.accelerate.Get(), touchAccel);  // not the hidden tilt one
  EXPECT_EQ(manager->mobileInput.brake.Get(), touchBrake);

  // A brief tap gives a small value: one frame of 0.02 x 1.5.
  touchRight->OnPointerDown();
  driver.RunFrames(1);
  touchRight->OnPointerUp();
  // Read before another frame runs, because a released button's value ramps back down.
  EXPECT_NEAR(touchRight->inputValue, 0.03f, 1e-6f);

  // Steering is the right button's value minus the left's, 1 - 1 = 0 while both are held.
  // Releasing the left one lets it ramp to 0 and leaves 1.
  touchRight->OnPointerDown();
  touchLeft->OnPointerDown();
  driver.RunFrames(40);  // both at 1
  EXPECT_EQ(bike->steerInput, 0.0f);
  touchLeft->OnPointerUp();
  driver.RunFrames(40);
  EXPECT_FLOAT_EQ(bike->steerInput, 1.0f);

  // The throttle stops with the finger although the button's value ramps down.
  touchAccel->OnPointerDown();
  driver.RunFrames(40);
  EXPECT_FLOAT_EQ(bike->motorInput, 1.0f);
  touchAccel->OnPointerUp();
  driver.RunFrames(1);
  EXPECT_GT(touchAccel->inputValue, 0.9f);
  EXPECT_EQ(bike->motorInput, 0.0f);

  // The respawn button outside both panels is bound; a second binding adds a second handler.
  respawn->Click();
  EXPECT_EQ(respawns, 1);
  // UpdateControls does not drop the handler bound earlier, so the next click respawns twice and
  // the count goes from 1 to 3.
  mobile->UpdateControls(control);
  respawn->Click();
  EXPECT_EQ(respawns, 3);
}

TEST_F(MobileFixture, AnUnknownControlTypeKeepsPanelsAndSteerType) {
  Prefs().SetString("MobileControlType", "Joystick");
  BuildHud();
  SpawnBike(PlayerControl::InputTypes::Mobile);
  driver.RunFrames(1);
  EXPECT_TRUE(mobile->touchPanel->ActiveSelf());
  EXPECT_TRUE(mobile->tiltPanel->ActiveSelf());
  // Nothing has set the steer type for this control type, so it still holds the value it started
  // with.
  EXPECT_EQ(control->mobileSteerType, PlayerControl::MobileSteerType::TiltToSteer);
  // Both panels active: the later button of an action wins.
  EXPECT_EQ(manager->mobileInput.accelerate.Get(), tiltAccel);
}
