// Thumbnails: the area scaler against a plain mean of the covered pixels, thumbnails of the
// corpus and of built documents against the full-size render scaled that plain way, and the
// renderer's --thumbnail on refused, broken and empty documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <tuple>

#include "psd/DecodePsd.h"
#include "tests/support/Corpus.h"
#include "tests/support/Png.h"
#include "tests/support/Process.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"
#include "tools/RenderTarget.h"
#include "tools/Thumbnail.h"
#include "tools/ThumbnailScaler.h"

namespace {

using canvas::ColorRef;
using psdtest::Bytes;
using psdtest::Document;
using psdtest::TempFile;
using tools::ThumbnailSize;
using tools::ThumbnailSizeFor;

constexpr ColorRef kBackground = 0xABABAB;

struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<ColorRef> colours;
  ColorRef At(int32_t x, int32_t y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

// The plain way: for every thumbnail pixel, the mean over the picture pixels its rectangle covers,
// each weighted by the area of it that lies inside, in floating point.
std::vector<double> PlainMeans(const Pixels& picture, int32_t outWidth, int32_t outHeight) {
  const double stepX = double(picture.width) / outWidth;
  const double stepY = double(picture.height) / outHeight;
  std::vector<double> means(size_t(outWidth) * outHeight * 3);
  for (int32_t j = 0; j < outHeight; ++j) {
    const double top = j * stepY, bottom = (j + 1) * stepY;
    for (int32_t i = 0; i < outWidth; ++i) {
      const double left = i * stepX, right = (i + 1) * stepX;
      double sum[3] = {0, 0, 0};
      for (auto y = int32_t(std::floor(top));
           y < std::min<double>(std::ceil(bottom), picture.height); ++y) {
        const double h = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
        for (auto x = int32_t(std::floor(left));
             x < std::min<double>(std::ceil(right), picture.width); ++x) {
          const double w = (std::min<double>(x + 1, right) - std::max<double>(x, left)) * h;
          const ColorRef c = picture.At(x, y);
          sum[0] += w * canvas::RedOf(c);
          sum[1] += w * canvas::GreenOf(c);
          sum[2] += w * canvas::BlueOf(c);
        }
      }
      for (int k = 0; k < 3; ++k)
        means[(size_t(j) * outWidth + i) * 3 + k] = sum[k] / (stepX * stepY);
    }
  }
  return means;
}

// The largest distance of a channel of the thumbnail from the plain mean.
double WorstDistance(const Pixels& picture, const canvas::Surface& thumbnail) {
  const std::vector<double> means = PlainMeans(picture, thumbnail.Width(), thumbnail.Height());
  double worst = 0;
  for (int32_t y = 0; y < thumbnail.Height(); ++y) {
    for (int32_t x = 0; x < thumbnail.Width(); ++x) {
      const ColorRef c = thumbnail.Get(x, y);
      const double got[3] = {double(canvas::RedOf(c)), double(canvas::GreenOf(c)),
                             double(canvas::BlueOf(c))};
      for (int k = 0; k < 3; ++k) {
        worst =
            std::max(worst, std::abs(got[k] - means[(size_t(y) * thumbnail.Width() + x) * 3 + k]));
      }
    }
  }
  return worst;
}

// The document as `zelbrin-render --size WxH` paints it, W x H from its header.
Pixels FullRender(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t header[26] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  auto field = [&](int at) {
    return int32_t(header[at] & 0x7F) << 24 | header[at + 1] << 16 | header[at + 2] << 8 |
           header[at + 3];
  };
  Pixels full;
  full.height = std::min(field(14), canvas::Surface::kMaxSide);
  full.width = std::min(field(18), canvas::Surface::kMaxSide);
  tools::RenderTarget target(canvas::Surface::Fixed(full.width, full.height, kBackground));
  psd::DecodePsd(path, target);
  EXPECT_FALSE(target.message.has_value()) << path;
  for (int32_t y = 0; y < full.height; ++y) {
    for (int32_t x = 0; x < full.width; ++x)
      full.colours.push_back(target.surface.Get(x, y));
  }
  return full;
}

TEST(ThumbnailSizeTest, LongerSideAtMostTheSizeShorterInProportion) {
  struct Case {
    int32_t width, height, longest;
    ThumbnailSize want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {4096, 4096, 256, {256, 256}},
           {1000, 10, 256, {256, 3}},  // 2.56 rounds up
           {10, 1000, 256, {3, 256}},
           {1000, 2, 256, {256, 1}},  // 0.512: at least a pixel
           {30000, 1, 256, {256, 1}},
           {100, 50, 256, {100, 50}},  // never enlarged
           {256, 100, 256, {256, 100}},
           {257, 100, 256, {256, 100}},  // 99.6
           {3, 2, 1, {1, 1}},
           {640, 480, 100, {100, 75}},
       }) {
    const ThumbnailSize got = ThumbnailSizeFor(c.width, c.height, c.longest);
    EXPECT_EQ(got.width, c.want.width) << c.width << "x" << c.height << " in " << c.longest;
    EXPECT_EQ(got.height, c.want.height) << c.width << "x" << c.height << " in " << c.longest;
  }
}

// Every channel of every pixel is the exact mean rounded to the nearest: within half a unit of
// the plain mean, for whole and fractional steps, one row or column, and no scaling at all.
TEST(ThumbnailScalerTest, EachPixelTheMeanOfThePixelsItCovers) {
  std::mt19937 random(7);
  struct Case {
    int32_t width, height, outWidth, outHeight;
  };
  // The tall pictures put more than 256 rows into a result row.
  for (const Case& c : std::initializer_list<Case>{{301, 97, 301, 97},
                                                   {301, 97, 100, 97},
                                                   {301, 97, 150, 48},
                                                   {301, 97, 7, 5},
                                                   {301, 97, 1, 1},
                                                   {301, 97, 300, 96},
                                                   {301, 97, 43, 97},
                                                   {301, 97, 301, 1},
                                                   {5, 1300, 1, 1},
                                                   {5, 1300, 2, 3},
                                                   {5, 1300, 5, 600}}) {
    Pixels picture;
    picture.width = c.width;
    picture.height = c.height;
    for (int32_t k = 0; k < picture.width * picture.height; ++k)
      picture.colours.push_back(random() & 0xFFFFFFu);
    tools::ThumbnailScaler scaler(picture.width, picture.height, c.outWidth, c.outHeight);
    for (int32_t y = 0; y < picture.height; ++y) {
      std::vector<uint8_t> row;
      for (int32_t x = 0; x < picture.width; ++x) {
        const ColorRef colour = picture.At(x, y);
        row.insert(row.end(),
                   {canvas::RedOf(colour), canvas::GreenOf(colour), canvas::BlueOf(colour)});
      }
      scaler.AddRow(row.data());
    }
    canvas::Surface out = canvas::Surface::Fixed(c.outWidth, c.outHeight, 0);
    for (int32_t y = 0; y < c.outHeight; ++y) {
      for (int32_t x = 0; x < c.outWidth; ++x)
        out.Set(x, y, scaler.Result()[size_t(y) * c.outWidth + x]);
    }
    EXPECT_LE(WorstDistance(picture, out), 0.5 + 1e-9)
        << c.width << "x" << c.height << " to " << c.outWidth << "x" << c.outHeight;
  }
}

// Sums beyond 32 bits: the widest picture, every channel at 255, into one pixel.
TEST(ThumbnailScalerTest, SumsBeyondThirtyTwoBits) {
  const int32_t width = canvas::Surface::kMaxSide, height = 2048;
  const std::vector<uint8_t> row(3 * size_t(width), 255);
  tools::ThumbnailScaler scaler(width, height, 1, 1);
  for (int32_t y = 0; y < height; ++y)
    scaler.AddRow(row.data());
  EXPECT_EQ(scaler.Result()[0], 0xFFFFFFu);
}

// The rows the scaler takes: RGB bytes from a surface of every format, the same colours Get gives,
// the background where nothing was painted and around the columns a tile holds.
TEST(ThumbnailSurfaceTest, RowsAsRgbBytesInEveryFormat) {
  for (const canvas::PixelFormat format :
       {canvas::PixelFormat::Rgb, canvas::PixelFormat::Index, canvas::PixelFormat::Colour}) {
    canvas::Surface surface = canvas::Surface::Fixed(1100, 3, kBackground);
    const Bytes red(1100, 10), green(1100, 20), blue(1100, 30), indexes(1100, 7);
    canvas::ColourTable colours{};
    for (uint32_t i = 0; i < 256; ++i)
      colours[i] = canvas::Rgb(i, 255 - i, i / 2);
    colours[200] = kBackground;  // so that an index tile holds the background around a run
    ASSERT_TRUE(surface.SetIndexColours(colours));
    // Whole tiles and parts of them, in rows 0 and 2; row 1 never painted.
    for (const auto& [y, x0, x1] : {std::tuple{0, 0, 1100}, std::tuple{2, 100, 700}}) {
      for (int32_t x = x0; x < x1;) {
        const int32_t end = std::min(x1, (x / 512 + 1) * 512);
        if (format == canvas::PixelFormat::Index) {
          surface.WriteIndexRunAt(x, y, end).SetIndexes(x, end - x, indexes.data());
        } else {
          surface.WriteRgbRunAt(x, y, end).SetRgb(x, end - x, red.data(), green.data(),
                                                  blue.data());
        }
        x = end;
      }
    }
    if (format == canvas::PixelFormat::Colour) surface.Set(1030, 0, 0x123456);
    canvas::FinishStreamedRuns();
    ASSERT_EQ(surface.Format(), format) << int(format);
    for (int32_t y = 0; y < 3; ++y) {
      std::vector<uint8_t> row(3 * 1100);
      surface.CopyRowRgb(y, 0, 1100, row.data());
      for (int32_t x = 0; x < 1100; ++x) {
        ASSERT_EQ(canvas::Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]), surface.Get(x, y))
            << int(format) << ": " << x << "," << y;
      }
    }
    // A range that starts inside one tile and ends inside the next.
    std::vector<uint8_t> part(3 * 7);
    surface.CopyRowRgb(2, 509, 7, part.data());
    for (int32_t k = 0; k < 7; ++k) {
      EXPECT_EQ(canvas::Rgb(part[3 * k], part[3 * k + 1], part[3 * k + 2]),
                surface.Get(509 + k, 2));
    }
  }
}

