// Broken and hostile input through zelbrin-render: paths that cannot be read, header fields at
// their extremes, every colour mode and channel count, odd layer counts, channel counts and
// edges, a one-pixel surface, an indexed document without a colour table, and a layered document
// cut at every byte. Each case gives its message or its picture, and leaves the file as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "psd/Limits.h"
#include "tests/support/Documents.h"
#include "tests/support/Png.h"
#include "tests/support/Process.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"

namespace {

using canvas::ColorRef;
using canvas::Rgb;
using psdtest::Bytes;
using psdtest::Channel;
using psdtest::Document;
using psdtest::Layer;
using psdtest::Picture;
using psdtest::SolidLayer;
using psdtest::TempFile;

const std::string kRender = ZELBRIN_RENDER;
constexpr ColorRef kBackground = Rgb(0xAB, 0xAB, 0xAB);
constexpr uint32_t kMaxLong = 0x7FFFFFFF;  // the largest value a 4-byte field reads as

const std::string kNotValid = "This is not a valid PSD file.";
// Messages that name the file: "{file}" stands for the input path as given.
const std::string kEndsEarly =
    "There was an error reading the file: {file}\nThe file ends before its image data is "
    "complete.";

std::string WithFile(std::string text, const std::string& file) {
  const size_t at = text.find("{file}");
  if (at != std::string::npos) text.replace(at, 6, file);
  return text;
}

// What a path holds before and after a decode: its bytes (for a file) and its modification time.
struct FileState {
  bool exists = false;
  Bytes bytes;
  std::filesystem::file_time_type modified{};

  bool operator==(const FileState& other) const = default;
};

FileState Snapshot(const std::string& name) {
  FileState state;
  const std::filesystem::path path = psdtest::PathOf(name);
  std::error_code error;
  state.modified = std::filesystem::last_write_time(path, error);
  if (error) return state;
  state.exists = true;
  if (std::filesystem::is_regular_file(path, error)) {
    std::ifstream in(path, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return state;
}

std::string OutputPath() {
  static int serial = 0;
  return (std::filesystem::temp_directory_path() /
          ("zelbrin-bad-input-" + std::to_string(psdtest::ProcessId()) + "-" +
           std::to_string(serial++) + ".png"))
      .string();
}

// A pixel the picture must show: exactly, or (for blended pixels) each component within one of
// the colour, since blending towards a colour can stop one short of it.
struct PixelCheck {
  int32_t x, y;
  ColorRef colour;
  bool near = false;
};

struct Outcome {
  int status = 0;
  std::string message;  // the standard error text without its line break; "" for none
  bool writesPng = true;
  std::vector<PixelCheck> pixels;
  int32_t width = 0, height = 0;  // the PNG's size, when not 0
};

bool Near(ColorRef a, ColorRef b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
  }
  return true;
}

void ExpectPixels(const Picture& png, const std::vector<PixelCheck>& pixels,
                  const std::string& what) {
  for (const PixelCheck& p : pixels) {
    ASSERT_LT(p.x, png.width) << what;
    ASSERT_LT(p.y, png.height) << what;
    const ColorRef got = png.At(p.x, p.y);
    if (p.near) {
      EXPECT_TRUE(Near(got, p.colour)) << what << " at (" << p.x << ", " << p.y << "): got "
                                       << std::hex << got << ", expected about " << p.colour;
    } else {
      EXPECT_EQ(got, p.colour) << what << " at (" << p.x << ", " << p.y << ")" << std::hex;
    }
  }
}

// Renders `input` (a path that may not be a file) and checks the outcome and that the input is
// as it was.
void RenderPath(const std::string& input, const std::vector<std::string>& options,
                const Outcome& expected, const std::string& what) {
  const FileState before = Snapshot(input);
  const std::string out = OutputPath();
  std::vector<std::string> args = options;
  args.push_back(input);
  args.push_back(out);
  const psdtest::RunResult result = psdtest::RunProgram(kRender, args);
  EXPECT_EQ(result.status, expected.status) << what;
  const std::string message = WithFile(expected.message, input);
  EXPECT_EQ(result.err, message.empty() ? "" : message + "\n") << what;
  EXPECT_TRUE(Snapshot(input) == before) << what << ": the input changed";
  Picture png;
  const bool wrote = psdtest::ReadPng(out, png);
  std::remove(out.c_str());
  EXPECT_EQ(wrote, expected.writesPng) << what;
  if (!wrote) return;
  if (expected.width != 0) {
    EXPECT_EQ(png.width, expected.width) << what;
    EXPECT_EQ(png.height, expected.height) << what;
  }
  ExpectPixels(png, expected.pixels, what);
}

// Each document gives the same outcome with the layers' settings and with Plain Layers: none of
// them uses a setting.
void Render(const Bytes& bytes, const std::vector<std::string>& options, const Outcome& expected,
            const std::string& what) {
  TempFile input(bytes);
  RenderPath(input.path(), options, expected, what);
  std::vector<std::string> plain = options;
  plain.push_back("--plain-layers");
  RenderPath(input.path(), plain, expected, what + ", Plain Layers");
}

Outcome Refused(const std::string& message) {
  return Outcome{1, message, false, {}, 0, 0};
}

Outcome EndsEarly(std::vector<PixelCheck> pixels = {}) {
  return Outcome{1, kEndsEarly, true, std::move(pixels), 0, 0};
}

Outcome Painted(std::vector<PixelCheck> pixels) {
  return Outcome{0, "", true, std::move(pixels), 0, 0};
}

uint8_t PaletteRed(int i) {
  return static_cast<uint8_t>(i);
}
uint8_t PaletteGreen(int i) {
  return static_cast<uint8_t>(255 - i);
}
uint8_t PaletteBlue(int i) {
  return static_cast<uint8_t>(i / 2);
}
ColorRef PaletteColour(int i) {
  return Rgb(PaletteRed(i), PaletteGreen(i), PaletteBlue(i));
}

TEST(BadInputTest, PathsThatCannotBeRead) {
  TempFile empty(Bytes{});
  const std::string missing = "/nonexistent-zelbrin/missing.psd";
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("zelbrin-bad-input-dir-" + std::to_string(psdtest::ProcessId())))
                                 .string();
  std::filesystem::create_directory(folder);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {empty.path(), kNotValid},
      {missing, "There was an error reading the file: {file}\n" + psdtest::MissingFolderReason()},
      {folder, "There was an error reading the file: {file}\n" + psdtest::FolderReason()},
  };
  for (const auto& c : cases)
    RenderPath(c.path, {}, Refused(c.message), c.path);
  std::filesystem::remove(folder);
}

