/*
 * Scales the scene's shadows, fog, draw distance and render resolution by a quality level.
 * SetLevel stores the level's factors in the engine's state, Apply multiplies the scene's
 * remembered base look by them and writes the result to RenderSettings, and then the listeners are
 * told. Apply also remembers what it wrote, so it can run repeatedly without scaling its own
 * output. Install hooks it to scene loads, while StartLevel and ChooseLevel read and write the
 * player's choice in the preferences.
 */
#include "platform/quality.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace platform::Quality {

namespace {
struct State {
  int level = 2;
  QualitySettings current = For(2);
  int memoryMb = 0;
  // The scene's own look, taken when it was built, that levels scale.
  int baseShadowResolution = 2048;
  float baseShadowDistance = 80.0f;
  float baseFogStart = 120.0f, baseFogEnd = 700.0f;
  bool haveBase = false;
  // What Apply wrote last: settings that differ from it were set by a scene since, and become the
  // new base.
  int wroteShadowResolution = -1;
  float wroteShadowDistance = -1, wroteFogStart = -1, wroteFogEnd = -1;
  std::vector<std::function<void(int)>> listeners;
  bool installed = false;
  std::function<void(bool)> setFullScreen;
  std::function<bool()> getFullScreen;
};
// One per engine (a test's fresh engine starts at level 2 with no listeners); a process-wide
// one only for calls made with no engine.
State& S() {
  static State none;
  return Engine::HasCurrent() ? Engine::Current().State<State>() : none;
}
}  // namespace

QualitySettings For(int level) {
  switch (std::clamp(level, 0, kLevelCount - 1)) {
    case 0: return {0.0f, 350.0f, 0.55f, 0.35f, 0.5f};
    case 1: return {0.67f, 500.0f, 0.8f, 0.7f, 1.0f};
    default: return {1.0f, 650.0f, 1.0f, 1.0f, 1.0f};
  }
}

int Level() { return S().level; }
const QualitySettings& Current() { return S().current; }

void ApplyToCameras() {
  const float far = S().current.drawDistance;
  // Lowers far planes that reach beyond the draw distance and leaves shorter ones alone;
  // orthographic cameras are skipped.
  for (Camera* c : Camera::allCameras())
    if (!c->orthographic && c->farClipPlane > far) c->farClipPlane = far;
}

void Apply() {
  State& s = S();
  RenderSettings& rs = RenderSettings::Current();
  // Exact float comparison works here because the wrote values are copies of what was stored.
  // renderScale is not part of the check.
  const bool changedSince = rs.shadowResolution != s.wroteShadowResolution ||
                            rs.shadowDistance != s.wroteShadowDistance || rs.fogStart != s.wroteFogStart ||
                            rs.fogEnd != s.wroteFogEnd;
  // Without a remembered base, a second Apply at level 0 would scale its own result: fogStart 120
  // becomes 66, then 36.3.
  if (!s.haveBase || changedSince) {
    s.baseShadowResolution = rs.shadowResolution;
    s.baseShadowDistance = rs.shadowDistance;
    s.baseFogStart = rs.fogStart;
    s.baseFogEnd = rs.fogEnd;
    s.haveBase = true;
  }
  const QualitySettings& q = s.current;
  rs.shadowDistance = q.shadowResolutionScale > 0 ? s.baseShadowDistance : 0.0f;  // 0: no shadow pass
  // At level 1 a 2048 map becomes 1372. At level 0 the product is 0, but the size stays at 256 and
  // the zero distance is what turns shadows off.
  rs.shadowResolution = std::max(256, static_cast<int>(static_cast<float>(s.baseShadowResolution) * q.shadowResolutionScale));
  rs.fogStart = s.baseFogStart * q.fogScale;
  // Fog must be complete by the far plane, or geometry would visibly be cut off. With a base of
  // 700, level 0 gives min(385, 350) = 350 and level 1 gives min(560, 500) = 500.
  rs.fogEnd = std::min(s.baseFogEnd * q.fogScale, q.drawDistance);
  rs.renderScale = q.resolutionScale;
  s.wroteShadowResolution = rs.shadowResolution;
  s.wroteShadowDistance = rs.shadowDistance;
  s.wroteFogStart = rs.fogStart;
  s.wroteFogEnd = rs.fogEnd;
  ApplyToCameras();
}

void SetLevel(int level, bool applyExpensiveChanges) {
  State& s = S();
  level = std::clamp(level, 0, kLevelCount - 1);
  const float resolution = s.current.resolutionScale;
  s.level = level;
  s.current = For(level);
  // The old scale is put into s.current itself, so later Apply calls keep it too.
  if (!applyExpensiveChanges) s.current.resolutionScale = resolution;
  Apply();
  Log::Infof("Quality level {}", level);
  // Iterates over a copy, since a listener may add to onChanged() and reallocate the list under
  // the loop.
  auto listeners = s.listeners;
  for (auto& f : listeners)
    if (f) f(level);
}

bool Installed() { return S().installed; }

// Expects `engine` to be the current one, because the flag goes into S() while the hook goes into
// `engine`. Call it once per engine: each call adds another hook.
void Install(Engine& engine) {
  S().installed = true;
  engine.onSceneLoaded.push_back([](Scene&) {
    S().haveBase = false;  // a new scene: its builder's look is the new base
    Apply();
  });
}

void SetGraphicsMemoryMB(int mb) { S().memoryMb = mb; }
int GraphicsMemoryMB() { return S().memoryMb; }

// The bounds are strict: 600 MB gives level 1 and 450 MB gives level 0.
int LevelForMemory(int mb) { return mb > 600 ? 2 : mb > 450 ? 1 : 0; }

int StartLevel() {
  PrefStore& p = Prefs();
  if (p.GetInt("GraphicLevelChosen", 0) == 1 && p.HasKey("GraphicLevel"))
    return std::clamp(p.GetInt("GraphicLevel", 0), 0, kLevelCount - 1);
  // Memory still unknown (0) counts as 512 MB, which gives level 1.
  return LevelForMemory(GraphicsMemoryMB() > 0 ? GraphicsMemoryMB() : 512);
}

void ChooseLevel(int level) {
  // Clamped before saving, so the stored level is the one applied.
  level = std::clamp(level, 0, kLevelCount - 1);
  Prefs().SetInt("GraphicLevel", level);
  Prefs().SetInt("GraphicLevelChosen", 1);
  SetLevel(level, true);
}

std::vector<std::function<void(int)>>& onChanged() { return S().listeners; }

void SetFullScreenHandlers(std::function<void(bool)> set, std::function<bool()> get) {
  S().setFullScreen = std::move(set);
  S().getFullScreen = std::move(get);
}

void SetFullScreen(bool on) {
  if (S().setFullScreen) S().setFullScreen(on);
}

bool FullScreen() { return S().getFullScreen ? S().getFullScreen() : false; }

}  // namespace platform::Quality
