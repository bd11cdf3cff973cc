#pragma once
// Layers by name. A fixed table keeps numbers stable across scenes and saves.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::Layers {

inline constexpr int kDefault = 0;
inline constexpr int kIgnoreRaycast = 2;
inline constexpr int kWater = 4;
inline constexpr int kUI = 5;
inline constexpr int kGround = 8;
inline constexpr int kIgnoreCollision = 9;
inline constexpr int kVehicle = 10;
inline constexpr int kMinimap = 11;
inline constexpr int kCount = 32;

// -1 for an unknown name.
int NameToLayer(std::string_view name);
std::string LayerToName(int layer);  // "" when unnamed
std::uint32_t Mask(std::initializer_list<std::string_view> names);
inline constexpr std::uint32_t kAll = 0xffffffffu;

}  // namespace platform::Layers