TEST(BadInputTest, HeaderFieldsAtTheirExtremes) {
  const std::vector<PixelCheck> untouched = {{0, 0, kBackground}, {1, 1, kBackground}};
  const struct {
    std::string what;
    uint32_t rows, columns;
    uint16_t depth, compression;
    Outcome outcome;
  } cases[] = {
      {"0 rows", 0, 2, 8, 0, Painted(untouched)},
      {"0 columns", 2, 0, 8, 0, Painted(untouched)},
      {"0 rows, PackBits", 0, 2, 8, 1, Painted(untouched)},
      {"2^31-1 rows", kMaxLong, 1, 8, 0, EndsEarly(untouched)},
      {"2^31-1 columns", 1, kMaxLong, 8, 0, EndsEarly(untouched)},
      {"2^31-1 rows and columns", kMaxLong, kMaxLong, 8, 0, EndsEarly(untouched)},
      {"2^31-1 rows and columns, PackBits", kMaxLong, kMaxLong, 8, 1, EndsEarly(untouched)},
      {"2^31-1 columns, PackBits", 1, kMaxLong, 8, 1, EndsEarly(untouched)},
      {"rows stored as FFFFFFFF", 0xFFFFFFFF, 1, 8, 1, EndsEarly(untouched)},
      {"depth 0", 1, 1, 0, 0, Refused("Unsupported bits per sample: 0")},
      {"depth 65535", 1, 1, 65535, 0, Refused("Unsupported bits per sample:-1")},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.rows = c.rows;
    doc.columns = c.columns;
    doc.depth = c.depth;
    doc.compression = c.compression;
    doc.planes = {Bytes{1}, Bytes{2}, Bytes{3}};  // far fewer bytes than any size above declares
    Render(doc.Build(), {"--size", "2x2"}, c.outcome, c.what);
  }
}

