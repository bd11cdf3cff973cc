// The order a camera draws its items in: opaque ones by render queue, nearest first, the terrain
// after the rest; transparent ones by queue, farthest first. No GL needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gl/gl_renderer_impl.h"

using namespace platform;
using namespace platform::gl;

TEST(DrawOrder, OpaqueFrontToBackTerrainLastTransparentBackToFront) {
  Material lit("lit", Shader::Find("Standard")), other("other", Shader::Find("Standard"));
  Material late("late", Shader::Find("Standard"));
  late.renderQueue = kQueueGeometry + 450;  // an alpha-tested queue: after every plain opaque item
  Material ground("ground", Shader::Find("Standard"));
  Material glass("glass", Shader::Find("Standard")), overlay("overlay", Shader::Find("Standard"));
  glass.renderQueue = kQueueTransparent;
  overlay.renderQueue = kQueueOverlay;
  auto item = [](Material& m, float distance, unsigned features) {
    Item it;
    it.material = &m;
    it.distance = distance;
    it.features = features;
    return it;
  };
  // Programs and materials interleaved on purpose: distance wins over grouping them.
  std::vector<Item> opaque = {
      item(lit, 40, kFeatureLit),     item(ground, 0, kFeatureLit | kFeatureTerrain),
      item(other, 5, kFeatureLit | kFeatureTexture), item(late, 1, kFeatureLit),
      item(lit, 12, kFeatureLit),     item(ground, 30, kFeatureLit | kFeatureTerrain),
      item(other, 80, kFeatureLit | kFeatureTexture),
  };
  std::vector<Item> transparent = {item(glass, 5, 0), item(overlay, 100, 0), item(glass, 50, 0), item(glass, 20, 0)};
  SortItems(opaque, transparent);

  auto describe = [](const std::vector<Item>& items) {
    std::string s;
    for (const Item& it : items) s += it.material->name + "@" + std::to_string(static_cast<int>(it.distance)) + " ";
    return s;
  };
  EXPECT_EQ(describe(opaque), "other@5 lit@12 lit@40 other@80 ground@0 ground@30 late@1 ");
  EXPECT_EQ(describe(transparent), "glass@50 glass@20 glass@5 overlay@100 ");
}
