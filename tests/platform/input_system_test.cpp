// The input system: named axes with digital smoothing, key edges, pads, touches, the scripted device.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

using namespace platform;

namespace {

// Gives each test an engine whose input comes from a scripted device. The engine owns the system
// and the system owns the device; the two plain pointers only reach into them. The engine is
// declared before the driver because the driver is built from it.
struct InputTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  InputSystem* input = nullptr;
  ScriptedDevice* device = nullptr;
  void SetUp() override {
    auto sys = std::make_unique<InputSystem>();
    input = sys.get();
    auto dev = std::make_unique<ScriptedDevice>();
    device = dev.get();
    input->AddDevice(std::move(dev));
    engine.SetInput(std::move(sys));
  }
};

}  // namespace

TEST_F(InputTest, DigitalAxisRampsWithSensitivityFallsWithGravityAndSnapsOnReversal) {
  device->Press(KeyCode::RightArrow);
  driver.RunFrames(1);
  // One frame of 0.02 s moves the smoothed axis by sensitivity times 0.02, while the raw axis is
  // at its full value at once.
  EXPECT_NEAR(Input::GetAxis("Horizontal"), kAxisSensitivity * 0.02f, 1e-5f);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
  driver.RunFrames(30);  // well past 1 / 3 s
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);

  // Reversal: the value jumps through 0 and ramps the other way from there.
  device->Release(KeyCode::RightArrow);
  // Release and press both land before the next frame, so the axis goes straight from full right
  // to left. Without the snap it would still be close to 1 after one frame; with it, the value is
  // a single frame's ramp below 0.
  device->Press(KeyCode::A);
  driver.RunFrames(1);
  EXPECT_NEAR(Input::GetAxis("Horizontal"), -kAxisSensitivity * 0.02f, 1e-5f);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);

  device->Release(KeyCode::A);
  driver.RunFrames(1);
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.0f, 1e-5f);  // gravity takes the small value back to 0
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);

  // Both directions held cancel.
  device->Press(KeyCode::W);
  // W and S pull the same axis in opposite directions, so the raw value is 0 and the smoothed one
  // has nothing to ramp towards.
  device->Press(KeyCode::S);
  driver.RunFrames(5);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
  EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
}

TEST_F(InputTest, KeyEdgesLastOneFrameAndATapBetweenSamplesIsNotLost) {
  device->Press(KeyCode::Return);
  driver.RunFrames(1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
  EXPECT_TRUE(Input::GetKey(KeyCode::Return));
  EXPECT_TRUE(Input::GetButtonDown("Submit"));
  EXPECT_TRUE(Input::AnyKeyDown());
  // With no new event the key stays held, but its down edge is gone. Code that reads edges must
  // therefore look every frame.
  driver.RunFrames(1);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return));
  EXPECT_TRUE(Input::GetKey(KeyCode::Return));
  EXPECT_FALSE(Input::AnyKeyDown());

  device->Release(KeyCode::Return);
  driver.RunFrames(1);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Return));
  EXPECT_FALSE(Input::GetKey(KeyCode::Return));

  // Down and up inside one frame: both edges, not held.
  device->Press(KeyCode::V);
  // Both events arrive before the system samples the frame. Comparing only the held state from
  // frame to frame would show no change and lose the tap, so the edges have to be kept apart from
  // it.
  device->Release(KeyCode::V);
  driver.RunFrames(1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::V));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::V));
  EXPECT_FALSE(Input::GetKey(KeyCode::V));
}