// A 2 x 1 composite image with the planes {10, 20}, {0, 255}, {30, 40}, {0, 255}, ... so that
// every rule with an alpha plane keeps pixel 0 and paints pixel 1, and every rule shows which
// planes it took.
TEST(BadInputTest, EveryColourModeAndChannelCount) {
  const Bytes planes[] = {{10, 20}, {0, 255}, {30, 40}, {0, 255}};
  const ColorRef gray10 = Rgb(10, 10, 10), gray20 = Rgb(20, 20, 20);
  for (int mode = 0; mode <= 15; ++mode) {
    for (int channels : {0, 1, 2, 3, 4, 5, 6, 65535}) {
      Document doc;
      doc.colorMode = static_cast<uint16_t>(mode);
      doc.channels = static_cast<uint16_t>(channels);
      doc.columns = 2;
      doc.colorModeData = psdtest::ColorTable(PaletteRed, PaletteGreen, PaletteBlue);
      for (int k = 0; k < std::min(channels, 6); ++k)
        doc.planes.push_back(planes[k % 4]);

      Outcome outcome;
      auto paints = [](ColorRef first, bool firstNear, ColorRef second, bool secondNear) {
        return Painted({{0, 0, first, firstNear}, {1, 0, second, secondNear}, {2, 0, kBackground}});
      };
      const Outcome nothing = paints(kBackground, false, kBackground, false);
      if (channels < 1 || channels > 4) {
        // The count as the message shows it: 65535 is -1 as a signed count.
        const char* shown = channels == 0   ? " 0"
                            : channels == 5 ? " 5"
                            : channels == 6 ? " 6"
                                            : "-1";
        outcome = Refused(std::string("Unsupported number of channels:") + shown);
      } else if (mode < 1 || mode > 3) {
        outcome = Refused("Unsupported color mode: " + std::to_string(mode));
      } else if (mode == 1) {
        outcome = channels == 1   ? paints(gray10, false, gray20, false)
                  : channels <= 3 ? paints(kBackground, false, gray20, true)
                                  : nothing;
      } else if (mode == 2) {
        outcome = channels == 1   ? paints(PaletteColour(10), false, PaletteColour(20), false)
                  : channels == 2 ? paints(kBackground, false, PaletteColour(20), true)
                                  : nothing;
      } else {
        outcome = channels == 3   ? paints(Rgb(10, 0, 30), false, Rgb(20, 255, 40), false)
                  : channels == 4 ? paints(kBackground, false, Rgb(20, 255, 40), true)
                                  : nothing;
      }
      Render(doc.Build(), {"--size", "3x1"}, outcome,
             "colour mode " + std::to_string(mode) + ", " + std::to_string(channels) + " channels");
    }
  }
}

TEST(BadInputTest, LayerCount32768WithoutRecords) {
  Document doc = psdtest::LayeredDocument(psd::kRgb, 2, 2, {});
  doc.layerCountWord = 0x8000;
  Render(doc.Build(), {"--size", "2x2"}, EndsEarly({{0, 0, kBackground}, {1, 1, kBackground}}),
         "32768 layers, no records");
}

// A layer whose channel count has no rule (0, 11, and 65535, which is -1 as a signed count and
// so declares no channel entries) is passed over by its channel lengths; the layer after it is
// read from its own data.
TEST(BadInputTest, RecordsWithUnusualChannelCounts) {
  const ColorRef after = Rgb(1, 2, 3);
  for (int count : {0, 11, 65535}) {
    Layer odd;
    odd.right = 2;
    odd.bottom = 2;
    if (count == 65535) {
      odd.channelCountWord = 0xFFFF;
    } else {
      for (int k = 0; k < count; ++k) {
        odd.channels.push_back(
            Channel{static_cast<int16_t>(k), Bytes(4, static_cast<uint8_t>(0x50 + k)), 0, {}, {}});
      }
    }
    const Document doc =
        psdtest::LayeredDocument(psd::kRgb, 2, 2, {odd, SolidLayer(0, 0, 2, 2, after, 1)});
    Render(doc.Build(), {"--size", "3x2"},
           Painted({{0, 0, after}, {1, 1, after}, {2, 0, kBackground}}),
           std::to_string(count) + " channels");
  }
}

