#pragma once
// The UI over the 3D views: uploads the UI's triangles (ui/ui_draw.h) and the glyph atlas and
// draws them with one small program, one draw call per batch (one for a screen without textured
// images). Needs a current GL context; the renderer calls it at the end of every frame.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gl/gl_api.h"
#include "platform/render.h"
#include "platform/ui/ui_draw.h"

namespace platform::gl {

class UiPass {
 public:
  UiPass() = default;
  ~UiPass();
  UiPass(const UiPass&) = delete;
  UiPass& operator=(const UiPass&) = delete;

  // Builds the current engine's UI and draws it into the bound framebuffer of `width` x `height`
  // pixels. `texture` gives the GL texture of an image's texture. Returns the draw calls made.
  int Draw(int width, int height, double unscaledTime, const std::function<GLuint(const TextureRef&)>& texture);
  const std::string& error() const { return error_; }

 private:
  bool Init();
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, atlas_ = 0;
  GLint scaleLoc_ = -1, texLoc_ = -1;
  std::uint64_t atlasVersion_ = ~0ull;
  bool tried_ = false;
  std::string error_;
  ui::UiDrawList list_;
};

}  // namespace platform::gl
