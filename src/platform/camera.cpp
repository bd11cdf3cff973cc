// Camera registry, matrices and the conversions between world, viewport and screen.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render.h"

namespace platform {

namespace {
// Cameras in the order they were first enabled; entries of destroyed cameras read as missing and
// are pruned on the next query.
std::vector<Handle<Camera>>& Registry() {
  static std::vector<Handle<Camera>> cameras;
  return cameras;
}
// A plain pointer, unlike the registry's handles, so OnDestroy has to clear it.
Camera* g_current = nullptr;

void Prune() {
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(), [](const Handle<Camera>& h) { return !h; }), r.end());
}
}  // namespace

// The search keeps a camera from being listed twice. OnDisable drops the entry, so a camera
// enabled again joins at the end.
void Camera::OnEnable() {
  Prune();
  auto& r = Registry();
  if (std::find(r.begin(), r.end(), this) == r.end()) r.emplace_back(this);
}

void Camera::OnDisable() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), Handle<Camera>(this)), r.end());
}

void Camera::OnDestroy() {
  OnDisable();
  if (g_current == this) g_current = nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  Prune();
  std::vector<Camera*> out;
  for (const auto& h : Registry())
    if (Camera* c = h.Get(); c && c->IsActiveAndEnabled() && !c->IsDestroying()) out.push_back(c);
  // Lowest depth comes first; the stable sort leaves cameras of equal depth in registry order.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

// With several tagged cameras the one of lowest depth wins, since allCameras() is sorted; null
// when none is enabled.
Camera* Camera::main() {
  for (Camera* c : allCameras())
    if (c->gameObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

Camera* Camera::current() { return g_current; }
void Camera::SetCurrent(Camera* camera) { g_current = camera; }

glm::ivec4 Camera::PixelRect() const {
  int tw = targetTexture ? targetTexture->width : Screen::Width();
  int th = targetTexture ? targetTexture->height : Screen::Height();
  glm::vec4 r = glm::clamp(rect, glm::vec4(0.0f), glm::vec4(1.0f));
  int x = static_cast<int>(std::lround(r.x * tw));
  int y = static_cast<int>(std::lround(r.y * th));
  // The size is cut to what is left beyond the corner: x 0.5 and width 0.8 on a 1280 pixel target
  // give x 640 and width 640, not 1024.
  int w = static_cast<int>(std::lround(std::min(r.z, 1.0f - r.x) * tw));
  int h = static_cast<int>(std::lround(std::min(r.w, 1.0f - r.y) * th));
  return {x, y, std::max(w, 0), std::max(h, 0)};
}

float Camera::aspect() const {
  if (aspectOverride) return *aspectOverride;
  glm::ivec4 p = PixelRect();
  // An empty rectangle falls back to 16:9, which avoids a division by zero.
  return (p.z > 0 && p.w > 0) ? static_cast<float>(p.z) / static_cast<float>(p.w) : 16.0f / 9.0f;
}

glm::mat4 Camera::WorldToCameraMatrix() const {
  if (worldToCameraOverride) return *worldToCameraOverride;
  // Rigid pose only (scale of the camera object does not squash the view); z flipped so that the
  // camera looks down -z as OpenGL projections expect.
  glm::mat4 pose = glm::translate(glm::mat4(1.0f), transform().Position()) * glm::mat4_cast(transform().Rotation());
  // The flip is applied after the inverse pose: a point 5 units ahead of the camera gets view z
  // -5.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

glm::mat4 Camera::ProjectionMatrix() const {
  if (projectionOverride) return *projectionOverride;
  float n = std::max(nearClipPlane, 1e-4f);
  // Keeps far beyond near, as equal planes would divide by zero in the projection: near 0.3 with
  // far 0.1 uses far 0.3003.
  float f = std::max(farClipPlane, n * 1.001f);
  if (orthographic) {
    // The size is half the view's height: size 5 at aspect 2 covers 20 by 10 units.
    float h = orthographicSize, w = h * aspect();
    return glm::ortho(-w, w, -h, h, n, f);
  }
  return glm::perspective(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)), aspect(), n, f);
}

// Swaps the near plane for the given camera-space plane by rewriting the depth row; x, y and w of
// the projection stay as they were.
glm::mat4 Camera::CalculateObliqueMatrix(const glm::vec4& plane) const {
  glm::mat4 p = ProjectionMatrix();
  auto sgn = [](float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; };
  // The corner of the view volume opposite the plane, in camera space.
  const glm::vec4 q = glm::inverse(p) * glm::vec4(sgn(plane.x), sgn(plane.y), 1.0f, 1.0f);
  const float d = glm::dot(plane, q);
  if (std::abs(d) < 1e-12f) return p;
  // Scaled so that c·q is 2. The fourth row gives 1 at q, so the new third row gives 2 - 1 = 1
  // there, and the far plane still passes through that corner.
  const glm::vec4 c = plane * (2.0f / d);
  // Third row := c - fourth row (glm is column-major: m[column][row]).
  for (int col = 0; col < 4; ++col) p[col][2] = c[col] - p[col][3];
  return p;
}

void Camera::ResetMatrices() {
  projectionOverride.reset();
  worldToCameraOverride.reset();
  aspectOverride.reset();
}

// The returned z is the distance along the view direction, not a depth-buffer value. It is
// negative behind the camera, where a perspective x and y come out mirrored, so check z before
// using them.
glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
  glm::vec4 clip = ProjectionMatrix() * view;
  float w = std::abs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, -view.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  glm::vec3 v = WorldToViewportPoint(world);
  glm::ivec4 p = PixelRect();
  return {p.x + v.x * p.z, p.y + v.y * p.w, v.z};
}

// Inverse of WorldToViewportPoint. Working on the line between the near and far points serves both
// perspective and orthographic projections.
glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
  // Unproject the point at the given distance in front of the camera.
  glm::mat4 invProj = glm::inverse(ProjectionMatrix());
  glm::mat4 invView = glm::inverse(WorldToCameraMatrix());
  glm::vec2 ndc(viewport.x * 2.0f - 1.0f, viewport.y * 2.0f - 1.0f);
  glm::vec4 nearView = invProj * glm::vec4(ndc, -1.0f, 1.0f);
  glm::vec4 farView = invProj * glm::vec4(ndc, 1.0f, 1.0f);
  glm::vec3 a = glm::vec3(nearView) / nearView.w, b = glm::vec3(farView) / farView.w;
  // Camera space looks down -z: solve for the point on a-b with -z = distance.
  float t = (std::abs(b.z - a.z) > 1e-9f) ? (-viewport.z - a.z) / (b.z - a.z) : 0.0f;
  glm::vec3 p = a + (b - a) * t;
  return glm::vec3(invView * glm::vec4(p, 1.0f));
}

