/*
 * Helpers for rotations, angles, easing, rounding and noise on top of glm, with angles passed in
 * and out in degrees. They store nothing between calls; the one running value, SmoothDamp's
 * velocity, belongs to the caller. ToEuler undoes Euler, and EulerY, EulerZ and RollBetween repeat
 * parts of its formulas, so the rotation order, the matrix elements and the gimbal threshold must
 * change in all of them together.
 */
#include "platform/maths.h"

#include <algorithm>
#include <cfenv>

namespace platform::Maths {

glm::quat AngleAxis(float degrees, const glm::vec3& axis) {
  // The axis need not be of unit length but must not be zero, as normalize divides by its length.
  return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

glm::quat Euler(float x, float y, float z) {
  // The rightmost factor acts first: roll about z, then pitch about x, then yaw about y.
  return AngleAxis(y, {0, 1, 0}) * AngleAxis(x, {1, 0, 0}) * AngleAxis(z, {0, 0, 1});
}
glm::quat Euler(const glm::vec3& d) { return Euler(d.x, d.y, d.z); }

static float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative such as -1e-6 plus 360 rounds to exactly 360 in float; this brings it back to
  // 0, keeping the result below 360.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

glm::vec3 ToEuler(const glm::quat& qIn) {
  // R = Ry(y) Rx(x) Rz(z). Column-major rotation matrix m[col][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // Element (row 1, col 2) = -sin(x).
  float sx = -m[2][1];
  // Rounding can push the value slightly past 1, where asin gives NaN. asin yields -90 to 90
  // degrees, so a pitch of -10 leaves here as 350.
  sx = Clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);  // row 0 col 2, row 2 col 2
    z = std::atan2(m[0][1], m[1][1]);  // row 1 col 0, row 1 col 1
  } else {
    // Gimbal lock: put everything into y.
    z = 0.0f;
    // At a pitch of 90 degrees either way, y and z turn about the same line and only their
    // combination is known. With z = 0 the first column is (cos y, 0, -sin y), which gives y.
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

// The y of ToEuler without the work for the other two angles.
float EulerY(const glm::quat& qIn) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  const float sx = Clamp(-m[2][1], -1.0f, 1.0f);
  const float y = std::fabs(sx) < 0.99999f ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
  return Wrap360(y * kRad2Deg);
}

float EulerZ(const glm::quat& qIn) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  const float sx = Clamp(-m[2][1], -1.0f, 1.0f);
  const float z = std::fabs(sx) < 0.99999f ? std::atan2(m[0][1], m[1][1]) : 0.0f;
  return Wrap360(z * kRad2Deg);
}

bool RollBetween(const glm::quat& qIn, float lo, float hi) {
  // EulerZ's own matrix: with |m01| under half of a positive m11 the angle it takes is within
  // 27 degrees of level (below 27 or above 333 once wrapped), outside [30, 330].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  const float sx = Clamp(-m[2][1], -1.0f, 1.0f);
  if (lo >= 30.0f && hi <= 330.0f && std::fabs(sx) < 0.99999f && m[1][1] > 0.0f && std::fabs(m[0][1]) < 0.5f * m[1][1])
    return false;
  const float z = EulerZ(qIn);
  // Both bounds are exclusive. z lies in [0, 360), so a range across zero, such as 350 to 10,
  // matches nothing.
  return z > lo && z < hi;
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  float len = glm::length(forward);
  // A forward without length has no direction, so the result is the identity.
  if (len < 1e-9f) return glm::quat(1, 0, 0, 0);
  glm::vec3 f = forward / len;
  glm::vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) {
    // forward parallel to up: pick any right
    r = glm::cross(glm::vec3(0, 0, 1), f);
    // Needed when forward also lies along z, where the first substitute gives no right vector
    // either.
    if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: x = right, y = up, z = forward
  return glm::normalize(glm::quat_cast(m));
}

glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to) {
  glm::vec3 a = SafeNormalize(from), b = SafeNormalize(to);
  float d = glm::dot(a, b);
  if (d > 0.999999f) return glm::quat(1, 0, 0, 0);
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), a);
    // For opposite vectors the formula below would normalise a zero quaternion, so this makes a
    // half turn about some axis perpendicular to `a`.
    return glm::angleAxis(kPi, glm::normalize(axis));
  }
  glm::vec3 c = glm::cross(a, b);
  // w = 1 + cos and |xyz| = sin stand in the ratio of the half angle's cosine and sine, so
  // normalising gives the rotation without trigonometry. A zero input vector ends here as the
  // identity.
  return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

float Angle(const glm::quat& a, const glm::quat& b) {
  // q and -q are the same rotation; fabs picks the shorter way round.
  float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  d = std::min(d, 1.0f);
  return 2.0f * std::acos(d) * kRad2Deg;
}

glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle <= 0.0f) return to;
  // With 40 degrees to go and a limit of 10, t is 0.25; the cap at 1 prevents overshoot.
  return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

