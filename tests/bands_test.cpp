// Pictures painted a band of rows at a time against the same pictures painted from whole planes:
// every pixel, message, refresh and pump the same, in the same order, over tables that agree and
// tables that lie, rows that overrun their width, files cut at every band boundary, layers partly
// off the surface, and every painting rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "psd/Limits.h"
#include "psd/Planes.h"
#include "tests/support/Documents.h"
#include "tests/support/TestPalette.h"
#include "tests/support/TestTarget.h"

namespace {

using psd::PlaneReading;
using psdtest::Bytes;
using psdtest::Channel;
using psdtest::Document;
using psdtest::Layer;
using psdtest::LayeredDocument;
using psdtest::Photo;
using psdtest::PhotoLayer;
using psdtest::Photos;
using psdtest::TempFile;
using psdtest::TestTarget;

constexpr canvas::ColorRef kBackground = 0xABABAB;
const std::string kEndsEarly = "The file ends before its image data is complete.";

// What a decode leaves: the surface's extent and its pixels, the messages, and every refresh and
// pump in order.
struct Outcome {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<canvas::ColorRef> pixels;
  size_t tileBytes = 0;
  std::vector<std::string> messages;
  std::vector<psd::MessageKind> kinds;
  std::string events;
};

using SurfaceMaker = std::function<canvas::Surface()>;

canvas::Surface Viewer() {
  return canvas::Surface::Growing(449, 343, kBackground);
}

Outcome DecodeAs(const TempFile& file, const psd::DecodeOptions& options,
                 const SurfaceMaker& surface) {
  TestTarget target(surface());
  psd::Decoder decoder;
  decoder.Decode(file.path(), target, options);
  Outcome out;
  out.width = target.surface.Width();
  out.height = target.surface.Height();
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (int32_t y = 0; y < out.height; ++y)
    target.surface.CopyRow(y, 0, out.width, out.pixels.data() + size_t(y) * size_t(out.width));
  out.tileBytes = target.surface.TileBytes();
  out.messages = target.messages;
  out.kinds = target.kinds;
  out.events = target.events;
  return out;
}

void ExpectSame(const Outcome& bands, const Outcome& whole, const std::string& what) {
  EXPECT_EQ(bands.width, whole.width) << what;
  EXPECT_EQ(bands.height, whole.height) << what;
  if (bands.pixels.size() == whole.pixels.size()) {
    const auto differ =
        std::mismatch(bands.pixels.begin(), bands.pixels.end(), whole.pixels.begin());
    const auto at = differ.first - bands.pixels.begin();
    EXPECT_TRUE(differ.first == bands.pixels.end())
        << what << ": pixel (" << at % std::max(bands.width, 1) << ", "
        << at / std::max(bands.width, 1) << ") is " << std::hex << *differ.first << " in bands, "
        << *differ.second << " from whole planes";
  }
  EXPECT_EQ(bands.tileBytes, whole.tileBytes) << what;
  EXPECT_EQ(bands.messages, whole.messages) << what;
  EXPECT_EQ(bands.kinds, whole.kinds) << what;
  EXPECT_TRUE(bands.events == whole.events)
      << what << ": " << std::count(bands.events.begin(), bands.events.end(), 'P') << " pumps and "
      << std::count(bands.events.begin(), bands.events.end(), 'R') << " refreshes in bands, "
      << std::count(whole.events.begin(), whole.events.end(), 'P') << " and "
      << std::count(whole.events.begin(), whole.events.end(), 'R') << " from whole planes";
}

// Decodes the bytes in bands and from whole planes, each with the widest vectors and with the
// portable copies, and expects the same outcome from all four; returns that of the bands with the
// widest vectors, the viewer's way.
Outcome ExpectSameAsWholePlanes(const Bytes& bytes, const std::string& what,
                                const SurfaceMaker& surface = Viewer) {
  const TempFile file(bytes);
  const Outcome whole = DecodeAs(file, {PlaneReading::WholePlanes, psd::Vectors::Widest}, surface);
  const Outcome bands = DecodeAs(file, {PlaneReading::Bands, psd::Vectors::Widest}, surface);
  ExpectSame(bands, whole, what);
  ExpectSame(DecodeAs(file, {PlaneReading::Bands, psd::Vectors::Portable}, surface), whole,
             what + ", portable copies in bands");
  ExpectSame(DecodeAs(file, {PlaneReading::WholePlanes, psd::Vectors::Portable}, surface), whole,
             what + ", portable copies from whole planes");
  return bands;
}

void ExpectPainted(const Outcome& outcome, const std::string& what) {
  EXPECT_TRUE(outcome.messages.empty()) << what << ": " << outcome.messages.front();
  EXPECT_TRUE(std::any_of(outcome.pixels.begin(), outcome.pixels.end(),
                          [](canvas::ColorRef c) { return c != kBackground; }))
      << what << " painted nothing";
}

void ExpectEndsEarly(const Outcome& outcome, const std::string& what) {
  ASSERT_EQ(outcome.messages.size(), 1u) << what;
  EXPECT_TRUE(outcome.messages[0].ends_with(kEndsEarly)) << what << ": " << outcome.messages[0];
}

// PackBits data as a table of entries and the packed rows, to be changed before it is written.
struct Packed {
  std::vector<uint32_t> entries;
  std::vector<Bytes> rows;

