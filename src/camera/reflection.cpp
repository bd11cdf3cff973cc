/*
 * Renders the scene mirrored in this object's plane into a texture and hands that texture to the
 * surface's materials. OnBeforeDraw runs the whole sequence for one viewing camera: settle the
 * size, fetch the texture and mirror camera, copy the viewer's settings, mirror and clip the view,
 * render. Each viewer has its own mirror camera, but the texture is shared, so it holds the
 * reflection for the latest viewer and has to be rendered anew for the next. OnDisable gives up
 * the texture and the cameras.
 */
#include "camera/reflection.h"

#include <algorithm>

#include "platform/maths.h"
#include "platform/quality.h"
#include "platform/scene.h"

using namespace platform;

// Static, so it covers every Reflection: a render that comes upon another reflecting surface does
// not start a second one inside it. Once OnBeforeDraw has set it, the function must reach its end,
// because a return in between would leave reflections switched off for good.
bool Reflection::s_InsideRendering = false;

int Reflection::TextureSideOf(ReflectionQuality quality) {
  switch (quality) {
    case ReflectionQuality::Low: return 256;
    case ReflectionQuality::Medium: return 512;
    case ReflectionQuality::High: return 1024;
  }
  // A value outside the enum gives 0, which OnBeforeDraw takes as a sign to keep the present
  // m_TextureSize.
  return 0;
}

ReflectionQuality Reflection::ForQualityLevel(int level) {
  // Levels up to 1 give a 256 texture and those above give 1024; Medium is not chosen from a
  // level.
  return level <= 1 ? ReflectionQuality::Low : ReflectionQuality::High;
}

void Reflection::OnBeforeDraw(Camera& cam) {
  // 1. Enabled, a drawn surface with a material, a camera drawing, and no reflection under way.
  if (!IsActiveAndEnabled() || s_InsideRendering) return;
  Renderer* surface = gameObject()->GetComponent<Renderer>();
  if (!surface || !surface->enabled() || !surface->sharedMaterial()) return;
  Camera* current = Camera::current();
  if (!current) return;
  s_InsideRendering = true;
  DropCamerasOfGoneViewers();

  // 2-3.
  if (followQuality && Quality::Installed()) reflectionQuality = ForQualityLevel(Quality::Level());
  if (const int side = TextureSideOf(reflectionQuality); side > 0) m_TextureSize = side;
  Camera* reflCam = nullptr;
  // The size must be settled before this call, which compares it with the size of the existing
  // texture.
  CreateMirrorObjects(cam, reflCam);

  // 4-6.
  const glm::vec3 pos = transform().Position();
  const glm::vec3 normal = transform().Up();
  RenderSettings& rs = RenderSettings::Current();
  // The light count belongs to the shared render settings, so it is saved here and put back after
  // the mirror render.
  const int oldPixelLightCount = rs.pixelLightCount;
  if (m_DisablePixelLights) rs.pixelLightCount = 0;
  UpdateCameraModes(&cam, reflCam);

  // 7-11. Mirror the view in the plane, clip at the plane.
  const float d = -glm::dot(normal, pos) - m_ClipPlaneOffset;
  // A point on the plane gives dot(normal, point) + d = 0. The plane lies m_ClipPlaneOffset along
  // the normal from the object, the same shift CameraSpacePlane uses, so mirroring and clipping
  // agree.
  const glm::vec4 plane(normal, d);
  glm::mat4 reflection(1.0f);
  CalculateReflectionMatrix(reflection, plane);
  const glm::vec3 oldpos = cam.transform().Position();
  const glm::vec3 newpos = glm::vec3(reflection * glm::vec4(oldpos, 1.0f));
  // The world is mirrored first and then seen through the viewer's matrix. This has to be set
  // before CameraSpacePlane asks the mirror camera for its matrix.
  reflCam->worldToCameraOverride = cam.WorldToCameraMatrix() * reflection;
  const glm::vec4 clip = CameraSpacePlane(*reflCam, pos, normal, 1.0f);
  // The near plane is tilted onto the mirror plane, which cuts away what lies behind the surface
  // and would otherwise cover the reflection.
  reflCam->projectionOverride = cam.CalculateObliqueMatrix(clip);

  // 12-13.
  reflCam->cullingMask = m_ReflectLayers & ~(1u << Layers::kWater);
  reflCam->targetTexture = m_ReflectionTexture;
  // Mirroring reverses the winding of triangles, so without this the front faces would be culled
  // and the back faces drawn.
  reflCam->invertCulling = true;
  const glm::vec3 euler = cam.transform().EulerAngles();
  reflCam->transform().SetPositionAndRotation(newpos, Maths::Euler(0.0f, euler.y, euler.z));
  reflCam->Render();
  reflCam->transform().SetPosition(oldpos);
  reflCam->invertCulling = false;

  // 14. Every material of the surface that can show it gets the texture.
  for (const MaterialRef& m : surface->materials)
    if (m && m->HasProperty("_ReflectionTex")) m->SetTexture("_ReflectionTex", m_ReflectionTexture);

  // 15.
  if (m_DisablePixelLights) rs.pixelLightCount = oldPixelLightCount;
  s_InsideRendering = false;
}

