// The composite image: which combinations are painted and how, raw and PackBits, the refresh
// cadence, and pictures the file cannot hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Documents.h"
#include "tests/support/TestPalette.h"
#include "tests/support/TestTarget.h"

namespace {

using canvas::Rgb;
using psdtest::Blended;
using psdtest::Bytes;
using psdtest::Decode;
using psdtest::Document;
using psdtest::PaletteColour;
using psdtest::TestTarget;

// All three bytes are 171, so the value reads the same in either channel order. A pixel that still
// holds it was left unpainted, and the blended expectations below start from it.
constexpr canvas::ColorRef kBackground = 0xABABAB;

// Samples run row by row, so in this 2 x 2 picture the third one lands at (0, 1). Indices 0 and
// 255 cover both ends of the palette.
TEST(CompositeTest, IndexedPixelsTakeTheirPaletteColours) {
  TestTarget target;
  Decode(psdtest::CompositeDocument(psd::kIndexed, {{3, 200, 0, 255}}, 2, 2).Build(), target);
  EXPECT_TRUE(target.messages.empty());
  EXPECT_EQ(target.surface.Get(0, 0), PaletteColour(3));
  EXPECT_EQ(target.surface.Get(1, 0), PaletteColour(200));
  EXPECT_EQ(target.surface.Get(0, 1), PaletteColour(0));
  EXPECT_EQ(target.surface.Get(1, 1), PaletteColour(255));
}

TEST(CompositeTest, RgbPlanesFollowOneAnother) {
  TestTarget target;
  Decode(psdtest::CompositeDocument(psd::kRgb, {{1, 2}, {3, 4}, {5, 6}}, 2, 1).Build(), target);
  EXPECT_EQ(target.surface.Get(0, 0), Rgb(1, 3, 5));
  EXPECT_EQ(target.surface.Get(1, 0), Rgb(2, 4, 6));
  // The picture has a single row, so the pixel below it must keep the background.
  EXPECT_EQ(target.surface.Get(0, 1), kBackground);
}

// The raw decode serves as the reference, and each packed decode of the same planes must match it
// pixel by pixel.
TEST(CompositeTest, EveryCompressionButZeroIsPackBits) {
  // Mixes a run of twenty 9s with samples that change at every step, except in row 0, where x * y
  // stays 0. The largest product is 36 * 4 = 144, so each fits a byte.
  const Bytes red =
      psdtest::MakePlane(37, 5, [](size_t x, size_t y) { return x < 20 ? 9 : x * y; });
  // Gives short runs of four equal samples, with a single one left over at x = 36.
  const Bytes green = psdtest::MakePlane(37, 5, [](size_t x, size_t) { return x / 4; });
  const Bytes blue = psdtest::Filled(37 * 5, 200);
  TestTarget raw(canvas::Surface::Fixed(64, 8, kBackground));
  Decode(psdtest::CompositeDocument(psd::kRgb, {red, green, blue}, 37, 5).Build(), raw);
  // 65535 is the largest value the 16-bit field can hold.
  for (uint16_t compression : {1, 2, 3, 65535}) {
    Document doc = psdtest::CompositeDocument(psd::kRgb, {red, green, blue}, 37, 5);
    doc.compression = compression;
    TestTarget packed(canvas::Surface::Fixed(64, 8, kBackground));
    Decode(doc.Build(), packed);
    EXPECT_TRUE(packed.messages.empty());
    // The bounds go one row and one column past the 37 x 5 picture, so painting outside it would
    // show as well.
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 38; ++x) {
        ASSERT_EQ(packed.surface.Get(x, y), raw.surface.Get(x, y))
            << compression << " " << x << "," << y;
      }
    }
  }
  // Comparing the two decodes would miss an error common to both, so one pixel is checked by hand:
  // 21 * 4 = 84, 21 / 4 = 5, and the constant 200.
  EXPECT_EQ(raw.surface.Get(21, 4), Rgb(84, 5, 200));
}

// The channel after the colour channels acts as alpha, and a third grayscale channel changes
// nothing. Alpha 255 still goes through the blend, which need not reach the source colour exactly,
// so those cases do not expect the plain colour.
TEST(CompositeTest, PaintingRulesOfEveryCombination) {
  const canvas::ColorRef under = kBackground;
  const struct {
    uint16_t mode;
    std::vector<Bytes> planes;  // one pixel
    canvas::ColorRef expected;
  } cases[] = {
      {psd::kGrayscale, {{77}}, Rgb(77, 77, 77)},
      {psd::kGrayscale, {{77}, {128}}, Blended(under, Rgb(77, 77, 77), 128)},
      {psd::kGrayscale, {{77}, {128}, {3}}, Blended(under, Rgb(77, 77, 77), 128)},
      {psd::kGrayscale, {{77}, {0}, {255}}, under},
      {psd::kIndexed, {{5}}, PaletteColour(5)},
      {psd::kIndexed, {{5}, {100}}, Blended(under, PaletteColour(5), 100)},
      {psd::kIndexed, {{5}, {0}}, under},
      // Alpha 255 moves 171 toward 0 by 170 and toward 255 by all 84.
      {psd::kIndexed, {{0}, {255}}, Rgb(1, 255, 1)},
      {psd::kRgb, {{1}, {2}, {3}}, Rgb(1, 2, 3)},
      {psd::kRgb, {{1}, {2}, {3}, {255}}, Blended(under, Rgb(1, 2, 3), 255)},
      {psd::kRgb, {{250}, {2}, {3}, {40}}, Blended(under, Rgb(250, 2, 3), 40)},
  };
  for (const auto& c : cases) {
    TestTarget target;
    Decode(psdtest::CompositeDocument(c.mode, c.planes, 1, 1).Build(), target);
    EXPECT_TRUE(target.messages.empty());
    EXPECT_EQ(target.surface.Get(0, 0), c.expected)
        << "mode " << c.mode << ", " << c.planes.size() << " channels";
  }
}

