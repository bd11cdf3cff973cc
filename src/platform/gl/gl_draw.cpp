// Drawing one camera's items: uniforms, render state, textures and the draw calls.
#include "platform/gl/gl_renderer_impl.h"

#include <cstdio>
#include <cstdlib>

#include <glm/gtc/type_ptr.hpp>

#include "platform/time.h"

namespace platform::gl {

// Uploads the values that stay fixed for one camera, once per program: the program keeps the stamp
// it was last filled under and returns early while it equals cameraStamp. The program must already
// be bound, because glUniform writes to the bound one. A change to pass under an unchanged stamp
// does not reach programs already filled.
void GlRenderer::Impl::SetCameraUniforms(Program& p) {
  if (p.cameraStamp == cameraStamp) return;
  p.cameraStamp = cameraStamp;
  const RenderSettings& rs = RenderSettings::Current();
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(pass.viewProj));
  glUniform3fv(p.cameraPos, 1, glm::value_ptr(pass.cameraPos));
  // The x component carries the fog mode, or 0 when either the settings or this pass turns fog
  // off.
  glm::vec4 fog(rs.fog && pass.fog ? static_cast<float>(rs.fogMode) : 0.0f, rs.fogStart, rs.fogEnd, rs.fogDensity);
  glUniform4fv(p.fog, 1, glm::value_ptr(fog));
  if (p.features & kFeatureLit) {
    glUniform3fv(p.sunDir, 1, glm::value_ptr(pass.sunDir));
    glUniform3fv(p.sunColor, 1, glm::value_ptr(pass.sunColor));
    glm::vec3 sky = rs.ambientSky * rs.ambientIntensity, ground = rs.ambientGround * rs.ambientIntensity;
    glUniform3fv(p.ambSky, 1, glm::value_ptr(sky));
    glUniform3fv(p.ambGround, 1, glm::value_ptr(ground));
  }
  if (p.features & kFeatureShadows) {
    glUniformMatrix4fv(p.shadowMat, 1, GL_FALSE, glm::value_ptr(pass.shadowMat));
    glUniform1f(p.shadowStrength, pass.shadowStrength);
    // Size of one shadow texel in texture coordinates, 1/2048 for a 2048 map; the max avoids
    // dividing by zero while there is no map size yet.
    glUniform1f(p.shadowTexel, 1.0f / static_cast<float>(std::max(shadowSize, 1)));
  }
  if (p.features & kFeaturePointLights) {
    // Four lights are uploaded whatever the count, so both pass arrays must hold at least four
    // entries; pointCount says how many are in use.
    glUniform4fv(p.pointPos, 4, glm::value_ptr(pass.pointPos[0]));
    glUniform3fv(p.pointColor, 4, glm::value_ptr(pass.pointColor[0]));
    glUniform1i(p.pointCount, pass.pointCount);
  }
  if (p.features & kFeatureReflection) {
    glm::vec4 vp(pass.viewport);
    glUniform4fv(p.viewport, 1, glm::value_ptr(vp));
  }
}

