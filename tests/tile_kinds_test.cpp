// Index and RGB tiles: a gray or indexed picture stores a byte a pixel, an opaque RGB picture
// three, and whatever is done to the surface afterwards, it must read exactly as if every pixel
// had been written as a colour. Each case runs the same steps on two surfaces, one through index
// and RGB runs and one through Set alone, and compares them through every way of reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

#include "canvas/Blend.h"
#include "canvas/PageMemory.h"
#include "canvas/Surface.h"
#include "tests/support/RefusingPages.h"

namespace {

using canvas::ColorRef;
using canvas::PageMemory;
using canvas::Surface;

constexpr ColorRef kGray = 0x00ABABAB;    // one of the gray ramp's colours
constexpr ColorRef kPurple = 0x00800080;  // none of the gray ramp's or the palette's
constexpr ColorRef kOld = 0x00123456;
constexpr int32_t kW = Surface::kTileWidth;
constexpr int32_t kH = Surface::kTileHeight;
constexpr int32_t kSide = 3 * kW;  // three tiles across, some of them left alone

Surface::IndexColours Ramp() {
  Surface::IndexColours colours{};
  for (uint32_t i = 0; i < 256; ++i)
    colours[i] = canvas::Rgb(i, i, i);
  return colours;
}

Surface::IndexColours Palette() {
  Surface::IndexColours colours{};
  for (uint32_t i = 0; i < 256; ++i)
    colours[i] = canvas::Rgb(i, 255 - i, (i * 7) & 255);
  return colours;
}

uint8_t IndexAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(x * 7 + y * 3);
}

enum class Step { Ramp, Palette, Indexes, Rgb, Set, Blend, Clear };

uint8_t RedAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(x * 5 + y);
}
uint8_t GreenAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(x * 11 + 3 * y);
}
uint8_t BlueAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(x ^ y);
}

struct Action {
  Step step;
  int32_t x0 = 0, y = 0, end = 0;
};

