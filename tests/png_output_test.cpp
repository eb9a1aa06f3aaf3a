// The renderer's PNGs: the kind each picture is written as (gray, palette, RGB), read back pixel
// for pixel; pictures of one piece of the writer and of many, one pixel, the widest surface and
// unpainted edges; and many documents at once with --out-dir.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Png.h"
#include "tests/support/Process.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"

namespace {

using canvas::ColorRef;
using canvas::Rgb;
using psdtest::Bytes;
using psdtest::Document;
using psdtest::Picture;
using psdtest::RunProgram;
using psdtest::TempFile;

const std::string kRender = ZELBRIN_RENDER;
constexpr int kGray = 0, kRgb = 2, kPalette = 3;

std::string OutputPath(const std::string& name) {
  return psdtest::Utf8Of(std::filesystem::temp_directory_path() /
                         ("zelbrin-png-test-" + std::to_string(psdtest::ProcessId()) + "-" + name));
}

// Deterministic noise of (x, y, seed).
uint8_t Noise(size_t x, size_t y, uint32_t seed) {
  uint32_t h =
      static_cast<uint32_t>(x) * 0x9E3779B1u ^ (static_cast<uint32_t>(y) + seed) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return static_cast<uint8_t>(h);
}

// A flat document and the colour each of its pixels must read as.
struct Flat {
  Document doc;
  std::function<ColorRef(size_t x, size_t y)> colour;
};

// RGB; with `gray` every pixel's three samples are the same, with `colours` set only that many
// colours are used.
Flat RgbFlat(uint32_t width, uint32_t height, bool gray = false, int colours = 0) {
  Flat flat;
  flat.doc.columns = width;
  flat.doc.rows = height;
  flat.doc.compression = 1;
  const auto sample = [=](size_t x, size_t y, uint32_t k) -> uint8_t {
    if (colours > 0) {
      const uint8_t which = static_cast<uint8_t>(Noise(x, y, 7) % colours);
      return static_cast<uint8_t>(which * (k + 3) * 37);
    }
    return Noise(x / 2, y, gray ? 0 : k);  // pairs of equal pixels, as a picture has
  };
  for (uint32_t k = 0; k < 3; ++k)
    flat.doc.planes.push_back(
        psdtest::MakePlane(width, height, [&](size_t x, size_t y) { return sample(x, y, k); }));
  flat.colour = [=](size_t x, size_t y) {
    return Rgb(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2));
  };
  return flat;
}

Flat GrayFlat(uint32_t width, uint32_t height) {
  Flat flat;
  flat.doc.columns = width;
  flat.doc.rows = height;
  flat.doc.channels = 1;
  flat.doc.colorMode = 1;
  flat.doc.compression = 1;
  flat.doc.planes.push_back(
      psdtest::MakePlane(width, height, [](size_t x, size_t y) { return Noise(x, y, 3); }));
  flat.colour = [](size_t x, size_t y) {
    const uint8_t v = Noise(x, y, 3);
    return Rgb(v, v, v);
  };
  return flat;
}

// Indexed, every one of the 256 colours of its table in use, none of them gray.
Flat IndexedFlat(uint32_t width, uint32_t height) {
  Flat flat;
  flat.doc.columns = width;
  flat.doc.rows = height;
  flat.doc.channels = 1;
  flat.doc.colorMode = 2;
  flat.doc.compression = 1;
  flat.doc.colorModeData = psdtest::ColorTable([](int i) { return static_cast<uint8_t>(i); },
                                               [](int i) { return static_cast<uint8_t>(255 - i); },
                                               [](int i) { return static_cast<uint8_t>(i * 7); });
  const auto index = [](size_t x, size_t y) { return static_cast<uint8_t>(x + 16 * y); };
  flat.doc.planes.push_back(psdtest::MakePlane(width, height, index));
  flat.colour = [=](size_t x, size_t y) {
    const int i = index(x, y);
    return Rgb(i, 255 - i, (i * 7) & 0xFF);
  };
  return flat;
}

struct Rendered {
  psdtest::RunResult result;
  Picture png;
  bool read = false;
};

Rendered Render(const Flat& flat, const std::vector<std::string>& options,
                const std::string& name) {
  TempFile input(flat.doc.Build());
  const std::string out = OutputPath(name + ".png");
  std::vector<std::string> args = options;
  args.push_back(input.path());
  args.push_back(out);
  Rendered r;
  r.result = RunProgram(kRender, args);
  r.read = psdtest::ReadPng(out, r.png);
  std::filesystem::remove(psdtest::PathOf(out));
  return r;
}

// How many pixels differ from the document's colours inside it and from the background outside.
int64_t Differing(const Picture& png, const Flat& flat, ColorRef background) {
  int64_t differing = 0;
  for (int32_t y = 0; y < png.height; ++y) {
    for (int32_t x = 0; x < png.width; ++x) {
      const bool inside =
          static_cast<uint32_t>(x) < flat.doc.columns && static_cast<uint32_t>(y) < flat.doc.rows;
      const ColorRef want = inside ? flat.colour(x, y) : background;
      differing += png.At(x, y) != want;
    }
  }
  return differing;
}