void Reflection::CreateMirrorObjects(Camera& currentCamera, Camera*& reflectionCamera) {
  if (!m_ReflectionTexture || m_OldReflectionTextureSize != m_TextureSize) {
    m_ReflectionTexture = Texture::CreateRenderTarget("__MirrorReflection", m_TextureSize, m_TextureSize, 16);
    m_ReflectionTexture->wrap = TextureWrap::Clamp;
    m_ReflectionTexture->filter = TextureFilter::Bilinear;
    m_OldReflectionTextureSize = m_TextureSize;
    // Reflection cameras still aiming at the old texture are given the new one when they draw.
  }
  // A viewer whose mirror camera was destroyed finds no match here and gets a new one below.
  for (const Entry& e : m_ReflectionCameras)
    if (e.viewer.Get() == &currentCamera && e.reflection) {
      reflectionCamera = e.reflection.Get();
      return;
    }
  GameObject* go = CreateObject("Mirror Refl Camera for " + currentCamera.gameObject()->name);
  go->transform().SetPositionAndRotation(transform().Position(), transform().Rotation());
  auto* cam = go->AddComponent<Camera>();
  cam->SetEnabled(false);  // drawn only from the render step
  cam->renderShadows = false;
  // Such a viewer still has its old entry; removing it first keeps one entry for each viewer.
  std::erase_if(m_ReflectionCameras, [&](const Entry& e) { return e.viewer.Get() == &currentCamera; });
  m_ReflectionCameras.push_back({Handle<Camera>(&currentCamera), Handle<Camera>(cam)});
  reflectionCamera = cam;
}

void Reflection::UpdateCameraModes(const Camera* src, Camera* dest) {
  if (!dest || !src) return;
  // The texture is always cleared: a viewing camera that clears only depth (or nothing) would
  // leave last frame's reflection, or garbage, under this one.
  dest->clearFlags = (src->clearFlags == CameraClearFlags::Skybox || src->clearFlags == CameraClearFlags::SolidColor)
                         ? src->clearFlags
                         : CameraClearFlags::SolidColor;
  dest->backgroundColor = src->backgroundColor;
  dest->farClipPlane = src->farClipPlane;
  dest->nearClipPlane = src->nearClipPlane;
  dest->orthographic = src->orthographic;
  dest->fieldOfView = src->fieldOfView;
  // The texture is square, so an aspect taken from it would be 1 and not the viewer's.
  dest->aspectOverride = src->aspect();
  dest->orthographicSize = src->orthographicSize;
}

// Moves a point to its mirror image in the plane p, whose normal must have length 1. For normal
// (0, 1, 0) and p[3] = -2, a plane at height 2, the second row is 0, -1, 0, 4, so a point at
// height 5 lands at -5 + 4 = -1.
void Reflection::CalculateReflectionMatrix(glm::mat4& m, const glm::vec4& p) {
  // Row by row as written; glm stores columns, so entry (row r, column c) is m[c][r].
  const float rows[4][4] = {
      {1.0f - 2.0f * p[0] * p[0], -2.0f * p[0] * p[1], -2.0f * p[0] * p[2], -2.0f * p[3] * p[0]},
      {-2.0f * p[1] * p[0], 1.0f - 2.0f * p[1] * p[1], -2.0f * p[1] * p[2], -2.0f * p[3] * p[1]},
      {-2.0f * p[2] * p[0], -2.0f * p[2] * p[1], 1.0f - 2.0f * p[2] * p[2], -2.0f * p[3] * p[2]},
      {0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[c][r] = rows[r][c];
}

glm::vec4 Reflection::CameraSpacePlane(const Camera& cam, const glm::vec3& pos, const glm::vec3& normal,
                                       float sideSign) const {
  const glm::vec3 offsetPos = pos + normal * m_ClipPlaneOffset;
  const glm::mat4 m = cam.WorldToCameraMatrix();
  const glm::vec3 cpos = glm::vec3(m * glm::vec4(offsetPos, 1.0f));
  // The 0 as fourth component keeps the camera's translation out of the direction; the position
  // above needs it and uses 1.
  const glm::vec3 cnormal = glm::normalize(glm::vec3(m * glm::vec4(normal, 0.0f))) * sideSign;
  return glm::vec4(cnormal, -glm::dot(cpos, cnormal));
}

// Each mirror camera sits on an object of its own that does not go away with its viewer, so it is
// destroyed here before its entry is dropped.
void Reflection::DropCamerasOfGoneViewers() {
  std::erase_if(m_ReflectionCameras, [](const Entry& e) {
    if (e.viewer) return false;
    if (Camera* r = e.reflection.Get()) Destroy(r->gameObject());
    return true;
  });
}

void Reflection::OnDisable() {
  // With the texture and the list both empty, the next OnBeforeDraw that gets through builds them
  // again.
  m_ReflectionTexture.reset();
  m_OldReflectionTextureSize = 0;
  for (const Entry& e : m_ReflectionCameras)
    if (Camera* r = e.reflection.Get()) Destroy(r->gameObject());
  m_ReflectionCameras.clear();
}