// Each document against its full-size render scaled the plain way, at sizes that divide its
// sides and sizes that do not.
void ExpectThumbnailsMatch(const std::string& path, bool streamed) {
  const Pixels full = FullRender(path);
  for (int32_t longest : {256, 48, 17, 5, 1}) {
    const tools::Thumbnail thumbnail = tools::MakeThumbnail(path, longest, kBackground);
    ASSERT_TRUE(thumbnail.picture.has_value()) << path << ": " << thumbnail.error;
    const ThumbnailSize size = ThumbnailSizeFor(full.width, full.height, longest);
    EXPECT_EQ(thumbnail.picture->Width(), size.width) << path;
    EXPECT_EQ(thumbnail.picture->Height(), size.height) << path;
    EXPECT_LE(WorstDistance(full, *thumbnail.picture), 1.0) << path << " at " << longest;
    EXPECT_EQ(thumbnail.streamed, streamed) << path;
  }
}

TEST(ThumbnailCorpusTest, EveryFileWithinAUnitOfItsFullRenderScaled) {
  const std::vector<std::string> files = psdtest::CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus in " << psdtest::kCorpusDir;
  for (const std::string& path : files) {
    const Pixels full = FullRender(path);
    for (int32_t longest : {256, 48, 17, 5, 1}) {
      const tools::Thumbnail thumbnail = tools::MakeThumbnail(path, longest, kBackground);
      ASSERT_TRUE(thumbnail.picture.has_value()) << path << ": " << thumbnail.error;
      EXPECT_LE(WorstDistance(full, *thumbnail.picture), 1.0) << path << " at " << longest;
    }
  }
}

