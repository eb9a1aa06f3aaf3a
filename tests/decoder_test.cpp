// The Decoder as its callers hold it: what its target throws passes through it, the way out of
// the program closes the file of a decode in progress, decodes on several threads at once each
// give the picture they give alone, the runs of a wide picture and raw planes are read in large
// windows, and the table's four-row check finds the rows the run walker finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "psd/Limits.h"
#include "psd/Planes.h"
#include "psd/UnpackRows.h"
#include "tests/support/Corpus.h"
#include "tests/support/Documents.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::Bytes;
using psdtest::Document;
using psdtest::TempFile;
using psdtest::TestTarget;

constexpr canvas::ColorRef kBackground = 0xABABAB;

// A gray PackBits composite of 64 rows, which pumps and refreshes as it is found and painted.
Bytes PackedGray() {
  Document doc = psdtest::CompositeDocument(psd::kGrayscale, {psdtest::Photo(300, 64, 1)}, 300, 64);
  doc.compression = 1;
  return doc.Build();
}

// What the target throws (here a refusal of memory in the window's own code) is the target's:
// the decode ends with it, after closing the file, and shows no message of its own; the same
// decoder then decodes the next file whole.
TEST(DecoderTest, WhatTheTargetThrowsLeavesTheDecodeAndTheFileIsClosed) {
  const TempFile file(PackedGray());
  for (const psd::PlaneReading reading :
       {psd::PlaneReading::Bands, psd::PlaneReading::WholePlanes}) {
    for (const bool inRefresh : {true, false}) {
      psd::Decoder decoder;
      TestTarget target;
      auto refuse = [&] {
        EXPECT_TRUE(psdtest::FileIsOpen(file.path()));
        throw std::bad_alloc();
      };
      (inRefresh ? target.onRefresh : target.onPump) = refuse;
      EXPECT_THROW(decoder.Decode(file.path(), target, {reading}), std::bad_alloc);
      EXPECT_TRUE(target.messages.empty());
      EXPECT_FALSE(psdtest::FileIsOpen(file.path()));

      target.onRefresh = target.onPump = nullptr;
      decoder.Decode(file.path(), target, {reading});
      EXPECT_TRUE(target.messages.empty());
      EXPECT_NE(target.surface.Get(15, 15), kBackground);
    }
  }
}

// The way out of the program in the middle of a decode closes its file at once.
TEST(DecoderTest, CloseFileInTheMiddleOfADecodeClosesItsFile) {
  const TempFile file(PackedGray());
  psd::Decoder decoder;
  TestTarget target;
  bool closed = false;
  target.onPump = [&] {
    if (closed) return;
    EXPECT_TRUE(psdtest::FileIsOpen(file.path()));
    decoder.CloseFile();
    closed = true;
    EXPECT_FALSE(psdtest::FileIsOpen(file.path()));
  };
  decoder.Decode(file.path(), target);
  EXPECT_TRUE(closed);
  decoder.CloseFile();  // with no decode in progress, nothing to close
  EXPECT_FALSE(psdtest::FileIsOpen(file.path()));
}

// What a decode leaves on its surface and shows.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<canvas::ColorRef> pixels;
  std::vector<std::string> messages;

  bool operator==(const Picture&) const = default;
};

Picture DecodeCorpusFile(psd::Decoder& decoder, const std::string& path) {
  TestTarget target(canvas::Surface::Growing(449, 343, kBackground));
  decoder.Decode(path, target);
  Picture picture;
  picture.width = target.surface.Width();
  picture.height = target.surface.Height();
  picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) {
    target.surface.CopyRow(y, 0, picture.width,
                           picture.pixels.data() + size_t(y) * size_t(picture.width));
  }
  picture.messages = target.messages;
  return picture;
}

