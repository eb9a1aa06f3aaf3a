/*
 * Writes chosen bytes to a temporary file, opens it as a document and checks the values, position
 * and status its big-endian readers leave behind. The readers return plain values and report no
 * failure themselves, so the tests look for trouble in the status object shared with the document.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "psd/Document.h"
#include "tests/support/TestTarget.h"

namespace {

using psd::Document;
using psdtest::Bytes;
using psdtest::TempFile;

// The member order matters: doc is built from status, so status must be declared before it, and
// the file exists before the constructor body opens it.
struct Opened {
  explicit Opened(const Bytes& bytes) : file(bytes) { EXPECT_TRUE(doc.Open(file.path())); }
  bool EndedEarly() const { return status.Why() == psd::Stop::EndsEarly; }
  TempFile file;
  psd::Status status;
  Document doc{status};
};

TEST(ReadersTest, BytesAndWordsAreUnsignedBigEndian) {
  Opened o({0xFF, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04});
  EXPECT_EQ(o.doc.ReadByte(), 255);
  EXPECT_EQ(o.doc.ReadWord(), 1);
  EXPECT_EQ(o.doc.ReadWord(), 65535);
  EXPECT_EQ(o.doc.ReadWord(), 258);
  EXPECT_EQ(o.doc.ReadWord(), 772);
  EXPECT_EQ(o.doc.Position(), 9);
  EXPECT_FALSE(o.EndedEarly());
}

// The result is never negative: FF FF FF FB gives 0x7FFFFFFB, 2147483643, not -5.
TEST(ReadersTest, LongClearsTheTopBitOfItsFirstByte) {
  const struct {
    Bytes bytes;
    int32_t value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x01}, 1},          {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647},
      {{0x80, 0x00, 0x00, 0x00}, 0},          {{0xFF, 0xFF, 0xFF, 0xFF}, 2147483647},
      {{0xFF, 0xFF, 0xFF, 0xFB}, 2147483643}, {{0x80, 0x00, 0x00, 0x10}, 16},
  };
  for (const auto& c : cases) {
    Opened o(c.bytes);
    EXPECT_EQ(o.doc.ReadLong(), c.value);
  }
}

TEST(ReadersTest, PastTheEndReadsZeroAndMarksTheDocument) {
  Opened o({0x12});
  // The missing low byte counts as zero, so the lone 0x12 still lands in the high half.
  EXPECT_EQ(o.doc.ReadWord(), 0x1200);
  EXPECT_TRUE(o.EndedEarly());
  EXPECT_EQ(o.doc.ReadLong(), 0);
  EXPECT_NE(o.status.Why(), psd::Stop::ReadFailed);
}

TEST(ReadersTest, SkipsMarkOnlyWhenThePositionPassesTheEnd) {
  Opened o(Bytes(10, 7));
  o.doc.Skip(10);
  EXPECT_FALSE(o.EndedEarly());
  // Already at the end, so this moves nothing, while the plain Skip of one byte below goes past
  // it.
  o.doc.SkipAtMost(1000);
  EXPECT_FALSE(o.EndedEarly());
  o.doc.Skip(1);
  EXPECT_TRUE(o.EndedEarly());
}

TEST(ReadersTest, LargeReadsAndSkipsCrossTheBufferIntact) {
  Bytes bytes(3 * psd::kReadBufferBytes + 5);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, which would hide data
  // displaced by that much.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  Opened o(bytes);
  o.doc.Skip(1000);
  Bytes out(2 * psd::kReadBufferBytes);
  o.doc.ReadBytes(out.data(), static_cast<int64_t>(out.size()));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 1000));
  // With B the buffer size, the position goes from 2B + 1000 to 3B - 1000; after one more byte,
  // 1004 of the 3B + 5 remain.
  o.doc.Skip(psd::kReadBufferBytes - 2000);
  EXPECT_EQ(o.doc.ReadByte(), bytes[3 * psd::kReadBufferBytes - 1000]);
  EXPECT_EQ(o.doc.Remaining(), 1004);
  Bytes tail(2000, 0xEE);
  o.doc.ReadBytes(tail.data(), 2000);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 1004, bytes.end() - 1004));
  EXPECT_TRUE(std::all_of(tail.begin() + 1004, tail.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(o.EndedEarly());
}

TEST(ReadersTest, FilesThatCannotBeOpenedOrReadSayWhy) {
  psd::Status missingStatus;
  Document missing(missingStatus);
  EXPECT_FALSE(missing.Open("/nonexistent/zelbrin.psd"));
  EXPECT_EQ(missingStatus.Why(), psd::Stop::ReadFailed);
  EXPECT_EQ(missingStatus.Reason(), psdtest::MissingFolderReason());

  // A folder opens and fails at the first read (POSIX), or does not open at all (Win32).
  psd::Status directoryStatus;
  Document directory(directoryStatus);
  // Open's result is not asserted, because either outcome must end in ReadFailed.
  if (directory.Open(psdtest::Utf8Of(std::filesystem::temp_directory_path()))) {
    directory.ReadByte();
  }
  EXPECT_EQ(directoryStatus.Why(), psd::Stop::ReadFailed);
  EXPECT_EQ(directoryStatus.Reason(), psdtest::FolderReason());
}

}  // namespace
