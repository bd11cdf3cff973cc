/*
 * Opens the SDL window with its OpenGL 3.3 core context, and turns SDL's event queue into calls on
 * the input object and the window's callbacks. Open either returns a ready window or fills in an
 * error and a message, and tells a missing display from a failure. Input is optional and is
 * attached afterwards through ConnectInput. From then on Pump is to be called regularly, with Swap
 * showing what was drawn, until Pump returns false.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Keeps every library loaded now (the GL driver and what it pulled in) loaded until the process
// ends. SDL unloads the driver when the window closes, and then the leak checker can no longer
// name the driver's own allocations (a few hundred bytes it never frees): they show as an
// "unknown module" that no suppression matches. Pinned, they stay named and suppressed.
void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The main program is listed with an empty name and is skipped. RTLD_NOLOAD loads nothing
        // new and only finds what is already there; RTLD_NODELETE then sets the pin, so the
        // returned handle isn't needed.
        if (info->dlpi_name && info->dlpi_name[0] != '\0') dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (w && *w);
}

std::unique_ptr<Window> Window::Open(const WindowOptions& o, OpenError& error, std::string& message) {
  error = OpenError::None;
  if (!DisplayAvailable()) {
    error = OpenError::NoDisplay;
    message = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    error = OpenError::Failed;
    message = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL can start on these drivers without any screen. The window would seem to open and nobody
  // would see it, so this is reported as no display.
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    error = OpenError::NoDisplay;
    message = std::string("no display: SDL fell back to its '") + (driver ? driver : "none") + "' video driver";
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own frame
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  std::unique_ptr<Window> w(new Window());
  w->driver_ = driver;
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!w->window_) {
    error = OpenError::Failed;
    message = std::string("SDL window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = OpenError::Failed;
    message = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(w->window_);
    // The destructor of w runs on the return and would destroy a window that is still set a second
    // time.
    w->window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // Must come after the context is created, since only then is the GL driver among the loaded
  // libraries.
  PinLoadedLibraries();
  SDL_SetWindowMaximumSize(w->window_, kMaxWindowSide, kMaxWindowSide);
  if (o.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);  // adaptive, else plain
  if (!o.vsync) SDL_GL_SetSwapInterval(0);
  w->fullscreen_ = o.fullscreen;
  return w;
}

Window::~Window() {
  input_.reset();  // closes pads while SDL is still up
  // The context goes before the window it was made for.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

void Window::ConnectInput(InputEvents* sink) {
  // The old input is dropped first, so a null sink simply disconnects. The size is passed on below
  // because SDL reports it by event only when it changes.
  input_.reset();
  if (!sink) return;
  input_ = std::make_unique<SdlInput>(*sink);
  glm::ivec2 s;
  SDL_GetWindowSize(window_, &s.x, &s.y);
  input_->SetWindowSize(s.x, s.y);
}

// In pixels, which on a high-DPI screen can be more than the window's size in screen units.
glm::ivec2 Window::DrawableSize() const {
  glm::ivec2 s(0);
  SDL_GL_GetDrawableSize(window_, &s.x, &s.y);
  return s;
}

void Window::ToggleFullscreen() { SetFullscreen(!fullscreen_); }

void Window::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  fullscreen_ = on;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::Swap() { SDL_GL_SwapWindow(window_); }

// Empties the whole queue on each call. Once a quit or close has cleared open_, nothing here sets
// it again, so later calls return false too.
bool Window::Pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open_ = false;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            open_ = false;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Held keys and buttons are let go, as their release may happen while another window
            // has the focus. This is done before the callback, which then sees them up.
            if (input_) input_->ReleaseAll();
            if (onFocusLost) onFocusLost();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (onFocusGained) onFocusGained();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // A window manager may ignore the maximum size: take the window back to it.
            if (e.window.data1 > kMaxWindowSide || e.window.data2 > kMaxWindowSide) {
              SDL_SetWindowSize(window_, std::min(e.window.data1, kMaxWindowSide), std::min(e.window.data2, kMaxWindowSide));
              break;  // the resize to the cap reports itself
            }
            // Input gets the size in window units, in which SDL gives the mouse position, while
            // onResized gets the drawable size in pixels.
            if (input_) input_->SetWindowSize(e.window.data1, e.window.data2);
            glm::ivec2 d = DrawableSize();
            if (onResized) onResized(d.x, d.y);
            break;
          }
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        // Repeats are ignored, or holding F11 would keep switching back and forth. Both keys are
        // still passed on to the input.
        if (!e.key.repeat && e.key.keysym.sym == SDLK_F11) ToggleFullscreen();
        if (!e.key.repeat && e.key.keysym.sym == SDLK_F12 && onScreenshotKey) onScreenshotKey();
        if (input_) input_->Handle(e);
        break;
      default:
        if (input_) input_->Handle(e);
        break;
    }
  }
  return open_;
}

}  // namespace platform
