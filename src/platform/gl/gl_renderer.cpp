#include "platform/gl/gl_renderer.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_dynamic.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_shaders.h"
#include "platform/gl/gl_sky.h"
#include "platform/gl/gl_terrain.h"
#include "platform/gl/gl_ui_pass.h"
#include "platform/gl/gl_view_cache.h"
#include "platform/log.h"
#include "platform/png.h"
#include "platform/scene.h"
#include "platform/terrain.h"
#include "platform/time.h"

namespace platform::gl {

namespace {

enum class DrawKind { Mesh, Particles, Trail, Text };

struct Item {
  Renderer* renderer = nullptr;
  Material* material = nullptr;
  DrawKind kind = DrawKind::Mesh;
  GpuMesh* mesh = nullptr;
  unsigned features = 0;
  float distance = 0;  // camera to bounds centre, for sorting
  glm::mat4 model{1.0f};
  bool receiveShadows = true;
};

bool BoxOutside(const glm::vec4 planes[6], const glm::vec3& lo, const glm::vec3& hi) {
  for (int i = 0; i < 6; ++i) {
    const glm::vec4& p = planes[i];
    glm::vec3 v(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
    if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return true;
  }
  return false;
}

void PlanesOf(const glm::mat4& m, glm::vec4 out[6]) {
  glm::vec4 row[4];
  for (int i = 0; i < 4; ++i) row[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  out[0] = row[3] + row[0];
  out[1] = row[3] - row[0];
  out[2] = row[3] + row[1];
  out[3] = row[3] - row[1];
  out[4] = row[3] + row[2];
  out[5] = row[3] - row[2];
}

// llvmpipe's threads start on queued work only once it is flushed: the shadow and opaque passes
// are handed over in pieces of this many draws, so that they shade while this thread is still
// transforming and binning the next.
constexpr int kDrawsPerFlush = 24;

// llvmpipe's draw module allocates and frees vertex buffers around every draw call. With glibc's
// default thresholds each free hands the top of the heap back to the kernel and the next draw
// faults it in again: that cost the main thread a third of its frame. Keep some tens of MB.
void KeepHeapTop() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 8 << 20);
#endif
}

Light* FindSun(const std::vector<Light*>& lights) {
  if (Light* s = RenderSettings::Current().sun.Get(); s && s->IsActiveAndEnabled()) return s;
  for (Light* l : lights)
    if (l->type == LightType::Directional) return l;
  return nullptr;
}

}  // namespace

struct GlRenderer::Impl {
  int width = 0, height = 0;
  GLuint fbo = 0, color = 0, depth = 0;
  std::string error;
  RenderStats stats;
  MeshCache meshes;
  TextureCache textures;
  StreamBuffer stream;
  FontAtlas font;
  UiPass ui;
  DynamicGeometry scratch;
  std::unordered_map<unsigned, Program> programs;
  GLuint shadowProgram = 0, skyProgram = 0, emptyVao = 0;
  GLint shadowModel = -1, shadowViewProj = -1;
  GLint skyInv = -1, skyTop = -1, skyHorizon = -1, skyGround = -1, skySunDir = -1, skySunColor = -1, skySunCos = -1;
  GLuint shadowFbo = 0, shadowTex = 0, skyClouds = 0, coverQuery = 0;
  ViewCache views;
  int shadowSize = 0;
  int cameraStamp = 0;
  bool inFrame = false;
  bool frameHasDrawn = false;
  std::vector<Renderer*> renderers;
  std::vector<Light*> lights;
  std::vector<Terrain*> terrains;
  std::unordered_map<const TerrainData*, TerrainMeshes> terrainMeshes;

  TerrainMeshes* TerrainFor(const TerrainDataRef& data) {
    if (!data) return nullptr;
    TerrainMeshes& t = terrainMeshes[data.get()];
    if (t.data.lock() != data || t.version != data->version()) {
      t.data = data;
      BuildTerrainMeshes(*data, t);
    }
    return &t;
  }