  Bytes Serialized() const {
    psdtest::Writer w;
    for (uint32_t e : entries)
      w.U16(e);
    for (const Bytes& row : rows)
      w.Append(row);
    return w.bytes;
  }
  int64_t Offset(size_t row) const {  // from the first byte of the table
    int64_t at = int64_t(2 * entries.size());
    for (size_t r = 0; r < row; ++r)
      at += int64_t(rows[r].size());
    return at;
  }
};

Packed Pack(const std::vector<Bytes>& planes, size_t width) {
  Packed packed;
  for (const Bytes& plane : planes) {
    for (size_t start = 0; start + width <= plane.size(); start += width) {
      packed.rows.push_back(psdtest::PackBitsRow(plane.data() + start, width));
      packed.entries.push_back(uint32_t(packed.rows.back().size()));
    }
  }
  return packed;
}

// A flat document whose composite image is the given PackBits data.
struct Flat {
  Document header;
  Packed packed;

  Bytes Build() const {
    Document doc = header;
    doc.composite = false;
    psdtest::Writer w;
    w.Append(doc.Build()).U16(1).Append(packed.Serialized());
    return w.bytes;
  }
  // Where the table begins in the file.
  int64_t TableStart() const {
    Document doc = header;
    doc.composite = false;
    return int64_t(doc.Build().size()) + 2;
  }
};

Document FlatHeader(uint16_t mode, uint16_t channels, uint32_t width, uint32_t height) {
  Document doc;
  doc.colorMode = mode;
  doc.channels = channels;
  doc.columns = width;
  doc.rows = height;
  if (mode == psd::kIndexed) doc.colorModeData = psdtest::TestColorTable();
  return doc;
}

struct Combination {
  uint16_t mode;
  uint16_t channels;
};

// Every combination that has a painting rule for the composite and for layers.
const Combination kCompositeRules[] = {
    {psd::kGrayscale, 1}, {psd::kGrayscale, 2}, {psd::kGrayscale, 3}, {psd::kIndexed, 1},
    {psd::kIndexed, 2},   {psd::kRgb, 3},       {psd::kRgb, 4},
};
const Combination kLayerRules[] = {
    {psd::kGrayscale, 1}, {psd::kGrayscale, 2}, {psd::kGrayscale, 3}, {psd::kIndexed, 1},
    {psd::kIndexed, 2},   {psd::kRgb, 3},       {psd::kRgb, 4},       {psd::kRgb, 5},
};

std::string Named(const Combination& c) {
  return "mode " + std::to_string(c.mode) + " with " + std::to_string(c.channels) + " channels";
}

// Pictures of several bands, whatever the band size: about three bands of every plane.
uint32_t HeightForBands(uint32_t width, int planes, int bands) {
  return uint32_t(psd::BandRows(int32_t(width), planes, 1 << 30) * bands + 7);
}

TEST(BandsTest, CompositesOfEveryRuleRawAndPackBits) {
  for (const Combination& c : kCompositeRules) {
    const uint32_t width = 700;
    const uint32_t height = HeightForBands(width, c.channels, 3);
    for (uint16_t compression : {0, 1}) {
      Document doc = FlatHeader(c.mode, c.channels, width, height);
      doc.compression = compression;
      doc.planes = Photos(c.channels, width, height);
      const std::string what = Named(c) + (compression ? ", PackBits" : ", raw");
      ExpectPainted(ExpectSameAsWholePlanes(doc.Build(), what), what);
    }
  }
}

// Noise packs into literal runs a little longer than the samples, so a band of one plane needs
// more bytes of runs than the window holds and is read through it in several parts.
TEST(BandsTest, BandsWhoseRunsOutgrowTheWindow) {
  const uint32_t width = 1500;
  const uint32_t height = HeightForBands(width, 1, 3);
  Document doc = FlatHeader(psd::kGrayscale, 1, width, height);
  doc.compression = 1;
  doc.planes = {psdtest::MakePlane(
      width, height, [](size_t x, size_t y) { return int(psdtest::Hash(x, y, 5) & 0xFF); })};
  const int64_t bandRows = psd::BandRows(int32_t(width), 1, int32_t(height));
  ASSERT_GT(bandRows * width * 129 / 128, psd::kBandWindowBytes);
  ExpectPainted(ExpectSameAsWholePlanes(doc.Build(), "noise"), "noise");
}

TEST(BandsTest, TablesThatLieOrClaimMoreThanTheFile) {
  const uint32_t width = 900;
  const uint32_t height = HeightForBands(width, 3, 3);
  const size_t rows = 3 * size_t(height);
  const int32_t bandRows = psd::BandRows(int32_t(width), 3, int32_t(height));
  const struct {
    std::string what;
    std::function<void(Packed&)> change;
  } cases[] = {
      {"a table that agrees", [](Packed&) {}},
      {"the first entry one byte long", [](Packed& p) { ++p.entries[0]; }},
      {"the first entry one byte short", [](Packed& p) { --p.entries[0]; }},
      {"an entry in the middle of the first plane one byte long",
       [&](Packed& p) { ++p.entries[size_t(bandRows) + 3]; }},
      {"the last entry one byte short", [&](Packed& p) { --p.entries[rows - 1]; }},
      {"the last entry of the second plane one byte long",
       [&](Packed& p) { ++p.entries[2 * size_t(height) - 1]; }},
      {"every entry 0", [](Packed& p) { std::fill(p.entries.begin(), p.entries.end(), 0); }},
      {"the last entry 65535", [&](Packed& p) { p.entries[rows - 1] = 65535; }},
      {"every entry 300 bytes long",
       [](Packed& p) {
         for (uint32_t& e : p.entries)
           e = std::min<uint32_t>(e + 300, 65535);
       }},
      {"a row of the third band two bytes long and the next two short",
       [&](Packed& p) {
         p.entries[2 * size_t(bandRows)] += 2;
         p.entries[2 * size_t(bandRows) + 1] -= 2;
       }},
  };
  for (const auto& c : cases) {
    Flat flat{FlatHeader(psd::kRgb, 3, width, height), Pack(Photos(3, width, height), width)};
    c.change(flat.packed);
    ExpectPainted(ExpectSameAsWholePlanes(flat.Build(), c.what), c.what);
  }
}

TEST(BandsTest, RowsThatOverrunTheirWidthAndRunsThatDoNothing) {
  const uint32_t width = 1000;
  const uint32_t height = HeightForBands(width, 3, 3);
  const struct {
    std::string what;
    std::function<void(Packed&)> change;
  } cases[] = {
      {"a repeat past the end of every fifth row, the table counting it",
       [](Packed& p) {
         for (size_t r = 0; r < p.rows.size(); r += 5) {
           p.rows[r].insert(p.rows[r].end(), {0x81, 0x42});
           p.entries[r] += 2;
         }
       }},
      {"a literal past the end of a row, the table counting its bytes",
       [](Packed& p) {
         const Bytes extra = {20, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
         p.rows[40].insert(p.rows[40].end(), extra.begin(), extra.end());
         p.entries[40] += uint32_t(extra.size());
       }},
      {"a literal past the end of a row, the table not counting it",
       [](Packed& p) {
         p.rows[70].insert(p.rows[70].end(), {3, 0x81, 9, 0x80, 0x80});
       }},
      {"no-op runs in the rows that pump the events, and in others",
       [](Packed& p) {
         for (size_t r :
              {size_t(0), size_t(31), size_t(32), size_t(33), size_t(64), p.rows.size() - 1}) {
           p.rows[r].insert(p.rows[r].begin(), {0x80, 0x80, 0x80});
           p.rows[r].insert(p.rows[r].end() - 2, 0x80);
           p.entries[r] += 4;
         }
       }},
  };
  for (const auto& c : cases) {
    Flat flat{FlatHeader(psd::kRgb, 3, width, height), Pack(Photos(3, width, height), width)};
    c.change(flat.packed);
    ExpectSameAsWholePlanes(flat.Build(), c.what);
  }
}

// Every band of every plane begins at a row; the file cut there, a byte before and a byte after,
// ends early either way and paints nothing.
TEST(BandsTest, FilesCutAtEveryBandBoundary) {
  for (uint16_t compression : {0, 1}) {
    const uint32_t width = 800;
    const uint32_t height = HeightForBands(width, 3, 4);
    const int32_t bandRows = psd::BandRows(int32_t(width), 3, int32_t(height));
    const std::vector<Bytes> planes = Photos(3, width, height);
    Flat flat{FlatHeader(psd::kRgb, 3, width, height), Pack(planes, width)};
    Document raw = FlatHeader(psd::kRgb, 3, width, height);
    raw.planes = planes;
    const Bytes whole = compression ? flat.Build() : raw.Build();
    const int64_t dataStart = flat.TableStart();  // raw: the first sample; PackBits: the table
    std::vector<int64_t> cuts = {dataStart + 5, int64_t(whole.size()) - 1};
    for (int k = 0; k < 3; ++k) {
      for (int64_t top = 0; top < height; top += bandRows) {
        const size_t row = size_t(k) * height + size_t(top);
        cuts.push_back(compression ? flat.TableStart() + flat.packed.Offset(row)
                                   : dataStart + int64_t(row) * width);
      }
    }
    for (int64_t cut : cuts) {
      for (int64_t at : {cut - 1, cut, cut + 1}) {
        if (at >= int64_t(whole.size())) continue;
        const Bytes bytes(whole.begin(), whole.begin() + at);
        const std::string what =
            std::string(compression ? "PackBits" : "raw") + " cut at " + std::to_string(at);
        ExpectEndsEarly(ExpectSameAsWholePlanes(bytes, what), what);
      }
    }
  }
}

TEST(BandsTest, LayersOfEveryRule) {
  for (const Combination& c : kLayerRules) {
    const int64_t width = 600;
    const int64_t height = HeightForBands(uint32_t(width), c.channels, 3);
    // Indexed layers take the document's size; the others their own rectangles.
    const uint32_t docWidth = c.mode == psd::kIndexed ? uint32_t(width) : 500;
    const uint32_t docHeight = c.mode == psd::kIndexed ? uint32_t(height) : 200;
    for (uint8_t opacity : {255, 140}) {
      const std::string what = Named(c) + ", opacity " + std::to_string(opacity);
      Document doc = LayeredDocument(c.mode, docWidth, docHeight,
                                     {PhotoLayer(0, 0, width, height, c.channels, opacity, 0),
                                      PhotoLayer(30, 20, width, height, c.channels, opacity, 1)});
      ExpectPainted(ExpectSameAsWholePlanes(doc.Build(), what), what);
    }
  }
}

TEST(BandsTest, LayersPartlyOffTheSurface) {
  const int64_t width = 700;
  const int64_t height = HeightForBands(uint32_t(width), 4, 4);
  const std::vector<Layer> layers = {
      PhotoLayer(-height / 2, -width / 3, width, height, 4, 255, 0),  // above and left
      PhotoLayer(-3 * height, 10, width, height, 4, 200, 1),          // wholly above
      PhotoLayer(height / 3, 300, width, height, 4, 255, 2),          // past the right and bottom
      PhotoLayer(-10, -40000, width, height, 4, 255, 3),  // a left edge that wraps to 25536
  };
  for (const bool fixed : {true, false}) {
    const std::string what = fixed ? "a fixed surface" : "the growing surface";
    const SurfaceMaker surface =
        fixed ? SurfaceMaker([] { return canvas::Surface::Fixed(640, 150, kBackground); })
              : SurfaceMaker(Viewer);
    ExpectPainted(ExpectSameAsWholePlanes(LayeredDocument(psd::kRgb, 640, 150, layers).Build(),
                                          what, surface),
                  what);
  }
}

// A PackBits plane of one layer as the file holds it (table and rows), changed before it is
// written.
Bytes StoredPlane(const Bytes& pixels, size_t width, const std::function<void(Packed&)>& change) {
  Packed packed = Pack({pixels}, width);
  change(packed);
  return packed.Serialized();
}

TEST(BandsTest, LayerChannelsThatLieAndFilesThatEndInside) {
  const int64_t width = 800;
  const int64_t height = HeightForBands(uint32_t(width), 4, 3);
  const int32_t bandRows = psd::BandRows(int32_t(width), 4, int32_t(height));
  auto layerWith = [&](const std::function<void(Layer&)>& change) {
    Layer layer = PhotoLayer(0, 0, width, height, 4, 230, 1);
    change(layer);
    return layer;
  };
  // The changed table and rows stand where the builder puts a channel's padding, after the
  // compression field and no pixels of its own.
  auto lie = [&](Channel& channel, const std::function<void(Packed&)>& change) {
    channel.compression = 1;
    channel.padding = StoredPlane(channel.pixels, size_t(width), change);
    channel.pixels.clear();
  };
  const struct {
    std::string what;
    std::function<void(Layer&)> change;
  } cases[] = {
      {"a table one byte long in the second band",
       [&](Layer& l) {
         lie(l.channels[1], [&](Packed& p) { ++p.entries[size_t(bandRows) + 1]; });
       }},
      {"a table whose last entry is 65535",
       [&](Layer& l) { lie(l.channels[3], [&](Packed& p) { p.entries.back() = 65535; }); }},
      {"a row that overruns into the next channel's data",
       [&](Layer& l) {
         lie(l.channels[2], [&](Packed& p) { p.rows.back().resize(p.rows.back().size() / 2); });
       }},
      {"a channel whose length counts only its compression field",
       [&](Layer& l) {
         l.channels[0].compression = 1;
         l.channels[0].length = 2;
       }},
      {"a channel whose length counts more than its data",
       [&](Layer& l) { l.channels[1].padding = Bytes(300, 0x80); }},
  };
  for (const auto& c : cases) {
    Document doc = LayeredDocument(
        psd::kRgb, 900, 300, {PhotoLayer(5, 5, width, height, 4, 255, 0), layerWith(c.change)});
    ExpectSameAsWholePlanes(doc.Build(), c.what);
  }

  // The last channel's length counts its compression field alone, so the file holds the channel
  // whole whatever follows; cut inside its rows, the plane reads 0 from there on and the decode
  // goes on without a message.
  Document doc = LayeredDocument(psd::kRgb, 900, 300, {layerWith([](Layer& l) {
                                   l.channels[3].compression = 1;
                                   l.channels[3].length = 2;
                                 })});
  doc.globalMaskInfo = false;
  const Bytes whole = doc.Build();
  const Packed last = Pack({doc.layers[0].channels[3].pixels}, size_t(width));
  const int64_t tableStart = int64_t(whole.size()) - last.Offset(last.rows.size());
  for (int64_t top = 0; top < height; top += bandRows) {
    const int64_t rowStart = tableStart + last.Offset(size_t(top));
    for (int64_t at : {rowStart, rowStart + 1}) {
      const Bytes bytes(whole.begin(), whole.begin() + at);
      const std::string what = "the last plane cut at " + std::to_string(at);
      const Outcome outcome = ExpectSameAsWholePlanes(bytes, what);
      EXPECT_TRUE(outcome.messages.empty()) << what;
    }
  }
}

}  // namespace
