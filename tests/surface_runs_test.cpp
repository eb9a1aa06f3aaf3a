// Row runs of the surface, as painting loops use them, and the tile memory behind them: tiles are
// reused after Clear and their rows are filled with the background only when first used, so
// what a reused tile held before must never show through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include "canvas/Blend.h"
#include "canvas/Surface.h"
#include "tests/support/RefusingPages.h"

namespace {

using canvas::ColorRef;
using canvas::Surface;

constexpr ColorRef kBackground = 0x00ABABAB;
constexpr ColorRef kOld = 0x00123456;  // what the tile held before Clear
constexpr ColorRef kNew = 0x00654321;
constexpr int32_t kW = Surface::kTileWidth;
constexpr int32_t kH = Surface::kTileHeight;

// A surface whose first tiles were painted with kOld everywhere and then cleared, so that the
// memory handed out next still holds kOld.
Surface ReusedSurface() {
  Surface surface = Surface::Growing(2 * kW, 2 * kH, kBackground);
  for (int32_t y = 0; y < 2 * kH; ++y) {
    for (int32_t x = 0; x < 2 * kW; ++x)
      surface.Set(x, y, kOld);
  }
  surface.Clear();
  return surface;
}

// How a run is written: read and written back a pixel at a time (a blend), by index colour, or
// from three planes.
enum class Writes { ReadBack, Indexes, Rgb };

// Index colours in which index 7 is kNew.
canvas::ColourTable WithNew() {
  canvas::ColourTable colours{};
  colours[7] = kNew;
  return colours;
}

void WriteRun(Surface& surface, int32_t x0, int32_t y, int32_t end, Writes writes = Writes::Rgb) {
  const std::vector<uint8_t> indexes(kW, 7);
  const std::vector<uint8_t> red(kW, canvas::RedOf(kNew)), green(kW, canvas::GreenOf(kNew)),
      blue(kW, canvas::BlueOf(kNew));
  if (writes == Writes::Indexes) {
    ASSERT_TRUE(surface.SetIndexColours(WithNew()));
  }
  for (int32_t x = x0; x < end;) {
    int32_t runEnd = 0;
    switch (writes) {
      case Writes::ReadBack: {
        const canvas::PixelRun run = surface.RunAt(x, y, end);
        for (int32_t i = run.Begin(); i < run.End(); ++i)
          run.Set(i, kNew);
        runEnd = run.End();
        break;
      }
      case Writes::Indexes: {
        const canvas::IndexRun run = surface.WriteIndexRunAt(x, y, end);
        run.SetIndexes(x, run.End() - x, indexes.data());
        runEnd = run.End();
        break;
      }
      case Writes::Rgb: {
        const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, end);
        run.SetRgb(x, run.End() - x, red.data(), green.data(), blue.data());
        runEnd = run.End();
        break;
      }
    }
    x = runEnd;
  }
  canvas::FinishStreamedRuns();
}

// Every pixel of the tile at (0, 0) through TileRows, which hands out the whole tile.
std::vector<uint32_t> WholeTile(const Surface& surface) {
  Surface::TileScratch scratch;
  const uint32_t* pixels = surface.TileRows(0, 0, Surface::kTileHeight, scratch);
  if (pixels == nullptr) return {};
  return std::vector<uint32_t>(pixels, pixels + Surface::kTilePixels);
}

TEST(SurfaceRunsTest, RunsEndAtTheEndOfTheirTileOrOfTheRange) {
  Surface surface = Surface::Growing(10, 10, kBackground);
  EXPECT_EQ(surface.RunAt(kW - 28, 3, kW + 172).End(), kW);
  EXPECT_EQ(surface.RunAt(kW, 3, 3 * kW).End(), 2 * kW);
  EXPECT_EQ(surface.WriteRgbRunAt(2 * kW, 3, 2 * kW + 5).End(), 2 * kW + 5);
  EXPECT_EQ(surface.WriteIndexRunAt(2 * kW + 7, 3, 4 * kW).End(), 3 * kW);
  EXPECT_EQ(surface.RunAt(kW - 28, 3, kW + 172).Begin(), kW - 28);
}