TEST(CompositeTest, IndexedWithoutColourTablePaintsGray) {
  Document doc = psdtest::CompositeDocument(psd::kIndexed, {{0, 90, 255}}, 3, 1);
  // With no palette to look up, the index itself becomes the gray level.
  doc.colorModeData.clear();
  TestTarget target;
  Decode(doc.Build(), target);
  EXPECT_EQ(target.surface.Get(0, 0), Rgb(0, 0, 0));
  EXPECT_EQ(target.surface.Get(1, 0), Rgb(90, 90, 90));
  EXPECT_EQ(target.surface.Get(2, 0), Rgb(255, 255, 255));
}

TEST(CompositeTest, CombinationsWithoutARuleReadNothingAndPaintNothing) {
  // The file ends right after the layer and mask length: any further read would be reported.
  const struct {
    uint16_t mode;
    uint16_t channels;
  } cases[] = {
      {psd::kRgb, 1}, {psd::kRgb, 2}, {psd::kIndexed, 3}, {psd::kIndexed, 4}, {psd::kGrayscale, 4}};
  for (const auto& c : cases) {
    Document doc = psdtest::CompositeDocument(c.mode, {}, 4, 4);
    // No planes are supplied, so the channel count has to be set by hand.
    doc.channels = c.channels;
    doc.composite = false;
    TestTarget target;
    Decode(doc.Build(), target);
    EXPECT_TRUE(target.messages.empty()) << c.mode << "/" << c.channels;
    // Checks the surface as a whole, where reading single pixels could miss a stray one.
    EXPECT_EQ(target.surface.TileBytes(), 0u);
    EXPECT_EQ(target.refreshes, 0);
  }
}

TEST(CompositeTest, EmptyPictureReadsNoCompressionField) {
  for (auto [columns, rows] : {std::pair{0u, 5u}, std::pair{5u, 0u}}) {
    Document doc = psdtest::CompositeDocument(psd::kRgb, {{}, {}, {}}, columns, rows);
    // Leaves the composite out of the file, so an attempt to read its compression field would meet
    // the end of the file and produce a message.
    doc.composite = false;
    TestTarget target;
    Decode(doc.Build(), target);
    EXPECT_TRUE(target.messages.empty());
    EXPECT_EQ(target.refreshes, 0);
  }
}

// The count is (rows - 1) / 32 + 1 in whole numbers: 32 rows refresh only after row 0, 33 also
// after row 32. No refresh is added for the last row, so 40 rows still give 2.
TEST(CompositeTest, RefreshesAfterRowsZeroThirtyTwoAndSoOn) {
  const struct {
    uint32_t rows;
    int refreshes;
  } cases[] = {{1, 1}, {32, 1}, {33, 2}, {40, 2}, {64, 2}, {65, 3}};
  for (const auto& c : cases) {
    TestTarget target;
    Decode(psdtest::CompositeDocument(psd::kGrayscale, {psdtest::Filled(2 * c.rows, 1)}, 2, c.rows)
               .Build(),
           target);
    EXPECT_EQ(target.refreshes, c.refreshes) << c.rows << " rows";
    EXPECT_EQ(target.pumps, c.refreshes);  // raw data: only the painting loop pumps
  }
}

// Three raw planes of side 20000 need 1.2 billion bytes, and PackBits, at best 128 samples from 2
// bytes, still needs 18.75 million. With side 2147483647 and four channels the sample count is
// just under 2^64, beyond a signed 64-bit integer.
TEST(CompositeTest, PictureTheFileCannotHoldEndsEarlyWithoutBeingRead) {
  const struct {
    uint16_t compression;
    uint16_t channels;
    uint32_t side;
  } cases[] = {{0, 3, 20000}, {1, 3, 20000}, {0, 4, 2147483647}, {1, 4, 2147483647}};
  for (const auto& c : cases) {
    Document doc = psdtest::CompositeDocument(psd::kRgb, {}, c.side, c.side);
    doc.channels = c.channels;
    doc.compression = c.compression;
    // These 50 bytes are all the image data present, far short of what each case needs.
    doc.planes = {psdtest::Filled(50, 1)};
    TestTarget target;
    Decode(doc.Build(), target);
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_TRUE(target.messages[0].ends_with("\nThe file ends before its image data is complete."));
    // No pumping means the shortage was found from the sizes, before any row was unpacked or
    // painted.
    EXPECT_EQ(target.pumps, 0);
  }
}

TEST(CompositeTest, PlanesTooLargeToHoldAreReportedAsNeedingTooMuchMemory) {
  // A sparse file large enough for the PackBits minimum of 3 x 2^31 - 3 samples, which the
  // decoder refuses to allocate.
  Document doc = psdtest::CompositeDocument(psd::kRgb, {}, 2147483647u, 1);
  doc.channels = 3;
  doc.compression = 1;
  Bytes bytes = doc.Build();
  psdtest::TempFile file(bytes);
  // The 6442450941 samples need at least about 100.7 million packed bytes. At 200 million the file
  // passes as long enough, so decoding gets as far as the memory it needs instead of reporting an
  // early end.
  std::filesystem::resize_file(psdtest::PathOf(file.path()), 200'000'000);
  TestTarget target;
  psd::DecodePsd(file.path(), target);
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_EQ(target.messages[0], "There was an error reading the file: " + file.path() +
                                    "\nThe image is too large to be shown: it needs more "
                                    "memory than the computer can give.");
  EXPECT_EQ(target.kinds[0], psd::MessageKind::Incomplete);
}

}  // namespace
