#pragma once
// The run's one random generator. Seeded once per run (`--seed`); the same seed and build give the
// same sequence, so headless runs reproduce exactly. Not thread-safe: the game has one thread.
#include <cstdint>

#include <glm/glm.hpp>

namespace platform::Random {

void Seed(std::uint64_t seed);
std::uint64_t CurrentSeed();
// Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
// Uniform float in [min, max].
float Range(float min, float max);
float Value();  // [0, 1]
glm::vec3 InsideUnitSphere();
std::uint64_t Next();  // raw 64 bits

}  // namespace platform::Random
