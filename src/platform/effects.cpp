// Particle systems, trails and 3D text: their simulation and bounds. Drawing is the backend's.
#include <algorithm>
#include <cmath>

#include "platform/maths.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/time.h"

namespace platform {

namespace {
// Starting from lo at +infinity and hi at -infinity, the first call sets both corners and later
// ones can only widen the box.
void Grow(glm::vec3& lo, glm::vec3& hi, const glm::vec3& p, float r) {
  lo = glm::min(lo, p - glm::vec3(r));
  hi = glm::max(hi, p + glm::vec3(r));
}

// Code points of a UTF-8 string; bad bytes are skipped.
int CountLinesAndWidest(const std::string& s, int& widest) {
  // Starts at one, so a trailing newline adds an empty line: "ab\ncde" gives 2 lines with a widest
  // of 3.
  int lines = 1, cur = 0;
  widest = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    if (c == '\n') {
      ++lines;
      cur = 0;
      continue;
    }
    cur += c >= 0x80 ? 2 : 1;  // wide (CJK) characters count as two narrow ones
    widest = std::max(widest, cur);
  }
  return lines;
}
}  // namespace

// ---------------------------------------------------------------- particles

ParticleSystem::ParticleSystem() {
  castShadows = ShadowCasting::Off;
  receiveShadows = false;
  materials.push_back(Material::Create("Default-Particle", "Particles/Alpha"));
}

// Being enabled again resumes emission, and particles still in the list carry on.
void ParticleSystem::OnEnable() {
  Renderer::OnEnable();
  if (playOnAwake) playing_ = true;
}

float ParticleSystem::NextRandom() {
  // splitmix64
  std::uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // Keeps the top 24 bits, which a float holds exactly, so the result lies in [0, 1) and can't
  // round up to 1.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Emit(int count) {
  if (!gameObject()) return;
  const Transform& t = transform();
  // The quality level thins particles out: fewer emitted, a lower cap.
  const float scale = Quality::Current().particleScale;
  // At least one particle may live however low the scale; a maximum of 1000 at scale 0.25 gives
  // 250.
  const int cap = std::max(1, static_cast<int>(static_cast<float>(maxParticles) * scale));
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < cap; ++i) {
    Particle p;
    // The square root spreads directions evenly over the cone's cross-section; a plain random
    // factor would crowd them round the axis, local +Z.
    float spread = coneAngle * Maths::kDeg2Rad * std::sqrt(NextRandom());
    float around = NextRandom() * 2.0f * Maths::kPi;
    glm::vec3 localDir(std::sin(spread) * std::cos(around), std::sin(spread) * std::sin(around), std::cos(spread));
    float rr = shapeRadius * std::sqrt(NextRandom());
    // Shares the angle `around` with the direction, so a particle starting off-centre flies
    // outwards from that side.
    glm::vec3 localPos(rr * std::cos(around), rr * std::sin(around), 0.0f);
    // One factor serves both speed and size: startSizeRandom 0.2 gives 0.8 to 1.2, and bigger
    // particles leave faster.
    float jitter = 1.0f + startSizeRandom * (NextRandom() * 2.0f - 1.0f);
    float speed = startSpeed * jitter;
    if (simulationSpace == SimulationSpace::World) {
      p.position = t.TransformPoint(localPos);
      p.velocity = t.TransformDirection(localDir) * speed;
    } else {
      p.position = localPos;
      p.velocity = localDir * speed;
    }
    p.lifetime = std::max(startLifetime * (0.8f + 0.4f * NextRandom()), 1e-3f);
    p.size = startSize * jitter;
    p.color = startColor;
    p.rotation = NextRandom() * 360.0f;
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0.0f) return;
  // Local-space gravity still points down in the world.
  glm::vec3 g(0.0f, -9.81f * gravityModifier, 0.0f);
  if (simulationSpace == SimulationSpace::Local && gameObject()) g = transform().InverseTransformDirection(g);
  // Exponential decay makes the damping independent of the step length: two half steps slow a
  // particle as much as one whole step.
  float damp = drag > 0.0f ? std::exp(-drag * dt) : 1.0f;
  for (Particle& p : particles_) {
    p.age += dt;
    // Velocity is advanced first, and the position then uses the new value.
    p.velocity = (p.velocity + g * dt) * damp;
    p.position += p.velocity * dt;
  }
  // The expired go before the emission below, so that their places under the cap are free again.
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  if (playing_ && emissionEnabled && rateOverTime > 0.0f) {
    // The fraction is carried over: at 10 a second, scale 1 and steps of 0.016 s, each step adds
    // 0.16 and the seventh emits the first particle. What the cap refuses is not carried.
    emitDebt_ += rateOverTime * Quality::Current().particleScale * dt;
    int n = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(n);
    Emit(n);
  }
}