TEST_F(InputTest, PadButtonsAreKeysOfTheirSlotAndNamedButtonsAndUnplugReleasesThem) {
  // 77 is the device's own id. Game code sees a slot instead, counted from 1, and this first pad
  // gets slot 1.
  device->Pad(77);
  device->Button(77, PadButton::Y, true);
  device->Stick(77, PadAxis::LeftX, -0.5f);
  device->Stick(77, PadAxis::RightTrigger, 0.8f);
  device->Stick(77, PadAxis::LeftTrigger, 0.3f);
  driver.RunFrames(1);
  EXPECT_EQ(input->ConnectedPadSlots(), std::vector<int>{1});
  EXPECT_TRUE(Input::GetKey(JoystickButton(1, static_cast<int>(PadButton::Y))));
  // Slot 0 stands for any pad, so it reports the button as well; slot 2 has no pad and reports
  // nothing.
  EXPECT_TRUE(Input::GetKey(JoystickButton(0, static_cast<int>(PadButton::Y))));
  EXPECT_FALSE(Input::GetKey(JoystickButton(2, static_cast<int>(PadButton::Y))));
  EXPECT_TRUE(Input::GetButton("Y"));
  EXPECT_TRUE(Input::GetButtonDown("Y"));
  EXPECT_FLOAT_EQ(Input::GetAxis("LeftAnalogHorizontal"), -0.5f);
  EXPECT_FLOAT_EQ(Input::GetAxis("RT"), 0.8f);
  // The right trigger counts up and the left one down: 0.8 - 0.3 = 0.5.
  EXPECT_NEAR(Input::GetAxis("Triggers"), 0.5f, 1e-6f);

  // Inside the dead zone a stick reads 0.
  device->Stick(77, PadAxis::LeftX, kStickDeadZone * 0.9f);
  driver.RunFrames(1);
  EXPECT_EQ(Input::GetAxis("LeftAnalogHorizontal"), 0.0f);

  // No button release is sent first. The system itself must let go of Y, with an up edge as for a
  // real release, and bring the trigger axis back to 0; otherwise they would stay stuck on a pad
  // that is gone.
  device->Unplug(77);
  driver.RunFrames(1);
  EXPECT_TRUE(input->ConnectedPadSlots().empty());
  EXPECT_FALSE(Input::GetButton("Y"));
  EXPECT_TRUE(Input::GetButtonUp("Y"));
  EXPECT_EQ(Input::GetAxis("RT"), 0.0f);

  // A second pad takes the lowest free slot again.
  device->Pad(5);
  device->Button(5, PadButton::A, true);
  driver.RunFrames(1);
  // Slot 1 was freed by the unplugging, so the new pad gets it whatever its id. The plain 0 pins
  // the index of button A within a slot.
  EXPECT_TRUE(Input::GetKey(JoystickButton(1, 0)));
}

TEST_F(InputTest, UnknownAxisReadsZeroAndLogsOnce) {
  LogCapture log;
  driver.RunFrames(1);
  EXPECT_EQ(Input::GetAxis("Throttle"), 0.0f);
  EXPECT_EQ(Input::GetAxisRaw("Throttle"), 0.0f);
  // The smoothed and the raw read share one message, so a wrong name polled every frame does not
  // flood the log.
  EXPECT_EQ(log.Count("'Throttle' is not defined"), 1);
}

TEST_F(InputTest, ScriptedEventsFireAtTheirTimeAndTouchesGoThroughTheirPhases) {
  // Times are on the input clock, which moves 0.02 s a frame: 0.1 s is reached in the fifth frame,
  // 0.2 s in the tenth and 0.3 s in the fifteenth.
  device->At(0.1, [](InputEvents& e) { e.PointerDown(3, {100, 50}); });
  device->At(0.2, [](InputEvents& e) { e.PointerMove(3, {110, 50}); });
  device->At(0.3, [](InputEvents& e) { e.PointerUp(3, {110, 50}); });
  driver.RunFrames(4);  // clock 0.08
  EXPECT_EQ(Input::TouchCount(), 0);
  driver.RunFrames(1);  // 0.10
  ASSERT_EQ(Input::TouchCount(), 1);
  // Touches are read by position in the list, not by finger id: finger 3 is the only touch, so it
  // is at index 0.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  driver.RunFrames(1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  driver.RunFrames(4);  // 0.20
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The pointer went from x = 100 to 110, so this frame's delta is 10.
  EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 10.0f);
  driver.RunFrames(5);  // 0.30
  // A lifted finger stays in the list for the frame in which it ends, so that the game can see the
  // phase; it is gone one frame later.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  driver.RunFrames(1);
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0);  // out of range: a default touch
}

TEST(InputWithoutSystem, EverythingReadsAsNothingPressed) {
  // No SetInput call is made here, so System() is null and the static reads must answer without a
  // system behind them.
  Engine engine;  // the null input service
  HeadlessDriver(engine).RunFrames(1);
  EXPECT_EQ(Input::System(), nullptr);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  EXPECT_FALSE(Input::AnyKeyDown());
}