// The layer with other bottom and right edges, its raw channel data kept as it is.
Layer Stretched(Layer layer, int64_t bottom, int64_t right) {
  layer.bottom = bottom;
  layer.right = right;
  return layer;
}

// Edges above 32000 are negative (less 2^31); offsets are the edges modulo 65536. Each odd layer
// is followed by a 2 x 2 layer at x = 2 that shows the document was still read in step.
TEST(BadInputTest, EdgesAroundTheRecordEdgeRule) {
  const ColorRef red = Rgb(200, 0, 0), control = Rgb(0, 0, 200);
  Layer corner = SolidLayer(kMaxLong, kMaxLong, 1, 1, red);  // top and left -1: 2 x 2 at (-1, -1)
  corner.channels[0].pixels = {10, 20, 30, 40};
  corner.channels[1].pixels = {0, 0, 0, 50};
  corner.channels[2].pixels = {0, 0, 0, 60};
  const struct {
    std::string what;
    Layer layer;
    std::vector<PixelCheck> pixels;
  } cases[] = {
      {"left 32000: painted at x = 32000, off the surface",
       SolidLayer(0, 32000, 1, 32001, red),
       {{0, 0, kBackground}}},
      {"left 32001: painted at x = 32001, off the surface",
       SolidLayer(0, 32001, 1, 32003, red),
       {{0, 0, kBackground}}},
      {"top 32001: painted at y = 32001, off the surface",
       SolidLayer(32001, 0, 32003, 2, red),
       {{0, 0, kBackground}}},
      {"right 32000: 32000 wide",
       SolidLayer(0, 0, 1, 32000, red, 1),
       {{0, 0, red}, {1, 0, red}, {0, 1, kBackground}}},
      {"right 32001: negative width, passed over",
       SolidLayer(0, 0, 1, 32001, red, 1),
       {{0, 0, kBackground}, {1, 0, kBackground}}},
      {"right 2^31-1: right -1, passed over",
       Stretched(SolidLayer(0, 0, 1, 1, red), 1, kMaxLong),
       {{0, 0, kBackground}}},
      {"bottom 2^31-1: bottom -1, passed over",
       Stretched(SolidLayer(0, 0, 1, 1, red), kMaxLong, 1),
       {{0, 0, kBackground}}},
      {"top and left 2^31-1: at (-1, -1)",
       corner,
       {{0, 0, Rgb(40, 50, 60)}, {1, 0, kBackground}, {0, 1, kBackground}}},
  };
  for (const auto& c : cases) {
    std::vector<PixelCheck> pixels = c.pixels;
    pixels.push_back({2, 0, control});
    pixels.push_back({3, 1, control});
    const Document doc =
        psdtest::LayeredDocument(psd::kRgb, 4, 2, {c.layer, SolidLayer(0, 2, 2, 4, control)});
    Render(doc.Build(), {"--size", "4x2"}, Painted(pixels), c.what);
  }
}

TEST(BadInputTest, OnePixelSurface) {
  const ColorRef colour = Rgb(9, 99, 199);
  Outcome onePixel = Painted({{0, 0, colour}});
  onePixel.width = onePixel.height = 1;
  Render(psdtest::LayeredDocument(psd::kRgb, 3, 3, {SolidLayer(0, 0, 3, 3, colour, 1)}).Build(),
         {"--size", "1x1"}, onePixel, "a 3 x 3 layer");
  Document composite;
  composite.columns = composite.rows = 3;
  composite.planes = {Bytes(9, 9), Bytes(9, 99), Bytes(9, 199)};
  Render(composite.Build(), {"--size", "1x1"}, onePixel, "a 3 x 3 composite image");
}

