// The PackBits unpacker on streams built byte by byte: runs, cuts at row ends, the table that is
// passed over, and the event pumps.
#include <gtest/gtest.h>

#include <random>

#include "psd/UnpackRows.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::Bytes;
using psdtest::TempFile;
using psdtest::TestTarget;

struct Unpacked {
  Bytes plane;
  int64_t consumed = 0;  // bytes of the stream read, table included
  int pumps = 0;
  bool endedEarly = false;
};

using Unpacker = int64_t (*)(psd::Document&, psd::Target&, uint8_t*, int32_t, int64_t);

// Unpacks `rows` rows of `width` bytes from a stream that starts with `rows` table entries.
Unpacked Unpack(const Bytes& packedRows, int32_t width, int64_t rows,
                Unpacker unpack = psd::UnpackRows) {
  Bytes stream(static_cast<size_t>(2 * rows), 0xEE);  // the table: its values are never used
  stream.insert(stream.end(), packedRows.begin(), packedRows.end());
  stream.push_back(0x42);  // a byte after the data, to see where the unpacker stops
  TempFile file(stream);
  psd::Document doc;
  EXPECT_TRUE(doc.Open(file.path()));
  TestTarget target;
  Unpacked result;
  result.plane.assign(static_cast<size_t>(width * rows), 0xCC);
  unpack(doc, target, result.plane.data(), width, rows);
  result.consumed = doc.Position();
  result.pumps = target.pumps;
  result.endedEarly = doc.EndedEarly();
  return result;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(PackBitsTest, LongestLiteralAndRepeatRuns) {
  Bytes literal(128);
  for (int i = 0; i < 128; ++i)
    literal[i] = static_cast<uint8_t>(i + 1);
  const Unpacked u = Unpack(Concat({{127}, literal, {129, 0x77}}), 256, 1);
  EXPECT_TRUE(std::equal(literal.begin(), literal.end(), u.plane.begin()));
  EXPECT_TRUE(
      std::all_of(u.plane.begin() + 128, u.plane.end(), [](uint8_t b) { return b == 0x77; }));
  EXPECT_EQ(u.consumed, 2 + 1 + 128 + 2);
}

TEST(PackBitsTest, HeaderOf128ConsumesOneByteAndWritesNothing) {
  const Unpacked u = Unpack({128, 128, 0, 9}, 1, 1);
  EXPECT_EQ(u.plane, Bytes{9});
  EXPECT_EQ(u.consumed, 2 + 4);
}

TEST(PackBitsTest, WidthOneWritesOneByteARun) {
  // A repeat writes its value once; a literal reads only its first byte, and the byte after it is
  // the next header (here 0xFE: a repeat of 0x05).
  const Unpacked u = Unpack({0xF0, 7, 2, 8, 0xFE, 5}, 1, 3);
  EXPECT_EQ(u.plane, (Bytes{7, 8, 5}));
  EXPECT_EQ(u.consumed, 6 + 6);
}

TEST(PackBitsTest, RunsAreCutAtTheEndOfTheRow) {
  // Row 0: a literal of 2, then a repeat of 5 that fills the last 2 columns; the next header is
  // the byte after the value. Row 1: a literal of 6 of which 4 are read; the 5th literal byte
  // (0x80, a no-op) and the 6th (0x00, a literal of 1) act as headers for row 2.
  const Unpacked u = Unpack({1, 1, 2, 0xFC, 3, 5, 10, 11, 12, 13, 0x80, 0x00, 99, 0xFD, 4}, 4, 3);
  EXPECT_EQ(u.plane, (Bytes{1, 2, 3, 3, 10, 11, 12, 13, 99, 4, 4, 4}));
  EXPECT_EQ(u.consumed, 6 + 15);
}

TEST(PackBitsTest, SeveralPlanesAreOneTallPlane) {
  // Three planes of 2 rows: 6 table entries, then 6 rows.
  const Unpacked u = Unpack({0xFF, 1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0xFF, 5, 0xFF, 6}, 2, 6);
  EXPECT_EQ(u.plane, (Bytes{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
  EXPECT_EQ(u.consumed, 12 + 12);
}

TEST(PackBitsTest, RowsWiderThan32767DecodeInFull) {
  const int32_t width = 40000;
  Bytes packed;
  for (int32_t done = 0; done < width; done += 128) {
    packed.push_back(0x81);
    packed.push_back(static_cast<uint8_t>(done / 128));
  }
  const Unpacked u = Unpack(packed, width, 1);
  for (int32_t x = 0; x < width; ++x)
    ASSERT_EQ(u.plane[x], static_cast<uint8_t>(x / 128)) << x;
}

TEST(PackBitsTest, EventsArePumpedAfterRunsThatLeaveTheRowAtAMultipleOf32) {
  // Two runs a row: the first ends inside the row, the second completes it.
  const struct {
    int64_t rows;
    int pumps;
  } cases[] = {{1, 1}, {32, 2}, {33, 3}, {64, 4}};
  for (const auto& c : cases) {
    Bytes packed;
    for (int64_t r = 0; r < c.rows; ++r)
      packed.insert(packed.end(), {0, 1, 0xFF, 2});
    const Unpacked u = Unpack(packed, 3, c.rows);
    EXPECT_EQ(u.pumps, c.pumps) << c.rows << " rows";
  }
  // A no-op header in row 0 pumps too.
  EXPECT_EQ(Unpack({128, 128, 0, 1}, 1, 1).pumps, 2);
}

TEST(PackBitsTest, StopsWhenTheDocumentEndsAndSaysHowFarItFilled) {
  // The table of 1024 rows, a literal of 3 bytes, then a repeat header of 2 without its value: the
  // value reads as 0, and the unpacker stops after that run.
  Bytes stream(2048, 0);
  stream.insert(stream.end(), {2, 7, 8, 9, 0xFF});
  psdtest::TempFile file(stream);
  psd::Document doc;
  ASSERT_TRUE(doc.Open(file.path()));
  TestTarget target;
  Bytes plane(1 << 20);
  EXPECT_EQ(psd::UnpackRows(doc, target, plane.data(), 1 << 10, 1 << 10), 5);
  EXPECT_TRUE(doc.EndedEarly());
  EXPECT_EQ(target.pumps, 2);
  EXPECT_EQ(plane[2], 9);
}

// The format's rule written plainly, a byte at a time: what every copy of the unpacker must give.
Unpacked ReferenceUnpack(const Bytes& packedRows, int32_t width, int64_t rows) {
  Unpacked result;
  result.plane.assign(static_cast<size_t>(width * rows), 0);
  size_t in = 0;
  int64_t r = 0;
  int32_t c = 0;
  while (r < rows) {
    const int header = packedRows.at(in++);
    if (header > 128) {
      const uint8_t value = packedRows.at(in++);
      for (int k = 0; k < 257 - header && c < width; ++k)
        result.plane[static_cast<size_t>(r * width + c++)] = value;
    } else if (header < 128) {
      for (int k = 0; k < header + 1 && c < width; ++k)
        result.plane[static_cast<size_t>(r * width + c++)] = packedRows.at(in++);
    }
    if (c == width) {
      c = 0;
      ++r;
    }
    if (r % 32 == 0) ++result.pumps;
  }
  result.consumed = static_cast<int64_t>(2 * rows + in);
  return result;
}

// Random bytes read as runs: every header, cuts of long runs at row ends, rows that span the
// document's read buffer. Both copies of the unpacker (with and without 32-byte vectors) must
// give the reference's rows, position and pumps.
TEST(PackBitsTest, BothCopiesMatchThePlainRuleOnRandomRuns) {
  std::mt19937 random(7);
  Bytes packed(400 * 1024);
  for (uint8_t& b : packed)
    b = static_cast<uint8_t>(random());
  const struct {
    int32_t width;
    int64_t rows;
  } shapes[] = {{1, 500}, {127, 300}, {128, 300}, {300, 200}, {4100, 70}};
  for (const auto& shape : shapes) {
    const Unpacked expected = ReferenceUnpack(packed, shape.width, shape.rows);
    for (Unpacker unpack : {psd::UnpackRows, psd::UnpackRowsPortable}) {
      const Unpacked u = Unpack(packed, shape.width, shape.rows, unpack);
      const bool portable = unpack == psd::UnpackRowsPortable;
      EXPECT_EQ(u.plane, expected.plane) << shape.width << " x " << shape.rows << " " << portable;
      EXPECT_EQ(u.consumed, expected.consumed) << shape.width << " " << portable;
      EXPECT_EQ(u.pumps, expected.pumps) << shape.width << " " << portable;
      EXPECT_FALSE(u.endedEarly);
    }
  }
}

}  // namespace
