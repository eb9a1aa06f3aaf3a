// The surface's pixel formats: a gray or indexed picture is stored in a byte a pixel, an opaque
// RGB picture in three, and whatever is done to the surface afterwards, it must read exactly as
// if every pixel had been written as a colour. Each case runs the same steps on two surfaces, one
// through index and RGB runs and one through Set alone, compares them through every way of
// reading, and checks the format the steps leave.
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
using canvas::ColourTable;
using canvas::PageMemory;
using canvas::PixelFormat;
using canvas::Surface;

constexpr ColorRef kGray = 0x00ABABAB;    // one of the gray ramp's colours
constexpr ColorRef kPurple = 0x00800080;  // none of the gray ramp's or the palette's
constexpr ColorRef kOld = 0x00123456;
constexpr int32_t kW = Surface::kTileWidth;
constexpr int32_t kH = Surface::kTileHeight;
constexpr int32_t kSide = 3 * kW;  // three tiles across, some of them left alone

ColourTable Ramp() {
  ColourTable colours{};
  for (uint32_t i = 0; i < 256; ++i)
    colours[i] = canvas::Rgb(i, i, i);
  return colours;
}

ColourTable Palette() {
  ColourTable colours{};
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
  // Format() after the steps, on the surface with index and RGB runs.
  PixelFormat format;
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
  ColourTable colours = Ramp();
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

class PixelFormatsTest : public ::testing::TestWithParam<Case> {};

TEST_P(PixelFormatsTest, ReadAsIfEveryPixelWereWrittenAsAColour) {
  const Case& c = GetParam();
  Surface byIndex = ReusedSurface(c.background);
  Surface byColour = ReusedSurface(c.background);
  Perform(byIndex, c.actions, true);
  Perform(byColour, c.actions, false);
  ASSERT_FALSE(byIndex.OutOfMemory());
  ASSERT_EQ(byIndex.Width(), byColour.Width());
  ASSERT_EQ(byIndex.Height(), byColour.Height());
  EXPECT_EQ(byIndex.Format(), c.format);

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

constexpr PixelFormat kIndex = PixelFormat::Index;
constexpr PixelFormat kRgb = PixelFormat::Rgb;
constexpr PixelFormat kColour = PixelFormat::Colour;

INSTANTIATE_TEST_SUITE_P(
    Steps, PixelFormatsTest,
    ::testing::Values(
        Case{"WholeRowsStayIndex",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 0, 0, 2 * kW}, {Step::Indexes, 0, kH + 7, kW}},
             kIndex},
        Case{"PartRowsOnAGrayBackgroundStayIndex",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 10, 2, kW + 90}, {Step::Indexes, 0, 5, 1}},
             kIndex},
        // A picture's edges inside tiles, on a background that is none of its colours: the
        // rest of those tiles reads as the background without being stored.
        Case{"APictureOnABackgroundWithoutAnIndexStaysIndex",
             kPurple,
             {{Step::Palette},
              {Step::Indexes, 10, 3, kW + 90},
              {Step::Indexes, 10, 4, kW + 90},
              {Step::Indexes, 10, kH, kW + 90}},
             kIndex},
        Case{"UnequalRowsOnABackgroundWithoutAnIndexMakeColour",
             kPurple,
             {{Step::Ramp}, {Step::Indexes, 0, 0, kW}, {Step::Indexes, 10, 2, 90}},
             kColour},
        Case{"ARowWiderThanTheOthersOnABackgroundWithoutAnIndexMakesColour",
             kPurple,
             {{Step::Palette}, {Step::Indexes, 10, 0, 90}, {Step::Indexes, 5, 0, 95}},
             kColour},
        Case{"WholeRowsOnABackgroundWithoutAnIndexStayIndex",
             kPurple,
             {{Step::Palette}, {Step::Indexes, 0, 0, 3 * kW}, {Step::Indexes, 0, 6, 3 * kW}},
             kIndex},
        Case{"ASetMakesColour",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 0, 0, 2 * kW}, {Step::Set, kW + 4, 7, kW + 6}},
             kColour},
        Case{"ABlendMakesColour",
             kGray,
             {{Step::Ramp}, {Step::Indexes, 0, 1, 2 * kW}, {Step::Blend, 3, 1, 400}},
             kColour},
        Case{"IndexesOverColoursAreLookedUp",
             kGray,
             {{Step::Set, 0, 0, 2}, {Step::Ramp}, {Step::Indexes, 0, 0, kW}},
             kColour},
        Case{"NewColoursKeepWhatTheOldOnesPainted",
             kGray,
             {{Step::Ramp},
              {Step::Indexes, 0, 0, kW},
              {Step::Palette},
              {Step::Indexes, kW, 0, 2 * kW},
              {Step::Indexes, 0, 3, kW}},
             kColour},
        Case{"NewColoursBeforeAnyIndexIsPaintedKeepIndex",
             kGray,
             {{Step::Palette}, {Step::Ramp}, {Step::Indexes, 0, 0, kW}},
             kIndex},
        Case{"AClearedIndexSurfaceServesColours",
             kGray,
             {{Step::Ramp},
              {Step::Indexes, 0, 0, 3 * kW},
              {Step::Indexes, 0, kH, 3 * kW},
              {Step::Clear},
              {Step::Set, 0, 2, 3 * kW},
              {Step::Palette},
              {Step::Indexes, 0, kH + 1, 2 * kW}},
             kColour},
        Case{"RgbRowsWholeAndInPartsStayRgb",
             kPurple,
             {{Step::Rgb, 0, 0, 2 * kW}, {Step::Rgb, 3, 5, kW + 77}, {Step::Rgb, kW - 1, 7, kW}},
             kRgb},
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
             kRgb},
        Case{"ASetOrABlendMakesColourOfRgb",
             kGray,
             {{Step::Rgb, 0, 0, 3 * kW},
              {Step::Set, 10, 3, 12},
              {Step::Blend, 2 * kW + 1, 0, 2 * kW + 300}},
             kColour},
        Case{"IndexesOverRgbAndRgbOverIndexes",
             kGray,
             {{Step::Rgb, 0, 0, kW},
              {Step::Ramp},
              {Step::Indexes, 0, 0, 2 * kW},
              {Step::Rgb, kW, 2, kW + 9}},
             kColour},
        Case{"RgbOverColours",
             kPurple,
             {{Step::Blend, 0, 0, 30}, {Step::Rgb, 20, 0, kW + 20}, {Step::Rgb, 0, kH, 3 * kW}},
             kColour},
        Case{"AClearedRgbSurfaceServesEveryFormat",
             kGray,
             {{Step::Rgb, 0, 0, 3 * kW},
              {Step::Rgb, 0, kH, 3 * kW},
              {Step::Clear},
              {Step::Rgb, kW, kH, 3 * kW},
              {Step::Ramp},
              {Step::Indexes, 0, 0, 3 * kW},
              {Step::Set, 0, kH, kW}},
             kColour}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

