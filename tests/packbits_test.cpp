// The PackBits unpacker on streams built byte by byte: runs, cuts at row ends, the table that is
// passed over, and the event pumps.
#include <gtest/gtest.h>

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

// Unpacks `rows` rows of `width` bytes from a stream that starts with `rows` table entries.
Unpacked Unpack(const Bytes& packedRows, int32_t width, int64_t rows) {
  Bytes stream(static_cast<size_t>(2 * rows), 0xEE);  // the table: its values are never used
  stream.insert(stream.end(), packedRows.begin(), packedRows.end());
  stream.push_back(0x42);  // a byte after the data, to see where the unpacker stops
  TempFile file(stream);
  psd::Document doc;
  EXPECT_TRUE(doc.Open(file.path()));
  TestTarget target;
  Unpacked result;
  result.plane.assign(static_cast<size_t>(width * rows), 0xCC);
  psd::UnpackRows(doc, target, result.plane.data(), width, rows);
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

TEST(PackBitsTest, StopsWhenTheDocumentEnds) {
  // The table of 1024 rows, then a repeat header without its value.
  Bytes stream(2048, 0);
  stream.push_back(0xFF);
  psdtest::TempFile file(stream);
  psd::Document doc;
  ASSERT_TRUE(doc.Open(file.path()));
  TestTarget target;
  Bytes plane(1 << 20);
  psd::UnpackRows(doc, target, plane.data(), 1 << 10, 1 << 10);
  EXPECT_TRUE(doc.EndedEarly());
  EXPECT_EQ(target.pumps, 1);
}

}  // namespace
