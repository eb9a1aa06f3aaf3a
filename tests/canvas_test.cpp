/*
 * Pins the colour packing, the blend and the surface under it with small cases worked by hand.
 * Most blend tests write an old colour, blend once and read the pixel back, so packing, blending
 * and storage are checked together. The surface tests call Set and Get directly and cover the
 * edges, growth, Clear and the memory held.
 */
#include <gtest/gtest.h>

#include "canvas/Blend.h"
#include "canvas/Surface.h"

namespace {

using canvas::BlendPaletteColor;
using canvas::BlendPixel;
using canvas::Dc;
using canvas::GetPixel;
using canvas::Rgb;
using canvas::SetPixel;
using canvas::Surface;

TEST(ColorRefTest, RgbRulePutsRedInTheLowByte) {
  EXPECT_EQ(Rgb(1, 2, 3), 1u + 256u * 2u + 65536u * 3u);
  EXPECT_EQ(Rgb(255, 255, 255), 0x00FFFFFFu);
}

struct BlendCase {
  int old;
  int source;
  int alpha;
  int result;
};

// One component each; the other two components are set to the same old value and source so
// that the three are checked at once.
TEST(BlendTest, WorkedExamples) {
  // The result is old plus (source - old) * alpha / 256, rounded with ties to even. From 1 to 4 at
  // 128 the delta is 1.5, taken as 2, giving 3; from 10 to 3 it is -3.5, taken as -4, giving 6.
  const BlendCase cases[] = {
      {0, 255, 255, 254}, {0, 255, 128, 128},  {255, 0, 128, 127}, {1, 4, 128, 3},
      {0, 1, 128, 0},     {100, 200, 64, 125}, {200, 100, 0, 200}, {37, 37, 201, 37},
      {0, 128, 255, 128}, {0, 129, 255, 128},  {10, 3, 128, 6},
  };
  for (const BlendCase& c : cases) {
    Surface surface = Surface::Fixed(1, 1, 0);
    const Dc dc(surface);
    SetPixel(dc, 0, 0, Rgb(c.old, c.old, c.old));
    BlendPixel(dc, 0, 0, c.source, c.source, c.source, c.alpha);
    EXPECT_EQ(GetPixel(dc, 0, 0), Rgb(c.result, c.result, c.result))
        << "old " << c.old << " source " << c.source << " alpha " << c.alpha;
  }
}

TEST(BlendTest, TiesGoToTheEvenDelta) {
  EXPECT_EQ(canvas::BlendDelta(1, 128), 0);      // 0.5
  EXPECT_EQ(canvas::BlendDelta(3, 128), 2);      // 1.5
  EXPECT_EQ(canvas::BlendDelta(255, 128), 128);  // 127.5
  EXPECT_EQ(canvas::BlendDelta(-255, 128), -128);
  EXPECT_EQ(canvas::BlendDelta(-1, 128), 0);   // -0.5
  EXPECT_EQ(canvas::BlendDelta(-3, 128), -2);  // -1.5
}

TEST(BlendTest, ComponentsAreBlendedEachByItself) {
  Surface surface = Surface::Fixed(1, 1, 0);
  const Dc dc(surface);
  SetPixel(dc, 0, 0, Rgb(0, 255, 100));
  BlendPixel(dc, 0, 0, 255, 0, 100, 128);
  EXPECT_EQ(GetPixel(dc, 0, 0), Rgb(128, 127, 100));
}

TEST(BlendTest, PaletteColourBlendsAsItsComponents) {
  Surface a = Surface::Fixed(1, 1, Rgb(10, 20, 30));
  Surface b = Surface::Fixed(1, 1, Rgb(10, 20, 30));
  BlendPixel(Dc(a), 0, 0, 200, 100, 7, 77);
  BlendPaletteColor(Dc(b), 0, 0, Rgb(200, 100, 7), 77);
  EXPECT_EQ(a.Get(0, 0), b.Get(0, 0));
}

TEST(BlendTest, OutsideTheSurfaceNothingChanges) {
  Surface surface = Surface::Fixed(2, 2, Rgb(1, 2, 3));
  const Dc dc(surface);
  BlendPixel(dc, -1, 0, 255, 255, 255, 255);
  BlendPixel(dc, 2, 1, 255, 255, 255, 255);
  BlendPaletteColor(dc, 0, 2, 0xFFFFFF, 255);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(GetPixel(dc, x, y), Rgb(1, 2, 3));
  }
  // A fixed surface still in its fill colour holds no tiles; neither the dropped blends nor the
  // reads above may allocate one.
  EXPECT_EQ(surface.TileBytes(), 0u);
}