void PaintIndexes(Surface& surface, int32_t width, int32_t y0, int32_t y1, uint8_t index) {
  std::vector<uint8_t> row(static_cast<size_t>(width), index);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = 0; x < width;) {
      const canvas::IndexRun run = surface.WriteIndexRunAt(x, y, width);
      run.SetIndexes(x, run.End() - x, row.data() + x);
      x = run.End();
    }
  }
}

void PaintRgb(Surface& surface, int32_t width, int32_t y0, int32_t y1, uint8_t value) {
  std::vector<uint8_t> plane(static_cast<size_t>(width), value);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = 0; x < width;) {
      const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, width);
      run.SetRgb(x, run.End() - x, plane.data() + x, plane.data() + x, plane.data() + x);
      x = run.End();
    }
  }
  canvas::FinishStreamedRuns();
}

// The memory each format promises: a byte a pixel for indexes, three for RGB, four for colours,
// beside at most a slab (and a tile's leftover in each of the few slabs) of memory not yet used.
TEST(PixelFormatsMemoryTest, EachFormatHoldsItsBytesAPixel) {
  constexpr int32_t kWidth = 4 * kW, kHeight = 64 * kH;
  constexpr size_t kPixels = size_t{kWidth} * kHeight;
  constexpr size_t kSlack = PageMemory::kHugePage + 16 * Surface::kTilePixels * 4;
  Surface gray = Surface::Growing(0, 0, kGray);
  PaintIndexes(gray, kWidth, 0, kHeight, 9);
  EXPECT_EQ(gray.Format(), PixelFormat::Index);
  EXPECT_GE(gray.HeldBytes(), kPixels);
  EXPECT_LE(gray.HeldBytes(), kPixels + kSlack);

  Surface rgb = Surface::Growing(0, 0, kGray);
  PaintRgb(rgb, kWidth, 0, kHeight, 9);
  EXPECT_EQ(rgb.Format(), PixelFormat::Rgb);
  EXPECT_GE(rgb.HeldBytes(), 3 * kPixels);
  EXPECT_LE(rgb.HeldBytes(), 3 * kPixels + kSlack);
  EXPECT_EQ(rgb.Get(kWidth - 1, kHeight - 1), canvas::Rgb(9, 9, 9));

  // Made colour, every pixel takes four bytes, and the memory of the RGB pixels serves them.
  rgb.Set(0, 0, kOld);
  EXPECT_EQ(rgb.Format(), PixelFormat::Colour);
  EXPECT_FALSE(rgb.OutOfMemory());
  EXPECT_EQ(rgb.TileBytes(), 4 * kPixels);
  EXPECT_LE(rgb.HeldBytes(), 7 * kPixels + kSlack);
  EXPECT_EQ(rgb.Get(0, 0), kOld);
  EXPECT_EQ(rgb.Get(kWidth - 1, kHeight - 1), canvas::Rgb(9, 9, 9));
  const size_t held = rgb.HeldBytes();
  rgb.GiveBackSpareTiles();
  EXPECT_EQ(rgb.Get(kWidth - 1, kHeight - 1), canvas::Rgb(9, 9, 9));
  EXPECT_LE(rgb.HeldBytes(), held);
  EXPECT_GE(rgb.HeldBytes(), rgb.TileBytes());
}

