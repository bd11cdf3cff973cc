#include "platform/gl/gl_renderer.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/gl/gl_renderer_impl.h"
#include "platform/gl/gl_sky.h"
#include "platform/png.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace platform::gl {

namespace {

// llvmpipe's draw module allocates and frees vertex buffers around every draw call. With glibc's
// default thresholds each free hands the top of the heap back to the kernel and the next draw
// faults it in again: that cost the main thread a third of its frame. Keep some tens of MB.
void KeepHeapTop() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 8 << 20);
#endif
}

}  // namespace

// ---------------------------------------------------------------- public

GlRenderer::GlRenderer(int width, int height) : impl_(std::make_unique<Impl>()) {
  KeepHeapTop();
  Impl& d = *impl_;
  std::string err;
  d.shadowProgram = BuildProgram(kShadowVertexSource, kShadowFragmentSource, err);
  if (d.shadowProgram) d.skyProgram = BuildProgram(kSkyVertexSource, kSkyFragmentSource, err);
  Program probe;
  if (d.skyProgram && !MakeMainProgram(kFeatureLit | kFeatureShadows | kFeatureSoftShadows, probe, err)) d.skyProgram = 0;
  if (probe.id) d.programs[probe.features] = probe;
  if (!d.skyProgram) {
    d.error = "shaders: " + err;
    return;
  }
  d.shadowModel = glGetUniformLocation(d.shadowProgram, "uModel");
  d.shadowViewProj = glGetUniformLocation(d.shadowProgram, "uViewProj");
  d.skyInv = glGetUniformLocation(d.skyProgram, "uInvViewProj");
  d.skyTop = glGetUniformLocation(d.skyProgram, "uTop");
  d.skyHorizon = glGetUniformLocation(d.skyProgram, "uHorizon");
  d.skyGround = glGetUniformLocation(d.skyProgram, "uGround");
  d.skySunDir = glGetUniformLocation(d.skyProgram, "uSunDir");
  d.skySunColor = glGetUniformLocation(d.skyProgram, "uSunColor");
  d.skySunCos = glGetUniformLocation(d.skyProgram, "uSunCos");
  glGenVertexArrays(1, &d.emptyVao);
  d.skyClouds = MakeCloudTexture();
  Resize(width, height);
}

GlRenderer::~GlRenderer() {
  Impl& d = *impl_;
  if (d.framePending) glDeleteSync(d.framePending);
  for (auto& [k, p] : d.programs)
    if (p.id) glDeleteProgram(p.id);
  if (d.shadowProgram) glDeleteProgram(d.shadowProgram);
  if (d.skyProgram) glDeleteProgram(d.skyProgram);
  if (d.emptyVao) glDeleteVertexArrays(1, &d.emptyVao);
  if (d.shadowTex) glDeleteTextures(1, &d.shadowTex);
  if (d.skyClouds) glDeleteTextures(1, &d.skyClouds);
  if (d.shadowFbo) glDeleteFramebuffers(1, &d.shadowFbo);
  if (d.coverQuery) glDeleteQueries(1, &d.coverQuery);
  d.ReleaseScaledScene();
  if (d.fbo) glDeleteFramebuffers(1, &d.fbo);
  if (d.color) glDeleteRenderbuffers(1, &d.color);
  if (d.depth) glDeleteRenderbuffers(1, &d.depth);
}

bool GlRenderer::ok() const { return impl_->error.empty() && impl_->fbo != 0; }
const std::string& GlRenderer::error() const { return impl_->error; }
int GlRenderer::width() const { return impl_->width; }
int GlRenderer::height() const { return impl_->height; }
const RenderStats& GlRenderer::Stats() const { return impl_->stats; }

glm::ivec2 GlRenderer::MaxTargetSize() {
  // The driver's own limits (a larger target draws mostly black, and far larger ones crash inside
  // the rasteriser), and no more than 8192 a side: two buffers of that are already 512 MB.
  GLint renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  auto limit = [](GLint a, GLint b) { return std::clamp(std::min(a > 0 ? a : 4096, b > 0 ? b : 4096), 1, 8192); };
  return {limit(renderbuffer, viewport[0]), limit(renderbuffer, viewport[1])};
}