struct RunCase {
  const char* name;
  int32_t x0, y, end;
  Writes writes;
};

void PrintTo(const RunCase& c, std::ostream* out) {
  *out << c.name;
}

class ReusedTileTest : public ::testing::TestWithParam<RunCase> {};

// Whatever part of a row a run covers, and in whichever format, the rest of the tile reads as the
// background, through Get, CopyRow and TileRows alike, never as the tile's earlier content.
TEST_P(ReusedTileTest, OnlyTheRunChangesAndTheRestIsBackground) {
  const RunCase& c = GetParam();
  Surface surface = ReusedSurface();
  WriteRun(surface, c.x0, c.y, c.end, c.writes);
  auto expected = [&](int32_t x, int32_t y) {
    return (y == c.y && x >= c.x0 && x < c.end) ? kNew : kBackground;
  };
  for (int32_t y = 0; y < 2 * kH; ++y) {
    for (int32_t x = 0; x < 2 * kW; ++x) {
      ASSERT_EQ(surface.Get(x, y), expected(x, y)) << x << "," << y;
    }
  }
  std::vector<ColorRef> row(2 * kW);
  surface.CopyRow(c.y, 0, 2 * kW, row.data());
  for (int32_t x = 0; x < 2 * kW; ++x)
    ASSERT_EQ(row[x], expected(x, c.y)) << x;
  const std::vector<uint32_t> tile = WholeTile(surface);
  ASSERT_EQ(tile.size(), static_cast<size_t>(Surface::kTilePixels));
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      ASSERT_EQ(tile[y * kW + x], expected(x, y) | 0xFF000000u) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReusedTileTest,
    ::testing::Values(RunCase{"WholeRowRgb", 0, 5, kW, Writes::Rgb},
                      RunCase{"WholeRowIndexes", 0, 5, kW, Writes::Indexes},
                      RunCase{"WholeRowReadBack", 0, 5, kW, Writes::ReadBack},
                      RunCase{"PartRowRgb", 10, 7, 90, Writes::Rgb},
                      RunCase{"PartRowIndexes", 10, 7, 90, Writes::Indexes},
                      RunCase{"PartRowReadBack", 10, 7, 90, Writes::ReadBack},
                      RunCase{"AcrossTwoTilesRgb", kW - 68, 0, kW + 72, Writes::Rgb},
                      RunCase{"AcrossTwoTilesIndexes", kW - 68, 0, kW + 72, Writes::Indexes},
                      RunCase{"LastRowOfTileRgb", 0, kH - 1, 2 * kW, Writes::Rgb}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// A blend through a run reads the background from a reused tile, not its earlier content.
TEST(SurfaceRunsTest, BlendThroughARunOfAReusedTileReadsTheBackground) {
  Surface surface = ReusedSurface();
  const canvas::PixelRun run = surface.RunAt(0, 0, kW);
  for (int32_t x = 0; x < kW; ++x)
    canvas::BlendPixel(run, x, 0, 255, 255, 255, 0);  // alpha 0 writes back what it read
  for (int32_t x = 0; x < kW; ++x)
    ASSERT_EQ(surface.Get(x, 0), kBackground) << x;
}

TEST(SurfaceRunsTest, RunsOnADcAndOnARunBlendAlike) {
  Surface viaDc = Surface::Fixed(kW, 1, kBackground);
  Surface viaRun = Surface::Fixed(kW, 1, kBackground);
  const canvas::Dc dc(viaDc);
  const canvas::PixelRun run = viaRun.RunAt(0, 0, kW);
  for (int32_t x = 0; x < kW; ++x) {
    const auto alpha = static_cast<int16_t>(x * 2);
    canvas::BlendPixel(dc, x, 0, 200, static_cast<int16_t>(x), 7, alpha);
    canvas::BlendPixel(run, x, 0, 200, static_cast<int16_t>(x), 7, alpha);
    canvas::BlendPaletteColor(dc, x, 0, 0x00102030, alpha);
    canvas::BlendPaletteColor(run, x, 0, 0x00102030, alpha);
  }
  for (int32_t x = 0; x < kW; ++x)
    ASSERT_EQ(viaRun.Get(x, 0), viaDc.Get(x, 0)) << x;
}

// An RGB run writes what Set would, pixel for pixel, wherever it starts against the 16-byte steps
// it writes in and however many pixels are left over after them, on an RGB surface (three bytes a
// pixel) and on a colour one, in streamed stores and in cached ones; the pixels around the run
// keep what they held.
TEST(SurfaceRunsTest, RgbRunsWriteWhatSetWould) {
  std::vector<uint8_t> planes(3 * kW);
  for (size_t i = 0; i < planes.size(); ++i)
    planes[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  const uint8_t* red = planes.data();
  const uint8_t* green = red + kW;
  const uint8_t* blue = green + kW;
  const std::vector<uint8_t> old(kW, 0x12);
  for (const bool cached : {false, true}) {
    for (const canvas::PixelFormat format :
         {canvas::PixelFormat::Rgb, canvas::PixelFormat::Colour}) {
      for (const int32_t x0 : {0, 1, 2, 3, 4, 5, 77, kW - 17}) {
        for (const int32_t count : {0, 1, 3, 15, 16, 17, 31, 32, 48 + 5, kW}) {
          const int32_t end = std::min(x0 + count, kW);
          Surface viaSet = ReusedSurface();
          Surface viaRgb = ReusedSurface();
          viaRgb.SetCachedWrites(cached);
          // The row first holds an old colour, written as the format writes it.
          if (format == canvas::PixelFormat::Colour) viaRgb.Set(0, 1, kOld);
          viaRgb.WriteRgbRunAt(0, 0, kW).SetRgb(0, kW, old.data(), old.data(), old.data());
          for (int32_t x = 0; x < kW; ++x)
            viaSet.Set(x, 0, canvas::Rgb(0x12, 0x12, 0x12));
          for (int32_t x = x0; x < end; ++x)
            viaSet.Set(x, 0, canvas::Rgb(red[x], green[x], blue[x]));
          if (end > x0) {
            viaRgb.WriteRgbRunAt(x0, 0, end).SetRgb(x0, end - x0, red + x0, green + x0, blue + x0);
          }
          canvas::FinishStreamedRuns();
          ASSERT_EQ(viaRgb.Format(), format);
          for (int32_t x = 0; x < 2 * kW; ++x)
            ASSERT_EQ(viaRgb.Get(x, 0), viaSet.Get(x, 0))
                << (cached ? "cached " : "streamed ") << "run " << x0 << "+" << count << " at "
                << x;
        }
      }
    }
  }
}

// A display compares again only the marked tiles, so every way of changing a tile must mark it.
TEST(SurfaceRunsTest, WritesAndClearsMarkTheirTilesUntilTheMarksAreTaken) {
  Surface surface = Surface::Growing(4 * kW, 4 * kH, kBackground);
  auto marked = [&](int32_t tx, int32_t ty) { return surface.Marked(tx * kW, ty * kH); };
  surface.TakeMarks(0, 0, 4 * kW, 4 * kH);
  EXPECT_FALSE(marked(0, 0));
  surface.Set(kW + 3, 1, kNew);           // tile (1, 0)
  WriteRun(surface, 0, 2 * kH, 5);        // tile (0, 2)
  surface.RunAt(3 * kW, kH, 3 * kW + 1);  // tile (3, 1), read and written back
  EXPECT_TRUE(marked(1, 0));
  EXPECT_TRUE(marked(0, 2));
  EXPECT_TRUE(marked(3, 1));
  EXPECT_FALSE(marked(0, 0));
  EXPECT_FALSE(surface.Marked(-1, 0));
  // The marks of the tiles that the rectangle touches, however little, are taken; no others.
  surface.TakeMarks(kW - 1, 0, kW + 1, 1);
  EXPECT_FALSE(marked(1, 0));
  EXPECT_TRUE(marked(0, 2));
  surface.TakeMarks(0, 0, 4 * kW, 4 * kH);
  surface.Clear();
  EXPECT_TRUE(marked(1, 0));   // painted before: now background again
  EXPECT_FALSE(marked(2, 2));  // never painted: still background
  surface.TakeMarks(0, 0, 4 * kW, 4 * kH);
  surface.Clear(kOld);
  EXPECT_TRUE(marked(2, 2));  // a new background shows everywhere
}

TEST(SurfaceRunsTest, ARunWidensTheExtentToItsEnd) {
  Surface surface = Surface::Growing(10, 10, kBackground);
  WriteRun(surface, kW + 300, 40, kW + 333);
  EXPECT_EQ(surface.Width(), kW + 333);
  EXPECT_EQ(surface.Height(), 41);
}

TEST(SurfaceRunsTest, ClearWithANewBackgroundShowsItInReusedTiles) {
  Surface surface = ReusedSurface();
  surface.Clear(0x00010203);
  WriteRun(surface, 0, 0, 5);
  EXPECT_EQ(surface.Get(5, 0), 0x00010203u);
  EXPECT_EQ(surface.Get(0, 1), 0x00010203u);
  EXPECT_EQ(surface.Get(0, 0), kNew);
}

TEST(SurfaceRunsTest, ClearKeepsNoTileCounted) {
  Surface surface = ReusedSurface();
  EXPECT_EQ(surface.TileBytes(), 0u);
  Surface::TileScratch scratch;
  EXPECT_EQ(surface.TileRows(0, 0, 1, scratch), nullptr);
  WriteRun(surface, 0, 0, 1);
  EXPECT_GT(surface.TileBytes(), 0u);
  EXPECT_EQ(surface.Get(0, 0), kNew);
  EXPECT_EQ(surface.Get(1, 0), kBackground);
}

// Surfaces share nothing: painted at once on two threads, with runs dropped for want of memory
// on both, each reads as the same surface painted alone.
TEST(SurfaceRunsTest, SurfacesOnTwoThreadsShareNothing) {
  constexpr int32_t kWidth = 4 * kW, kHeight = 16 * kH;
  auto paint = [](Surface& surface, psdtest::RefusingPages& pages, uint8_t seed) {
    std::vector<uint8_t> plane(kWidth);
    pages.RefuseAfter(2);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x)
        plane[x] = static_cast<uint8_t>(x * seed + y);
      for (int32_t x = 0; x < kWidth;) {
        const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, kWidth);
        run.SetRgb(x, run.End() - x, plane.data() + x, plane.data() + x, plane.data() + x);
        x = run.End();
      }
      for (int32_t x = y; x < kWidth;) {
        const canvas::PixelRun run = surface.RunAt(x, y, kWidth);
        for (; x < run.End(); ++x)
          canvas::BlendPixel(run, x, y, seed, 20, static_cast<int16_t>(x & 255), 100);
      }
    }
    canvas::FinishStreamedRuns();
    pages.GiveAll();
  };
  psdtest::RefusingPages alonePages, firstPages, secondPages;
  Surface alone = Surface::Growing(10, 10, kBackground, alonePages);
  paint(alone, alonePages, 3);
  ASSERT_TRUE(alone.OutOfMemory());
  Surface first = Surface::Growing(10, 10, kBackground, firstPages);
  Surface second = Surface::Growing(10, 10, kBackground, secondPages);
  std::thread one([&] { paint(first, firstPages, 3); });
  std::thread other([&] { paint(second, secondPages, 3); });
  one.join();
  other.join();
  for (const Surface* surface : {&first, &second}) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x)
        ASSERT_EQ(surface->Get(x, y), alone.Get(x, y)) << x << "," << y;
    }
  }
}

}  // namespace