// The ray starts on the near plane, not at the camera's position. Its direction comes from a
// second point one unit deeper, which yields parallel rays for an orthographic camera.
Ray Camera::ViewportPointToRay(const glm::vec2& viewport) const {
  glm::vec3 a = ViewportToWorldPoint({viewport, std::max(nearClipPlane, 1e-4f)});
  glm::vec3 b = ViewportToWorldPoint({viewport, std::max(nearClipPlane, 1e-4f) + 1.0f});
  Ray r;
  r.origin = a;
  glm::vec3 d = b - a;
  float len = glm::length(d);
  r.direction = len > 1e-9f ? d / len : transform().Forward();
  return r;
}

Ray Camera::ScreenPointToRay(const glm::vec2& pixels) const {
  glm::ivec4 p = PixelRect();
  // Undoes the offset and scale of WorldToScreenPoint; the lower bound of 1 keeps an empty
  // rectangle from dividing by zero.
  glm::vec2 v((pixels.x - p.x) / std::max(p.z, 1), (pixels.y - p.y) / std::max(p.w, 1));
  return ViewportPointToRay(v);
}

void Camera::FrustumPlanes(glm::vec4 out[6]) const {
  glm::mat4 m = ViewProjection();
  glm::vec4 row[4];
  // Gathers rows from glm's columns. A point is inside when -w <= x <= w, and likewise for y and
  // z, so each plane is the fourth row plus or minus another and is positive on the inner side.
  for (int i = 0; i < 4; ++i) row[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  out[0] = row[3] + row[0];  // left
  out[1] = row[3] - row[0];  // right
  out[2] = row[3] + row[1];  // bottom
  out[3] = row[3] - row[1];  // top
  out[4] = row[3] + row[2];  // near
  out[5] = row[3] - row[2];  // far
  for (int i = 0; i < 6; ++i) {
    float len = glm::length(glm::vec3(out[i]));
    // Dividing all four components makes the plane's dot product with (point, 1) a signed
    // distance.
    if (len > 0.0f) out[i] /= len;
  }
}

// Does nothing when there is no current backend.
void Camera::Render() {
  if (RenderBackend* backend = RenderBackend::Current()) backend->RenderCamera(*this);
}

}  // namespace platform
