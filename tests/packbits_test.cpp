// The PackBits unpacker on streams built byte by byte: runs, cuts at row ends, the table that is
// passed over, and the event pumps.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>

#include "psd/UnpackRows.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::Bytes;
using psdtest::TempFile;
using psdtest::TestTarget;

// The ways the unpacker runs, every compiled copy of it: with the widest vectors the processor has
// and with those of any processor, each pumping the events while it reads through the document
// (whole planes) or pumping none while it reads through a window of its own (bands).
struct Way {
  const char* name;
  psd::Vectors vectors;
  bool pumps;
};

void PrintTo(const Way& way, std::ostream* out) {
  *out << way.name;
}

const Way kWays[] = {
    {"WidestPumping", psd::Vectors::Widest, true},
    {"WidestInWindows", psd::Vectors::Widest, false},
    {"PortablePumping", psd::Vectors::Portable, true},
    {"PortableInWindows", psd::Vectors::Portable, false},
};

// A window smaller than the document's buffer, so that runs cross its edges often.
constexpr int64_t kWindowBytes = 5000;

struct Unpacked {
  Bytes plane;
  int64_t filled = 0;    // what the unpacker says it filled
  int64_t consumed = 0;  // bytes of the stream read, table included
  int pumps = 0;
  bool endedEarly = false;
};

// Unpacks `rows` rows of `width` bytes from a stream that starts with `rows` table entries,
// followed by a byte after the data (to see where the unpacker stops) unless the stream is cut.
Unpacked UnpackStream(const Bytes& stream, int32_t width, int64_t rows, const Way& way) {
  TempFile file(stream);
  psd::Status status;
  psd::Document doc(status);
  EXPECT_TRUE(doc.Open(file.path()));
  TestTarget target;
  psd::TargetCalls calls(target);
  Unpacked result;
  result.plane.assign(static_cast<size_t>(width * rows), 0xCC);
  Bytes window(kWindowBytes);
  std::optional<psd::BoundedReader> in;
  if (way.pumps) {
    in.emplace(doc);
  } else {
    in.emplace(doc, 0, int64_t(stream.size()), window.data(), kWindowBytes);
  }
  in->Skip(2 * rows);  // the table: its values are never used
  result.filled = psd::UnpackRows(*in, way.pumps ? &calls : nullptr, result.plane.data(), width,
                                  rows, way.vectors);
  result.consumed = in->Position();
  result.pumps = target.pumps;
  result.endedEarly = in->Exhausted();
  EXPECT_TRUE(status.Ok());
  return result;
}