// Memory freed by a change of format is cut for the new format's tiles in the same picture: an
// index picture made colour and then painted on holds no more than the colours and the indexes.
TEST(PixelFormatsMemoryTest, TheMemoryOfTheOldFormatServesTheNewOne) {
  constexpr int32_t kWidth = 4 * kW, kHeight = 256 * kH;
  constexpr size_t kPixels = size_t{kWidth} * kHeight;
  Surface surface = Surface::Growing(0, 0, kGray);
  PaintIndexes(surface, kWidth, 0, kHeight / 2, 9);
  surface.Set(0, 0, kOld);
  ASSERT_EQ(surface.Format(), PixelFormat::Colour);
  // The other half in colours: its tiles take the index picture's memory first.
  PaintRgb(surface, kWidth, kHeight / 2, kHeight, 7);
  EXPECT_LE(surface.HeldBytes(), 4 * kPixels + PageMemory::kHugePage);
  EXPECT_EQ(surface.Get(0, 0), kOld);
  EXPECT_EQ(surface.Get(1, 0), canvas::Rgb(9, 9, 9));
  EXPECT_EQ(surface.Get(kWidth - 1, kHeight / 2 - 1), canvas::Rgb(9, 9, 9));
  EXPECT_EQ(surface.Get(kWidth - 1, kHeight - 1), canvas::Rgb(7, 7, 7));
}

// A cleared surface repaints in the memory it holds, in whatever format: the same memory that
// held a gray picture holds a quarter of its pixels as colours.
TEST(PixelFormatsMemoryTest, AClearedSurfaceRepaintsInTheMemoryItHolds) {
  Surface surface = Surface::Growing(0, 0, kGray);
  PaintIndexes(surface, 4 * kW, 0, 64 * kH, 9);
  const size_t held = surface.HeldBytes();
  surface.Clear();
  EXPECT_EQ(surface.TileBytes(), 0u);
  EXPECT_EQ(surface.Format(), PixelFormat::Rgb);
  for (int32_t y = 0; y < 16 * kH; ++y) {
    for (int32_t x = 0; x < 4 * kW; ++x)
      surface.Set(x, y, kOld);
  }
  EXPECT_EQ(surface.HeldBytes(), held);
  surface.GiveBackSpareTiles();
  EXPECT_EQ(surface.Get(4 * kW - 1, 16 * kH - 1), kOld);
  EXPECT_EQ(surface.Get(0, 16 * kH), kGray);
}

// Becoming colour needs memory: without it the write is dropped, the mark is set and the
// surface keeps its format and pixels; new colours are refused and the old ones stay.
TEST(PixelFormatsMemoryTest, WithoutMemoryForColoursNothingChangesButTheMark) {
  psdtest::RefusingPages pages;
  Surface surface = Surface::Growing(0, 0, kGray, pages);
  ASSERT_TRUE(surface.SetIndexColours(Ramp()));
  PaintIndexes(surface, kW, 0, 16 * kH, 40);
  ASSERT_FALSE(surface.OutOfMemory());
  pages.RefuseAfter(0);
  surface.Set(5, 0, kOld);
  EXPECT_TRUE(surface.OutOfMemory());
  EXPECT_EQ(surface.Format(), PixelFormat::Index);
  EXPECT_EQ(surface.Get(5, 0), canvas::Rgb(40, 40, 40));
  EXPECT_FALSE(surface.SetIndexColours(Palette()));
  EXPECT_EQ(surface.IndexColours(), Ramp());
  EXPECT_EQ(surface.Get(6, kH), canvas::Rgb(40, 40, 40));
  pages.GiveAll();
  surface.Clear();
  EXPECT_FALSE(surface.OutOfMemory());
  surface.Set(5, 0, kOld);
  EXPECT_EQ(surface.Get(5, 0), kOld);
}