struct Case {
  const char* name;
  ColorRef background;
  std::vector<Action> actions;
  // TileBytes() after the steps, on the surface with index runs.
  size_t tileBytes;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// A surface whose first tiles held kOld before Clear, so that reused memory would show.
Surface ReusedSurface(ColorRef background) {
  Surface surface = Surface::Growing(kSide, 2 * kH, background);
  for (int32_t y = 0; y < 2 * kH; ++y) {
    for (int32_t x = 0; x < kSide; ++x)
      surface.Set(x, y, kOld);
  }
  surface.Clear();
  return surface;
}

void Perform(Surface& surface, const std::vector<Action>& actions, bool byIndex) {
  Surface::IndexColours colours = Ramp();
  std::vector<uint8_t> indexes(kSide), red(kSide), green(kSide), blue(kSide);
  for (const Action& a : actions) {
    switch (a.step) {
      case Step::Ramp:
      case Step::Palette:
        colours = a.step == Step::Ramp ? Ramp() : Palette();
        if (byIndex) {
          ASSERT_TRUE(surface.SetIndexColours(colours));
        }
        break;
      case Step::Indexes:
        for (int32_t x = a.x0; x < a.end; ++x)
          indexes[x] = IndexAt(x, a.y);
        for (int32_t x = a.x0; x < a.end;) {
          if (byIndex) {
            const canvas::IndexRun run = surface.WriteIndexRunAt(x, a.y, a.end);
            run.SetIndexes(x, run.End() - x, indexes.data() + x);
            x = run.End();
          } else {
            surface.Set(x, a.y, colours[indexes[x]]);
            ++x;
          }
        }
        break;
      case Step::Rgb:
        for (int32_t x = a.x0; x < a.end; ++x) {
          red[x] = RedAt(x, a.y);
          green[x] = GreenAt(x, a.y);
          blue[x] = BlueAt(x, a.y);
        }
        for (int32_t x = a.x0; x < a.end;) {
          if (byIndex) {
            const canvas::RgbRun run = surface.WriteRgbRunAt(x, a.y, a.end);
            run.SetRgb(x, run.End() - x, red.data() + x, green.data() + x, blue.data() + x);
            x = run.End();
          } else {
            surface.Set(x, a.y, canvas::Rgb(red[x], green[x], blue[x]));
            ++x;
          }
        }
        canvas::FinishStreamedRuns();
        break;
      case Step::Set:
        for (int32_t x = a.x0; x < a.end; ++x)
          surface.Set(x, a.y, 0x00010203u * static_cast<uint32_t>(x & 63));
        break;
      case Step::Blend:
        for (int32_t x = a.x0; x < a.end;) {
          const canvas::PixelRun run = surface.RunAt(x, a.y, a.end);
          for (; x < run.End(); ++x)
            canvas::BlendPixel(run, x, a.y, 250, 20, static_cast<int16_t>(x & 255), 100);
        }
        break;
      case Step::Clear:
        surface.Clear();
        break;
    }
  }
}

class TileKindsTest : public ::testing::TestWithParam<Case> {};

TEST_P(TileKindsTest, ReadAsIfEveryPixelWereWrittenAsAColour) {
  const Case& c = GetParam();
  Surface byIndex = ReusedSurface(c.background);
  Surface byColour = ReusedSurface(c.background);
  Perform(byIndex, c.actions, true);
  Perform(byColour, c.actions, false);
  ASSERT_FALSE(byIndex.OutOfMemory());
  ASSERT_EQ(byIndex.Width(), byColour.Width());
  ASSERT_EQ(byIndex.Height(), byColour.Height());
  EXPECT_EQ(byIndex.TileBytes(), c.tileBytes);

  for (int32_t y = 0; y < 2 * kH; ++y) {
    for (int32_t x = 0; x < kSide; ++x)
      ASSERT_EQ(byIndex.Get(x, y), byColour.Get(x, y)) << x << "," << y;
    std::vector<ColorRef> got(kSide), want(kSide);
    byIndex.CopyRow(y, 1, kSide - 1, got.data());
    byColour.CopyRow(y, 1, kSide - 1, want.data());
    ASSERT_EQ(got, want) << "row " << y;
  }
  // Whole tiles, and a part of one starting inside it, as the displays take them.
  Surface::TileScratch scratchA, scratchB;
  for (int32_t ty = 0; ty < 2; ++ty) {
    for (int32_t tx = 0; tx < kSide / kW; ++tx) {
      for (const auto& [dx, dy, rows] : {std::tuple{0, 0, kH}, std::tuple{100, 3, 2}}) {
        const int32_t x = tx * kW + dx, y = ty * kH + dy;
        const uint32_t* a = byIndex.TileRows(x, y, rows, scratchA);
        const uint32_t* b = byColour.TileRows(x, y, rows, scratchB);
        ASSERT_EQ(a == nullptr, b == nullptr) << "tile " << tx << "," << ty;
        if (a == nullptr) continue;
        for (int32_t r = 0; r < rows; ++r) {
          for (int32_t i = 0; i < kW - dx; ++i) {
            ASSERT_EQ(a[r * kW + i], b[r * kW + i])
                << "tile " << tx << "," << ty << " pixel " << dx + i << "," << dy + r;
          }
        }
      }
    }
  }
}

constexpr size_t kTile = Surface::kTileBytes;
constexpr size_t kRgbTile = Surface::kRgbTileBytes;
constexpr size_t kIndexTile = Surface::kIndexTileBytes;

INSTANTIATE_TEST_SUITE_P(
    Steps, TileKindsTest,
    ::testing::Values(
        Case{"WholeRowsStayIndexTiles",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 0, 0, 2 * kW}, {Step::Indexes, 0, kH + 7, kW}},
             3 * kIndexTile},
        Case{"PartRowsOnAGrayBackgroundStayIndexTiles",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 10, 2, kW + 90}, {Step::Indexes, 0, 5, 1}},
             2 * kIndexTile},
        Case{"PartRowsOnABackgroundWithoutAnIndexBecomeColourTiles",
             kPurple,
             {{Step::Ramp}, {Step::Indexes, 0, 0, kW}, {Step::Indexes, 10, 2, 90}},
             kTile},
        Case{"WholeRowsOnABackgroundWithoutAnIndexStayIndexTiles",
             kPurple,
             {{Step::Palette}, {Step::Indexes, 0, 0, 3 * kW}, {Step::Indexes, 0, 6, 3 * kW}},
             3 * kIndexTile},
        Case{"ASetMakesAColourTile",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 0, 0, 2 * kW}, {Step::Set, kW + 4, 7, kW + 6}},
             kIndexTile + kTile},
        Case{"ABlendMakesAColourTile",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 0, 1, 2 * kW}, {Step::Blend, 3, 1, 400}},
             kTile + kIndexTile},
        Case{"IndexesOverColoursAreLookedUp",
             kGray,
             {{Step::Set, 0, 0, 2}, {Step::Ramp}, {Step::Indexes, 0, 0, kW}},
             kTile},
        Case{"NewColoursKeepWhatTheOldOnesPainted",
             kGray,
             {{Step::Ramp},
              {Step::Indexes, 0, 0, kW},
              {Step::Palette},
              {Step::Indexes, kW, 0, 2 * kW},
              {Step::Indexes, 0, 3, kW}},
             kTile + kIndexTile},
        Case{"ClearedIndexTilesServeColourTiles",
             kGray,
             {{Step::Ramp},
              {Step::Indexes, 0, 0, 3 * kW},
              {Step::Indexes, 0, kH, 3 * kW},
              {Step::Clear},
              {Step::Set, 0, 2, 3 * kW},
              {Step::Palette},
              {Step::Indexes, 0, kH + 1, 2 * kW}},
             3 * kTile + 2 * kIndexTile},
        Case{"RgbRowsWholeAndInPartsStayRgbTiles",
             kPurple,
             {{Step::Rgb, 0, 0, 2 * kW}, {Step::Rgb, 3, 5, kW + 77}, {Step::Rgb, kW - 1, 7, kW}},
             2 * kRgbTile},
        // Runs starting at every offset against the 16-byte steps the planes are packed in, and
        // of every length around them.
        Case{"RgbRunsAtEveryAlignment",
             kGray,
             {{Step::Rgb, 1, 0, 2},
              {Step::Rgb, 2, 1, 19},
              {Step::Rgb, 5, 2, 37},
              {Step::Rgb, 13, 3, 61},
              {Step::Rgb, 16, 4, 64},
              {Step::Rgb, 7, 5, 7 + 48 + 15},
              {Step::Rgb, 0, 6, 15},
              {Step::Rgb, 500, 7, kW + 40}},
             2 * kRgbTile},
        Case{"ASetOrABlendMakesColourTilesOfRgbTiles",
             kGray,
             {{Step::Rgb, 0, 0, 3 * kW},
              {Step::Set, 10, 3, 12},
              {Step::Blend, 2 * kW + 1, 0, 2 * kW + 300}},
             2 * kTile + kRgbTile},
        Case{"IndexesOverRgbAndRgbOverIndexes",
             kGray,
             {{Step::Rgb, 0, 0, kW},
              {Step::Ramp},
              {Step::Indexes, 0, 0, 2 * kW},
              {Step::Rgb, kW, 2, kW + 9}},
             2 * kTile},
        // (RGB tiles first after Clear: three spare colour tiles side by side are found at the
        // start of the first slab wherever the slabs lie.)
        Case{"ClearedRgbTilesServeEveryKind",
             kGray,
             {{Step::Rgb, 0, 0, 3 * kW},
              {Step::Rgb, 0, kH, 3 * kW},
              {Step::Clear},
              {Step::Rgb, kW, kH, 3 * kW},
              {Step::Ramp},
              {Step::Indexes, 0, 0, 3 * kW},
              {Step::Set, 0, kH, kW}},
             3 * kIndexTile + kTile + 2 * kRgbTile}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(TileKindsMemoryTest, AGrayPictureTakesAQuarterOfTheMemoryWhichClearHandsToColours) {
  Surface surface = Surface::Growing(0, 0, kGray);
  ASSERT_TRUE(surface.SetIndexColours(Ramp()));
  std::vector<uint8_t> row(4 * kW, 9);
  for (int32_t y = 0; y < 64 * kH; ++y) {
    for (int32_t x = 0; x < 4 * kW;) {
      const canvas::IndexRun run = surface.WriteIndexRunAt(x, y, 4 * kW);
      run.SetIndexes(x, run.End() - x, row.data() + x);
      x = run.End();
    }
  }
  EXPECT_EQ(surface.TileBytes(), 256 * kIndexTile);
  const size_t held = surface.HeldBytes();
  EXPECT_LE(held, 64 * kTile + PageMemory::kHugePage);
  // The same memory holds a quarter of the tiles as colours after Clear, and gives nothing back
  // that the picture holds.
  surface.Clear();
  for (int32_t y = 0; y < 16 * kH; ++y) {
    for (int32_t x = 0; x < 4 * kW; ++x)
      surface.Set(x, y, kOld);
  }
  EXPECT_EQ(surface.HeldBytes(), held);
  surface.GiveBackSpareTiles();
  EXPECT_EQ(surface.Get(4 * kW - 1, 16 * kH - 1), kOld);
}

