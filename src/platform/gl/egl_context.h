#pragma once
// An OpenGL 3.3 core context with no window and no display server: EGL's surfaceless platform.
// Everything is drawn into framebuffer objects (the renderer's own output frame).
#include <memory>
#include <string>

namespace platform::gl {

class EglContext {
 public:
  // Creates and makes current a context; null (and `error` set) when EGL cannot give one.
  static std::unique_ptr<EglContext> Create(std::string* error = nullptr);
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  void MakeCurrent();
  // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
  std::string RendererName() const;

 private:
  EglContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace platform::gl