void ParticleSystem::Update() { Simulate(Time::DeltaTime()); }

// Returns false and leaves min and max untouched when there is nothing to bound.
bool ParticleSystem::WorldBounds(glm::vec3& min, glm::vec3& max) const {
  if (particles_.empty()) return false;
  min = glm::vec3(INFINITY);
  max = glm::vec3(-INFINITY);
  const bool local = simulationSpace == SimulationSpace::Local;
  for (const Particle& p : particles_) {
    glm::vec3 w = local ? transform().TransformPoint(p.position) : p.position;
    // Takes the full size as the radius, which also covers a square of that side turned to any
    // angle.
    Grow(min, max, w, p.size * std::max(sizeOverLife, 1.0f));
  }
  return true;
}

// ---------------------------------------------------------------- trails

TrailRenderer::TrailRenderer() {
  castShadows = ShadowCasting::Off;
  receiveShadows = false;
  materials.push_back(Material::Create("Default-Trail", "Unlit/Transparent"));
}

void TrailRenderer::OnEnable() {
  Renderer::OnEnable();
  // Old points would otherwise join the place where the trail was disabled to the place where it
  // comes back.
  points_.clear();
}

// Old points expire even while not emitting, so a stopped trail still runs out.
void TrailRenderer::LateUpdate() {
  double now = Time::GameTime();
  while (!points_.empty() && now - points_.front().time > time) points_.pop_front();
  if (!emitting) return;
  glm::vec3 p = transform().Position();
  if (points_.empty() || glm::distance(points_.back().position, p) >= minVertexDistance)
    points_.push_back({p, now});
}

bool TrailRenderer::WorldBounds(glm::vec3& min, glm::vec3& max) const {
  if (points_.empty()) return false;
  float r = std::max(startWidth, endWidth) * 0.5f;
  min = glm::vec3(INFINITY);
  max = glm::vec3(-INFINITY);
  for (const Point& p : points_) Grow(min, max, p.position, r);
  // The object may have moved less than minVertexDistance since its last point, so its present
  // position is added too.
  Grow(min, max, transform().Position(), r);
  return true;
}

// ---------------------------------------------------------------- text

TextMesh::TextMesh() {
  castShadows = ShadowCasting::Off;
  receiveShadows = false;
  materials.push_back(Material::Create("Default-Text", "Unlit/Transparent"));
}

bool TextMesh::WorldBounds(glm::vec3& min, glm::vec3& max) const {
  if (text.empty()) return false;
  // Conservative: a wide character is at most one line tall wide, a narrow one half that.
  int widest = 0;
  int lines = CountLinesAndWidest(text, widest);
  float lineH = characterSize * fontSize * 0.1f;
  // With characterSize 1 and fontSize 10 a line is 1 high; "ab" then gives w = 2 * 0.5 + 1 = 2 and
  // h = 1 + 1 = 2. The extra line height is a margin.
  float w = widest * 0.5f * lineH + lineH, h = lines * lineH * std::max(lineSpacing, 1.0f) + lineH;
  float r = std::max(w, h);  // any anchor: the box around the pivot covering both ways
  glm::vec3 lo(-r, -r, -0.01f), hi(r, r, 0.01f);
  const glm::mat4& m = transform().LocalToWorld();
  min = glm::vec3(INFINITY);
  max = glm::vec3(-INFINITY);
  // The three bits of i choose the corner; all eight are transformed, so a rotated text still fits
  // its box.
  for (int i = 0; i < 8; ++i) {
    glm::vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    Grow(min, max, glm::vec3(m * glm::vec4(c, 1.0f)), 0.0f);
  }
  return true;
}

}  // namespace platform
