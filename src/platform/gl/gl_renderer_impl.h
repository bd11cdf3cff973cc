#pragma once
// The renderer's state shared by its source files: the draw item, the frustum helpers and the
// implementation object. The public side is gl_renderer.cpp; a camera's pass (culling, lights,
// items, the kept views) is gl_camera_pass.cpp; drawing items gl_draw.cpp; the sun's shadow map
// gl_shadow_pass.cpp; the sky gl_sky_pass.cpp. Not for use outside platform/gl/.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_dynamic.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_renderer.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_shaders.h"
#include "platform/gl/gl_terrain.h"
#include "platform/gl/gl_ui_pass.h"
#include "platform/gl/gl_view_cache.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/terrain.h"

namespace platform::gl {

enum class DrawKind { Mesh, Particles, Trail, Text };

struct Item {
  Renderer* renderer = nullptr;
  Material* material = nullptr;
  DrawKind kind = DrawKind::Mesh;
  GpuMesh* mesh = nullptr;
  unsigned features = 0;
  float distance = 0;  // camera to bounds centre, for sorting
  glm::mat4 model{1.0f};
  glm::vec3 lo{0.0f}, hi{0.0f};  // world bounds
  bool receiveShadows = true;
};

inline bool BoxOutside(const glm::vec4 planes[6], const glm::vec3& lo, const glm::vec3& hi) {
  for (int i = 0; i < 6; ++i) {
    const glm::vec4& p = planes[i];
    glm::vec3 v(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
    if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return true;
  }
  return false;
}

inline void PlanesOf(const glm::mat4& m, glm::vec4 out[6]) {
  glm::vec4 row[4];
  for (int i = 0; i < 4; ++i) row[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  out[0] = row[3] + row[0];
  out[1] = row[3] - row[0];
  out[2] = row[3] + row[1];
  out[3] = row[3] - row[1];
  out[4] = row[3] + row[2];
  out[5] = row[3] - row[2];
}

// The drawing order of a camera's items (gl_camera_pass.cpp): opaque front to back by render
// queue with the terrain last, transparent back to front.
void SortItems(std::vector<Item>& opaque, std::vector<Item>& transparent);

// llvmpipe's threads start on queued work only once it is flushed: the shadow and opaque passes
// are handed over in pieces of this many draws, so that they shade while this thread is still
// transforming and binning the next.
constexpr int kDrawsPerFlush = 24;

struct GlRenderer::Impl {
  int width = 0, height = 0;
  GLuint fbo = 0, color = 0, depth = 0;
  // The scaled target the screen's views draw into when RenderSettings::renderScale < 1; live
  // (sceneActive) only inside Render(), between the views and the stretch onto `fbo`.
  struct ScaledScene {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    bool active = false;
  } scene;
  bool EnsureScaledScene(float scale);
  void ReleaseScaledScene();
  std::string error;
  RenderStats stats;
  MeshCache meshes;
  TextureCache textures;
  StreamBuffer stream;
  FontAtlas font;
  UiPass ui;  // the UI over every view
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
  GLsync framePending = nullptr;  // the fence after the last frame not yet shown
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

  // The sun's shadow map (gl_shadow_pass.cpp). The first screen camera that wants it has it drawn
  // at the start of the frame (DrawShadowsFirst), before the cameras drawn ahead of it: the
  // rasteriser fills it while they are drawn, so that the first draw reading it does not wait.
  Light* FindSun() const;
  void EnsureShadowMap(int size);
  bool WantsShadows(const Camera& cam, Light*& sun) const;
  void DrawShadowsFirst(const std::vector<Camera*>& cams);
  void ShadowPass(Camera& cam, Light& sun);
  struct ShadowMapState {
    const Camera* camera = nullptr;  // whose view it was drawn for, this frame (null: none yet)
    glm::mat4 shadowMat{1.0f};
    bool soft = false;
    float strength = 0.0f;
  } shadowMap;
  void UseShadowMap();
  // The sky and the coverage test that shares its triangle (gl_sky_pass.cpp).
  void DrawSky(const Camera& cam, const glm::ivec4& vp);
  bool SkyRows(const Camera& cam, const glm::ivec4& vp, int& bottom);
  bool TerrainFloor(const Camera& cam, float& floorY);
  bool Covered();

  // Whether the sun's shadow map reaches into the box: outside it every pixel is lit all the
  // same, and the program without the lookup is cheaper.
  bool ShadowReaches(const glm::vec3& lo, const glm::vec3& hi) const {
    glm::vec3 a(1e30f), b(-1e30f);
    for (int i = 0; i < 8; ++i) {
      const glm::vec3 c(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      const glm::vec3 p(pass.shadowMat * glm::vec4(c, 1.0f));
      a = glm::min(a, p);
      b = glm::max(b, p);
    }
    return b.x > 0.0f && a.x < 1.0f && b.y > 0.0f && a.y < 1.0f && a.z < 1.0f && b.z > 0.0f;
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

  // Drawing items (gl_draw.cpp).
  void SetCameraUniforms(Program& p);
  void ApplyState(const Material& m, DrawKind kind);
  void BuildDynamic(const Item& it);
  void Draw(const Item& it, Program& p);
  // clear = false: over what the target holds (the camera's clear and sky left out).
  void DrawItems(const Camera& cam, GLuint target, const glm::ivec4& vp, const std::vector<Item>& opaque,
                 const std::vector<Item>& transparent, bool clear = true);

  // A camera's pass (gl_camera_pass.cpp).
  void DrawCamera(Camera& cam);
  void BeginPass(const Camera& cam, GLuint target, const glm::ivec4& vp);
  std::vector<Renderer*> Cull(const Camera& cam, const glm::ivec4& vp, const glm::vec4 planes[6]);
  void RunBeforeDrawHooks(Camera& cam, const std::vector<Renderer*>& visible);
  void SetLights(Camera& cam);
  void CollectItems(const std::vector<Renderer*>& visible, std::vector<Item>& opaque, std::vector<Item>& transparent);
  void CollectTerrain(const Camera& cam, const glm::vec4 planes[6], std::vector<Item>& opaque);
  void DrawOrKeep(Camera& cam, GLuint target, const glm::ivec4& vp, const std::vector<Item>& opaque,
                  const std::vector<Item>& transparent);
  // What a kept view's picture depends on besides its items (the view, fog, sky and lights), and
  // what one item of it shows; 0 when it cannot be kept.
  std::uint64_t ViewSignatureOf(const Camera& cam, const glm::ivec4& vp);
  std::uint64_t ItemSignatureOf(const Item& it);
  // Whether the picture `kept` holds is still what the items `now` would draw in it: every item it
  // shows as it was, none come into it, and none it shows gone from where the view sees (`planes`).
  static bool StillShows(const ViewCache::Entry& kept, const std::vector<ViewCache::KeptItem>& now, const glm::vec4 planes[6]);
};

}  // namespace platform::gl