Bytes Plane(int32_t width, int32_t height, int seed) {
  return psdtest::MakePlane(width, height, [seed](size_t x, size_t y) {
    // Smooth areas and edges, so that PackBits meets both kinds of run.
    return ((x / 7 + y / 5) % 3 == 0) ? (x * 3 + y * seed) & 0xFF : ((x ^ y) * seed) & 0xFF;
  });
}

Document Composite(int32_t width, int32_t height, uint16_t mode, uint16_t channels,
                   uint16_t compression) {
  Document doc;
  doc.columns = uint32_t(width);
  doc.rows = uint32_t(height);
  doc.colorMode = mode;
  doc.channels = channels;
  doc.compression = compression;
  if (mode == 2) {
    doc.colorModeData = psdtest::ColorTable([](int i) { return uint8_t(255 - i); },
                                            [](int i) { return uint8_t(i * 7); },
                                            [](int i) { return uint8_t(i / 2); });
  }
  for (int k = 0; k < channels; ++k)
    doc.planes.push_back(Plane(width, height, 3 + 2 * k));
  return doc;
}

// Composites taller than many refreshes, with heights that no tile or refresh divides, are
// scaled while painted and hold a few rows of the surface at a time.
TEST(ThumbnailDocumentTest, CompositesScaledWhilePaintedHoldingAFewRows) {
  struct Case {
    const char* what;
    Document doc;
  };
  std::vector<Case> cases;
  cases.push_back({"RGB PackBits", Composite(700, 1001, 3, 3, 1)});
  cases.push_back({"RGB raw", Composite(333, 517, 3, 3, 0)});
  cases.push_back({"RGB taller than the surface", Composite(8, 40000, 3, 3, 0)});
  cases.push_back({"gray PackBits", Composite(1000, 203, 1, 1, 1)});
  cases.push_back({"indexed PackBits", Composite(1200, 700, 2, 1, 1)});
  cases.push_back({"gray with alpha, blended", Composite(1000, 600, 1, 2, 1)});
  cases.push_back({"indexed with alpha, blended", Composite(900, 600, 2, 2, 0)});
  cases.push_back({"RGB with alpha, blended", Composite(700, 901, 3, 4, 1)});
  Document flat = Composite(600, 800, 3, 3, 1);
  flat.layerSection = true;  // with a section that holds no layers
  flat.layerCountWord = 0;
  cases.push_back({"RGB after an empty layer section", flat});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile file(c.doc.Build());
    ExpectThumbnailsMatch(file.path(), true);
    const tools::Thumbnail thumbnail = tools::MakeThumbnail(file.path(), 64, kBackground);
    // A picture's surface would take at least width x height x 1 byte; a few rows of it are
    // held: the rows since the last refresh, in tiles of 8 rows.
    const size_t rowBytes = size_t(c.doc.columns + canvas::Surface::kTileWidth) * 4;
    EXPECT_LE(thumbnail.mostSurfaceBytes, 64 * rowBytes);
    EXPECT_LT(thumbnail.mostSurfaceBytes, size_t(c.doc.columns) * c.doc.rows);
  }
}