// Without a colour table an index i is shown as the gray (i, i, i).
TEST(BadInputTest, IndexedDocumentWithoutColourTable) {
  Document oneChannel;
  oneChannel.colorMode = 2;
  oneChannel.channels = 1;
  oneChannel.columns = 2;
  oneChannel.planes = {{10, 20}};
  Render(oneChannel.Build(), {"--size", "2x1"},
         Painted({{0, 0, Rgb(10, 10, 10)}, {1, 0, Rgb(20, 20, 20)}}), "composite, 1 channel");

  Document withAlpha = oneChannel;
  withAlpha.channels = 2;
  withAlpha.planes = {{10, 20}, {0, 255}};
  Render(withAlpha.Build(), {"--size", "2x1"},
         Painted({{0, 0, kBackground}, {1, 0, Rgb(20, 20, 20), true}}), "composite, 2 channels");

  Document layered = psdtest::LayeredDocument(psd::kRgb, 2, 1, {});
  layered.colorMode = 2;
  layered.channels = 1;
  Layer layer;
  layer.left = 10;  // indexed layers are read at the document's size and painted from (0, 0)
  layer.top = 10;
  layer.right = 11;
  layer.bottom = 11;
  layer.channels = {Channel{0, {30, 40}, 0, {}, {}}};
  layered.layers = {layer};
  Render(layered.Build(), {"--size", "2x1"},
         Painted({{0, 0, Rgb(30, 30, 30)}, {1, 0, Rgb(40, 40, 40)}}), "layer, 1 channel");
}

// A three-layer document cut short. Header cuts are refused; any later cut before the last
// layer's data ends reports the early end, with the layers whose data is complete painted and the
// others not; a cut inside the trailing global layer mask length is no error. The layers are
// `side` pixels square, side by side with a gap of one column: raw, PackBits with an alpha plane,
// and raw or PackBits.
class LayeredCuts {
 public:
  static constexpr ColorRef kColours[3] = {Rgb(200, 0, 0), Rgb(0, 200, 0), Rgb(0, 0, 200)};

  explicit LayeredCuts(int64_t side, uint16_t lastCompression) : side_(side) {
    Layer opaque = SolidLayer(0, 0, side, side, kColours[0]);
    Layer withAlpha = SolidLayer(0, side + 1, side, 2 * side + 1, kColours[1], 1);
    withAlpha.channels.insert(withAlpha.channels.begin(),
                              Channel{-1, Bytes(size_t(side * side), 255), 1, {}, {}});
    Layer last = SolidLayer(0, 2 * side + 2, side, 3 * side + 2, kColours[2], lastCompression);
    doc_ = psdtest::LayeredDocument(psd::kRgb, uint32_t(SurfaceWidth()), uint32_t(side),
                                    {opaque, withAlpha, last});
    whole_ = doc_.Build();
    // Where each layer's channel data ends: the layers' data closes the section, before the
    // 4-byte global layer mask length.
    int64_t end = static_cast<int64_t>(whole_.size()) - 4;
    for (int k = 2; k >= 0; --k) {
      dataEnd_[k] = end;
      for (const Channel& channel : doc_.layers[k].channels) {
        end -= static_cast<int64_t>(psdtest::ChannelData(channel, size_t(side)).size());
      }
    }
  }

  int64_t SurfaceWidth() const { return 3 * side_ + 2; }
  size_t Size() const { return whole_.size(); }
  int64_t DataEnd(int k) const { return dataEnd_[k]; }
  Bytes Cut(size_t cut) const { return Bytes(whole_.begin(), whole_.begin() + cut); }
  std::vector<std::string> SizeOption() const {
    return {"--size", std::to_string(SurfaceWidth()) + "x" + std::to_string(side_)};
  }

  // The outcome of a cut after `cut` bytes: each layer's first and last pixel.
  Outcome Expected(size_t cut) const {
    std::vector<PixelCheck> pixels;
    for (int k = 0; k < 3; ++k) {
      const bool complete = static_cast<int64_t>(cut) >= dataEnd_[k];
      const ColorRef colour = complete ? kColours[k] : kBackground;
      const int32_t x0 = int32_t(k * (side_ + 1));
      pixels.push_back({x0, 0, colour, complete && k == 1});
      pixels.push_back({x0 + int32_t(side_) - 1, int32_t(side_) - 1, colour, complete && k == 1});
    }
    if (cut < 26) return Refused(kNotValid);
    if (static_cast<int64_t>(cut) < dataEnd_[2]) return EndsEarly(pixels);
    return Painted(pixels);
  }