TEST(PngOutputTest, EachPictureInTheSmallestKindThatHoldsItsPixels) {
  const ColorRef gray = Rgb(0xAB, 0xAB, 0xAB);
  const ColorRef blue = Rgb(0x10, 0x20, 0xC0);
  const struct {
    std::string name;
    Flat flat;
    std::vector<std::string> options;
    ColorRef background;
    int kind;
  } cases[] = {
      {"gray document", GrayFlat(300, 200), {}, gray, kGray},
      {"RGB document of grays", RgbFlat(300, 200, true), {}, gray, kGray},
      {"RGB document of 200 colours", RgbFlat(300, 200, false, 200), {}, gray, kPalette},
      {"indexed document", IndexedFlat(300, 200), {"--size", "300x200"}, gray, kPalette},
      // Large enough for the surface's own colours to be the palette: the background is one.
      {"indexed document of known colours",
       IndexedFlat(640, 480),
       {"--size", "700x480", "--background", "00FF00"},
       Rgb(0, 255, 0),
       kPalette},
      // 256 colours filling the surface, the background none of them: it shows nowhere.
      {"indexed document filling the surface",
       IndexedFlat(640, 480),
       {"--size", "640x480"},
       gray,
       kPalette},
      // The same with the background showing in a strip at the right: 257 colours.
      {"indexed document of known colours and the background",
       IndexedFlat(640, 480),
       {"--size", "641x480"},
       gray,
       kRgb},
      // The 256 colours and the background showing at the edges are 257.
      {"indexed document and the background", IndexedFlat(300, 200), {}, gray, kRgb},
      {"RGB photo", RgbFlat(300, 200), {}, gray, kRgb},
      {"gray document on a coloured background",
       GrayFlat(30, 20),
       {"--size", "40x30", "--background", "1020C0"},
       blue,
       kPalette},
      {"one pixel", GrayFlat(1, 1), {"--size", "1x1"}, gray, kGray},
      // Many pieces of the writer's, and a last one of fewer rows than the others.
      {"RGB photo of many pieces", RgbFlat(1024, 1100), {}, gray, kRgb},
      {"gray document of many pieces", GrayFlat(2048, 1100), {}, gray, kGray},
      // The widest surface: a row of 98 KiB in RGB.
      {"widest RGB", RgbFlat(32768, 20), {"--size", "32768x20"}, gray, kRgb},
  };
  for (const auto& c : cases) {
    const Rendered r = Render(c.flat, c.options, "kind");
    EXPECT_EQ(r.result.status, 0) << c.name << ": " << r.result.err;
    ASSERT_TRUE(r.read) << c.name;
    EXPECT_EQ(r.png.colourType, c.kind) << c.name;
    const bool fixed = !c.options.empty();
    if (fixed) {
      EXPECT_GE(static_cast<uint32_t>(r.png.width), c.flat.doc.columns) << c.name;
    } else {
      EXPECT_EQ(r.png.width, std::max<int32_t>(449, static_cast<int32_t>(c.flat.doc.columns)))
          << c.name;
      EXPECT_EQ(r.png.height, std::max<int32_t>(343, static_cast<int32_t>(c.flat.doc.rows)))
          << c.name;
    }
    EXPECT_EQ(Differing(r.png, c.flat, c.background), 0) << c.name;
  }
}

// With --out-dir, each document gives its own PNG, message and status, whatever the others do
// and however many are converted at a time.
TEST(PngOutputTest, ManyDocumentsIntoAFolder) {
  const Flat good = RgbFlat(40, 30);
  Document refused = good.doc;
  refused.depth = 16;
  Bytes cut = good.doc.Build();
  cut.resize(cut.size() - 100);
  TempFile goodFile(good.doc.Build(), "good.psd");
  TempFile refusedFile(refused.Build(), "refused.psd");
  TempFile cutFile(cut, "cut.psd");
  const std::string missing = goodFile.path() + ".missing.psd";
  const std::filesystem::path folder = psdtest::PathOf(OutputPath("folder"));
  for (const std::string jobs : {"1", "3"}) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string dir = psdtest::Utf8Of(folder);
    const auto result =
        RunProgram(kRender, {"--jobs", jobs, "--size", "40x30", "--out-dir", dir, goodFile.path(),
                             refusedFile.path(), missing, cutFile.path()});
    EXPECT_EQ(result.status, 1) << jobs;
    const auto outputOf = [&](const TempFile& f) {
      return psdtest::Utf8Of(folder / psdtest::PathOf(f.path()).stem()) + ".png";
    };
    Picture png;
    ASSERT_TRUE(psdtest::ReadPng(outputOf(goodFile), png)) << jobs;
    EXPECT_EQ(Differing(png, good, 0), 0);
    ASSERT_TRUE(psdtest::ReadPng(outputOf(cutFile), png)) << jobs;  // what was painted
    EXPECT_FALSE(std::filesystem::exists(psdtest::PathOf(outputOf(refusedFile))));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files.push_back(psdtest::Utf8Of(entry.path().filename()));
    EXPECT_EQ(files.size(), 2u) << jobs;

    // Each message whole, every line led by its document's name, in whatever order they ended.
    const std::vector<std::string> messages = {
        refusedFile.path() + ": Unsupported bits per sample: 16\n",
        missing + ": There was an error reading the file: " + missing + "\n" + missing + ": ",
        cutFile.path() + ": There was an error reading the file: " + cutFile.path() + "\n" +
            cutFile.path() + ": The file ends before its image data is complete.\n",
    };
    for (const std::string& m : messages)
      EXPECT_NE(result.err.find(m), std::string::npos) << jobs << ": " << m << "\n" << result.err;
    EXPECT_EQ(result.err.find(goodFile.path() + ":"), std::string::npos) << result.err;
  }
  std::filesystem::remove_all(folder);

  // Usage: no input, two inputs for one output, standard input.
  const std::string dir = psdtest::Utf8Of(folder);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--out-dir", dir},
                                             {"--out-dir", dir, goodFile.path(), goodFile.path()},
                                             {"--out-dir", dir, "-"},
                                             {"--jobs", "2", goodFile.path(), OutputPath("u.png")},
                                             {"--jobs", "0", "--out-dir", dir, goodFile.path()}}) {
    const auto result = RunProgram(kRender, args);
    EXPECT_EQ(result.status, 2) << args.size();
    EXPECT_NE(result.err.find("Usage: zelbrin-render"), std::string::npos);
  }
}

