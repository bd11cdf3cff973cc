/*
 * Maps layer numbers to names and back through one fixed table whose index is the layer number.
 */
#include "platform/layers.h"

#include <array>

namespace platform::Layers {
namespace {
constexpr std::array<std::string_view, kCount> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "",
    "Ground", "IgnoreCollision", "Vehicle", "Minimap", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
}

int NameToLayer(std::string_view name) {
  // Without this test an empty name would match the first unnamed slot, 3.
  if (name.empty()) return -1;
  for (int i = 0; i < kCount; ++i)
    if (kNames[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string LayerToName(int layer) {
  if (layer < 0 || layer >= kCount) return "";
  return std::string(kNames[static_cast<size_t>(layer)]);
}

// Unknown names add no bit. {"Water", "UI"} sets bits 4 and 5, giving 0x30.
std::uint32_t Mask(std::initializer_list<std::string_view> names) {
  std::uint32_t m = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) m |= 1u << l;
  return m;
}

}  // namespace platform::Layers
