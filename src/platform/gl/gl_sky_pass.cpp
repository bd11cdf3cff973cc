// The sky behind the opaque geometry, and the coverage test drawn with the same triangle.
#include "platform/gl/gl_renderer_impl.h"
#include "platform/gl/gl_sky.h"

#include <cmath>

#include <glm/gtc/type_ptr.hpp>

namespace platform::gl {

// The lowest world height of what the camera sees of the ground, when it stands over the active
// terrain: the terrain with its skirts, and everything else it draws (the ground out past the
// terrain's edges, the water), so that every view ray that sinks below it has crossed the ground.
// False when the camera is not over a terrain.
bool GlRenderer::Impl::TerrainFloor(const Camera& cam, float& floorY) {
  auto seen = [&cam](const GameObject* g) { return (cam.cullingMask >> (g->layer & 31) & 1u) != 0; };
  for (Terrain* t : terrains) {
    if (!seen(t->gameObject()) || !t->materialTemplate || !t->terrainData) continue;
    const TerrainMeshes* tm = TerrainFor(t->terrainData);
    if (!tm || tm->chunks.empty()) continue;
    const glm::vec3 corner = t->GetPosition(), size = t->terrainData->size;
    if (pass.cameraPos.x < corner.x || pass.cameraPos.z < corner.z || pass.cameraPos.x > corner.x + size.x ||
        pass.cameraPos.z > corner.z + size.z)
      continue;
    float low = 1e30f;
    for (const TerrainChunk& c : tm->chunks) low = std::min(low, corner.y + c.min.y);
    for (Renderer* r : renderers) {
      glm::vec3 lo, hi;
      if (seen(r->gameObject()) && r->WorldBounds(lo, hi)) low = std::min(low, lo.y);
    }
    floorY = low;
    return true;
  }
  return false;
}

// The rows of the viewport the sky can show in, from `bottom` (pixels above the viewport's
// lowest row) up; false when it shows in none. Over a terrain the rows below a line are all
// covered by the ground (SkyBottomRow), and the sky's triangle need not visit them: on a software
// rasteriser each costs a depth test for nothing.
bool GlRenderer::Impl::SkyRows(const Camera& cam, const glm::ivec4& vp, int& bottom) {
  bottom = 0;
  float floorY = 0.0f;
  if (cam.orthographic || !TerrainFloor(cam, floorY)) return true;
  bottom = SkyBottomRow(pass.viewProj, pass.cameraPos, pass.camUp, cam.farClipPlane, floorY, vp.w);
  return bottom < vp.w;
}

// A full-screen triangle on the far plane: with the depth test it fills only the pixels no
// opaque geometry covered, and only in the rows the sky can show in.
void GlRenderer::Impl::DrawSky(const Camera& cam, const glm::ivec4& vp) {
  int bottom = 0;
  if (!SkyRows(cam, vp, bottom)) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(vp.x, vp.y + bottom, vp.z, vp.w - bottom);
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
  glScissor(vp.x, vp.y, vp.z, vp.w);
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