  // What is bound now, so that runs of draws sharing a program, textures and render state make no
  // calls. Forget() after anything that binds behind our back (the shadow pass, text atlases,
  // nested camera passes, program creation).
  GLuint boundProgram = 0;
  GLuint boundTex[8] = {};
  int activeUnit = -1;
  std::uint64_t texBinds = ~0ull;
  int blendState = -1, depthWrite = -1, cullState = -1;  // -1 unknown
  void Forget() {
    boundProgram = 0;
    std::fill(std::begin(boundTex), std::end(boundTex), 0u);
    activeUnit = -1;
    blendState = depthWrite = cullState = -1;
  }
  void UseProgram(GLuint id) {
    if (boundProgram == id) return;
    glUseProgram(id);
    boundProgram = id;
  }
  void BindTexture(int unit, GLuint tex) {
    if (textures.bindCount() != texBinds) {  // an upload bound something on the active unit
      texBinds = textures.bindCount();
      std::fill(std::begin(boundTex), std::end(boundTex), 0u);
      activeUnit = -1;
    }
    if (boundTex[unit] == tex && tex != 0) return;
    if (activeUnit != unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      activeUnit = unit;
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    boundTex[unit] = tex;
  }

  // Per camera pass state (saved around nested passes).
  struct Pass {
    glm::mat4 viewProj{1.0f}, shadowMat{1.0f};
    glm::vec3 cameraPos{0.0f}, camRight{1, 0, 0}, camUp{0, 1, 0};
    bool shadows = false;
    bool softShadows = false;
    float shadowStrength = 0.0f;
    glm::vec3 sunDir{0, 1, 0}, sunColor{0.0f};
    int pointCount = 0;
    glm::vec4 pointPos[4];
    glm::vec3 pointColor[4];
    glm::ivec4 viewport{0};
    GLuint target = 0;
    bool invertCulling = false;
    bool fog = true;  // overviews (orthographic) see the ground from far above: no fog
  } pass;

  Program* ProgramFor(unsigned features) {
    auto it = programs.find(features);
    if (it != programs.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    std::string err;
    Forget();  // building a program binds it
    if (!MakeMainProgram(features, p, err)) {
      Log::Errorf("Renderer: shader variant {:#x}: {}", features, err);
      programs[features] = Program{};
      return nullptr;
    }
    return &(programs[features] = p);
  }

  void Gather() {
    renderers.clear();
    lights.clear();
    terrains.clear();
    for (Renderer* r : Renderer::allRenderers())
      if (!r->IsDestroying() && !r->gameObject()->IsDestroying()) renderers.push_back(r);
    for (Light* l : Light::allLights())
      if (!l->IsDestroying() && !l->gameObject()->IsDestroying()) lights.push_back(l);
    if (Terrain* t = Terrain::activeTerrain(); t && t->IsActiveAndEnabled()) terrains.push_back(t);
    for (auto it = terrainMeshes.begin(); it != terrainMeshes.end();)
      it = it->second.data.expired() ? terrainMeshes.erase(it) : std::next(it);
  }

  void EnsureShadowMap(int size) {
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }

  // The sun's depth from a box of shadowDistance centred ahead of the camera.
  void ShadowPass(Camera& cam, Light& sun) {
    const RenderSettings& rs = RenderSettings::Current();
    EnsureShadowMap(std::clamp(rs.shadowResolution, 256, 4096));
    const float dist = rs.shadowDistance;
    const float radius = dist * 0.6f;
    glm::vec3 fwd = cam.transform().Forward();
    fwd.y = 0;
    fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
    glm::vec3 centre = pass.cameraPos + fwd * (dist * 0.4f);
    glm::vec3 toSun = pass.sunDir;
    glm::vec3 up = std::abs(toSun.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::mat4 view = glm::lookAt(centre + toSun * (radius * 3.0f), centre, up);
    // Snap the box to whole texels so that shadow edges do not crawl as the camera moves.
    float texel = 2.0f * radius / static_cast<float>(shadowSize);
    glm::vec4 origin = view * glm::vec4(0, 0, 0, 1);
    glm::vec2 snap(std::round(origin.x / texel) * texel - origin.x, std::round(origin.y / texel) * texel - origin.y);
    view = glm::translate(glm::mat4(1.0f), glm::vec3(snap, 0.0f)) * view;
    glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.1f, radius * 6.0f);
    glm::mat4 lightVP = proj * view;
    glm::vec4 planes[6];
    PlanesOf(lightVP, planes);

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    Forget();
    UseProgram(shadowProgram);
    glUniformMatrix4fv(shadowViewProj, 1, GL_FALSE, glm::value_ptr(lightVP));
    for (Renderer* r : renderers) {
      if (r->castShadows == ShadowCasting::Off) continue;
      auto* mr = dynamic_cast<MeshRenderer*>(r);
      if (!mr || !(cam.cullingMask >> (r->gameObject()->layer & 31) & 1u)) continue;
      Material* m = r->material();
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
    const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f);
    pass.shadowMat = bias * lightVP;
    pass.shadows = true;
    pass.softShadows = sun.shadows == LightShadows::Soft;
    pass.shadowStrength = std::clamp(sun.shadowStrength, 0.0f, 1.0f);
  }

  // A full-screen triangle on the far plane: with the depth test it fills only the pixels no
  // opaque geometry covered.
  void DrawSky(const Camera& cam) {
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

  unsigned FeaturesOf(bool receiveShadows, const Material& m, DrawKind kind) const {
    if (kind != DrawKind::Mesh) return kFeatureVertexColor | kFeatureTexture;
    ShaderKind k = m.shader ? m.shader->kind : ShaderKind::Lit;
    unsigned f = 0;
    switch (k) {
      case ShaderKind::Lit: f = kFeatureLit; break;
      case ShaderKind::Unlit: f = 0; break;
      case ShaderKind::VertexColorAlpha: f = kFeatureVertexColor; break;
      case ShaderKind::Terrain: f = kFeatureLit | kFeatureTerrain; break;
      case ShaderKind::Particle: f = kFeatureVertexColor; break;
      case ShaderKind::Reflective: f = kFeatureLit | (m.GetTexture("_ReflectionTex") ? kFeatureReflection : 0u); break;
    }
    if (k != ShaderKind::Terrain && m.mainTexture) f |= kFeatureTexture;
    if (f & kFeatureLit) {
      if (m.shader && m.shader->twoSided) f |= kFeatureTwoSided;
      if (pass.shadows && receiveShadows) f |= kFeatureShadows | (pass.softShadows ? kFeatureSoftShadows : 0u);
      if (pass.pointCount > 0) f |= kFeaturePointLights;
    }
    return f;
  }

  void SetCameraUniforms(Program& p) {
    if (p.cameraStamp == cameraStamp) return;
    p.cameraStamp = cameraStamp;
    const RenderSettings& rs = RenderSettings::Current();
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(pass.viewProj));
    glUniform3fv(p.cameraPos, 1, glm::value_ptr(pass.cameraPos));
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
      glUniform1f(p.shadowTexel, 1.0f / static_cast<float>(std::max(shadowSize, 1)));
    }
    if (p.features & kFeaturePointLights) {
      glUniform4fv(p.pointPos, 4, glm::value_ptr(pass.pointPos[0]));
      glUniform3fv(p.pointColor, 4, glm::value_ptr(pass.pointColor[0]));
      glUniform1i(p.pointCount, pass.pointCount);
    }
    if (p.features & kFeatureReflection) {
      glm::vec4 vp(pass.viewport);
      glUniform4fv(p.viewport, 1, glm::value_ptr(vp));
    }
  }

  void ApplyState(const Material& m, DrawKind kind) {
    const Shader* s = m.shader.get();
    BlendMode blend = s ? s->blend : BlendMode::Opaque;
    if (kind == DrawKind::Trail || kind == DrawKind::Text) blend = blend == BlendMode::Additive ? blend : BlendMode::Alpha;
    if (static_cast<int>(blend) != blendState) {
      blendState = static_cast<int>(blend);
      if (blend == BlendMode::Opaque) {
        glDisable(GL_BLEND);
      } else {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, blend == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                            GL_ONE_MINUS_SRC_ALPHA);
      }
    }
    bool writeDepth = s ? s->writesDepth : true;
    if (m.IsTransparent() && kind != DrawKind::Mesh) writeDepth = false;
    if (static_cast<int>(writeDepth) != depthWrite) {
      depthWrite = writeDepth ? 1 : 0;
      glDepthMask(writeDepth ? GL_TRUE : GL_FALSE);
    }
    const bool twoSided = (s && s->twoSided) || kind != DrawKind::Mesh;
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
  void BuildDynamic(const Item& it) {
    scratch.Clear();
    if (it.kind == DrawKind::Particles)
      BuildParticles(static_cast<const ParticleSystem&>(*it.renderer), pass.camRight, pass.camUp, scratch);
    else if (it.kind == DrawKind::Trail)
      BuildTrail(static_cast<const TrailRenderer&>(*it.renderer), pass.cameraPos, Time::GameTime(), scratch);
    else
      BuildText(static_cast<const TextMesh&>(*it.renderer), font, scratch);
  }

  void Draw(const Item& it, Program& p) {
    Material& m = *it.material;
    UseProgram(p.id);
    SetCameraUniforms(p);
    ApplyState(m, it.kind);
    Program::Last& last = p.last;
    const glm::mat4& model = it.model;
    if (!last.model || last.modelMatrix != model) {
      last.model = true;
      last.modelMatrix = model;
      glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(model));
      glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(model)));
      glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, glm::value_ptr(nm));
    }
    const RenderSettings& rs = RenderSettings::Current();
    const bool additive = m.shader && m.shader->blend == BlendMode::Additive;
    const glm::vec4 st(m.mainTextureScale, m.mainTextureOffset);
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
    if (it.kind == DrawKind::Text) tex = font.texture();
    else if (it.kind == DrawKind::Particles && !m.mainTexture) tex = textures.SoftDot();
    else tex = textures.Get(m.mainTexture);
    if (it.kind == DrawKind::Text) Forget(), UseProgram(p.id);  // the atlas may have bound itself
    BindTexture(0, tex);
    if (p.features & kFeatureTerrain) {
      float tile[4];
      for (int i = 0; i < 4; ++i) {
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
    if (tris > 0) {
      ++stats.drawCalls;
      stats.triangles += tris;
    }
  }

  // Clears the camera's viewport of `target` and draws the sorted items into it.
  void DrawItems(const Camera& cam, GLuint target, const glm::ivec4& vp, const std::vector<Item>& opaque,
                 const std::vector<Item>& transparent) {
    Forget();
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(vp.x, vp.y, vp.z, vp.w);
    glScissor(vp.x, vp.y, vp.z, vp.w);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    switch (cam.clearFlags) {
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
      if (++sinceFlush == kDrawsPerFlush) {
        glFlush();
        sinceFlush = 0;
      }
    }
    if (cam.clearFlags == CameraClearFlags::Skybox) DrawSky(cam);
    const long long afterOpaque = stats.triangles;
    for (const Item& it : transparent)
      if (Program* p = ProgramFor(it.features)) Draw(it, *p);
    static const bool debug = std::getenv("SLIP_RENDER_DEBUG") != nullptr;
    if (debug)
      std::fprintf(stderr, "camera %s: %zu opaque items %lld tris, %zu transparent %lld tris\n", cam.gameObject()->name.c_str(),
                   opaque.size(), afterOpaque - before, transparent.size(), stats.triangles - afterOpaque);
  }

  // What the camera's picture depends on; 0 when it cannot be kept (it reads a render target or
  // something that changes every frame).
  std::uint64_t SignatureOf(const Camera& cam, const glm::ivec4& vp, const std::vector<Item>& opaque,
                            const std::vector<Item>& transparent) {
    const RenderSettings& rs = RenderSettings::Current();
    Signature sig;
    sig.Add(pass.viewProj);
    sig.Add(glm::ivec2(vp.z, vp.w));
    sig.Add(cam.clearFlags);
    sig.Add(cam.backgroundColor);
    sig.Add(pass.fog);
    sig.Add(rs.fog);
    sig.Add(rs.fogMode);
    sig.Add(glm::vec4(rs.fogColor, rs.fogStart));
    sig.Add(glm::vec2(rs.fogEnd, rs.fogDensity));
    sig.Add(glm::vec4(rs.skyTop, rs.sunDiscSize));
    sig.Add(rs.skyHorizon);
    sig.Add(rs.skyGround);
    sig.Add(rs.ambientSky * rs.ambientIntensity);
    sig.Add(rs.ambientGround * rs.ambientIntensity);
    sig.Add(pass.sunDir);
    sig.Add(pass.sunColor);
    sig.Add(pass.shadows);
    sig.Add(pass.pointCount);
    for (int i = 0; i < pass.pointCount; ++i) {
      sig.Add(pass.pointPos[i]);
      sig.Add(pass.pointColor[i]);
    }
    for (const std::vector<Item>* list : {&opaque, &transparent})
      for (const Item& it : *list) {
        sig.Add(it.kind);
        sig.Add(it.features);
        sig.Add(*it.material);
        if (it.features & kFeatureReflection) sig.Refuse();
        if (it.kind == DrawKind::Mesh) {
          sig.Add(it.mesh);
          sig.Add(it.mesh->version);
          sig.Add(it.mesh->indexCount);
          sig.Add(it.model);
          continue;
        }
        BuildDynamic(it);  // geometry rebuilt every frame: compare what it comes out as
        sig.Add(it.model);
        sig.Add(font.texture());
        sig.Bytes(scratch.vertices.data(), scratch.vertices.size() * sizeof(Vertex));
        sig.Bytes(scratch.indices.data(), scratch.indices.size() * sizeof(std::uint32_t));
      }
    return sig.Value();
  }

  // Whether everything drawn so far into the bound framebuffer's viewport left no pixel at the
  // cleared depth. Waits for the rasteriser; only for a picture about to be kept.
  bool Covered() {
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

  void DrawCamera(Camera& cam);
};

void GlRenderer::Impl::DrawCamera(Camera& cam) {
  GLuint target = fbo;
  if (cam.targetTexture) {
    GpuTexture* rt = textures.RenderTarget(cam.targetTexture);
    if (!rt) return;
    target = rt->fbo;
  }
  glm::ivec4 vp = cam.PixelRect();
  if (vp.z <= 0 || vp.w <= 0) return;
  Pass saved = pass;
  Camera* previous = Camera::current();
  Camera::SetCurrent(&cam);
  ++stats.cameras;

  Forget();
  pass = Pass{};
  pass.viewport = vp;
  pass.target = target;
  pass.invertCulling = cam.invertCulling;
  pass.fog = !cam.orthographic;
  glm::mat4 view = cam.WorldToCameraMatrix();
  pass.viewProj = cam.ProjectionMatrix() * view;
  glm::mat4 invView = glm::inverse(view);
  pass.cameraPos = glm::vec3(invView[3]);
  pass.camRight = glm::normalize(glm::vec3(invView[0]));
  pass.camUp = glm::normalize(glm::vec3(invView[1]));
  glm::vec4 planes[6];
  PlanesOf(pass.viewProj, planes);

  // Culling: layer, frustum, and whatever would cover less than about a pixel (a distant sign,
  // a tree at the edge of the fog), which costs the rasteriser a triangle set-up for nothing.
  // Pixels per unit of size at unit distance (perspective) or per metre (orthographic).
  const float pxScale = cam.orthographic ? static_cast<float>(vp.w) / (2.0f * std::max(cam.orthographicSize, 1e-3f))
                                         : static_cast<float>(vp.w) / (2.0f * std::tan(glm::radians(cam.fieldOfView) * 0.5f));
  constexpr float kMinPixels = 1.5f;
  std::vector<Renderer*> visible;
  visible.reserve(renderers.size());
  for (Renderer* r : renderers) {
    if (!(cam.cullingMask >> (r->gameObject()->layer & 31) & 1u)) {
      ++stats.culledByLayer;
      continue;
    }
    glm::vec3 lo, hi;
    if (!r->WorldBounds(lo, hi)) continue;
    if (BoxOutside(planes, lo, hi)) {
      ++stats.culledByFrustum;
      continue;
    }
    const float size = glm::length(hi - lo);
    const float dist = cam.orthographic ? 1.0f : glm::distance(glm::clamp(pass.cameraPos, lo, hi), pass.cameraPos);
    if (dist > 0.0f && size * pxScale < kMinPixels * dist) {
      ++stats.culledBySize;
      continue;
    }
    visible.push_back(r);
  }
  stats.visibleRenderers += static_cast<int>(visible.size());

  // Before-draw hooks, once per object, before anything of this camera is drawn. A hook may draw
  // another camera; the pass state is rebuilt afterwards.
  {
    std::unordered_set<GameObject*> seen;
    std::vector<Handle<RenderHook>> hooks;
    for (Renderer* r : visible)
      if (seen.insert(r->gameObject()).second)
        for (RenderHook* h : r->gameObject()->GetComponents<RenderHook>())
          if (h->IsActiveAndEnabled()) hooks.emplace_back(h);
    Pass mine = pass;
    for (auto& h : hooks)
      if (RenderHook* hook = h.Get()) hook->OnBeforeDraw(cam);
    pass = mine;
  }

  // Lights.
  const RenderSettings& rs = RenderSettings::Current();
  Light* sun = FindSun(lights);
  if (sun) {
    pass.sunDir = -sun->transform().Forward();
    pass.sunColor = sun->color * sun->intensity;
  }
  {
    std::vector<Light*> points;
    for (Light* l : lights)
      if (l->type == LightType::Point && l->range > 0) points.push_back(l);
    std::sort(points.begin(), points.end(), [&](Light* a, Light* b) {
      return glm::distance(a->transform().Position(), pass.cameraPos) <
             glm::distance(b->transform().Position(), pass.cameraPos);
    });
    pass.pointCount = std::min<int>(static_cast<int>(points.size()), std::clamp(rs.pixelLightCount, 0, 4));
    for (int i = 0; i < pass.pointCount; ++i) {
      pass.pointPos[i] = glm::vec4(points[i]->transform().Position(), points[i]->range);
      pass.pointColor[i] = points[i]->color * points[i]->intensity;
    }
  }
  ++cameraStamp;
  if (sun && sun->shadows != LightShadows::None && cam.renderShadows && rs.shadowDistance > 0 && !cam.orthographic)
    ShadowPass(cam, *sun);

  // Items.
  static Material fallback("Default", Shader::Find("Standard"));
  std::vector<Item> opaque, transparent;
  for (Renderer* r : visible) {
    Item it;
    it.renderer = r;
    it.material = r->material() ? r->material() : &fallback;
    if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
      MeshFilter* f = mr->filter();
      it.mesh = f ? meshes.Get(f->mesh, stats.meshUploads) : nullptr;
      if (!it.mesh) continue;
      it.kind = DrawKind::Mesh;
    } else if (dynamic_cast<ParticleSystem*>(r)) {
      it.kind = DrawKind::Particles;
    } else if (dynamic_cast<TrailRenderer*>(r)) {
      it.kind = DrawKind::Trail;
    } else if (dynamic_cast<TextMesh*>(r)) {
      it.kind = DrawKind::Text;
    } else {
      continue;
    }
    it.receiveShadows = r->receiveShadows;
    it.features = FeaturesOf(it.receiveShadows, *it.material, it.kind);
    if (it.kind == DrawKind::Mesh || it.kind == DrawKind::Text) it.model = r->transform().LocalToWorld();
    glm::vec3 lo, hi;
    r->WorldBounds(lo, hi);
    // Opaque: nearest point of the bounds, so that near things go first and hide what is behind
    // them from the (costly) shading; transparent: the centre, for back-to-front order.
    const bool transparentPass = it.material->IsTransparent() || it.kind != DrawKind::Mesh;
    it.distance = transparentPass ? glm::distance((lo + hi) * 0.5f, pass.cameraPos)
                                  : glm::distance(glm::clamp(pass.cameraPos, lo, hi), pass.cameraPos);
    (transparentPass ? transparent : opaque).push_back(it);
  }
  // Terrain chunks, culled one by one, detail by distance.
  for (Terrain* t : terrains) {
    if (!(cam.cullingMask >> (t->gameObject()->layer & 31) & 1u)) continue;
    Material* m = t->materialTemplate ? t->materialTemplate.get() : nullptr;
    TerrainMeshes* tm = m ? TerrainFor(t->terrainData) : nullptr;
    if (!tm) continue;
    const glm::vec3 corner = t->GetPosition();
    for (const TerrainChunk& c : tm->chunks) {
      glm::vec3 lo = corner + c.min, hi = corner + c.max;
      if (BoxOutside(planes, lo, hi)) {
        ++stats.culledByFrustum;
        continue;
      }
      // Overviews see the ground from afar whatever their height: detail by the view's size.
      float d = cam.orthographic ? cam.orthographicSize * 1.5f
                                 : glm::distance(glm::clamp(pass.cameraPos, lo, hi), pass.cameraPos);
      const int lod = cam.orthographic ? 3 : TerrainLod(d);
      Item it;
      it.material = m;
      it.mesh = meshes.Get(c.lods[lod], stats.meshUploads);
      if (!it.mesh) continue;
      it.kind = DrawKind::Mesh;
      it.model = glm::translate(glm::mat4(1.0f), corner);
      it.features = FeaturesOf(true, *m, DrawKind::Mesh);
      it.distance = d;
      opaque.push_back(it);
    }
  }
  // Grouped by program and material: every change of program, texture or constants costs the
  // software rasteriser more than the overdraw a front-to-back order would save. The terrain
  // goes last: the road and everything else stand on it, and the rasteriser tests depth before
  // shading, so the ground they hide costs almost nothing.
  std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
    int qa = a.material->RenderQueue(), qb = b.material->RenderQueue();
    if (qa != qb) return qa < qb;
    const bool ta = a.features & kFeatureTerrain, tb = b.features & kFeatureTerrain;
    if (ta != tb) return tb;
    if (a.features != b.features) return a.features < b.features;
    if (a.material != b.material) return a.material < b.material;
    return a.distance < b.distance;
  });
  std::stable_sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) {
    int qa = a.material->RenderQueue(), qb = b.material->RenderQueue();
    if (qa != qb) return qa < qb;
    return a.distance > b.distance;
  });
  ViewCache::Entry* kept = ViewCache::Serves(cam) ? &views.For(cam) : nullptr;
  const std::uint64_t signature = kept && !kept->refused ? SignatureOf(cam, vp, opaque, transparent) : 0;
  if (signature && kept->signature == signature && kept->width == vp.z && kept->height == vp.w) {
    views.CopyOut(*kept, target, vp);
    ++stats.viewsReused;
  } else if (signature && views.Prepare(*kept, vp.z, vp.w)) {
    const glm::ivec4 own(0, 0, vp.z, vp.w);
    pass.viewport = own;
    pass.target = kept->fbo;
    DrawItems(cam, kept->fbo, own, opaque, transparent);
    // A view that clears only depth shows what is beneath wherever it draws nothing: such a
    // picture cannot stand on its own.
    if (cam.clearFlags != CameraClearFlags::Depth || Covered()) {
      kept->signature = signature;
      views.CopyOut(*kept, target, vp);
    } else {
      kept->refused = true;
      pass.viewport = vp;
      pass.target = target;
      DrawItems(cam, target, vp, opaque, transparent);
    }
  } else {
    DrawItems(cam, target, vp, opaque, transparent);
  }

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  Forget();
  Camera::SetCurrent(previous);
  pass = saved;
  if (pass.target) {  // back into an outer pass: restore its target
    glBindFramebuffer(GL_FRAMEBUFFER, pass.target);
    glViewport(pass.viewport.x, pass.viewport.y, pass.viewport.z, pass.viewport.w);
  }
  ++cameraStamp;
}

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
  for (auto& [k, p] : d.programs)
    if (p.id) glDeleteProgram(p.id);
  if (d.shadowProgram) glDeleteProgram(d.shadowProgram);
  if (d.skyProgram) glDeleteProgram(d.skyProgram);
  if (d.emptyVao) glDeleteVertexArrays(1, &d.emptyVao);
  if (d.shadowTex) glDeleteTextures(1, &d.shadowTex);
  if (d.skyClouds) glDeleteTextures(1, &d.skyClouds);
  if (d.shadowFbo) glDeleteFramebuffers(1, &d.shadowFbo);
  if (d.coverQuery) glDeleteQueries(1, &d.coverQuery);
  if (d.fbo) glDeleteFramebuffers(1, &d.fbo);
  if (d.color) glDeleteRenderbuffers(1, &d.color);
  if (d.depth) glDeleteRenderbuffers(1, &d.depth);
}

