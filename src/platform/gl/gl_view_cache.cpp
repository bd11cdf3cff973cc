/*
 * Keeps, per camera, a picture larger than the viewport and copies the visible part out of it. For
 * finds the camera's entry, Prepare sizes its textures, Widened gives the matrix to draw the
 * picture with, Offset tells where a later view lies in it, and CopyOut puts that part on the
 * target. An entry's signature of 0 means no picture is held, so resizing and freeing both set it
 * to 0. Entries do not delete their GL objects when destroyed, so Free must run before one is
 * dropped or reset.
 */
#include "platform/gl/gl_view_cache.h"

#include "platform/gl/gl_resources.h"
#include "platform/log.h"

namespace platform::gl {

void Signature::Add(const TextureRef& t) {
  // The pointer goes in before the null test, so gaining or losing a texture changes the hash.
  Add(t.get());
  if (!t) return;
  if (t->renderTarget) Refuse();
  Add(t->version);
}

void Signature::Add(const Material& m) {
  Add(&m);
  Add(m.shader.get());
  Add(m.color);
  Add(m.mainTextureOffset);
  Add(m.mainTextureScale);
  Add(m.emission);
  Add(m.specular);
  Add(m.shininess);
  Add(m.mainTexture);
  for (int i = 0; i < 4; ++i) {
    Add(m.terrainLayers[i]);
    Add(m.terrainTileMetres[i]);
  }
  for (const auto& [name, tex] : m.textures) {
    Add(name);
    Add(tex);
  }
  for (const auto& [name, v] : m.floats) {
    Add(name);
    Add(v);
  }
}

namespace {

// One triangle over the viewport; each pixel takes the picture's pixel at the same place plus
// the offset, colour and depth, unfiltered.
const char* const kCopyVertexSource = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kCopyFragmentSource = R"(#version 330 core
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform ivec2 uOffset;  // the picture's pixel for the target's pixel (0, 0)
out vec4 fragColor;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) + uOffset;
  fragColor = texelFetch(uColor, p, 0);
  gl_FragDepth = texelFetch(uDepth, p, 0).r;
}
)";

}  // namespace

ViewCache::~ViewCache() {
  for (auto& [camera, e] : entries_) Free(e);
  if (copyProgram_) glDeleteProgram(copyProgram_);
  if (copyVao_) glDeleteVertexArrays(1, &copyVao_);
}

bool ViewCache::EnsureCopyProgram() {
  // A failed build is remembered, so it is logged once and CopyOut uses its blit from then on.
  if (copyProgram_ || copyFailed_) return copyProgram_ != 0;
  std::string error;
  copyProgram_ = BuildProgram(kCopyVertexSource, kCopyFragmentSource, error);
  if (!copyProgram_) {
    copyFailed_ = true;
    Log::Error("Renderer: kept-view copy: " + error);
    return false;
  }
  glUseProgram(copyProgram_);
  glUniform1i(glGetUniformLocation(copyProgram_, "uColor"), 0);
  glUniform1i(glGetUniformLocation(copyProgram_, "uDepth"), 1);
  copyOffset_ = glGetUniformLocation(copyProgram_, "uOffset");
  glGenVertexArrays(1, &copyVao_);
  return true;
}

bool ViewCache::Serves(const Camera& camera) {
  return camera.orthographic && !camera.targetTexture && camera.clearFlags != CameraClearFlags::Nothing;
}

ViewCache::Entry& ViewCache::For(Camera& camera) {
  Entry& e = entries_[&camera];
  if (e.camera.Get() != &camera) {  // new, or a gone camera's address reused
    Free(e);
    e = Entry{};
    e.camera = Handle<Camera>(&camera);
  }
  return e;
}

bool ViewCache::Prepare(Entry& e, int w, int h) {
  if (e.fbo && e.width == w && e.height == h) return true;
  e.width = w;
  e.height = h;
  // The resized textures hold no picture yet, so the old signature must not match any more.
  e.signature = 0;
  const bool complete = StoreColorDepthTextures(e.fbo, e.color, e.depth, w, h);
  if (!complete) {
    Free(e);
    e.refused = true;
  }
  return complete;
}

glm::mat4 ViewCache::Widened(const glm::mat4& viewProj, int w, int h) {
  const int m = Margin(w, h);
  // For 200 x 100 the margin is 100 and k is (200/400, 100/300): the view's right edge goes from 1
  // to 0.5, which is pixel 300 of 400.
  const glm::vec3 k(static_cast<float>(w) / static_cast<float>(w + 2 * m), static_cast<float>(h) / static_cast<float>(h + 2 * m), 1.0f);
  glm::mat4 s(1.0f);
  s[0][0] = k.x;
  s[1][1] = k.y;
  return s * viewProj;
}

bool ViewCache::Offset(const glm::mat4& keptViewProj, const glm::mat4& viewProj, int w, int h, glm::ivec2& at) {
  const int m = Margin(w, h);
  // A world point at the view's lower left corner, and where the kept picture has it.
  const glm::mat4 back = glm::inverse(viewProj);
  const glm::vec4 corner = back * glm::vec4(-1.0f, -1.0f, 0.0f, 1.0f);
  const glm::vec4 clip = keptViewProj * (corner / corner.w);
  // For the same 200 x 100, an unmoved view gives (100, 100) and one moved five pixels right gives
  // (105, 100). Only this corner is compared, so zoom and rotation must be the same in both
  // matrices.
  const glm::vec2 px = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(w + 2 * m, h + 2 * m);
  const glm::vec2 whole = glm::round(px);
  if (glm::any(glm::greaterThan(glm::abs(px - whole), glm::vec2(0.02f)))) return false;
  at = glm::ivec2(whole);
  return at.x >= 0 && at.y >= 0 && at.x <= 2 * m && at.y <= 2 * m;
}

void ViewCache::CopyOut(const Entry& e, GLuint target, const glm::ivec4& vp, glm::ivec2 from) {
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(vp.x, vp.y, vp.z, vp.w);
  if (!EnsureCopyProgram()) {
    glDisable(GL_SCISSOR_TEST);  // it would clip the blit
    // Only the read side moves to the picture; the draw side stays on target from the bind above.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, e.fbo);
    glBlitFramebuffer(from.x, from.y, from.x + vp.z, from.y + vp.w, vp.x, vp.y, vp.x + vp.z, vp.y + vp.w,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(vp.x, vp.y, vp.z, vp.w);
  glEnable(GL_DEPTH_TEST);
  // Depth is written only while the depth test is on, so it is enabled but set to pass everywhere.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(copyProgram_);
  // With from.x = 100 and vp.x = 600 the offset is -500, so target pixel 600 reads picture pixel
  // 100.
  glUniform2i(copyOffset_, from.x - vp.x, from.y - vp.y);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, e.depth);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, e.color);
  // The core profile needs a vertex array bound even though the vertices come from gl_VertexID
  // alone.
  glBindVertexArray(copyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthFunc(GL_LEQUAL);
}

void ViewCache::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.camera) {
      Free(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ViewCache::Free(Entry& e) {
  if (e.fbo) glDeleteFramebuffers(1, &e.fbo);
  if (e.color) glDeleteTextures(1, &e.color);
  if (e.depth) glDeleteTextures(1, &e.depth);
  // With the names zeroed, a second call deletes nothing.
  e.fbo = e.color = e.depth = 0;
  e.width = e.height = 0;
  e.signature = 0;
}

}  // namespace platform::gl
