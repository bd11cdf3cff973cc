#pragma once
// Maths helpers over glm, in the engine's conventions: x right, y up, z forward (left-handed:
// a positive rotation about +y turns +z towards +x). Angles are degrees at this interface.
// Euler (x, y, z) = (pitch, heading, roll), applied z first, then x, then y: q = qy * qx * qz.
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform::Maths {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

glm::quat Euler(const glm::vec3& degrees);
glm::quat Euler(float x, float y, float z);
// Read back in [0, 360) per component.
glm::vec3 ToEuler(const glm::quat& q);
// ToEuler(q).y and ToEuler(q).z alone, by the same arithmetic (the same values to the bit), for a
// heading or a roll at a third of the cost.
float EulerY(const glm::quat& q);
float EulerZ(const glm::quat& q);
// Whether EulerZ(q) lies strictly between lo and hi degrees (30 <= lo < hi <= 330 for the quick
// answer): the answer EulerZ gives, told without the angle when the roll is near level.
bool RollBetween(const glm::quat& q, float lo, float hi);
glm::quat AngleAxis(float degrees, const glm::vec3& axis);
// z along forward, y as close to up as possible. A zero forward gives the identity.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
// The rotation turning `from` onto `to`.
glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to);
float Angle(const glm::quat& a, const glm::quat& b);  // degrees, [0, 180]
glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);  // t clamped to [0, 1]

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * Clamp01(t); }
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
// The shortest signed difference from `current` to `target`, in (-180, 180].
float DeltaAngle(float current, float target);
float LerpAngle(float a, float b, float t);  // the shortest way round, t clamped
float MoveTowards(float current, float target, float maxDelta);
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta);
float PingPong(float t, float length);  // 0 -> length -> 0 ...
float Repeat(float t, float length);    // t mod length in [0, length)
float Sign(float v);                    // 1 for v >= 0, else -1
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
// The angle between two vectors in degrees, [0, 180]; 0 when either is zero.
float Angle(const glm::vec3& a, const glm::vec3& b);
float SignedAngle(const glm::vec3& from, const glm::vec3& to, const glm::vec3& axis);
glm::vec3 ProjectOnPlane(const glm::vec3& v, const glm::vec3& normal);
glm::vec3 ClampMagnitude(const glm::vec3& v, float maxLength);
glm::vec3 SafeNormalize(const glm::vec3& v);  // zero stays zero
bool IsFinite(const glm::vec3& v);
bool IsFinite(const glm::quat& q);

// Rounding: half to even (the default meaning of "rounded"); half away from zero where a format
// asks for it.
float Round(float v);
int RoundToInt(float v);
double RoundHalfAwayFromZero(double v);
int FloorToInt(float v);
int CeilToInt(float v);
// Rounds to `digits` decimals, halves to even (as on the decimal value that prints).
double RoundDigits(double v, int digits);

// 2D gradient noise mapped to [0, 1] (0.5 at integer lattice points).
float PerlinNoise(float x, float y);

}  // namespace platform::Maths
