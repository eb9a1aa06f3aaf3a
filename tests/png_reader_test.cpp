// The tests' PNG reader: each of the five row filters, gray, RGB, palette and RGBA, and files it
// must refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Png.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::Bytes;

void PutLong(Bytes& out, uint32_t value) {
  for (int shift : {24, 16, 8, 0})
    out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutLong(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutLong(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG of the rows as they are stored (each with its filter byte first), written in two data
// chunks, with a palette chunk when one is given.
Bytes Png(uint32_t width, uint32_t height, uint8_t colourType, const Bytes& rows,
          const Bytes& palette = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutLong(header, width);
  PutLong(header, height);
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  if (!palette.empty()) PutChunk(out, "PLTE", palette);
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(size);
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  const Bytes first(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size / 2));
  const Bytes second(packed.begin() + static_cast<std::ptrdiff_t>(size / 2), packed.end());
  PutChunk(out, "IDAT", first);
  PutChunk(out, "IDAT", second);
  PutChunk(out, "IEND", {});
  return out;
}

// Two rows of two RGB pixels, (10, 20, 30) (40, 50, 60) over (70, 80, 90) (100, 110, 120), with
// the second row stored with each filter in turn; the first row with Sub.
TEST(PngReaderTest, EveryRowFilterIsUndone) {
  const Bytes firstRow = {1, 10, 20, 30, 30, 30, 30};  // Sub
  const struct {
    uint8_t filter;
    Bytes stored;
  } cases[] = {
      {0, {70, 80, 90, 100, 110, 120}},
      {1, {70, 80, 90, 30, 30, 30}},
      {2, {60, 60, 60, 60, 60, 60}},
      // Average: left and up halved; the first pixel has no left.
      {3, {70 - 5, 80 - 10, 90 - 15, 100 - 55, 110 - 65, 120 - 75}},
      // Paeth: the first pixel is predicted from up (10, 20, 30), the second from left
      // (70, 80, 90): left + up - upLeft = 100 lies 30 from left, 60 from up and 90 from upLeft.
      {4, {60, 60, 60, 30, 30, 30}},
  };
  for (const auto& c : cases) {
    Bytes rows = firstRow;
    rows.push_back(c.filter);
    rows.insert(rows.end(), c.stored.begin(), c.stored.end());
    psdtest::TempFile file(Png(2, 2, 2, rows), "filters.png");
    psdtest::Picture picture;
    ASSERT_TRUE(psdtest::ReadPng(file.path(), picture)) << int(c.filter);
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 2);
    EXPECT_EQ(picture.At(0, 0), canvas::Rgb(10, 20, 30)) << int(c.filter);
    EXPECT_EQ(picture.At(1, 0), canvas::Rgb(40, 50, 60)) << int(c.filter);
    EXPECT_EQ(picture.At(0, 1), canvas::Rgb(70, 80, 90)) << int(c.filter);
    EXPECT_EQ(picture.At(1, 1), canvas::Rgb(100, 110, 120)) << int(c.filter);
  }
}

TEST(PngReaderTest, RgbaGivesItsColourWithoutTheAlpha) {
  psdtest::TempFile file(Png(1, 1, 6, {0, 1, 2, 3, 0}), "rgba.png");
  psdtest::Picture picture;
  ASSERT_TRUE(psdtest::ReadPng(file.path(), picture));
  EXPECT_EQ(picture.At(0, 0), canvas::Rgb(1, 2, 3));
}

TEST(PngReaderTest, GrayAndPaletteGiveTheirColours) {
  psdtest::TempFile gray(Png(2, 1, 0, {1, 7, 3}), "gray.png");
  psdtest::TempFile palette(Png(2, 1, 3, {0, 1, 0}, {1, 2, 3, 4, 5, 6}), "palette.png");
  psdtest::Picture picture;
  ASSERT_TRUE(psdtest::ReadPng(gray.path(), picture));
  EXPECT_EQ(picture.colourType, 0);
  EXPECT_EQ(picture.At(0, 0), canvas::Rgb(7, 7, 7));
  EXPECT_EQ(picture.At(1, 0), canvas::Rgb(10, 10, 10));  // Sub: 7 + 3
  ASSERT_TRUE(psdtest::ReadPng(palette.path(), picture));
  EXPECT_EQ(picture.colourType, 3);
  EXPECT_EQ(picture.At(0, 0), canvas::Rgb(4, 5, 6));
  EXPECT_EQ(picture.At(1, 0), canvas::Rgb(1, 2, 3));
}

TEST(PngReaderTest, FilesOfAnotherKindOrDamagedAreRefused) {
  const Bytes good = Png(1, 1, 2, {0, 1, 2, 3});
  Bytes badCrc = good;
  badCrc[8 + 8 + 13] ^= 1;  // the header chunk's CRC
  Bytes badFilter = Png(1, 1, 2, {5, 1, 2, 3});
  Bytes shortRows = Png(2, 1, 2, {0, 1, 2, 3});
  Bytes grayAlpha = Png(1, 1, 4, {0, 1, 2});
  Bytes noPalette = Png(1, 1, 3, {0, 0});
  Bytes pastPalette = Png(1, 1, 3, {0, 2}, {1, 2, 3, 4, 5, 6});
  const struct {
    std::string what;
    Bytes bytes;
  } cases[] = {{"a damaged CRC", badCrc},
               {"filter 5", badFilter},
               {"rows too short", shortRows},
               {"gray with alpha", grayAlpha},
               {"a palette PNG without its palette", noPalette},
               {"an index past the palette", pastPalette},
               {"cut short", Bytes(good.begin(), good.end() - 12)},
               {"not a PNG", Bytes(40, 'x')}};
  for (const auto& c : cases) {
    psdtest::TempFile file(c.bytes, "bad.png");
    psdtest::Picture picture;
    EXPECT_FALSE(psdtest::ReadPng(file.path(), picture)) << c.what;
  }
  psdtest::Picture picture;
  EXPECT_FALSE(psdtest::ReadPng("/nonexistent-zelbrin/picture.png", picture));
  psdtest::TempFile file(good, "good.png");
  EXPECT_TRUE(psdtest::ReadPng(file.path(), picture));
}

}  // namespace
