#include "camera/trackside_cameras.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

using namespace platform;

namespace racecam {
Transform* FindPlayerTarget(Handle<GameObject>& target) {
  if (!target)
    if (GameObject* p = FindWithTag("Player")) target = p;
  GameObject* g = target.Get();
  return g ? &g->transform() : nullptr;
}
}  // namespace racecam

// --- cinematic ---------------------------------------------------------------------------------

void CinematicCamera::Start() { ReadPositions(); }

void CinematicCamera::ReadPositions() {
  cameraPositions.clear();
  closestPosition = nullptr;
  NowInindex.clear();
  GameObject* parent = CameraPositionsParent.Get();
  readFrom_ = parent;
  if (!parent) return;
  parent->VisitTree(true, [&](GameObject& g) {
    if (&g != parent) cameraPositions.emplace_back(&g);
    return true;
  });
}

Transform* CinematicCamera::GetClosestCameraPosition() {
  GameObject* t = target.Get();
  if (!t) return nullptr;
  const glm::vec3 at = t->transform().Position();
  Transform* best = nullptr;
  float bestD = 0.0f;
  for (const auto& h : cameraPositions) {
    GameObject* g = h.Get();
    if (!g) continue;
    const float d = glm::distance(g->transform().Position(), at);
    if (!best || d < bestD) {
      best = &g->transform();
      bestD = d;
    }
  }
  closestPosition = best;
  NowInindex = best ? best->gameObject()->name : std::string();
  return best;
}

float CinematicCamera::WantedFieldOfView(float distance) {
  const float d = std::max(distance, 1e-3f);
  return 60.0f + (30.0f - 60.0f) * std::min(1.0f, 30.0f / d);
}

void CinematicCamera::LateUpdate() {
  // With nothing drawn nobody sees it: the pose is worked out afresh when frames are drawn
  // again, and the zoom, which eases, is set to its goal then.
  if (!Engine::Drawing()) {
    stale_ = true;
    return;
  }
  const bool settle = std::exchange(stale_, false);
  if (CameraPositionsParent.Get() != readFrom_) ReadPositions();
  Transform* t = racecam::FindPlayerTarget(target);
  if (!t || cameraPositions.empty()) return;
  Transform* at = GetClosestCameraPosition();
  if (!at) return;
  const glm::vec3 eye = at->Position();
  const glm::vec3 look = t->Position();
  transform().SetPosition(eye);
  if (glm::distance(eye, look) > 1e-4f) transform().SetRotation(Maths::LookRotation(look - eye));
  if (auto* cam = gameObject()->GetComponent<Camera>()) {
    const float wanted = WantedFieldOfView(glm::distance(look, eye));
    // Unscaled: the zoom goes on while a replay is paused.
    cam->fieldOfView += (wanted - cam->fieldOfView) * (settle ? 1.0f : std::clamp(Time::UnscaledDeltaTime(), 0.0f, 1.0f));
  }
}

// --- orbit -------------------------------------------------------------------------------------

void OrbitAroundCamera::LateUpdate() {
  Transform* t = racecam::FindPlayerTarget(target);
  if (!t) return;
  x += rotateSpeed * Time::UnscaledDeltaTime();
  const glm::quat yaw = Maths::Euler(0.0f, x, 0.0f);
  const glm::vec3 eye = t->Position() + yaw * glm::vec3(0.0f, height, -distance);
  transform().SetPosition(eye);
  if (glm::distance(eye, t->Position()) > 1e-4f) transform().SetRotation(Maths::LookRotation(t->Position() - eye));
}

// --- minimap -----------------------------------------------------------------------------------

void MinimapFollowTarget::LateUpdate() {
  if (!Engine::Drawing()) return;  // nobody sees it; each pose is worked out afresh
  Transform* t = racecam::FindPlayerTarget(target);
  if (!t) return;
  if (followRotation) {
    const glm::vec3 own = Maths::ToEuler(transform().Rotation());
    const glm::vec3 theirs = Maths::ToEuler(t->Rotation());
    transform().SetRotation(Maths::Euler(own.x, theirs.y, own.z));
  }
  if (followPosition) {
    glm::vec3 p = t->Position();
    // An overview camera steps in whole pixels of its picture: the picture is the same, moved,
    // and the renderer keeps it between the steps instead of drawing it again every frame.
    const Camera* cam = gameObject()->GetComponent<Camera>();
    const int rows = cam && cam->orthographic ? cam->PixelRect().w : 0;
    if (rows > 0 && !followRotation) {
      const float step = 2.0f * cam->orthographicSize / static_cast<float>(rows);
      p.x = std::round(p.x / step) * step;
      p.z = std::round(p.z / step) * step;
    }
    transform().SetPosition(glm::vec3(p.x, height, p.z));
  }
}