psdtest::Layer TranslucentLayer(int64_t top, int64_t left, int64_t height, int64_t width,
                                uint8_t opacity, int seed) {
  psdtest::Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + height;
  layer.right = left + width;
  layer.opacity = opacity;
  const auto w = int32_t(width), h = int32_t(height);
  layer.channels.push_back({-1, Plane(w, h, seed), 1, {}, {}});
  for (int k = 0; k < 3; ++k)
    layer.channels.push_back({int16_t(k), Plane(w, h, seed + k + 1), 1, {}, {}});
  return layer;
}

// Layers blend over one another across the picture, so a layered document is painted once per
// band of rows, each band held alone: the same thumbnail, exact, whatever the bands.
TEST(ThumbnailDocumentTest, LayersPaintedBandByBand) {
  Document doc;
  doc.columns = 1200;
  doc.rows = 200;
  doc.channels = 4;
  doc.layerSection = true;
  doc.layers = {TranslucentLayer(-10, -20, 150, 1100, 255, 3),
                TranslucentLayer(60, 80, 160, 1080, 180, 5),
                TranslucentLayer(0, 0, 200, 1200, 90, 9)};
  doc.composite = false;
  TempFile file(doc.Build());
  const Pixels full = FullRender(file.path());
  const size_t rowBytes = 1200 * 4;
  struct Case {
    size_t bandBytes;
    int decodes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {tools::kLayeredBandBytes, 1},
           {40 * rowBytes, 5},  // bands of 40 rows
           {0, 13},             // a tile's 8 rows would be 25 bands: 16 rows, 13 bands
       }) {
    for (int32_t longest : {256, 37, 1}) {
      const tools::Thumbnail thumbnail =
          tools::MakeThumbnail(file.path(), longest, kBackground, c.bandBytes);
      ASSERT_TRUE(thumbnail.picture.has_value()) << thumbnail.error;
      EXPECT_FALSE(thumbnail.streamed);
      EXPECT_EQ(thumbnail.decodes, c.decodes) << c.bandBytes;
      EXPECT_LE(WorstDistance(full, *thumbnail.picture), 1.0) << c.bandBytes << " at " << longest;
      // The whole picture's surface takes 960000 bytes.
      if (c.decodes > 1) {
        EXPECT_LT(thumbnail.mostSurfaceBytes, size_t{480000}) << c.bandBytes;
      }
    }
  }
}