// Four threads decode different documents of the corpus at once, each with its own decoder and
// surface, and each picture is the one the document gives decoded alone.
TEST(DecoderTest, DecodesOnFourThreadsAtOnceGiveTheirPicturesAlone) {
  const std::vector<std::string> files = psdtest::CorpusFiles();
  ASSERT_GE(files.size(), 8u) << psdtest::kCorpusDir;
  std::vector<Picture> alone;
  {
    psd::Decoder decoder;
    for (const std::string& file : files)
      alone.push_back(DecodeCorpusFile(decoder, file));
  }
  constexpr size_t kThreads = 4;
  std::vector<Picture> together(files.size());
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      psd::Decoder decoder;
      start.arrive_and_wait();
      // Each thread takes every fourth document from its own first one, twice round.
      for (int round = 0; round < 2; ++round) {
        for (size_t i = t; i < files.size(); i += kThreads)
          together[i] = DecodeCorpusFile(decoder, files[i]);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(together[i] == alone[i]) << files[i];
}

#ifdef __linux__
// The read system calls this process has made (the kernel's count).
int64_t ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// A picture so wide that a band is two rows, and whose rows pack small: each plane's runs are
// read a window of kBandWindowBytes at a time however many bands the window holds, so the reads
// are about the packed bytes over the window, twice (the check of the rows against the table,
// then the decode), where reading each band's rows of each plane on their own takes one read per
// band and plane.
TEST(DecoderTest, TheRunsOfAWidePictureAreReadInLargeWindows) {
  const uint32_t width = 30000;
  const uint32_t height = 600;
  std::vector<Bytes> planes;
  for (uint32_t k = 0; k < 3; ++k) {
    planes.push_back(psdtest::MakePlane(
        width, height, [k](size_t x, size_t y) { return (x / 1000 + y + k * 40) & 0xFF; }));
  }
  Document doc = psdtest::CompositeDocument(psd::kRgb, std::move(planes), width, height);
  doc.compression = 1;
  const Bytes bytes = doc.Build();
  const int32_t bandRows = psd::BandRows(int32_t(width), 3, int32_t(height));
  ASSERT_EQ(bandRows, 2);
  const int64_t bands = 3 * int64_t(height) / bandRows;
  const int64_t windows = int64_t(bytes.size()) / psd::kBandWindowBytes + 1;
  ASSERT_GT(bands, 20 * windows);

  const TempFile file(bytes);
  // A surface one column wide takes every band and paints little.
  TestTarget target(canvas::Surface::Fixed(1, int32_t(height), kBackground));
  psd::Decoder decoder;
  const int64_t before = ReadCalls();
  ASSERT_GE(before, 0);
  decoder.Decode(file.path(), target);
  const int64_t reads = ReadCalls() - before;
  EXPECT_TRUE(target.messages.empty());
  EXPECT_EQ(target.surface.Get(0, int32_t(height) - 1),
            canvas::Rgb(599 & 0xFF, 639 & 0xFF, 679 & 0xFF));
  // Each plane's window once more where a plane's runs end inside it, the header's reads and the
  // table's.
  EXPECT_LE(reads, 2 * windows + 3 + 8) << reads << " reads of " << bytes.size() << " bytes";
}

// The surface's pixels, row after row.
std::vector<canvas::ColorRef> Pixels(const canvas::Surface& surface) {
  std::vector<canvas::ColorRef> pixels;
  for (int32_t y = 0; y < surface.LimitHeight(); ++y) {
    for (int32_t x = 0; x < surface.LimitWidth(); ++x)
      pixels.push_back(surface.Get(x, y));
  }
  return pixels;
}

// Raw planes, of a composite or of layers, of widths for which a band of a plane is far smaller
// than a window and for which it is a row or two, of one to four planes: every read of a plane
// but its last takes at least kBandWindowBytes, so a plane of P bytes takes at most
// P / kBandWindowBytes + 1 reads (reading each band's rows on their own takes about the planes
// times as many). Besides them: the header's and the records' reads, and for each channel of a
// layer one buffered read at its compression field. A clipping base's transparency is read a
// second time while the layer clipped to it is painted. The pictures are those of whole planes.
TEST(DecoderTest, RawPlanesAreReadInLargeWindows) {
  struct Case {
    const char* what;
    uint16_t mode;
    int planes;
    uint32_t width;
    uint32_t height;
    bool layers;
    bool clipped = false;
  };
  const Case cases[] = {
      {"gray composite", psd::kGrayscale, 1, 1001, 2900, false},
      {"RGB composite", psd::kRgb, 3, 30000, 97, false},
      {"RGB composite", psd::kRgb, 3, 1001, 2900, false},
      {"RGBA composite", psd::kRgb, 4, 7777, 400, false},
      {"RGB layer", psd::kRgb, 3, 30000, 97, true},
      {"RGBA layer", psd::kRgb, 4, 1001, 2900, true},
      {"gray and alpha layer, a layer clipped to it", psd::kGrayscale, 2, 3001, 1000, true, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.what) + ", " + std::to_string(c.width) + " wide";
    auto plane = [&](int k) {
      return psdtest::MakePlane(c.width, c.height, [k](size_t x, size_t y) {
        return int(psdtest::Hash(x, y, uint32_t(k)) & 0xFF);
      });
    };
    std::vector<Bytes> planes;
    for (int k = 0; k < c.planes; ++k)
      planes.push_back(plane(k));
    Document doc;
    int64_t planePasses = c.planes;
    int64_t layerChannels = c.layers ? c.planes : 0;
    if (!c.layers) {
      doc = psdtest::CompositeDocument(c.mode, std::move(planes), c.width, c.height);
    } else {
      psdtest::Layer layer = psdtest::MakeLayer(0, 0, c.height, c.width, std::move(planes));
      if (c.planes % 2 == 0) layer.channels.back().id = -1;  // the transparency
      std::vector<psdtest::Layer> layers = {layer};
      if (c.clipped) {
        psdtest::Layer over = psdtest::MakeLayer(0, 0, c.height, c.width, {plane(7)}, 200);
        over.clipping = 1;
        layers.push_back(over);
        planePasses += 1 + 1;  // its plane; the base's transparency again
        layerChannels += 1;
      }
      doc = psdtest::LayeredDocument(c.mode, c.width, c.height, std::move(layers));
      doc.channels = c.mode == psd::kRgb ? 3 : 1;
    }
    const TempFile file(doc.Build());
    const int64_t planeBytes = int64_t(c.width) * c.height;
    ASSERT_GT(planeBytes, 10 * psd::kBandWindowBytes) << what;
    const int64_t most = planePasses * (planeBytes / psd::kBandWindowBytes + 1) + layerChannels + 8;

    TestTarget whole(canvas::Surface::Fixed(int32_t(c.width), int32_t(c.height), kBackground));
    psd::Decoder().Decode(file.path(), whole, {psd::PlaneReading::WholePlanes});
    TestTarget bands(canvas::Surface::Fixed(int32_t(c.width), int32_t(c.height), kBackground));
    psd::Decoder decoder;
    const int64_t before = ReadCalls();
    ASSERT_GE(before, 0);
    decoder.Decode(file.path(), bands);
    const int64_t reads = ReadCalls() - before;
    EXPECT_TRUE(bands.messages.empty()) << what;
    EXPECT_LE(reads, most) << what;
    EXPECT_TRUE(Pixels(bands.surface) == Pixels(whole.surface)) << what;
    EXPECT_NE(bands.surface.Get(int32_t(c.width) - 1, int32_t(c.height) - 1), kBackground) << what;
  }
}
#endif

// The rows that agree with the table are found four at a time; from the first that does not, the
// walker goes run by run. Rows found either way begin at the same offsets, fill the same samples
// and pump the events alike. The rows here agree with their entries with runs that are cut at the
// row's end (a repeat or a literal longer than the room left) and no-op runs; the same runs are
// found with the table as written (checked to its end), with a wrong entry in the middle (checked
// up to it, walked from it) and with wrong entries at the start and in the middle (walked).
TEST(DecoderTest, TheFourRowCheckFindsTheRowsTheWalkerFinds) {
  const int32_t width = 700;
  const int64_t planeRows = 300;
  const int64_t rows = 3 * planeRows;
  const int32_t bandRows = 7;
  std::vector<Bytes> packed;
  for (int64_t r = 0; r < rows; ++r) {
    psdtest::Writer row;
    if (r % 3 == 0) row.U8(0x80);
    row.U8(99);
    for (int i = 0; i < 100; ++i)
      row.U8(uint32_t(r * 7 + i));
    for (int i = 0; i < 4; ++i) {
      if (r % 5 == i) row.U8(0x80);
      row.U8(0x81).U8(uint32_t(r + i));  // 128 samples each: 612 in all
    }
    if (r % 2 == 0) {
      row.U8(0x81).U8(uint32_t(r));  // a repeat of 128 cut to the 88 samples left
    } else {
      row.U8(127);  // a literal of 128 of which the 88 samples left are read
      for (int i = 0; i < 88; ++i)
        row.U8(uint32_t(r + i * 3));
    }
    packed.push_back(row.bytes);
  }
  struct Found {
    std::vector<int64_t> starts;
    psd::FoundRows rows;
    int64_t position = 0;
    std::string events;
  };
  auto find = [&](std::vector<int64_t> wrongEntries) {
    psdtest::Writer bytes;
    for (int64_t r = 0; r < rows; ++r) {
      const bool wrong = std::count(wrongEntries.begin(), wrongEntries.end(), r) != 0;
      bytes.U16(uint32_t(packed[size_t(r)].size() + (wrong ? 1 : 0)));
    }
    for (const Bytes& row : packed)
      bytes.Append(row);
    const TempFile file(bytes.bytes);
    psd::Status status;
    psd::Document doc(status);
    EXPECT_TRUE(doc.Open(file.path()));
    TestTarget target;
    psd::TargetCalls calls(target);
    Bytes window(psd::kBandWindowBytes);
    Found found;
    found.rows =
        psd::FindRows(doc, calls, width, rows, planeRows, bandRows, window.data(), found.starts);
    found.position = doc.Position();
    found.events = target.events;
    EXPECT_TRUE(status.Ok());
    EXPECT_EQ(found.position, int64_t(bytes.bytes.size()));
    return found;
  };
  const Found walked = find({0, 500});
  EXPECT_EQ(walked.rows.filled, rows * width);
  EXPECT_FALSE(walked.rows.exhausted);
  EXPECT_EQ(walked.starts.size(), size_t(3 * ((planeRows + bandRows - 1) / bandRows) + 1));
  for (const std::vector<int64_t>& wrong : {std::vector<int64_t>{}, std::vector<int64_t>{500}}) {
    const Found found = find(wrong);
    EXPECT_EQ(found.starts, walked.starts) << wrong.size();
    EXPECT_EQ(found.rows.filled, walked.rows.filled);
    EXPECT_FALSE(found.rows.exhausted);
    EXPECT_EQ(found.position, walked.position);
    EXPECT_EQ(found.events, walked.events) << wrong.size();
  }
}

}  // namespace
