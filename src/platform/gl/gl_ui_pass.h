#pragma once
// The UI over the 3D views: uploads the UI's triangles (ui/ui_draw.h) and the glyph atlas and
// draws them in their order, one draw call per run of triangles drawn the same way (plain colour,
// glyphs, an image), each with the program that does only that. Needs a current GL context; the
// renderer calls it at the end of every frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/render.h"
#include "platform/ui/ui_draw.h"

namespace platform::gl {

// Consecutive triangles of the list that one program draws, in drawing order.
struct UiRun {
  enum Kind { Solid, Atlas, Image } kind = Solid;  // also the program's index
  TextureRef texture;                               // Image: the image's texture
  int firstIndex = 0, indexCount = 0;
};
std::vector<UiRun> SplitRuns(const ui::UiDrawList& list);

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
  GLuint programs_[3] = {0, 0, 0};  // by UiRun::Kind
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0, atlas_ = 0;
  GLint scaleLocs_[3] = {-1, -1, -1};
  std::uint64_t atlasVersion_ = ~0ull;
  bool tried_ = false;
  std::string error_;
  ui::UiDrawList list_;
};

}  // namespace platform::gl
