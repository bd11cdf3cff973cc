#pragma once
// The game's window: SDL2 video with an OpenGL 3.3 core context, resizable, F11 toggles
// fullscreen (desktop resolution), F12 asks for a screenshot, vsync when the driver offers it.
// Pump() runs once per frame before the engine's frame: window events are handled here, input
// events go to the SdlInput (and so to the input system).
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/input.h"
#include "platform/sdl_input.h"

struct SDL_Window;

namespace platform {

// The largest window side the game keeps: the renderer draws no larger target, and drivers fail
// on windows far beyond their limits (llvmpipe: 16384).
inline constexpr int kMaxWindowSide = 8192;

struct WindowOptions {
  int width = 1280;
  int height = 720;
  std::string title = "Slipstream";
  bool vsync = true;
  bool fullscreen = false;
};

// True when a display server is named in the environment (DISPLAY or WAYLAND_DISPLAY). Without
// one SDL would quietly open its invisible "offscreen" driver instead.
bool DisplayAvailable();

class Window {
 public:
  enum class OpenError { None = 0, NoDisplay = 1, Failed = 2 };

  // Opens the window and makes its context current. Null with `error` (and a message) when there is
  // no display (also when SDL picked a driver that shows nothing) or SDL/GL failed.
  static std::unique_ptr<Window> Open(const WindowOptions& options, OpenError& error, std::string& message);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Routes device events to `sink` from now on (through an SdlInput); null stops that.
  void ConnectInput(InputEvents* sink);
  // Handles the pending events; false once the window was closed (or Quit was sent).
  bool Pump();
  // Shows the back buffer.
  void Swap();
  void ToggleFullscreen();
  void SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  glm::ivec2 DrawableSize() const;
  const std::string& VideoDriver() const { return driver_; }

  std::function<void()> onFocusLost;       // the app pauses a race in progress here
  std::function<void()> onFocusGained;
  std::function<void()> onScreenshotKey;   // F12
  std::function<void(int, int)> onResized; // drawable pixels

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool open_ = true;
  std::string driver_;
  std::unique_ptr<SdlInput> input_;
};

}  // namespace platform