// A composite that the decoder has no rule for paints nothing and refreshes never: the streamed
// decode is not trusted, and the document is painted again whole, which gives the background.
TEST(ThumbnailDocumentTest, ACompositeWithoutARuleIsPaintedAgainWhole) {
  TempFile file(Composite(200, 100, 3, 2, 1).Build());
  ExpectThumbnailsMatch(file.path(), false);
  const tools::Thumbnail thumbnail = tools::MakeThumbnail(file.path(), 16, kBackground);
  ASSERT_TRUE(thumbnail.picture.has_value());
  EXPECT_EQ(thumbnail.picture->Get(3, 3), kBackground);
}

// Refused, broken and empty documents give no thumbnail, a message and status 1; the output file
// is never made.
TEST(ThumbnailProgramTest, NoThumbnailOfARefusedBrokenOrEmptyDocument) {
  Document badSignature = Composite(40, 40, 3, 3, 1);
  badSignature.signature = "8BPX";
  Document depth16 = Composite(40, 40, 3, 3, 1);
  depth16.depth = 16;
  Bytes cutShort = Composite(200, 200, 3, 3, 1).Build();
  cutShort.resize(cutShort.size() / 2);
  Bytes cutLayers;
  {
    Document layered;
    layered.columns = 100;
    layered.rows = 100;
    layered.channels = 4;
    layered.layerSection = true;
    layered.layers = {TranslucentLayer(0, 0, 100, 100, 255, 3)};
    layered.composite = false;
    cutLayers = layered.Build();
    cutLayers.resize(cutLayers.size() - 300);
  }
  Document noRows = Composite(40, 0, 3, 3, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;  // the start of standard error
  };
  const std::vector<Case> cases = {
      {"bad signature", badSignature.Build(), "This is not a valid PSD file."},
      {"16 bits", depth16.Build(), "Unsupported bits per sample: 16"},
      {"composite cut short", cutShort, "There was an error reading the file: "},
      {"layer cut short", cutLayers, "There was an error reading the file: "},
      {"no rows", noRows.Build(), "The document has no picture to make a thumbnail of: "},
      {"empty file", Bytes{}, "This is not a valid PSD file."},
  };
  const std::string out =
      (std::filesystem::temp_directory_path() /
       ("zelbrin-thumbnail-test-" + std::to_string(psdtest::ProcessId()) + ".png"))
          .string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile file(c.bytes);
    const auto result =
        psdtest::RunProgram(ZELBRIN_RENDER, {"--thumbnail", "128", file.path(), out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    std::remove(out.c_str());
  }
  const auto missing = psdtest::RunProgram(
      ZELBRIN_RENDER, {"--thumbnail", "128", psdtest::kCorpusDir + "/no-such-file.psd", out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("There was an error reading the file: ", 0), 0u) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(out));
#ifndef _WIN32
  // The header is read before the decode, which reads it again: a device or a pipe cannot be.
  const auto device = psdtest::RunProgram(ZELBRIN_RENDER, {"--thumbnail", "128", "/dev/null", out});
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "A thumbnail is made of a regular file only: /dev/null\n");
  EXPECT_FALSE(std::filesystem::exists(out));
#endif
}