TEST(SurfaceTest, FixedSurfaceDropsWritesOutsideAndReadsInvalid) {
  Surface surface = Surface::Fixed(3, 2, Rgb(9, 9, 9));
  surface.Set(3, 0, 1);
  surface.Set(0, -1, 1);
  surface.Set(-5, 1, 1);
  surface.Set(2, 1, Rgb(1, 2, 3));
  EXPECT_EQ(surface.Get(3, 0), canvas::kInvalidColor);
  EXPECT_EQ(surface.Get(0, -1), canvas::kInvalidColor);
  EXPECT_EQ(surface.Get(2, 1), Rgb(1, 2, 3));
  EXPECT_EQ(surface.Get(0, 0), Rgb(9, 9, 9));
  EXPECT_EQ(surface.Width(), 3);
  EXPECT_EQ(surface.Height(), 2);
}

TEST(SurfaceTest, GrowingSurfaceGrowsToWhatIsPaintedAndNoFurther) {
  Surface surface = Surface::Growing(449, 343, Rgb(7, 7, 7));
  EXPECT_EQ(surface.Width(), 449);
  surface.Set(1000, 10, Rgb(1, 1, 1));
  surface.Set(10, 2000, Rgb(2, 2, 2));
  surface.Set(-1, 5000, Rgb(3, 3, 3));  // negative: dropped, no growth
  surface.Set(Surface::kGrowingCap, 0, 1);
  // The largest column painted is 1000, so the width is 1001. The write at (-1, 5000) is dropped
  // whole: its valid y does not raise the height to 5001.
  EXPECT_EQ(surface.Width(), 1001);
  EXPECT_EQ(surface.Height(), 2001);
  EXPECT_EQ(surface.Get(500, 500), Rgb(7, 7, 7));
  EXPECT_EQ(surface.Get(Surface::kGrowingCap, 0), canvas::kInvalidColor);
  surface.Clear(Rgb(4, 4, 4));
  EXPECT_EQ(surface.Width(), 449);
  EXPECT_EQ(surface.Height(), 343);
  // Beyond the width of 449 again, yet below the cap: a growing surface answers with its fill
  // colour there, not kInvalidColor.
  EXPECT_EQ(surface.Get(1000, 10), Rgb(4, 4, 4));
}

TEST(SurfaceTest, MemoryFollowsThePaintedArea) {
  Surface surface = Surface::Growing(449, 343, 0);
  surface.Set(25000, 25000, Rgb(1, 2, 3));
  // A flat buffer of 25001 x 25001 four-byte pixels would take about 2.5 GB, far over the bounds
  // below.
  EXPECT_EQ(surface.Width(), 25001);
  // One tile's worth, in a small first slab of memory.
  EXPECT_LE(surface.TileBytes(), size_t{Surface::kTilePixels} * 4);
  EXPECT_LE(surface.HeldBytes(), size_t{1} << 20);
  std::vector<canvas::ColorRef> row(3);
  // Row first, then the starting column: columns 24999 to 25001 of row 25000. The last lies just
  // past the width and reads as the fill colour.
  surface.CopyRow(25000, 24999, 3, row.data());
  EXPECT_EQ(row, (std::vector<canvas::ColorRef>{0, Rgb(1, 2, 3), 0}));
}

}  // namespace