TEST(PixelFormatsTest, TheFormatAndTheIndexColoursAsAWriterReadsThem) {
  Surface surface = Surface::Growing(10, 10, kPurple);
  EXPECT_EQ(surface.Format(), PixelFormat::Rgb);  // nothing painted: the background alone
  EXPECT_EQ(surface.IndexColours(), Ramp());
  ColourTable given = Palette();
  given[3] |= 0xFF000000u;  // only a colour's 24 bits count
  ASSERT_TRUE(surface.SetIndexColours(given));
  EXPECT_EQ(surface.IndexColours(), Palette());
  // A layer at an offset, on a background none of the colours is: every pixel of the surface is
  // one of the index colours or the background.
  std::vector<uint8_t> indexes(300);
  for (size_t i = 0; i < indexes.size(); ++i)
    indexes[i] = static_cast<uint8_t>(i);
  for (int32_t y = 3; y < 20; ++y) {
    for (int32_t x = 400; x < 700;) {
      const canvas::IndexRun run = surface.WriteIndexRunAt(x, y, 700);
      run.SetIndexes(x, run.End() - x, indexes.data() + (x - 400));
      x = run.End();
    }
  }
  ASSERT_EQ(surface.Format(), PixelFormat::Index);
  const ColourTable& colours = surface.IndexColours();
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 2 * kW; ++x) {
      const ColorRef got = surface.Get(x, y);
      const bool inPicture = y >= 3 && y < 20 && x >= 400 && x < 700;
      ASSERT_EQ(got, inPicture ? colours[static_cast<size_t>(x - 400) & 255] : kPurple)
          << x << "," << y;
    }
  }
  surface.Clear();
  EXPECT_EQ(surface.Format(), PixelFormat::Rgb);
  EXPECT_EQ(surface.IndexColours(), Palette());
}

struct ReleaseCase {
  const char* name;
  PixelFormat format;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) {
  *out << c.name;
}

class ReleaseRowsTest : public ::testing::TestWithParam<ReleaseCase> {};

// A consumer that takes a picture's rows as they are painted gives the rows it has taken back:
// they read as the background, later writes there are dropped, and their memory serves the rows
// below, so a tall picture is held in a few rows of tiles.
TEST_P(ReleaseRowsTest, ReleasedRowsServeTheRowsBelow) {
  const ReleaseCase& c = GetParam();
  constexpr int32_t kWidth = 4 * kW, kHeight = 512 * kH, kStep = 8 * kH;
  Surface surface = Surface::Growing(100, 100, kPurple);
  auto paint = [&](int32_t y0, int32_t y1) {
    switch (c.format) {
      case PixelFormat::Index:
        PaintIndexes(surface, kWidth, y0, y1, 9);
        break;
      case PixelFormat::Rgb:
        PaintRgb(surface, kWidth, y0, y1, 9);
        break;
      case PixelFormat::Colour:
        surface.Set(0, y0, kOld);  // then RGB runs write colours
        PaintRgb(surface, kWidth, y0, y1, 9);
        break;
    }
  };
  surface.TakeMarks(0, 0, kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; y += kStep) {
    paint(y, y + kStep);
    // A row in the middle of a row of tiles: the tiles above it go, its own stay.
    surface.ReleaseRowsAbove(y + kStep - 3);
  }
  EXPECT_EQ(surface.Format(), c.format);
  EXPECT_FALSE(surface.OutOfMemory());
  const size_t rowOfTiles = size_t{kWidth} * kH * canvas::BytesPerPixel(c.format);
  EXPECT_LE(surface.TileBytes(), rowOfTiles);
  EXPECT_LE(surface.HeldBytes(), (kStep / kH + 1) * rowOfTiles + PageMemory::kHugePage);
  EXPECT_EQ(surface.Width(), kWidth);
  EXPECT_EQ(surface.Height(), kHeight);
  EXPECT_EQ(surface.Get(kWidth - 1, kHeight - 1), canvas::Rgb(9, 9, 9));
  EXPECT_EQ(surface.Get(kWidth - 1, kHeight - kH - 1), kPurple);
  EXPECT_EQ(surface.Get(0, 0), kPurple);
  EXPECT_TRUE(surface.Marked(0, 0));
  // Later writes above are dropped, through runs and Set alike.
  paint(0, 1);
  surface.Set(1, 1, kOld);
  EXPECT_EQ(surface.Get(0, 0), kPurple);
  EXPECT_EQ(surface.Get(1, 1), kPurple);
  EXPECT_FALSE(surface.OutOfMemory());
  // Clear makes every row writable again.
  surface.Clear();
  surface.Set(1, 1, kOld);
  EXPECT_EQ(surface.Get(1, 1), kOld);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReleaseRowsTest,
                         ::testing::Values(ReleaseCase{"Index", PixelFormat::Index},
                                           ReleaseCase{"Rgb", PixelFormat::Rgb},
                                           ReleaseCase{"Colour", PixelFormat::Colour}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                           return info.param.name;
                         });

}  // namespace
