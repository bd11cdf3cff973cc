// The terrain asset's layer weights: a cell painted all in one layer reads as the same cell set
// layer by layer.
#include <gtest/gtest.h>

#include "platform/terrain.h"

using namespace platform;

TEST(TerrainData, ACellPaintedInOneLayerReadsAsTheLayersSetOneByOne) {
  TerrainData byLayer, whole;
  for (TerrainData* d : {&byLayer, &whole}) {
    d->splatPrototypes.resize(3);
    d->SetAlphamapResolution(4, 2);
  }
  const int paint[2][4] = {{0, 2, 1, 0}, {2, 2, 0, 1}};
  for (int z = 0; z < 2; ++z)
    for (int x = 0; x < 4; ++x) {
      for (int l = 0; l < 4; ++l) byLayer.SetAlphamap(x, z, l, l == paint[z][x] ? 1.0f : 0.0f);
      whole.SetAlphamapLayer(x, z, paint[z][x]);
    }
  whole.SetAlphamapLayer(4, 0, 1);   // outside: nothing
  whole.SetAlphamapLayer(-1, 1, 0);
  EXPECT_EQ(whole.GetAlphamaps(0, 0, 4, 2), byLayer.GetAlphamaps(0, 0, 4, 2));
  EXPECT_EQ(whole.GetAlphamap(1, 0, 2), 1.0f);
  EXPECT_EQ(whole.GetAlphamap(1, 0, 0), 0.0f);
}
