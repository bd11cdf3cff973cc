// One camera's pass: its view, culling, before-draw hooks, lights, the items to draw and their
// order, and the kept picture of a view that has not changed.
#include "platform/gl/gl_renderer_impl.h"

#include <cmath>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene.h"

namespace platform::gl {

Light* GlRenderer::Impl::FindSun() const {
  if (Light* s = RenderSettings::Current().sun.Get(); s && s->IsActiveAndEnabled()) return s;
  for (Light* l : lights)
    if (l->type == LightType::Directional) return l;
  return nullptr;
}

void GlRenderer::Impl::DrawCamera(Camera& cam) {
  GLuint target = fbo;
  glm::ivec4 vp = cam.PixelRect();
  if (cam.targetTexture) {
    GpuTexture* rt = textures.RenderTarget(cam.targetTexture);
    if (!rt) return;
    target = rt->fbo;
  } else if (scene.active) {
    // The same share of the smaller picture; edges rounded so that side-by-side views still meet.
    const float sx = static_cast<float>(scene.width) / static_cast<float>(width);
    const float sy = static_cast<float>(scene.height) / static_cast<float>(height);
    const int x0 = static_cast<int>(std::lround(vp.x * sx)), y0 = static_cast<int>(std::lround(vp.y * sy));
    const int x1 = static_cast<int>(std::lround((vp.x + vp.z) * sx)), y1 = static_cast<int>(std::lround((vp.y + vp.w) * sy));
    vp = {x0, y0, x1 - x0, y1 - y0};
    target = scene.fbo;
  }
  if (vp.z <= 0 || vp.w <= 0) return;
  Pass saved = pass;
  Camera* previous = Camera::current();
  Camera::SetCurrent(&cam);
  ++stats.cameras;
  const long long trianglesBefore = stats.triangles;

  BeginPass(cam, target, vp);
  glm::vec4 planes[6];
  // A view whose picture may be kept sees its margins too: what it draws stays the same while it
  // moves within them.
  PlanesOf(ViewCache::Serves(cam) ? ViewCache::Widened(pass.viewProj, vp.z, vp.w) : pass.viewProj, planes);
  const std::vector<Renderer*> visible = Cull(cam, vp, planes);
  RunBeforeDrawHooks(cam, visible);
  SetLights(cam);
  std::vector<Item> opaque, transparent;
  CollectItems(visible, opaque, transparent);
  CollectTerrain(cam, planes, opaque);
  SortItems(opaque, transparent);
  DrawOrKeep(cam, target, vp, opaque, transparent);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  Forget();
  if (cam.targetTexture) stats.targetTriangles += stats.triangles - trianglesBefore;
  Camera::SetCurrent(previous);
  pass = saved;
  if (pass.target) {  // back into an outer pass: restore its target
    glBindFramebuffer(GL_FRAMEBUFFER, pass.target);
    glViewport(pass.viewport.x, pass.viewport.y, pass.viewport.z, pass.viewport.w);
  }
  ++cameraStamp;
}

void GlRenderer::Impl::BeginPass(const Camera& cam, GLuint target, const glm::ivec4& vp) {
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
}

// Culling: layer, frustum, and whatever would cover less than about a pixel (a distant sign,
// a tree at the edge of the fog), which costs the rasteriser a triangle set-up for nothing.
std::vector<Renderer*> GlRenderer::Impl::Cull(const Camera& cam, const glm::ivec4& vp, const glm::vec4 planes[6]) {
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
  return visible;
}

// Before-draw hooks, once per object, before anything of this camera is drawn. A hook may draw
// another camera; the pass state is rebuilt afterwards.
void GlRenderer::Impl::RunBeforeDrawHooks(Camera& cam, const std::vector<Renderer*>& visible) {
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

// The sun, the nearest point lights, and the sun's shadow map when this camera shows shadows.
void GlRenderer::Impl::SetLights(Camera& cam) {
  const RenderSettings& rs = RenderSettings::Current();
  Light* sun = FindSun();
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
  if (shadowMap.camera == &cam)
    UseShadowMap();
  else if (WantsShadows(cam, sun))
    ShadowPass(cam, *sun);
}

void GlRenderer::Impl::CollectItems(const std::vector<Renderer*>& visible, std::vector<Item>& opaque,
                                    std::vector<Item>& transparent) {
  static Material fallback("Default", Shader::Find("Standard"));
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
    glm::vec3& lo = it.lo;
    glm::vec3& hi = it.hi;
    r->WorldBounds(lo, hi);
    it.receiveShadows = r->receiveShadows && pass.shadows && ShadowReaches(lo, hi);
    it.features = FeaturesOf(it.receiveShadows, *it.material, it.kind);
    // Its twin for when the shadow map's edge crosses it, built now rather than mid-race.
    if (r->receiveShadows && pass.shadows) ProgramFor(FeaturesOf(!it.receiveShadows, *it.material, it.kind));
    if (it.kind == DrawKind::Mesh || it.kind == DrawKind::Text) it.model = r->transform().LocalToWorld();
    // Opaque: nearest point of the bounds, so that near things go first and hide what is behind
    // them from the (costly) shading; transparent: the centre, for back-to-front order.
    const bool transparentPass = it.material->IsTransparent() || it.kind != DrawKind::Mesh;
    it.distance = transparentPass ? glm::distance((lo + hi) * 0.5f, pass.cameraPos)
                                  : glm::distance(glm::clamp(pass.cameraPos, lo, hi), pass.cameraPos);
    (transparentPass ? transparent : opaque).push_back(it);
  }
}

// Terrain chunks, culled one by one, detail by distance.
void GlRenderer::Impl::CollectTerrain(const Camera& cam, const glm::vec4 planes[6], std::vector<Item>& opaque) {
  for (Terrain* t : terrains) {
    if (!(cam.cullingMask >> (t->gameObject()->layer & 31) & 1u)) continue;
    Material* m = t->materialTemplate ? t->materialTemplate.get() : nullptr;
    TerrainMeshes* tm = m ? TerrainFor(t->terrainData) : nullptr;
    if (!tm) continue;
    const glm::vec3 corner = t->GetPosition();
    // The programs of every chunk's layers, with and without shadows, built at the first sight of
    // the terrain rather than the first sight of each chunk.
    for (unsigned layers : tm->layerSets)
      for (bool shadowed : {false, pass.shadows}) ProgramFor(FeaturesOf(shadowed, *m, DrawKind::Mesh) | layers * kFeatureLayer0);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), corner);
    for (const TerrainChunk& c : tm->chunks) {
      glm::vec3 lo = corner + c.min, hi = corner + c.max;
      if (hi.y < t->hiddenBelow) continue;
      if (BoxOutside(planes, lo, hi)) {
        ++stats.culledByFrustum;
        continue;
      }
      // Overviews see the ground from afar whatever their height: detail by the view's size.
      float d = cam.orthographic ? cam.orthographicSize * 1.5f
                                 : glm::distance(glm::clamp(pass.cameraPos, lo, hi), pass.cameraPos);
      const int lod = cam.orthographic ? 3 : TerrainLod(d);
      for (const TerrainPiece& piece : c.lods[lod]) {
        Item it;
        it.material = m;
        it.mesh = meshes.Get(piece.mesh, stats.meshUploads);
        if (!it.mesh) continue;
        it.kind = DrawKind::Mesh;
        it.model = model;
        it.lo = corner + piece.min;
        it.hi = corner + piece.max;
        if (c.lods[lod].size() > 1 && BoxOutside(planes, it.lo, it.hi)) continue;
        it.features = FeaturesOf(pass.shadows && ShadowReaches(it.lo, it.hi), *m, DrawKind::Mesh) |
                      piece.layers * kFeatureLayer0;
        it.distance = cam.orthographic ? d : glm::distance(glm::clamp(pass.cameraPos, it.lo, it.hi), pass.cameraPos);
        opaque.push_back(it);
      }
    }
  }
}