// Issues GL calls only where the wanted state differs from blendState, depthWrite or cullState.
// Code that changes these GL states directly leaves the cached values wrong until they are reset.
void GlRenderer::Impl::ApplyState(const Material& m, DrawKind kind) {
  const Shader* s = m.shader.get();
  BlendMode blend = s ? s->blend : BlendMode::Opaque;
  // Trails and text must blend even under an opaque shader, so anything but Additive becomes Alpha
  // for them.
  if (kind == DrawKind::Trail || kind == DrawKind::Text) blend = blend == BlendMode::Additive ? blend : BlendMode::Alpha;
  if (static_cast<int>(blend) != blendState) {
    blendState = static_cast<int>(blend);
    if (blend == BlendMode::Opaque) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      // Alpha has its own factors so that coverage builds up in the target: 0.5 drawn over 0.5
      // gives 0.5 + 0.5 * 0.5 = 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, blend == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                          GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  bool writeDepth = s ? s->writesDepth : true;
  // Overlapping transparent quads would hide each other if they wrote depth; transparent meshes
  // keep the shader's choice.
  if (m.IsTransparent() && kind != DrawKind::Mesh) writeDepth = false;
  if (static_cast<int>(writeDepth) != depthWrite) {
    depthWrite = writeDepth ? 1 : 0;
    glDepthMask(writeDepth ? GL_TRUE : GL_FALSE);
  }
  const bool twoSided = (s && s->twoSided) || kind != DrawKind::Mesh;
  // 0 is culling off, 1 clockwise fronts, 2 counter-clockwise fronts. The cached value includes
  // the winding, so switching between a normal and an inverted pass still updates glFrontFace.
  const int cull = twoSided ? 0 : (pass.invertCulling ? 2 : 1);
  if (cull != cullState) {
    cullState = cull;
    if (twoSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glFrontFace(pass.invertCulling ? GL_CCW : GL_CW);
    }
  }
}

// Particles, trails and text: their geometry for this frame's pass, into `scratch`.
void GlRenderer::Impl::BuildDynamic(const Item& it) {
  scratch.Clear();
  if (it.kind == DrawKind::Particles)
    BuildParticles(static_cast<const ParticleSystem&>(*it.renderer), pass.camRight, pass.camUp, scratch);
  else if (it.kind == DrawKind::Trail)
    BuildTrail(static_cast<const TrailRenderer&>(*it.renderer), pass.cameraPos, Time::GameTime(), scratch);
  else
    BuildText(static_cast<const TextMesh&>(*it.renderer), font, scratch);
}

// Binds the program before any uniform is set, then applies state, uniforms and textures, and
// builds dynamic geometry last. Uniform values live in the program object and survive switching
// programs, which is why the cache of uploaded values is kept per program in p.last.
void GlRenderer::Impl::Draw(const Item& it, Program& p) {
  Material& m = *it.material;
  UseProgram(p.id);
  SetCameraUniforms(p);
  ApplyState(m, it.kind);
  Program::Last& last = p.last;
  const glm::mat4& model = it.model;
  // The flag forces the first upload, when modelMatrix holds nothing that was ever sent. The
  // normal matrix depends on the model matrix alone, so one test covers both.
  if (!last.model || last.modelMatrix != model) {
    last.model = true;
    last.modelMatrix = model;
    glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(model));
    // The inverse transpose keeps normals perpendicular under uneven scale: a scale of (2, 1, 1)
    // turns into (0.5, 1, 1) for normals.
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, glm::value_ptr(nm));
  }
  const RenderSettings& rs = RenderSettings::Current();
  const bool additive = m.shader && m.shader->blend == BlendMode::Additive;
  const glm::vec4 st(m.mainTextureScale, m.mainTextureOffset);
  // Additive surfaces fade towards black, which adds nothing; the real fog colour would brighten
  // whatever lies behind them.
  const glm::vec3 fogColor = additive ? glm::vec3(0.0f) : rs.fogColor;
  const float shininess = std::max(m.shininess, 1.0f);
  if (!last.material || last.st != st || last.color != m.color || last.emission != m.emission ||
      last.fogColor != fogColor || last.specular != m.specular || last.shininess != shininess) {
    last.material = true;
    last.st = st;
    last.color = m.color;
    last.emission = m.emission;
    last.fogColor = fogColor;
    last.specular = m.specular;
    last.shininess = shininess;
    glUniform4fv(p.texST, 1, glm::value_ptr(st));
    glUniform4fv(p.color, 1, glm::value_ptr(m.color));
    glUniform3fv(p.emission, 1, glm::value_ptr(m.emission));
    glUniform3fv(p.fogColor, 1, glm::value_ptr(fogColor));
    if (p.features & kFeatureLit) {
      glUniform1f(p.specular, m.specular);
      glUniform1f(p.shininess, shininess);
    }
  }
  GLuint tex;
  // Before the font's first Init this name is still 0; the bind after BuildDynamic supplies the
  // real texture.
  if (it.kind == DrawKind::Text) tex = font.texture();
  else if (it.kind == DrawKind::Particles && !m.mainTexture) tex = textures.SoftDot();
  else tex = textures.Get(m.mainTexture);
  if (it.kind == DrawKind::Text) Forget(), UseProgram(p.id);  // the atlas may have bound itself
  BindTexture(0, tex);
  if (p.features & kFeatureTerrain) {
    float tile[4];
    for (int i = 0; i < 4; ++i) {
      // Texture units are fixed: 0 main, 1 to 4 terrain layers, 5 shadow map, 6 reflection.
      // Another texture needs a unit outside these.
      BindTexture(1 + i, textures.Get(m.terrainLayers[i]));
      tile[i] = std::max(m.terrainTileMetres[i], 0.01f);
    }
    if (!std::equal(tile, tile + 4, last.layerTile)) {
      std::copy(tile, tile + 4, last.layerTile);
      glUniform4fv(p.layerTile, 1, tile);
    }
  }
  if (p.features & kFeatureShadows) BindTexture(5, shadowTex);
  if (p.features & kFeatureReflection) {
    BindTexture(6, textures.Get(m.GetTexture("_ReflectionTex")));
    glUniform1f(p.reflectAmount, m.GetFloat("_ReflectionStrength", 0.5f));
  }

  long long tris = 0;
  switch (it.kind) {
    case DrawKind::Mesh:
      glBindVertexArray(it.mesh->vao);
      glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
      // The element buffer binding belongs to the bound vertex array, so leaving the mesh's bound
      // would let a later index buffer bind overwrite it.
      glBindVertexArray(0);
      tris = it.mesh->indexCount / 3;
      break;
    case DrawKind::Particles:
    case DrawKind::Trail:
    case DrawKind::Text:
      BuildDynamic(it);
      if (it.kind == DrawKind::Text) {  // the atlas may have grown while the text was laid out
        Forget();
        UseProgram(p.id);
        BindTexture(0, font.texture());
      }
      stream.Draw(scratch.vertices, scratch.indices);
      tris = static_cast<long long>(scratch.indices.size() / 3);
      break;
  }
  // An empty text or a trail with fewer than two points yields no triangles and is not counted as
  // a draw call.
  if (tris > 0) {
    ++stats.drawCalls;
    stats.triangles += tris;
  }
}

