// Documents the tests build from the builder (PsdBuilder.h), shared by every test file: layers of
// given planes, of one colour or photo-like, documents of layers and of a composite image, and
// the colour a blend gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "canvas/Blend.h"
#include "canvas/Surface.h"
#include "psd/DecodeState.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/TestPalette.h"

namespace psdtest {

// A layer with the given edges and one channel for each plane (ids 0, 1, ...), every channel of
// the given compression.
inline Layer MakeLayer(int64_t top, int64_t left, int64_t bottom, int64_t right,
                       std::vector<Bytes> planes, uint8_t opacity = 255, uint16_t compression = 0) {
  Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = bottom;
  layer.right = right;
  layer.opacity = opacity;
  int16_t id = 0;
  for (Bytes& plane : planes) {
    Channel channel;
    channel.id = id++;
    channel.pixels = std::move(plane);
    channel.compression = compression;
    layer.channels.push_back(std::move(channel));
  }
  return layer;
}

// An RGB layer of one colour.
inline Layer SolidLayer(int64_t top, int64_t left, int64_t bottom, int64_t right,
                        canvas::ColorRef colour, uint16_t compression = 0) {
  const auto area =
      static_cast<size_t>(std::max<int64_t>(right - left, 0) * std::max<int64_t>(bottom - top, 0));
  std::vector<Bytes> planes;
  for (int shift : {0, 8, 16})
    planes.push_back(Filled(area, static_cast<uint8_t>(colour >> shift)));
  return MakeLayer(top, left, bottom, right, std::move(planes), 255, compression);
}

inline uint32_t Hash(size_t x, size_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ (uint32_t(y) + seed) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 12);
}

// A plane of long repeats (a band of sky, a flat block), short repeats and literal noise, so that
// its rows pack into every kind of run.
inline Bytes Photo(size_t width, size_t height, uint32_t seed) {
  return MakePlane(width, height, [&](size_t x, size_t y) -> int {
    if (y < height / 5) return int(40 + seed * 30 + y);
    if (x > width / 3 && x < width / 2) return int(200 - seed);
    if ((x / 7 + y) % 5 == 0) return int(seed * 11);
    return int((x * 3 + y * 5 + seed * 40 + Hash(x, y, seed) % 7) & 0xFF);
  });
}

inline std::vector<Bytes> Photos(int count, size_t width, size_t height) {
  std::vector<Bytes> planes;
  for (int k = 0; k < count; ++k)
    planes.push_back(Photo(width, height, uint32_t(k)));
  return planes;
}

// A layer of `channels` photo-like planes (ids -1, 0, 1, ...: the alpha first), every other one
// PackBits.
inline Layer PhotoLayer(int64_t top, int64_t left, int64_t width, int64_t height, int channels,
                        uint8_t opacity, uint32_t seed) {
  Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + height;
  layer.right = left + width;
  layer.opacity = opacity;
  for (int k = 0; k < channels; ++k) {
    Channel channel;
    channel.id = int16_t(k - 1);
    channel.pixels = Photo(size_t(width), size_t(height), seed + uint32_t(k));
    channel.compression = uint16_t((k + seed) % 2);
    layer.channels.push_back(std::move(channel));
  }
  return layer;
}

// A document of layers without a composite image; an indexed one has the tests' colour table.
inline Document LayeredDocument(uint16_t mode, uint32_t columns, uint32_t rows,
                                std::vector<Layer> layers) {
  Document doc;
  doc.colorMode = mode;
  doc.channels = 3;
  doc.columns = columns;
  doc.rows = rows;
  if (mode == psd::kIndexed) doc.colorModeData = TestColorTable();
  doc.layerSection = true;
  doc.layers = std::move(layers);
  doc.composite = false;
  return doc;
}

// A flat document whose composite image is the given planes, raw.
inline Document CompositeDocument(uint16_t mode, std::vector<Bytes> planes, uint32_t columns,
                                  uint32_t rows) {
  Document doc;
  doc.colorMode = mode;
  doc.channels = static_cast<uint16_t>(planes.size());
  doc.columns = columns;
  doc.rows = rows;
  doc.planes = std::move(planes);
  if (mode == psd::kIndexed) doc.colorModeData = TestColorTable();
  return doc;
}

// The colour `over` blended by `alpha` onto `under`, as the surface blends it.
inline canvas::ColorRef Blended(canvas::ColorRef under, canvas::ColorRef over, int alpha) {
  canvas::Surface s = canvas::Surface::Fixed(1, 1, under);
  canvas::BlendPaletteColor(canvas::Dc(s), 0, 0, over, static_cast<int16_t>(alpha));
  return s.Get(0, 0);
}

}  // namespace psdtest