// Opaque items front to back, so that the rasteriser's depth test (made before the shading when
// a program neither discards nor writes depth) skips the pixels nearer things already cover:
// on llvmpipe that saves far more than the program and texture changes the order costs. The
// terrain goes last: the road and everything else stand on it, so the ground they hide costs
// almost nothing. Transparent items back to front.
void SortItems(std::vector<Item>& opaque, std::vector<Item>& transparent) {
  std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
    int qa = a.material->RenderQueue(), qb = b.material->RenderQueue();
    if (qa != qb) return qa < qb;
    const bool ta = a.features & kFeatureTerrain, tb = b.features & kFeatureTerrain;
    if (ta != tb) return tb;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.features < b.features;
  });
  std::stable_sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) {
    int qa = a.material->RenderQueue(), qb = b.material->RenderQueue();
    if (qa != qb) return qa < qb;
    return a.distance > b.distance;
  });
}

// Draws the items, or copies out the kept picture of a view whose signature has not changed.
// Items on the camera's live layers (the minimap's racer pointers, which move every frame) are
// left out of the kept picture and drawn over it each frame, so that the ground and the track
// beneath them are drawn again only when what they show changes or the view moves out of the
// picture's margins. What comes into the view's margins from outside the picture cannot show
// before the view moves out of the picture, and then it is drawn again anyway: only what lies
// within the picture counts.
void GlRenderer::Impl::DrawOrKeep(Camera& cam, GLuint target, const glm::ivec4& vp, const std::vector<Item>& opaque,
                                  const std::vector<Item>& transparent) {
  ViewCache::Entry* kept = ViewCache::Serves(cam) ? &views.For(cam) : nullptr;
  if (!kept || kept->refused) {
    DrawItems(cam, target, vp, opaque, transparent);
    return;
  }
  std::vector<Item> stillOpaque, stillTransparent, liveOpaque, liveTransparent;
  // Particles, trails and texts are built again every frame (a gate's text changes as it shows
  // the race): drawn over the kept picture like the live layers rather than keeping none.
  auto live = [&cam](const Item& it) {
    return it.kind != DrawKind::Mesh || (it.renderer && (cam.liveLayers >> (it.renderer->gameObject()->layer & 31) & 1u));
  };
  for (const Item& it : opaque) (live(it) ? liveOpaque : stillOpaque).push_back(it);
  for (const Item& it : transparent) (live(it) ? liveTransparent : stillTransparent).push_back(it);
  std::uint64_t signature = ViewSignatureOf(cam, vp);
  std::vector<ViewCache::KeptItem> items;
  items.reserve(stillOpaque.size() + stillTransparent.size());
  for (const std::vector<Item>* list : {&stillOpaque, &stillTransparent})
    for (const Item& it : *list) {
      const std::uint64_t one = ItemSignatureOf(it);
      if (!one) signature = 0;
      items.push_back({it.renderer ? static_cast<const void*>(it.renderer) : static_cast<const void*>(it.mesh), one, it.lo, it.hi});
    }
  auto drawLive = [&] {
    if (liveOpaque.empty() && liveTransparent.empty()) return;
    pass.viewport = vp;
    pass.target = target;
    DrawItems(cam, target, vp, liveOpaque, liveTransparent, false);
  };
  const int margin = ViewCache::Margin(vp.z, vp.w);
  const int w = vp.z + 2 * margin, h = vp.w + 2 * margin;
  glm::ivec2 at(0);
  glm::vec4 seen[6];  // what the items were culled by
  PlanesOf(ViewCache::Widened(pass.viewProj, vp.z, vp.w), seen);
  if (signature && kept->signature == signature && kept->width == w && kept->height == h &&
      ViewCache::Offset(kept->viewProj, pass.viewProj, vp.z, vp.w, at) && StillShows(*kept, items, seen)) {
    views.CopyOut(*kept, target, vp, at);
    Forget();
    ++stats.viewsReused;
    drawLive();
  } else if (signature && views.Prepare(*kept, w, h)) {
    const glm::mat4 viewProj = pass.viewProj;
    const glm::ivec4 own(0, 0, w, h);
    pass.viewport = own;
    pass.target = kept->fbo;
    pass.viewProj = kept->viewProj = ViewCache::Widened(viewProj, vp.z, vp.w);
    ++cameraStamp;
    DrawItems(cam, kept->fbo, own, stillOpaque, stillTransparent);
    pass.viewProj = viewProj;
    ++cameraStamp;
    // A view that clears only depth shows what is beneath wherever it draws nothing: such a
    // picture cannot stand on its own.
    if (cam.clearFlags != CameraClearFlags::Depth || Covered()) {
      kept->signature = signature;
      kept->items = std::move(items);
      views.CopyOut(*kept, target, vp, glm::ivec2(margin));
      Forget();
      drawLive();
    } else {
      kept->refused = true;
      pass.viewport = vp;
      pass.target = target;
      DrawItems(cam, target, vp, opaque, transparent);
    }
  } else {
    DrawItems(cam, target, vp, opaque, transparent);
  }
}