bool GlRenderer::ok() const { return impl_->error.empty() && impl_->fbo != 0; }
const std::string& GlRenderer::error() const { return impl_->error; }
int GlRenderer::width() const { return impl_->width; }
int GlRenderer::height() const { return impl_->height; }
const RenderStats& GlRenderer::Stats() const { return impl_->stats; }

void GlRenderer::Resize(int width, int height) {
  Impl& d = *impl_;
  width = std::max(width, 1);
  height = std::max(height, 1);
  Screen::SetSize(width, height);
  if (d.fbo && d.width == width && d.height == height) return;
  d.width = width;
  d.height = height;
  if (!d.fbo) {
    glGenFramebuffers(1, &d.fbo);
    glGenRenderbuffers(1, &d.color);
    glGenRenderbuffers(1, &d.depth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, d.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, d.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) d.error = "output framebuffer incomplete";
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  d.frameHasDrawn = false;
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
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  if (cams.empty()) {  // nothing looks at the scene: a black frame, like a camera-less screen
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Cameras with a target texture first (their pictures are used by the screen's cameras).
  std::stable_partition(cams.begin(), cams.end(), [](Camera* c) { return c->targetTexture != nullptr; });
  for (Camera* c : cams) {
    Handle<Camera> h(c);
    if (h) d.DrawCamera(*c);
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
  if (onFrameDrawn) onFrameDrawn();
}

void GlRenderer::RenderCamera(Camera& camera) {
  Impl& d = *impl_;
  if (!ok()) return;
  if (!d.inFrame) d.Gather();  // outside Render(): this camera alone, with a fresh object list
  d.DrawCamera(camera);
}

void GlRenderer::BlitToDefaultFramebuffer(int w, int h) {
  Impl& d = *impl_;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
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
