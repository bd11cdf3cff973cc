// The sky behind the opaque geometry, and the coverage test drawn with the same triangle.
#include "platform/gl/gl_renderer_impl.h"

#include <cmath>

#include <glm/gtc/type_ptr.hpp>

namespace platform::gl {

// A full-screen triangle on the far plane: with the depth test it fills only the pixels no
// opaque geometry covered.
void GlRenderer::Impl::DrawSky(const Camera& cam) {
  const RenderSettings& rs = RenderSettings::Current();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  Forget();
  UseProgram(skyProgram);
  glm::mat4 inv = glm::inverse(pass.viewProj);
  glUniformMatrix4fv(skyInv, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(skyTop, 1, glm::value_ptr(rs.skyTop));
  glUniform3fv(skyHorizon, 1, glm::value_ptr(rs.skyHorizon));
  glUniform3fv(skyGround, 1, glm::value_ptr(rs.skyGround));
  glUniform3fv(skySunDir, 1, glm::value_ptr(pass.sunDir));
  glUniform3fv(skySunColor, 1, glm::value_ptr(pass.sunColor));
  float cosR = rs.sunDiscSize > 0 ? std::cos(glm::radians(rs.sunDiscSize * 0.5f)) : 2.0f;
  glUniform1f(skySunCos, cosR);
  BindTexture(0, skyClouds);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  ++stats.drawCalls;
  ++stats.triangles;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  Forget();
}

// Whether everything drawn so far into the bound framebuffer's viewport left no pixel at the
// cleared depth. Waits for the rasteriser; only for a picture about to be kept.
bool GlRenderer::Impl::Covered() {
  if (!coverQuery) glGenQueries(1, &coverQuery);
  Forget();
  UseProgram(skyProgram);  // its triangle lies on the far plane
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBeginQuery(GL_ANY_SAMPLES_PASSED, coverQuery);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glEndQuery(GL_ANY_SAMPLES_PASSED);
  GLuint any = 1;
  glGetQueryObjectuiv(coverQuery, GL_QUERY_RESULT, &any);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  Forget();
  return any == 0;
}

}  // namespace platform::gl