float DeltaAngle(float current, float target) {
  // The result lies in (-180, 180], the short way round: 350 to 10 gives 20, and 10 to 350 gives
  // 340, then -20.
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta) {
  glm::vec3 d = target - current;
  float len = glm::length(d);
  if (len <= maxDelta || len == 0.0f) return target;
  return current + d / len * maxDelta;
}

float Repeat(float t, float length) {
  if (length <= 0.0f) return 0.0f;
  // floor makes negative input wrap upward, unlike fmod: Repeat(-30, 360) is 330. The clamp below
  // absorbs rounding, so the result can equal length.
  float r = t - std::floor(t / length) * length;
  return Clamp(r, 0.0f, length);
}

float PingPong(float t, float length) {
  if (length <= 0.0f) return 0.0f;
  t = Repeat(t, length * 2.0f);
  // Folds the double period back: for length 3, t = 4 gives 3 - |4 - 3| = 2.
  return length - std::fabs(t - length);
}

float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  // A critically damped spring towards the target. The minimum avoids dividing by zero, and `e`
  // approximates exp(-x). The caller must pass the same velocity variable on each step.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original = target;
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  // When the distance was cut by maxSpeed, the spring aims at this nearer point; `original` keeps
  // the real target for the overshoot test.
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True once the step has reached or passed the real target; the value then lands on it and the
  // velocity becomes 0.
  if ((original - current > 0.0f) == (out > original)) {
    out = original;
    velocity = dt > 0.0f ? (out - original) / dt : 0.0f;
  }
  return out;
}

float Angle(const glm::vec3& a, const glm::vec3& b) {
  float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-15f || lb < 1e-15f) return 0.0f;
  float d = Clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
  return std::acos(d) * kRad2Deg;
}

float SignedAngle(const glm::vec3& from, const glm::vec3& to, const glm::vec3& axis) {
  float a = Angle(from, to);
  // The sign is positive when from x to points to the same side as axis: x to y about z is +90.
  return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -a : a;
}

glm::vec3 ProjectOnPlane(const glm::vec3& v, const glm::vec3& n) {
  // Dividing by the squared length lets n have any length; a near-zero n leaves v as it is.
  float nn = glm::dot(n, n);
  if (nn < 1e-15f) return v;
  return v - n * (glm::dot(v, n) / nn);
}

glm::vec3 ClampMagnitude(const glm::vec3& v, float maxLength) {
  float l = glm::length(v);
  return l > maxLength && l > 0.0f ? v * (maxLength / l) : v;
}

glm::vec3 SafeNormalize(const glm::vec3& v) {
  float l = glm::length(v);
  return l > 1e-9f ? v / l : glm::vec3(0.0f);
}

bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const glm::quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// nearbyint honours the current rounding mode, which is round-to-nearest-even unless changed.
float Round(float v) { return std::nearbyint(v); }
// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The value must fit in an int, or
// the cast is undefined.
int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
double RoundHalfAwayFromZero(double v) { return std::round(v); }
int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

double RoundDigits(double v, int digits) {
  // Powers of ten up to 1e22 are exact doubles, as pow gives them: looked up for the usual few.
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double scale = digits >= 0 && digits < 9 ? kTens[digits] : std::pow(10.0, digits);
  double scaled = v * scale;
  // Snap values that are a hair off a representable half (0.125 * 100 = 12.499999...).
  double nearest = std::nearbyint(scaled * 1e6) / 1e6;
  // For 1.015 and two digits, the scaled value snaps to 101.5, goes to the even 102 and returns
  // 1.02.
  return std::nearbyint(nearest) / scale;
}

// Gradient noise on a hashed lattice; output in [0, 1].
static float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// The low three hash bits pick one of eight gradients; the result is its dot product with the
// offset from the corner.
static float Grad(std::uint32_t h, float x, float y) {
  switch (h & 7u) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
  }
}
static std::uint32_t Hash(int x, int y) {
  // The unsigned casts make negative coordinates and overflow wrap in a defined way.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u;
  h ^= h >> 13;
  h *= 0x85ebca6bu;
  h ^= h >> 16;
  return h;
}
float PerlinNoise(float x, float y) {
  // floor, not a bare cast, so that -0.5 falls in cell -1 with offset 0.5.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float xf = x - xi, yf = y - yi;
  float u = Fade(xf), v = Fade(yf);
  float n00 = Grad(Hash(xi, yi), xf, yf);
  float n10 = Grad(Hash(xi + 1, yi), xf - 1, yf);
  float n01 = Grad(Hash(xi, yi + 1), xf, yf - 1);
  float n11 = Grad(Hash(xi + 1, yi + 1), xf - 1, yf - 1);
  float nx0 = n00 + (n10 - n00) * u;
  float nx1 = n01 + (n11 - n01) * u;
  float n = nx0 + (nx1 - nx0) * v;  // about [-1, 1]
  // At whole coordinates the offset is zero and so is n, which gives exactly 0.5.
  return Clamp01(0.5f + 0.5f * n);
}

}  // namespace platform::Maths