TEST(ThumbnailProgramTest, WritesTheThumbnailAsAnRgbPng) {
  const std::string input = psdtest::kCorpusDir + "/0layers.psd";
  const std::string out =
      (std::filesystem::temp_directory_path() /
       ("zelbrin-thumbnail-test-" + std::to_string(psdtest::ProcessId()) + "-ok.png"))
          .string();
  const auto result = psdtest::RunProgram(ZELBRIN_RENDER, {"--thumbnail", "256", input, out});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  psdtest::Picture png;
  ASSERT_TRUE(psdtest::ReadPng(out, png));
  std::remove(out.c_str());
  const tools::Thumbnail want = tools::MakeThumbnail(input, 256, kBackground);
  ASSERT_TRUE(want.picture.has_value());
  ASSERT_EQ(png.width, want.picture->Width());
  ASSERT_EQ(png.height, want.picture->Height());
  EXPECT_EQ(png.width, 256);
  for (int32_t y = 0; y < png.height; ++y) {
    for (int32_t x = 0; x < png.width; ++x)
      ASSERT_EQ(png.At(x, y), want.picture->Get(x, y)) << x << "," << y;
  }
}

// A folder of thumbnails in one call, and a refused document among them.
TEST(ThumbnailProgramTest, ThumbnailsOfManyDocumentsIntoAFolder) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("zelbrin-thumbnail-folder-" + std::to_string(psdtest::ProcessId()));
  std::filesystem::create_directories(folder);
  TempFile refused(Bytes{'8', 'B', 'P', 'X'}, "refused.psd");
  const std::vector<std::string> names = {"0layers", "hidden-layer", "gimp-rgb-layers-rle"};
  std::vector<std::string> args = {"--thumbnail", "40",        "--jobs",
                                   "2",           "--out-dir", psdtest::Utf8Of(folder)};
  for (const std::string& name : names)
    args.push_back(psdtest::kCorpusDir + "/" + name + ".psd");
  args.push_back(refused.path());
  const auto result = psdtest::RunProgram(ZELBRIN_RENDER, args);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("refused.psd: This is not a valid PSD file."), std::string::npos)
      << result.err;
  for (const std::string& name : names) {
    const std::string input = psdtest::kCorpusDir + "/" + name + ".psd";
    const tools::Thumbnail want = tools::MakeThumbnail(input, 40, kBackground);
    ASSERT_TRUE(want.picture.has_value());
    psdtest::Picture png;
    ASSERT_TRUE(psdtest::ReadPng(psdtest::Utf8Of(folder / (name + ".png")), png)) << name;
    ASSERT_EQ(png.width, want.picture->Width());
    ASSERT_EQ(png.height, want.picture->Height());
    for (int32_t y = 0; y < png.height; ++y) {
      for (int32_t x = 0; x < png.width; ++x)
        ASSERT_EQ(png.At(x, y), want.picture->Get(x, y)) << name << " " << x << "," << y;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(
      folder / (std::filesystem::path(refused.path()).stem().string() + ".png")));
  std::filesystem::remove_all(folder);
}

TEST(ThumbnailProgramTest, UsageErrors) {
  const std::string input = psdtest::kCorpusDir + "/krita-rgb.psd";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--thumbnail", "0", input, "out.png"},
           {"--thumbnail", "32769", input, "out.png"},
           {"--thumbnail", "12x", input, "out.png"},
           {"--thumbnail", "64", input},
           {"--thumbnail", "64", "--size", "4x4", input, "out.png"},
           {"--thumbnail", "64", "--no-output", input},
           {"--thumbnail"},
       }) {
    const auto result = psdtest::RunProgram(ZELBRIN_RENDER, args);
    EXPECT_EQ(result.status, 2) << args[1];
  }
}

}  // namespace