void GlRenderer::Present() {
  Impl& d = *impl_;
  if (!d.framePending) return;
  glClientWaitSync(d.framePending, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
  glDeleteSync(d.framePending);
  d.framePending = nullptr;
  if (onFrameDrawn) onFrameDrawn();
}

void GlRenderer::Resize(int width, int height) {
  Present();  // from the output as it is, before it is made anew
  Impl& d = *impl_;
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Too large for a render target: the picture is drawn smaller, in the same proportions, and
  // stretched over the window.
  const glm::ivec2 most = MaxTargetSize();
  if (width > most.x || height > most.y) {
    const double scale = std::min(static_cast<double>(most.x) / width, static_cast<double>(most.y) / height);
    width = std::clamp(static_cast<int>(width * scale), 1, most.x);
    height = std::clamp(static_cast<int>(height * scale), 1, most.y);
  }
  Screen::SetSize(width, height);
  if (d.fbo && d.width == width && d.height == height) return;
  d.width = width;
  d.height = height;
  if (!StoreColorDepthTarget(d.fbo, d.color, d.depth, width, height)) d.error = "output framebuffer incomplete";
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  d.frameHasDrawn = false;
}

bool GlRenderer::Impl::EnsureScaledScene(float scale) {
  if (!(scale < 0.999f)) {  // full size (also NaN): straight into the output
    ReleaseScaledScene();
    return false;
  }
  scale = std::clamp(scale, 0.25f, 1.0f);
  const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  if (scene.fbo && scene.width == w && scene.height == h) return true;
  scene.width = w;
  scene.height = h;
  if (!StoreColorDepthTarget(scene.fbo, scene.color, scene.depth, w, h)) {
    ReleaseScaledScene();  // draw at full size rather than not at all
    return false;
  }
  return true;
}

void GlRenderer::Impl::ReleaseScaledScene() {
  if (scene.fbo) glDeleteFramebuffers(1, &scene.fbo);
  if (scene.color) glDeleteRenderbuffers(1, &scene.color);
  if (scene.depth) glDeleteRenderbuffers(1, &scene.depth);
  scene = ScaledScene{};
}

void GlRenderer::Render() {
  Impl& d = *impl_;
  if (!ok()) return;
  d.stats = RenderStats{};
  d.meshes.Collect();
  d.textures.Collect();
  d.views.Collect();
  d.inFrame = true;
  d.Gather();
  std::vector<Camera*> cams = Camera::allCameras();
  // Cameras with a target texture first (their pictures are used by the screen's cameras).
  std::stable_partition(cams.begin(), cams.end(), [](Camera* c) { return c->targetTexture != nullptr; });
  d.DrawShadowsFirst(cams);
  glFlush();  // the shadow map's drawing starts behind the last frame's before this waits for it
  Present();  // before anything is drawn into the output
  d.scene.active = d.EnsureScaledScene(RenderSettings::Current().renderScale);
  glBindFramebuffer(GL_FRAMEBUFFER, d.scene.active ? d.scene.fbo : d.fbo);
  if (cams.empty()) {  // nothing looks at the scene: a black frame, like a camera-less screen
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (Camera* c : cams) {
    Handle<Camera> h(c);
    if (h) d.DrawCamera(*c);
  }
  d.shadowMap.camera = nullptr;  // a camera drawn on its own later draws its own
  if (d.scene.active) {  // the views stretched onto the output, under the full-size UI
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.fbo);
    glDisable(GL_SCISSOR_TEST);
    // A whole number of times as large (quality 0's half size): each pixel repeated, which costs
    // the rasteriser a tenth of a frame less than filtering every output pixel.
    const int times = d.width / d.scene.width;
    const bool whole = times > 1 && d.width == times * d.scene.width && d.height == times * d.scene.height;
    glBlitFramebuffer(0, 0, d.scene.width, d.scene.height, 0, 0, d.width, d.height, GL_COLOR_BUFFER_BIT,
                      whole ? GL_NEAREST : GL_LINEAR);
    d.scene.active = false;
  }
  {  // the UI over every view
    const auto t0 = std::chrono::steady_clock::now();
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    d.stats.uiDrawCalls = d.ui.Draw(d.width, d.height, Time::UnscaledTime(),
                                    [&d](const TextureRef& t) { return d.textures.Get(t); });
    d.Forget();
    d.stats.drawCalls += d.stats.uiDrawCalls;
    d.stats.uiMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  d.inFrame = false;
  d.frameHasDrawn = true;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  d.framePending = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

void GlRenderer::RenderCamera(Camera& camera) {
  Impl& d = *impl_;
  if (!ok()) return;
  if (!d.inFrame) {  // outside Render(): this camera alone, with a fresh object list
    Present();       // it may draw into the output
    d.Gather();
  }
  d.DrawCamera(camera);
}

void GlRenderer::BlitToDefaultFramebuffer(int w, int h) {
  Impl& d = *impl_;
  glDisable(GL_SCISSOR_TEST);  // it would clip the blit
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The window's own buffer has the same limits as any target.
  const glm::ivec2 most = MaxTargetSize();
  w = std::clamp(w, 1, most.x);
  h = std::clamp(h, 1, most.y);
  glBlitFramebuffer(0, 0, d.width, d.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                    (w == d.width && h == d.height) ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlRenderer::ReadPixels(int& width, int& height, std::vector<std::uint8_t>& rgba) {
  Impl& d = *impl_;
  if (!ok() || !d.frameHasDrawn) return false;
  width = d.width;
  height = d.height;
  std::vector<std::uint8_t> up(static_cast<size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  rgba.resize(up.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(&up[row * (height - 1 - y)], row, &rgba[row * y]);
  return true;
}

bool GlRenderer::SaveScreenshot(const std::string& path) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  if (!ReadPixels(w, h, px)) {
    Log::Error("Screenshot: no frame has been drawn yet");
    return false;
  }
  if (!WritePng(path, w, h, px)) {
    Log::Error("Screenshot: cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace platform::gl
