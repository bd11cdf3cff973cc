#pragma once
// A live mirror image on a flat surface (still water, a wet road, a polished floor). Sits on the
// object whose renderer shows the surface. Whenever a camera is about to draw that object, a
// hidden reflection camera of that camera's own is put at its mirror position below the surface,
// its view clipped at the surface by an oblique near plane, and the mirrored view drawn into a
// square texture that the surface's materials get as "_ReflectionTex" (the Reflective shader
// samples it in screen space). One texture is shared by all reflection cameras of a surface.
//
// The surface is the object's x/z plane through its position, facing its +y. The reflection
// camera never draws layer 4 (Water: a surface does not mirror itself), casts no shadows and,
// by default, has no point lights; its texture is always cleared before it draws, whatever the
// viewing camera clears with.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/layers.h"
#include "platform/render.h"

enum class ReflectionQuality { Low = 0, Medium = 1, High = 2 };

class Reflection : public platform::RenderHook {
 public:
  ReflectionQuality reflectionQuality = ReflectionQuality::Low;
  // Takes reflectionQuality from the game's quality level at every draw (ForQualityLevel), so that
  // a change in the settings swaps the texture at once; only while the quality service is
  // installed (a scene drawn with its own look keeps the field). Off: it stays as set.
  bool followQuality = false;
  bool m_DisablePixelLights = true;
  int m_TextureSize = 256;          // side of the square texture, pixels (set by the quality)
  float m_ClipPlaneOffset = 0.02f;  // metres along the normal
  std::uint32_t m_ReflectLayers = platform::Layers::kAll;

  struct Entry {
    platform::Handle<platform::Camera> viewer;
    platform::Handle<platform::Camera> reflection;
  };
  // One reflection camera per viewing camera that has drawn the surface. Entries whose viewing
  // camera is gone are dropped, with their reflection camera, at the next render step.
  std::vector<Entry> m_ReflectionCameras;
  platform::TextureRef m_ReflectionTexture;
  int m_OldReflectionTextureSize = 0;
  // A reflection is being drawn: no surface starts another (shared by every surface).
  static bool s_InsideRendering;

  static int TextureSideOf(ReflectionQuality quality);
  // Quality levels 0 and 1 (the software renderer starts at 1) mirror at Low, 2 at High: a
  // 512-pixel mirror costs the water a quarter of a full view more in every frame.
  static ReflectionQuality ForQualityLevel(int level);

  // The render step, called by the renderer before `camera` draws this object.
  void OnBeforeDraw(platform::Camera& camera) override;
  void OnDisable() override;
  void OnDestroy() override { OnDisable(); }

  // Makes sure the texture (of the current size) and `currentCamera`'s reflection camera exist.
  void CreateMirrorObjects(platform::Camera& currentCamera, platform::Camera*& reflectionCamera);
  // Copies the viewing camera's clearing, clip planes, projection kind, field of view, aspect and
  // orthographic size. Nothing when `dest` is null.
  static void UpdateCameraModes(const platform::Camera* src, platform::Camera* dest);
  // The mirror matrix of `plane` (a, b, c, d with a unit normal).
  static void CalculateReflectionMatrix(glm::mat4& reflectionMat, const glm::vec4& plane);
  // The surface plane in `cam`'s view space, pushed m_ClipPlaneOffset along the normal.
  glm::vec4 CameraSpacePlane(const platform::Camera& cam, const glm::vec3& pos, const glm::vec3& normal,
                             float sideSign) const;

 private:
  void DropCamerasOfGoneViewers();
};
