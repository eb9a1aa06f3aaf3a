// zelbrin-render through the process: exit status, standard error, and the PNG it writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Png.h"
#include "tests/support/Process.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"

namespace {

using canvas::Rgb;
using psdtest::Bytes;
using psdtest::Document;
using psdtest::Picture;
using psdtest::ReadPng;
using psdtest::RunProgram;
using psdtest::TempFile;

const std::string kRender = ZELBRIN_RENDER;

std::string OutputPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("zelbrin-render-test-" + std::to_string(psdtest::ProcessId()) + "-" + name + ".png"))
      .string();
}

// Builds a square layer whose bottom and right edges are exclusive: side 2 at -1 ends at 1 and so
// covers -1 and 0. The three channels are raw and all carry id 0, so the colours the tests expect
// rest on the order red, green, blue.
psdtest::Layer RgbLayer(int64_t top, int64_t left, uint8_t r, uint8_t g, uint8_t b,
                        int64_t side = 2) {
  psdtest::Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + side;
  layer.right = left + side;
  for (uint8_t v : {r, g, b})
    layer.channels.push_back({0, Bytes(size_t(side * side), v), 0, {}, {}});
  return layer;
}

// Each layer has only one of its four pixels on the 4x4 canvas: (0, 0) for the red one, (3, 3) for
// the blue one. With no composite image, the built file ends with the four-byte global mask
// length, which the truncation case counts on.
Document TwoLayers() {
  Document doc;
  doc.columns = 4;
  doc.rows = 4;
  doc.layerSection = true;
  doc.layers = {RgbLayer(-1, -1, 200, 0, 0), RgbLayer(3, 3, 0, 0, 200)};
  doc.composite = false;
  return doc;
}

TEST(RenderTest, LayersPartlyOutsideAFixedSurface) {
  TempFile input(TwoLayers().Build());
  const std::string out = OutputPath("fixed");
  const auto result =
      RunProgram(kRender, {"--size", "4x4", "--background", "102030", input.path(), out});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  Picture png;
  // The assertion stops the test when there is no picture, because At indexes the pixels without a
  // bounds check.
  ASSERT_TRUE(ReadPng(out, png));
  std::remove(out.c_str());
  EXPECT_EQ(png.width, 4);
  EXPECT_EQ(png.height, 4);
  EXPECT_EQ(png.At(0, 0), Rgb(200, 0, 0));
  EXPECT_EQ(png.At(1, 0), Rgb(0x10, 0x20, 0x30));
  EXPECT_EQ(png.At(3, 3), Rgb(0, 0, 200));
}

TEST(RenderTest, GrowingSurfaceHoldsWhatIsPaintedBeyondItsStart) {
  Document doc = TwoLayers();
  // Top comes before left in this call, while At takes x first. The edges are right 500 + 3 = 503
  // and bottom 400 + 3 = 403, which become the expected size, and (502, 402) is the layer's last
  // pixel.
  doc.layers.push_back(RgbLayer(400, 500, 0, 99, 0, 3));
  TempFile input(doc.Build());
  const std::string out = OutputPath("growing");
  const auto result = RunProgram(kRender, {input.path(), out});
  EXPECT_EQ(result.status, 0);
  Picture png;
  ASSERT_TRUE(ReadPng(out, png));
  std::remove(out.c_str());
  EXPECT_EQ(png.width, 503);
  EXPECT_EQ(png.height, 403);
  EXPECT_EQ(png.At(502, 402), Rgb(0, 99, 0));
  // The red layer starts at -1, yet its visible pixel stays at (0, 0): the surface grows to the
  // right and down without moving its origin.
  EXPECT_EQ(png.At(0, 0), Rgb(200, 0, 0));
  // No layer reaches this pixel and no background was given, so it shows the default one.
  EXPECT_EQ(png.At(300, 300), Rgb(0xAB, 0xAB, 0xAB));
}

