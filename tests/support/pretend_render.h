#pragma once
// A render service that draws nothing but counts as drawing (Engine::Drawing()): the work only
// a picture shows (the cameras following the player, the wheels turning) runs as in a window,
// with no OpenGL context.
#include <memory>

#include "platform/engine.h"
#include "platform/services.h"

struct PretendRender final : platform::RenderService {
  void Render() override {}
  static void Install(platform::Engine& engine) { engine.SetRender(std::make_unique<PretendRender>()); }
};
