// Inputs that once broke a promise of the decoder, each rebuilt with the document builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestTarget.h"

namespace {

using canvas::Rgb;
using psdtest::Bytes;
using psdtest::Channel;
using psdtest::Document;
using psdtest::Layer;

constexpr size_t kMaxInputBytes = 64 * 1024;
constexpr size_t kMaxSurfaceBytes = size_t{256} << 20;

// A grayscale layer of one gray, the given rectangle, raw or PackBits.
Layer GrayLayer(int64_t top, int64_t left, int64_t height, int64_t width, uint16_t compression) {
  Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + height;
  layer.right = left + width;
  layer.channels = {Channel{0, Bytes(size_t(width * height), 7), compression, {}, {}}};
  return layer;
}

// Found by reasoning over the fuzzer's memory bound: many thin layers far apart, each touching a
// new row or column of tiles, made the viewer's growing surface hold about 7,500 bytes of tiles
// for every byte of the file (a 64 KiB file of one-row layers 32000 wide, one every 32 rows, held
// 485 MB). The tiles' shape keeps both a thin row and a thin column cheap.
TEST(RegressionTest, ThinLayersFarApartHoldLittleSurfaceMemory) {
  const struct {
    std::string what;
    int64_t height, width, stepDown, stepRight;
    uint16_t compression;
  } cases[] = {
      {"one-row layers 32000 wide, 32 rows apart", 1, 32000, 32, 0, 1},
      {"one-row layers 32000 wide, 8 rows apart", 1, 32000, 8, 0, 1},
      {"one-column layers 32000 tall, 512 columns apart", 32000, 1, 0, 512, 0},
      {"one-column layers 32000 tall, 128 columns apart", 32000, 1, 0, 128, 0},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.colorMode = 1;
    doc.channels = 1;
    doc.layerSection = true;
    doc.composite = false;
    // As many layers as fit in 64 KiB.
    Bytes bytes;
    for (int64_t i = 0;; ++i) {
      doc.layers.push_back(
          GrayLayer(i * c.stepDown, i * c.stepRight, c.height, c.width, c.compression));
      Bytes more = doc.Build();
      if (more.size() > kMaxInputBytes) break;
      bytes = std::move(more);
    }
    const int64_t layers = static_cast<int64_t>(doc.layers.size()) - 1;
    ASSERT_GE(layers, 2) << c.what;

    psdtest::TestTarget target(canvas::Surface::Growing(449, 343, Rgb(0xAB, 0xAB, 0xAB)));
    psdtest::Decode(bytes, target);
    EXPECT_TRUE(target.messages.empty()) << c.what;
    EXPECT_LE(target.surface.TileBytes(), kMaxSurfaceBytes)
        << c.what << ": " << layers << " layers in " << bytes.size() << " bytes";
    // Every layer was painted, the last one included.
    const int64_t last = layers - 1;
    EXPECT_EQ(target.surface.Get(int32_t(last * c.stepRight), int32_t(last * c.stepDown)),
              Rgb(7, 7, 7))
        << c.what;
    EXPECT_EQ(target.surface.Get(int32_t(last * c.stepRight + c.width - 1),
                                 int32_t(last * c.stepDown + c.height - 1)),
              Rgb(7, 7, 7))
        << c.what;
  }
}

}  // namespace