TEST(RenderTest, MessagesGoToStandardErrorWithStatusOne) {
  Document refused = TwoLayers();
  // The message prints this count as a signed 16-bit number, hence the -1 expected below.
  refused.channels = 65535;
  Bytes cut = TwoLayers().Build();
  // The last plane is four raw bytes, so losing three leaves a single blue sample of the second
  // layer.
  cut.resize(cut.size() - 4 - 3);  // the global layer mask length and the end of the last plane
  const std::string missing = "/nonexistent/zelbrin.psd";
  TempFile refusedFile(refused.Build());
  TempFile cutFile(cut);
  const struct {
    std::string input;
    std::string message;
    bool writesPng;
  } cases[] = {
      {refusedFile.path(), "Unsupported number of channels:-1", false},
      {missing,
       "There was an error reading the file: " + missing + "\n" + psdtest::MissingFolderReason(),
       false},
      {cutFile.path(),
       "There was an error reading the file: " + cutFile.path() +
           "\nThe file ends before its image data is complete.",
       true},
  };
  // Status 1 does not imply that no picture was written: the truncated file reports its error and
  // still yields a PNG of what was decoded.
  for (const auto& c : cases) {
    const std::string out = OutputPath("message");
    // All cases share one output name, and a readable PNG counts as proof that this run wrote it,
    // so a leftover must go first.
    std::remove(out.c_str());
    const auto result = RunProgram(kRender, {"--size", "4x4", c.input, out});
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message + "\n");
    Picture png;
    EXPECT_EQ(ReadPng(out, png), c.writesPng) << c.message;
    if (c.writesPng) {
      EXPECT_EQ(png.At(0, 0), Rgb(200, 0, 0));  // the first layer is complete
    }
    std::remove(out.c_str());
  }
}

TEST(RenderTest, UsageErrorsExitWithTwo) {
  TempFile input(TwoLayers().Build());
  const std::filesystem::path path = psdtest::PathOf(input.path());
  // The extra "." makes a different string for the same file, so comparing the two arguments as
  // text would not notice that output and input coincide.
  const std::string sameFileOtherName = psdtest::Utf8Of(path.parent_path() / "." / path.filename());
  const std::vector<std::vector<std::string>> cases = {
      {},
      {input.path()},
      {"--size", "0x4", input.path(), OutputPath("u")},
      {"--size", "4", input.path(), OutputPath("u")},
      {"--size", "40000x4", input.path(), OutputPath("u")},
      {"--background", "12345", input.path(), OutputPath("u")},
      {"--background", "GG0000", input.path(), OutputPath("u")},
      {"--frobnicate", input.path(), OutputPath("u")},
      {input.path(), input.path()},
      {input.path(), sameFileOtherName},
  };
  for (const auto& args : cases) {
    const auto result = RunProgram(kRender, args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("Usage: zelbrin-render"), std::string::npos);
  }
  // Two of the cases name the input as the output; the bytes must still be those built, which
  // shows the refusal came before the file was opened for writing.
  EXPECT_EQ(psdtest::FileBytes(input.path()), TwoLayers().Build());
  const auto help = RunProgram(kRender, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Requested help goes to standard output with status 0, whereas the usage text after an error
  // goes to standard error.
  EXPECT_TRUE(help.out.starts_with("Usage: zelbrin-render [--size WxH] [--background RRGGBB]"));
  EXPECT_FALSE(std::filesystem::exists(OutputPath("u")));
}

// Names in several scripts (one character outside the Basic Multilingual Plane) pass through the
// command line intact, both ways: the input and the output open, and a message shows the name as
// given.
TEST(RenderTest, NamesThatAreNotAsciiArriveIntact) {
  // The UTF-8 bytes include sequences of two, three and four bytes; the last takes a surrogate
  // pair in UTF-16. A hex escape swallows every hex digit after it, so a letter from a to f cannot
  // directly follow one.
  const std::string name = "zelbrin-\xC3\xBCml\xC3\xA4ut \xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xA8";
  TempFile input(TwoLayers().Build(), name + ".psd");
  const std::string out = input.path() + ".png";
  const auto result = RunProgram(kRender, {"--size", "4x4", input.path(), out});
  EXPECT_EQ(result.status, 0) << result.err;
  Picture png;
  ASSERT_TRUE(ReadPng(out, png));
  // Besides cleaning up, this lets the last check of the test prove that the refused run, given
  // the same output name, created nothing.
  std::filesystem::remove(psdtest::PathOf(out));
  EXPECT_EQ(png.At(0, 0), Rgb(200, 0, 0));

  const std::string missing = input.path() + ".missing.psd";
  const auto refused = RunProgram(kRender, {missing, out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with("There was an error reading the file: " + missing + "\n"))
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(psdtest::PathOf(out)));
}

}  // namespace
