#pragma once
// Tests that draw for real: an engine rendering through the OpenGL backend into an off-screen
// frame (EGL surfaceless), with the render settings reset and fog off.
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_renderer.h"
#include "platform/render.h"

struct OffscreenGl {
  std::unique_ptr<platform::gl::EglContext> context;
  platform::gl::GlRenderer* renderer = nullptr;
  std::string why;  // when Open failed

  // False when the machine has no off-screen OpenGL (skip the test). The backend is installed
  // either way: check renderer->ok().
  bool Open(platform::Engine& engine, int width, int height) {
    context = platform::gl::EglContext::Create(&why);
    if (!context) return false;
    auto owned = std::make_unique<platform::gl::GlRenderer>(width, height);
    renderer = owned.get();
    engine.SetRender(std::move(owned));
    platform::RenderSettings::Reset();
    platform::RenderSettings::Current().fog = false;
    return true;
  }
};
