// Writes a tall RGB document that takes seconds to paint, for watching a decode in the window:
//
//   slow_document OUT.psd
//
// 900 x 12000 pixels in bands of 500 rows, top to bottom. Each band is an opaque layer in normal
// mode (red 255, green the row, blue the column, so that no pixel is grey), then four layers in
// hue mode over it, each with a transparency plane: hue is worked out pixel by pixel in double
// precision, so the picture grows a band at a time, slowly enough to be watched, while the file
// stays small (every plane but the bands' blue is one repeated value, packed). Exit status 0, or
// 1 with a message on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <utility>

#include "tests/support/PsdBuilder.h"

namespace {

constexpr uint32_t kWidth = 900;
constexpr uint32_t kHeight = 12000;
constexpr uint32_t kBandRows = 500;
constexpr uint32_t kHueLayersPerBand = 4;
constexpr uint16_t kPackBits = 1;

psdtest::Channel Packed(int16_t id, psdtest::Bytes samples) {
  psdtest::Channel channel;
  channel.id = id;
  channel.pixels = std::move(samples);
  channel.compression = kPackBits;
  return channel;
}

psdtest::Layer Band(uint32_t top, uint32_t rows) {
  psdtest::Layer layer;
  layer.top = top;
  layer.bottom = top + rows;
  layer.right = kWidth;
  return layer;
}

psdtest::Bytes SlowDocument() {
  psdtest::Document doc;
  doc.rows = kHeight;
  doc.columns = kWidth;
  doc.layerSection = true;
  for (uint32_t top = 0; top < kHeight; top += kBandRows) {
    const uint32_t rows = std::min(kBandRows, kHeight - top);
    const size_t samples = size_t{kWidth} * rows;
    psdtest::Layer base = Band(top, rows);
    base.channels = {
        Packed(0, psdtest::Filled(samples, 255)),
        Packed(1, psdtest::MakePlane(kWidth, rows,
                                     [top](size_t, size_t y) { return (top + y) % 256; })),
        Packed(2, psdtest::MakePlane(kWidth, rows, [](size_t x, size_t) { return x % 256; }))};
    doc.layers.push_back(base);
    for (uint32_t k = 0; k < kHueLayersPerBand; ++k) {
      psdtest::Layer hue = Band(top, rows);
      hue.blendKey = "hue ";
      hue.channels = {Packed(-1, psdtest::Filled(samples, 160)),
                      Packed(0, psdtest::Filled(samples, static_cast<uint8_t>(k * 37))),
                      Packed(1, psdtest::Filled(samples, static_cast<uint8_t>(k * 91 + 50))),
                      Packed(2, psdtest::Filled(samples, static_cast<uint8_t>(k * 53 + 100)))};
      doc.layers.push_back(hue);
    }
  }
  // A flat grey composite, as an editor stores beside the layers; the layers are what is shown.
  doc.compression = kPackBits;
  const size_t pixels = size_t{kWidth} * kHeight;
  doc.planes = {psdtest::Filled(pixels, 128), psdtest::Filled(pixels, 128),
                psdtest::Filled(pixels, 128)};
  return doc.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: slow_document OUT.psd\n");
    return 2;
  }
  const psdtest::Bytes bytes = SlowDocument();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "slow_document: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