Unpacked Unpack(const Bytes& packedRows, int32_t width, int64_t rows, const Way& way) {
  Bytes stream(static_cast<size_t>(2 * rows), 0xEE);
  stream.insert(stream.end(), packedRows.begin(), packedRows.end());
  stream.push_back(0x42);
  return UnpackStream(stream, width, rows, way);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

class PackBitsTest : public ::testing::TestWithParam<Way> {
 protected:
  Unpacked Unpack(const Bytes& packedRows, int32_t width, int64_t rows) const {
    return ::Unpack(packedRows, width, rows, GetParam());
  }
  // The pumps a pumping copy makes; the others make none.
  int Pumps(int pumping) const { return GetParam().pumps ? pumping : 0; }
};

TEST_P(PackBitsTest, LongestLiteralAndRepeatRuns) {
  Bytes literal(128);
  for (int i = 0; i < 128; ++i)
    literal[i] = static_cast<uint8_t>(i + 1);
  const Unpacked u = Unpack(Concat({{127}, literal, {129, 0x77}}), 256, 1);
  EXPECT_TRUE(std::equal(literal.begin(), literal.end(), u.plane.begin()));
  EXPECT_TRUE(
      std::all_of(u.plane.begin() + 128, u.plane.end(), [](uint8_t b) { return b == 0x77; }));
  EXPECT_EQ(u.consumed, 2 + 1 + 128 + 2);
}

TEST_P(PackBitsTest, HeaderOf128ConsumesOneByteAndWritesNothing) {
  const Unpacked u = Unpack({128, 128, 0, 9}, 1, 1);
  EXPECT_EQ(u.plane, Bytes{9});
  EXPECT_EQ(u.consumed, 2 + 4);
}

TEST_P(PackBitsTest, WidthOneWritesOneByteARun) {
  // A repeat writes its value once; a literal reads only its first byte, and the byte after it is
  // the next header (here 0xFE: a repeat of 0x05).
  const Unpacked u = Unpack({0xF0, 7, 2, 8, 0xFE, 5}, 1, 3);
  EXPECT_EQ(u.plane, (Bytes{7, 8, 5}));
  EXPECT_EQ(u.consumed, 6 + 6);
}

TEST_P(PackBitsTest, RunsAreCutAtTheEndOfTheRow) {
  // Row 0: a literal of 2, then a repeat of 5 that fills the last 2 columns; the next header is
  // the byte after the value. Row 1: a literal of 6 of which 4 are read; the 5th literal byte
  // (0x80, a no-op) and the 6th (0x00, a literal of 1) act as headers for row 2.
  const Unpacked u = Unpack({1, 1, 2, 0xFC, 3, 5, 10, 11, 12, 13, 0x80, 0x00, 99, 0xFD, 4}, 4, 3);
  EXPECT_EQ(u.plane, (Bytes{1, 2, 3, 3, 10, 11, 12, 13, 99, 4, 4, 4}));
  EXPECT_EQ(u.consumed, 6 + 15);
}

TEST_P(PackBitsTest, SeveralPlanesAreOneTallPlane) {
  // Three planes of 2 rows: 6 table entries, then 6 rows.
  const Unpacked u = Unpack({0xFF, 1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0xFF, 5, 0xFF, 6}, 2, 6);
  EXPECT_EQ(u.plane, (Bytes{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
  EXPECT_EQ(u.consumed, 12 + 12);
}

TEST_P(PackBitsTest, RowsWiderThan32767DecodeInFull) {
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

TEST_P(PackBitsTest, EventsArePumpedAfterRunsThatLeaveTheRowAtAMultipleOf32) {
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
    EXPECT_EQ(u.pumps, Pumps(c.pumps)) << c.rows << " rows";
  }
  // A no-op header in row 0 pumps too.
  EXPECT_EQ(Unpack({128, 128, 0, 1}, 1, 1).pumps, Pumps(2));
}

TEST_P(PackBitsTest, StopsWhenTheDocumentEndsAndSaysHowFarItFilled) {
  // The table of 1024 rows, a literal of 3 bytes, then a repeat header of 2 without its value: the
  // value reads as 0, and the unpacker stops after that run.
  Bytes stream(2048, 0);
  stream.insert(stream.end(), {2, 7, 8, 9, 0xFF});
  const Unpacked u = UnpackStream(stream, 1 << 10, 1 << 10, GetParam());
  EXPECT_EQ(u.filled, 5);
  EXPECT_TRUE(u.endedEarly);
  EXPECT_EQ(u.pumps, Pumps(2));
  EXPECT_EQ(u.plane[2], 9);
  EXPECT_EQ(u.plane[3], 0);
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
// document's read buffer and the window. Every copy of the unpacker must give the reference's
// rows, position and pumps.
TEST_P(PackBitsTest, MatchesThePlainRuleOnRandomRuns) {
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
    const Unpacked u = Unpack(packed, shape.width, shape.rows);
    EXPECT_EQ(u.plane, expected.plane) << shape.width << " x " << shape.rows;
    EXPECT_EQ(u.consumed, expected.consumed) << shape.width;
    EXPECT_EQ(u.pumps, Pumps(expected.pumps)) << shape.width;
    EXPECT_EQ(u.filled, shape.width * shape.rows) << shape.width;
    EXPECT_FALSE(u.endedEarly);
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, PackBitsTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return info.param.name; });

}  // namespace
