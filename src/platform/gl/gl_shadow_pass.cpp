// The sun's shadow map: one depth pass from a box ahead of the camera.
#include "platform/gl/gl_renderer_impl.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace platform::gl {

void GlRenderer::Impl::EnsureShadowMap(int size) {
  // The texture is kept while the size stays the same; a new size replaces it but keeps the
  // framebuffer, which is attached to the new one below.
  if (shadowTex && shadowSize == size) return;
  if (shadowTex) glDeleteTextures(1, &shadowTex);
  if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
  shadowSize = size;
  glGenTextures(1, &shadowTex);
  glBindTexture(GL_TEXTURE_2D, shadowTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Comparison mode is what the main shader's sampler2DShadow needs: a lookup returns how much of
  // the texel footprint is lit, not a depth, and linear filtering blends those results.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
  // With no colour attachment, the draw and read buffers must be off for the framebuffer to count
  // as complete.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
}

bool GlRenderer::Impl::WantsShadows(const Camera& cam, Light*& sun) const {
  // The caller's sun is set even when the answer is false, and may be null.
  sun = FindSun();
  return sun && sun->shadows != LightShadows::None && cam.renderShadows &&
         RenderSettings::Current().shadowDistance > 0 && !cam.orthographic;
}

// In drawing order: a camera ahead of it that draws a map of its own would overwrite it.
void GlRenderer::Impl::DrawShadowsFirst(const std::vector<Camera*>& cams) {
  // Cleared first, so that a map from an earlier frame is not taken for this one's when no camera
  // draws one here.
  shadowMap.camera = nullptr;
  for (Camera* c : cams) {
    Light* sun = nullptr;
    if (!WantsShadows(*c, sun)) continue;
    // The first camera that wants shadows settles it: one that renders to a texture gets no early
    // map, and later cameras are not tried.
    if (!c->targetTexture) ShadowPass(*c, *sun);
    return;
  }
}

// Copies from the stored map and not from the light, so a map drawn earlier can serve again
// without another depth pass.
void GlRenderer::Impl::UseShadowMap() {
  pass.shadowMat = shadowMap.shadowMat;
  pass.shadows = true;
  pass.softShadows = shadowMap.soft;
  pass.shadowStrength = shadowMap.strength;
}

// The sun's depth from a box of shadowDistance centred ahead of the camera.
void GlRenderer::Impl::ShadowPass(Camera& cam, Light& sun) {
  const RenderSettings& rs = RenderSettings::Current();
  EnsureShadowMap(std::clamp(rs.shadowResolution, 256, 4096));
  const float dist = rs.shadowDistance;
  // With a distance of 100 the radius is 60 and the centre lies 40 ahead, so under an overhead sun
  // the box runs from 20 behind the camera to 100 in front.
  const float radius = dist * 0.6f;
  glm::vec3 fwd = cam.transform().Forward();
  fwd.y = 0;
  // A camera looking straight up or down has no horizontal direction left to normalise, so +Z
  // stands in.
  fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
  // As the camera's pass works them out (this may run before its pass begins).
  const glm::vec3 eye(glm::inverse(cam.WorldToCameraMatrix())[3]);
  glm::vec3 centre = eye + fwd * (dist * 0.4f);
  glm::vec3 toSun = -sun.transform().Forward();
  // lookAt breaks down when up is parallel to the view direction, as with a sun near the zenith.
  glm::vec3 up = std::abs(toSun.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 view = glm::lookAt(centre + toSun * (radius * 3.0f), centre, up);
  // Snap the box to whole texels so that shadow edges do not crawl as the camera moves.
  float texel = 2.0f * radius / static_cast<float>(shadowSize);
  // The world origin is moved to the nearest texel multiple in light space: with texels of 0.1, an
  // origin at 3.27 is shifted by 0.03 to 3.3.
  glm::vec4 origin = view * glm::vec4(0, 0, 0, 1);
  glm::vec2 snap(std::round(origin.x / texel) * texel - origin.x, std::round(origin.y / texel) * texel - origin.y);
  view = glm::translate(glm::mat4(1.0f), glm::vec3(snap, 0.0f)) * view;
  // The light's eye sits 3 radii from the centre, so a far plane at 6 reaches about as far behind
  // the centre as in front of it.
  glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.1f, radius * 6.0f);
  glm::mat4 lightVP = proj * view;
  glm::vec4 planes[6];
  // Casters are culled against the light's box, not the camera's view: one off screen can still
  // throw a shadow into it.
  PlanesOf(lightVP, planes);

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, shadowSize, shadowSize);
  // The scissor and the depth mask both limit glClear, so they are reset before it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths slightly away from the light, so that surfaces do not shadow themselves.
  glPolygonOffset(2.0f, 4.0f);
  Forget();
  UseProgram(shadowProgram);
  glUniformMatrix4fv(shadowViewProj, 1, GL_FALSE, glm::value_ptr(lightVP));
  for (Renderer* r : renderers) {
    if (r->castShadows == ShadowCasting::Off) continue;
    auto* mr = dynamic_cast<MeshRenderer*>(r);
    if (!mr || !(cam.cullingMask >> (r->gameObject()->layer & 31) & 1u)) continue;
    Material* m = r->material();
    // A renderer without a material still casts.
    if (m && m->IsTransparent()) continue;
    glm::vec3 lo, hi;
    if (!r->WorldBounds(lo, hi) || BoxOutside(planes, lo, hi)) continue;
    MeshFilter* f = mr->filter();
    GpuMesh* g = meshes.Get(f->mesh, stats.meshUploads);
    if (!g) continue;
    glUniformMatrix4fv(shadowModel, 1, GL_FALSE, glm::value_ptr(r->transform().LocalToWorld()));
    glBindVertexArray(g->vao);
    glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
    if (++stats.shadowDrawCalls % kDrawsPerFlush == 0) glFlush();
    ++stats.drawCalls;
    stats.triangles += g->indexCount / 3;
    stats.shadowTriangles += g->indexCount / 3;
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  Forget();
  // Column by column, this maps clip space -1..1 to the 0..1 of texture coordinates and depth: x =
  // 0.5 becomes 0.5 * 0.5 + 0.5 = 0.75. The fragment shader's range test expects that form.
  const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f);
  shadowMap.camera = &cam;
  shadowMap.shadowMat = bias * lightVP;
  shadowMap.soft = sun.shadows == LightShadows::Soft;
  shadowMap.strength = std::clamp(sun.shadowStrength, 0.0f, 1.0f);
  UseShadowMap();
}

}  // namespace platform::gl