TEST(TileKindsMemoryTest, AnRgbPictureTakesThreeQuartersOfTheMemory) {
  Surface surface = Surface::Growing(0, 0, kGray);
  std::vector<uint8_t> plane(4 * kW, 9);
  for (int32_t y = 0; y < 64 * kH; ++y) {
    for (int32_t x = 0; x < 4 * kW;) {
      const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, 4 * kW);
      run.SetRgb(x, run.End() - x, plane.data() + x, plane.data() + x, plane.data() + x);
      x = run.End();
    }
  }
  canvas::FinishStreamedRuns();
  EXPECT_EQ(surface.TileBytes(), 256 * kRgbTile);
  EXPECT_LE(surface.HeldBytes(), 192 * kTile + PageMemory::kHugePage);
  EXPECT_EQ(surface.Get(4 * kW - 1, 64 * kH - 1), canvas::Rgb(9, 9, 9));
  // After giving back spare memory, every tile is still there.
  surface.GiveBackSpareTiles();
  EXPECT_EQ(surface.Get(4 * kW - 1, 64 * kH - 1), canvas::Rgb(9, 9, 9));
}

// Turning an index tile into a colour tile needs memory: without it the write is dropped, the
// mark is set and the tile keeps its pixels; new colours are refused and the old ones stay.
TEST(TileKindsMemoryTest, WithoutMemoryForAColourTileNothingChangesButTheMark) {
  psdtest::RefusingPages pages;
  Surface surface = Surface::Growing(0, 0, kGray, pages);
  ASSERT_TRUE(surface.SetIndexColours(Ramp()));
  std::vector<uint8_t> row(kW, 40);
  // The first slab holds four colour tiles: sixteen index tiles fill it.
  for (int32_t t = 0; t < 16; ++t) {
    const canvas::IndexRun run = surface.WriteIndexRunAt(0, t * kH, kW);
    run.SetIndexes(0, kW, row.data());
  }
  pages.RefuseAfter(0);
  surface.Set(5, 0, kOld);
  EXPECT_TRUE(surface.OutOfMemory());
  EXPECT_EQ(surface.Get(5, 0), canvas::Rgb(40, 40, 40));
  EXPECT_FALSE(surface.SetIndexColours(Palette()));
  EXPECT_EQ(surface.Get(6, kH), canvas::Rgb(40, 40, 40));
  pages.GiveAll();
  surface.Clear();
  EXPECT_FALSE(surface.OutOfMemory());
  surface.Set(5, 0, kOld);
  EXPECT_EQ(surface.Get(5, 0), kOld);
}

}  // namespace