// Clears the camera's viewport of `target` and draws the sorted items into it.
void GlRenderer::Impl::DrawItems(const Camera& cam, GLuint target, const glm::ivec4& vp, const std::vector<Item>& opaque,
               const std::vector<Item>& transparent, bool clear) {
  Forget();
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(vp.x, vp.y, vp.z, vp.w);
  glScissor(vp.x, vp.y, vp.z, vp.w);
  // glClear ignores the viewport but obeys the scissor, which keeps the clear inside this camera's
  // rectangle.
  glEnable(GL_SCISSOR_TEST);
  // Clearing depth obeys the depth mask, and an earlier transparent item may have left it off.
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Without clear the camera draws over the colour and depth already there, whatever its own flags
  // say.
  switch (clear ? cam.clearFlags : CameraClearFlags::Nothing) {
    case CameraClearFlags::Skybox:
      glClear(GL_DEPTH_BUFFER_BIT);  // the sky goes in after the opaque geometry, where it is still clear
      break;
    case CameraClearFlags::SolidColor:
      glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Depth:
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Nothing:
      break;
  }
  const long long before = stats.triangles;
  int sinceFlush = 0;
  for (const Item& it : opaque) {
    if (Program* p = ProgramFor(it.features)) Draw(it, *p);
    // Hands the commands over in batches, so the driver can start on them while later items are
    // still being issued.
    if (++sinceFlush == kDrawsPerFlush) {
      glFlush();
      sinceFlush = 0;
    }
  }
  // Drawn before the transparent items so that they blend over the sky.
  if (clear && cam.clearFlags == CameraClearFlags::Skybox) DrawSky(cam, vp);
  const long long afterOpaque = stats.triangles;
  for (const Item& it : transparent)
    if (Program* p = ProgramFor(it.features)) Draw(it, *p);
  static const bool debug = std::getenv("SLIP_RENDER_DEBUG") != nullptr;
  if (debug)
    std::fprintf(stderr, "camera %s: %zu opaque items %lld tris, %zu transparent %lld tris\n", cam.gameObject()->name.c_str(),
                 opaque.size(), afterOpaque - before, transparent.size(), stats.triangles - afterOpaque);
}

}  // namespace platform::gl
