// SDL device events onto the input system: the key and pad tables, the mouse as the pointer with
// the y flip, and a virtual game controller plugged in, moved, pressed and unplugged.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/input.h"
#include "platform/sdl_input.h"

using namespace platform;

// Checks how SDL input becomes the game's input state, first through the conversion functions
// alone, then with whole events. The event tests hand each SDL_Event to SdlInput::Handle, which
// feeds the InputSystem it was built on, and the assertions read axes, keys and pointer back from
// there. The order is events, then Sample, then queries, with 0.02 s passed per sample. Keyboard
// and mouse events are filled in by hand, while the virtual pad's go through SDL's own queue.
TEST(SdlInputTables, KeysButtonsAndAxesMapOntoTheGameNames) {
  struct {
    SDL_Keycode sdl;
    KeyCode key;
  } keys[] = {{SDLK_a, KeyCode::A},         {SDLK_z, KeyCode::Z},          {SDLK_0, KeyCode::Alpha0},
              {SDLK_9, KeyCode::Alpha9},    {SDLK_UP, KeyCode::UpArrow},   {SDLK_LEFT, KeyCode::LeftArrow},
              {SDLK_F1, KeyCode::F1},       {SDLK_F12, KeyCode::F12},      {SDLK_SPACE, KeyCode::Space},
              {SDLK_RETURN, KeyCode::Return}, {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_RSHIFT, KeyCode::RightShift},
              {SDLK_CAPSLOCK, KeyCode::None}};
  for (auto& k : keys) EXPECT_EQ(KeyFromSdl(k.sdl), k.key) << SDL_GetKeyName(k.sdl);

  EXPECT_EQ(PadButtonFromSdl(SDL_CONTROLLER_BUTTON_A), PadButton::A);
  EXPECT_EQ(PadButtonFromSdl(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), PadButton::RightShoulder);
  EXPECT_EQ(PadButtonFromSdl(SDL_CONTROLLER_BUTTON_BACK), PadButton::Back);
  EXPECT_EQ(PadButtonFromSdl(SDL_CONTROLLER_BUTTON_DPAD_LEFT), PadButton::DPadLeft);
  // A button without a counterpart gives an empty optional, whereas an unmapped key gives
  // KeyCode::None.
  EXPECT_FALSE(PadButtonFromSdl(SDL_CONTROLLER_BUTTON_MISC1).has_value());
  EXPECT_EQ(PadAxisFromSdl(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), PadAxis::RightTrigger);

  struct {
    int axis, value;
    float expected;
  } values[] = {{SDL_CONTROLLER_AXIS_LEFTX, 32767, 1.0f},  {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1.0f},
                {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1.0f},  // pushed up reads positive
                {SDL_CONTROLLER_AXIS_RIGHTY, 16384, -0.5f}, {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 1.0f},
                {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -100, 0.0f}};
  // The tolerance absorbs the lopsided 16-bit range: 16384 / 32767 is 0.50002 and -32768 / 32767
  // is -1.00003.
  for (auto& v : values)
    EXPECT_NEAR(PadAxisValueFromSdl(v.axis, v.value), v.expected, 1e-3f) << v.axis << " " << v.value;
}

namespace {
SDL_Event Key(Uint32 type, SDL_Keycode k, int repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = k;
  e.key.repeat = static_cast<Uint8>(repeat);
  return e;
}
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  // Motion and button events keep x and y in different members of the SDL_Event union, so the type
  // decides which to fill. The fixed xrel and yrel are positive, meaning right and down.
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = 4;
    e.motion.yrel = 2;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
  }
  return e;
}
}  // namespace

TEST(SdlInputEvents, KeyboardAndMouseReachTheAxesKeysAndPointer) {
  InputSystem input;
  SdlInput sdl(input);
  // The y flip needs the window height: SDL's y of 60 becomes 600 - 1 - 60 = 539.
  sdl.SetWindowSize(800, 600);

  EXPECT_TRUE(sdl.Handle(Key(SDL_KEYDOWN, SDLK_RIGHT)));
  EXPECT_TRUE(sdl.Handle(Key(SDL_KEYDOWN, SDLK_RIGHT, 1)));  // auto-repeat: no second press
  sdl.Handle(Key(SDL_KEYDOWN, SDLK_w));
  sdl.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 100, 50));
  sdl.Handle(Mouse(SDL_MOUSEMOTION, 120, 60));
  input.Sample(0.02f);
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
  EXPECT_EQ(input.GetAxisRaw("Vertical"), 1.0f);
  EXPECT_TRUE(input.GetKeyDown(KeyCode::RightArrow));
  EXPECT_TRUE(input.GetKey(KeyCode::Mouse0));
  EXPECT_EQ(input.MousePosition(), glm::vec2(120, 600 - 1 - 60)) << "origin bottom-left";
  EXPECT_GT(input.GetAxis("Mouse X"), 0.0f);
  EXPECT_LT(input.GetAxis("Mouse Y"), 0.0f) << "SDL's y grows downwards";

  // Focus lost: everything held is released, since the key-ups will go to another window.
  sdl.ReleaseAll();
  // The released state is read after another sample, as the presses were.
  input.Sample(0.02f);
  EXPECT_FALSE(input.GetKey(KeyCode::RightArrow));
  EXPECT_FALSE(input.GetKey(KeyCode::W));
  EXPECT_FALSE(input.GetKey(KeyCode::Mouse0));
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);

  // Handle's result tells whether it took the event: true for the keys above, false here.
  EXPECT_FALSE(sdl.Handle([] {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    return e;
  }())) << "window events are left to the window";
}

TEST(SdlInputEvents, VirtualPadHotPlugDrivesStickTriggerAndButtons) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
  InputSystem input;
  {
    // The inner scope destroys the adapter before the SDL subsystem is shut down below.
    SdlInput sdl(input);
    auto drain = [&] {
      SDL_Event e;
      while (SDL_PollEvent(&e)) sdl.Handle(e);
      input.Sample(0.02f);
    };
    // Takes whatever starting the subsystem queued, before the virtual pad is attached.
    drain();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The counts span the whole controller enums, so the SDL_CONTROLLER_ constants below are valid
    // indices.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Test Pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);  // the handle that sets the virtual values
    ASSERT_NE(joy, nullptr);
    // Delivers the device-added event, on which the adapter opens the pad.
    drain();
    ASSERT_EQ(sdl.OpenPadCount(), 1);
    EXPECT_EQ(input.ConnectedPadSlots(), std::vector<int>{1});

    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    // The calls above only store values; the update turns them into events for drain to poll.
    SDL_JoystickUpdate();
    drain();
    EXPECT_NEAR(input.GetAxis("LeftAnalogHorizontal"), -1.0f, 1e-3f);
    EXPECT_NEAR(input.GetAxis("RT"), 1.0f, 1e-3f);
    EXPECT_TRUE(input.GetButton("A"));
    // The same press seen as a key code, built from pad slot 1 and the button's number.
    EXPECT_TRUE(input.GetKey(JoystickButton(1, static_cast<int>(PadButton::A))));

    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    drain();
    EXPECT_EQ(sdl.OpenPadCount(), 0);
    EXPECT_TRUE(input.ConnectedPadSlots().empty());
    EXPECT_FALSE(input.GetButton("A")) << "unplugging releases the pad's buttons";
    // The trigger was still fully pulled when the pad went, so the unplugging itself must zero the
    // axis.
    EXPECT_EQ(input.GetAxis("RT"), 0.0f);
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