bool GlRenderer::Impl::StillShows(const ViewCache::Entry& kept, const std::vector<ViewCache::KeptItem>& now,
                                  const glm::vec4 planes[6]) {
  glm::vec4 picture[6];
  PlanesOf(kept.viewProj, picture);
  std::unordered_map<const void*, std::uint64_t> held;
  held.reserve(kept.items.size());
  for (const ViewCache::KeptItem& k : kept.items) held.emplace(k.key, k.signature);
  std::unordered_set<const void*> present;
  present.reserve(now.size());
  for (const ViewCache::KeptItem& it : now) {
    present.insert(it.key);
    const auto h = held.find(it.key);
    if (h != held.end() ? h->second != it.signature : !BoxOutside(picture, it.lo, it.hi)) return false;
  }
  // Gone, or no longer drawn, where the view sees it.
  for (const ViewCache::KeptItem& k : kept.items)
    if (!present.count(k.key) && !BoxOutside(planes, k.lo, k.hi)) return false;
  return true;
}

// What the camera's picture depends on besides its items: the view without its sideways place
// (the kept picture is copied out where the view lies in it now), fog, sky and lights.
std::uint64_t GlRenderer::Impl::ViewSignatureOf(const Camera& cam, const glm::ivec4& vp) {
  const RenderSettings& rs = RenderSettings::Current();
  Signature sig;
  const glm::mat4 view = cam.WorldToCameraMatrix();
  sig.Add(cam.ProjectionMatrix());
  sig.Add(glm::mat3(view));
  sig.Add(view[3][2]);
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
  return sig.Value();
}

// What one item draws; 0 when it reads a render target or something that changes every frame.
std::uint64_t GlRenderer::Impl::ItemSignatureOf(const Item& it) {
  Signature sig;
  sig.Add(it.kind);
  sig.Add(it.features);
  sig.Add(*it.material);
  if (it.features & kFeatureReflection) sig.Refuse();
  if (it.kind == DrawKind::Mesh) {
    sig.Add(it.mesh);
    sig.Add(it.mesh->version);
    sig.Add(it.mesh->indexCount);
    sig.Add(it.model);
    return sig.Value();
  }
  BuildDynamic(it);  // geometry rebuilt every frame: compare what it comes out as
  sig.Add(it.model);
  sig.Add(font.texture());
  sig.Bytes(scratch.vertices.data(), scratch.vertices.size() * sizeof(Vertex));
  sig.Bytes(scratch.indices.data(), scratch.indices.size() * sizeof(std::uint32_t));
  return sig.Value();
}

}  // namespace platform::gl
