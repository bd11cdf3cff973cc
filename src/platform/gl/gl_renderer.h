#pragma once
// The OpenGL 3.3 core backend of render.h. It needs a current context (an SDL window's or an
// EglContext) and draws every frame into its own output frame (a framebuffer object of the output
// size); a window then copies that frame to the screen (BlitToDefaultFramebuffer). Screenshots and
// ReadPixels read the output frame, so they work the same with and without a window.
//
// Per camera, in depth order: layer and frustum culling, the before-draw hooks of the objects that
// passed, the sun's shadow map (one cascade ahead of the camera), the clear (sky gradient, colour,
// depth or nothing), opaque materials grouped by program and material, then transparent ones
// (queue >= 3000) back to front.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render.h"

namespace platform::gl {

class GlRenderer final : public RenderBackend {
 public:
  // Needs a current GL 3.3 core context; check ok() (shader compilation) before use.
  GlRenderer(int width, int height);
  ~GlRenderer() override;

  bool ok() const;
  const std::string& error() const;

  // RenderService
  void Render() override;
  // RenderBackend
  void RenderCamera(Camera& camera) override;
  const RenderStats& Stats() const override;
  bool ReadPixels(int& width, int& height, std::vector<std::uint8_t>& rgba) override;
  bool SaveScreenshot(const std::string& path) override;

  // Size of the output frame in pixels; also sets Screen's size.
  // Sizes beyond MaxTargetSize() are drawn at that size, in the same proportions.
  void Resize(int width, int height);
  // The largest target this renderer draws into, per side (the driver's limits, at most 8192).
  static glm::ivec2 MaxTargetSize();
  int width() const;
  int height() const;
  // Copies the output frame to framebuffer 0 (the window), scaled to w x h.
  void BlitToDefaultFramebuffer(int w, int h);
  // A frame is shown once the next one has begun: the next Render() queues the sun's shadow map,
  // then waits for the last frame's picture and calls onFrameDrawn (the window presents there)
  // before it draws any view, so that the rasteriser finishes one frame while the game updates
  // and starts drawing the next. Present() shows a waiting frame at once (Resize() does, and the
  // engine before a scene load).
  void Present() override;
  std::function<void()> onFrameDrawn;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::gl