// The size of the PNG a plain writer makes of the picture: 8-bit RGB, Sub on every row, one zlib
// stream at zlib's fastest level with its filtered strategy, in data chunks of 256 KiB.
size_t PlainPngSize(const Picture& picture) {
  const size_t rowBytes = 1 + 3 * static_cast<size_t>(picture.width);
  std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(y) * rowBytes;
    row[0] = 1;
    ColorRef left = 0;
    for (int32_t x = 0; x < picture.width; ++x) {
      const ColorRef c = picture.At(x, y);
      for (int k = 0; k < 3; ++k)
        row[1 + 3 * x + k] = static_cast<uint8_t>((c >> (8 * k)) - (left >> (8 * k)));
      left = c;
    }
  }
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_FILTERED), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(rows.size())));
  z.next_in = rows.data();
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const size_t compressed = z.total_out;
  deflateEnd(&z);
  const size_t chunk = 256 * 1024;
  const size_t dataChunks = (compressed + chunk - 1) / chunk;
  // Signature, header chunk, data chunks, end chunk.
  return 8 + 25 + 12 * dataChunks + compressed + 12;
}

// Every corpus file as a PNG at most a tenth larger than the plain writer's, holding the same
// pixels as ever (the corpus test compares them).
TEST(PngOutputTest, CorpusPngsNoLargerThanPlainRgb) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(psdtest::PathOf(ZELBRIN_CORPUS))) {
    if (entry.path().extension() != ".psd") continue;
    const std::string input = psdtest::Utf8Of(entry.path());
    const std::string out = OutputPath("size.png");
    const auto result = RunProgram(kRender, {input, out});
    EXPECT_EQ(result.status, 0) << input << ": " << result.err;
    Picture png;
    ASSERT_TRUE(psdtest::ReadPng(out, png)) << input;
    const auto size = static_cast<size_t>(std::filesystem::file_size(psdtest::PathOf(out)));
    std::filesystem::remove(psdtest::PathOf(out));
    ++files;
    const size_t plain = PlainPngSize(png);
    EXPECT_LE(size * 10, plain * 11) << input << ": " << size << " bytes against " << plain;
  }
  EXPECT_GT(files, 10);
}

// Documents converted at the same time, each job with its own decoder and surface, give the
// same files as one call each.
TEST(PngOutputTest, ManyJobsAtOnceGiveWhatOneCallEachGives) {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(psdtest::PathOf(ZELBRIN_CORPUS))) {
    if (entry.path().extension() == ".psd") inputs.push_back(psdtest::Utf8Of(entry.path()));
  }
  ASSERT_GT(inputs.size(), 10u);
  const std::filesystem::path folder = psdtest::PathOf(OutputPath("jobs"));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> args = {"--jobs", "8", "--out-dir", psdtest::Utf8Of(folder)};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const auto all = RunProgram(kRender, args);
  int highest = 0;
  for (const std::string& input : inputs) {
    const std::string one = OutputPath("one.png");
    const auto alone = RunProgram(kRender, {input, one});
    highest = std::max(highest, alone.status);
    const std::string together = psdtest::Utf8Of(folder / psdtest::PathOf(input).stem()) + ".png";
    EXPECT_EQ(psdtest::FileBytes(together), psdtest::FileBytes(one)) << input;
    std::filesystem::remove(psdtest::PathOf(one));
  }
  EXPECT_EQ(all.status, highest);
  std::filesystem::remove_all(folder);
}

}  // namespace
