/*
 * Draws the UI from one indexed triangle list, switching program only where the way of drawing
 * changes. Draw is the entry: it builds the list, lets Init create the GL objects the first time
 * there is something to show, uploads the glyph atlas when its version has changed, then uploads
 * the geometry and issues one call per run from SplitRuns. Runs keep the list's order, because
 * later triangles blend over earlier ones. UiRun::Kind indexes the programs, so the shader
 * variants must stay in its order.
 */
#include "platform/gl/gl_ui_pass.h"

#include <cstddef>

#include "platform/gl/gl_resources.h"
#include "platform/log.h"
#include "platform/ui/ui_font.h"

namespace platform::gl {

namespace {
// Canvas positions start at the lower left: on a canvas 800 wide, x = 0 gives -1, 400 gives 0 and
// 800 gives 1.
const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
uniform vec2 uScale;  // 2 / canvas size
out vec2 vUv;
out vec4 vColor;
out vec4 vOutline;
void main() {
  vUv = aUv;
  vColor = aColor;
  vOutline = aOutline;
  gl_Position = vec4(aPos * uScale - 1.0, 0.0, 1.0);
}
)";
// Three variants of one program: plain colour, the glyph atlas, a textured image. A software
// rasteriser runs both sides of a branch, so a plain panel drawn by a program that can sample
// would pay for the texture lookup on every pixel.
const char* const kFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vOutline;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
#if defined(SOLID)
  fragColor = vColor;
#elif defined(ATLAS)
  // r: the glyph's coverage, g: its outline's.
  vec2 c = texture(uTex, vUv).rg;
  float a = c.r * vColor.a, o = c.g * vOutline.a * (1.0 - a);  // the glyph over its outline
  float total = a + o;
  fragColor = total > 0.0 ? vec4((vColor.rgb * a + vOutline.rgb * o) / total, total) : vec4(0.0);
#else
  fragColor = texture(uTex, vUv) * vColor;
#endif
}
)";
const char* const kVariantDefines[] = {"#define SOLID 1\n", "#define ATLAS 1\n", ""};
}  // namespace

std::vector<UiRun> SplitRuns(const ui::UiDrawList& list) {
  std::vector<UiRun> runs;
  for (const ui::UiBatch& b : list.batches)
    for (int i = b.firstIndex; i + 3 <= b.firstIndex + b.indexCount; i += 3) {
      // The first vertex speaks for the whole triangle. Solid is tested before the texture, so a
      // plain triangle inside an image batch still goes to the program without a lookup.
      const UiRun::Kind kind = ui::IsSolid(list.vertices[list.indices[static_cast<size_t>(i)]]) ? UiRun::Solid
                               : b.texture                                                        ? UiRun::Image
                                                                                                  : UiRun::Atlas;
      // Runs can span batches: solid batches at indices 0-5 and 6-11 with the same texture become
      // one run of 12. A gap in the indices starts a new run, since a draw call covers one
      // unbroken range.
      if (runs.empty() || runs.back().kind != kind || runs.back().texture != b.texture ||
          runs.back().firstIndex + runs.back().indexCount != i)
        runs.push_back({kind, b.texture, i, 0});
      runs.back().indexCount += 3;
    }
  return runs;
}

// Needs the GL context current if Init has run; otherwise the names are all 0 and no GL call is
// made.
UiPass::~UiPass() {
  for (GLuint p : programs_)
    if (p) glDeleteProgram(p);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (atlas_) glDeleteTextures(1, &atlas_);
}

bool UiPass::Init() {
  // There is one attempt only: after a failure, later calls return false here without building or
  // logging again each frame.
  if (tried_) return programs_[0] && programs_[1] && programs_[2];
  tried_ = true;
  for (int k = 0; k < 3; ++k) {
    programs_[k] = BuildProgram(kVertex, std::string("#version 330 core\n") + kVariantDefines[k] + kFragment, error_);
    if (!programs_[k]) {
      Log::Error("UI: " + error_);
      return false;
    }
    scaleLocs_[k] = glGetUniformLocation(programs_[k], "uScale");
    glUseProgram(programs_[k]);
    glUniform1i(glGetUniformLocation(programs_[k], "uTex"), 0);
  }
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The index buffer binding is stored in the vertex array, so it must be made while vao_ is
  // bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  const auto stride = static_cast<GLsizei>(sizeof(ui::UiVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ui::UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ui::UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ui::UiVertex, rgba)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(ui::UiVertex, outline)));
  glBindVertexArray(0);

  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

int UiPass::Draw(int width, int height, double unscaledTime,
                 const std::function<GLuint(const TextureRef&)>& texture) {
  ui::BuildDrawList(list_, unscaledTime);
  if (list_.batches.empty() || !Init()) return 0;

  ui::GlyphAtlas& atlas = ui::GlyphAtlas::Shared();
  glActiveTexture(GL_TEXTURE0);
  if (atlas.version() != atlasVersion_) {
    atlasVersion_ = atlas.version();
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // Texels are two bytes and rows are read tightly packed; 4 is GL's default, put back below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, ui::GlyphAtlas::kSize, ui::GlyphAtlas::kSize, 0, GL_RG,
                 GL_UNSIGNED_BYTE, atlas.pixels().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The minifying filter reads mipmaps, and the upload replaces only level 0.
    glGenerateMipmap(GL_TEXTURE_2D);
  }

  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 1 *
  // 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const glm::vec2 canvas = ui::Canvas::Size();
  for (int k = 0; k < 3; ++k) {
    glUseProgram(programs_[k]);
    glUniform2f(scaleLocs_[k], 2.0f / canvas.x, 2.0f / canvas.y);
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list_.vertices.size() * sizeof(ui::UiVertex)),
               list_.vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list_.indices.size() * sizeof(std::uint32_t)),
               list_.indices.data(), GL_STREAM_DRAW);
  int calls = 0;
  GLuint bound = 0;
  for (const UiRun& r : SplitRuns(list_)) {
    glUseProgram(programs_[r.kind]);
    if (r.kind != UiRun::Solid) {
      const GLuint t = r.kind == UiRun::Image ? texture(r.texture) : atlas_;
      if (t != bound) glBindTexture(GL_TEXTURE_2D, bound = t);
    }
    // The offset is in bytes: a run starting at index 6 begins at byte 24.
    glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::size_t>(r.firstIndex) * sizeof(std::uint32_t)));
    ++calls;
  }
  glBindVertexArray(0);
  // Culling stays off, and the viewport and blend function stay as set above, so later drawing
  // must set its own.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  return calls;
}

}  // namespace platform::gl