  // Decodes the document cut after `cut` bytes in-process and checks the outcome.
  void DecodeCut(size_t cut) const {
    const Outcome expected = Expected(cut);
    TempFile file(Cut(cut));
    const FileState before = Snapshot(file.path());
    psdtest::TestTarget target(
        canvas::Surface::Fixed(int32_t(SurfaceWidth()), int32_t(side_), kBackground));
    psd::DecodePsd(file.path(), target);
    const std::string what = "cut at " + std::to_string(cut) + " of " + std::to_string(Size());
    EXPECT_EQ(target.hdcCalls, 1) << what;
    if (expected.message.empty()) {
      EXPECT_TRUE(target.messages.empty()) << what;
    } else {
      ASSERT_EQ(target.messages.size(), 1u) << what;
      EXPECT_EQ(target.messages[0], WithFile(expected.message, file.path())) << what;
    }
    EXPECT_TRUE(Snapshot(file.path()) == before) << what << ": the input changed";
    if (!expected.writesPng) return;
    Picture painted;
    painted.width = int32_t(SurfaceWidth());
    painted.height = int32_t(side_);
    for (int32_t y = 0; y < painted.height; ++y) {
      for (int32_t x = 0; x < painted.width; ++x)
        painted.pixels.push_back(target.surface.Get(x, y));
    }
    ExpectPixels(painted, expected.pixels, what);
  }

 private:
  int64_t side_;
  Document doc_;
  Bytes whole_;
  int64_t dataEnd_[3] = {};
};

TEST(TruncationTest, EveryByteInProcess) {
  const LayeredCuts doc(2, 1);
  for (size_t cut = 0; cut <= doc.Size(); ++cut)
    doc.DecodeCut(cut);
}

TEST(TruncationTest, SampleThroughTheRenderer) {
  const LayeredCuts doc(2, 1);
  std::vector<size_t> cuts = {0, 4, 25, 26, 29, 30};
  for (int k = 0; k < 3; ++k) {
    cuts.push_back(static_cast<size_t>(doc.DataEnd(k)) - 1);
    cuts.push_back(static_cast<size_t>(doc.DataEnd(k)));
  }
  for (size_t cut = 31; cut < doc.Size(); cut += 13)
    cuts.push_back(cut);
  cuts.push_back(doc.Size() - 1);
  cuts.push_back(doc.Size());
  for (size_t cut : cuts) {
    Render(doc.Cut(cut), doc.SizeOption(), doc.Expected(cut), "cut at " + std::to_string(cut));
  }
}

// A document several read buffers long, cut next to every buffer edge and every layer's end, so
// that the cut falls inside a refill, a skip and a raw read that spans buffers.
TEST(TruncationTest, NextToReadBufferEdges) {
  // Two raw layers of three planes: 6 x side^2 bytes, a little over three buffers.
  const auto side = static_cast<int64_t>(std::sqrt(0.55 * double(psd::kReadBufferBytes))) + 1;
  const LayeredCuts doc(side, 0);
  ASSERT_GT(doc.Size(), size_t(3 * psd::kReadBufferBytes));
  std::vector<size_t> cuts;
  for (size_t edge = psd::kReadBufferBytes; edge < doc.Size(); edge += psd::kReadBufferBytes) {
    for (size_t near : {edge - 1, edge, edge + 1})
      cuts.push_back(near);
  }
  for (int k = 0; k < 3; ++k) {
    for (int64_t near : {doc.DataEnd(k) - 1, doc.DataEnd(k), doc.DataEnd(k) + 1}) {
      cuts.push_back(static_cast<size_t>(near));
    }
  }
  cuts.push_back(doc.Size());
  for (size_t cut : cuts)
    doc.DecodeCut(cut);
  Render(doc.Cut(cuts[0]), doc.SizeOption(), doc.Expected(cuts[0]), "cut at the first edge");
}

}  // namespace
