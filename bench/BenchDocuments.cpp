#include "bench/BenchDocuments.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bench {

namespace {

using psdtest::Bytes;

// A hash of (x, y, seed): deterministic noise without a generator's state.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ (y + seed) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// One sample of a photo-like picture's plane: a smooth sky band at the top (long repeat runs), a
// few flat rectangles (the longest runs), and everywhere else a gradient with mild noise (literal
// runs with the occasional short repeat).
int PhotoSample(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t seed) {
  const int32_t skyRows = height / 4;
  struct Flat {
    int32_t x0, y0, x1, y1;
    uint8_t value;
  };
  const Flat flats[] = {
      {width / 8, height / 3, width / 3, height / 2, static_cast<uint8_t>(40 + seed * 7)},
      {width / 2, height / 2, width * 7 / 8, height * 5 / 8, static_cast<uint8_t>(200 - seed * 5)},
      {width / 5, height * 3 / 4, width * 3 / 5, height * 15 / 16, static_cast<uint8_t>(90 + seed)},
  };
  if (y < skyRows) return 120 + seed * 20 + y * 100 / std::max(skyRows, 1);
  for (const Flat& f : flats) {
    if (x >= f.x0 && x < f.x1 && y >= f.y0 && y < f.y1) return f.value;
  }
  const int gradient =
      static_cast<int>((int64_t{x} * 160 / width + int64_t{y} * 80 / height + seed * 30) % 236);
  const int noise = static_cast<int>(Hash(x, y, seed) % 5) - 2;
  return 10 + gradient + noise;
}

Bytes PhotoPlane(int32_t width, int32_t height, uint32_t seed) {
  return psdtest::MakePlane(width, height, [&](size_t x, size_t y) -> int {
    return PhotoSample(static_cast<int32_t>(x), static_cast<int32_t>(y), width, height, seed);
  });
}

double RatioOf(const std::vector<Bytes>& planes, const Bytes& file) {
  size_t raw = 0;
  for (const Bytes& p : planes)
    raw += p.size();
  return static_cast<double>(raw) / static_cast<double>(file.size());
}

BenchDocument Composite(std::string name, uint16_t colorMode, std::vector<Bytes> planes,
                        int32_t width, int32_t height, uint16_t compression, Bytes colorTable) {
  psdtest::Document doc;
  doc.channels = static_cast<uint16_t>(planes.size());
  doc.rows = static_cast<uint32_t>(height);
  doc.columns = static_cast<uint32_t>(width);
  doc.colorMode = colorMode;
  doc.colorModeData = std::move(colorTable);
  doc.compression = compression;
  doc.planes = std::move(planes);
  BenchDocument out;
  out.name = std::move(name);
  out.bytes = doc.Build();
  out.width = width;
  out.height = height;
  out.pixels = int64_t{width} * height;
  if (compression != 0) out.compressionRatio = RatioOf(doc.planes, out.bytes);
  out.planes = std::move(doc.planes);
  return out;
}

std::vector<Bytes> RgbPlanes(int32_t width, int32_t height) {
  return {PhotoPlane(width, height, 0), PhotoPlane(width, height, 1), PhotoPlane(width, height, 2)};
}

void Put(std::ofstream& out, const Bytes& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An RGB PackBits composite's file at path, written up to its row table: the caller writes the
// table and the rows after it, a piece at a time, so that a poster is never whole in memory.
std::ofstream StartRgbPackBits(const std::string& path, int32_t width, int32_t height) {
  psdtest::Document header;
  header.channels = 3;
  header.rows = static_cast<uint32_t>(height);
  header.columns = static_cast<uint32_t>(width);
  header.composite = false;
  psdtest::Writer start;
  start.Append(header.Build()).U16(1);  // the compression field: PackBits
  std::ofstream out(path, std::ios::binary);
  Put(out, start.bytes);
  return out;
}

}  // namespace

BenchDocument RgbRaw(int32_t width, int32_t height) {
  return Composite("a: RGB raw", 3, RgbPlanes(width, height), width, height, 0, {});
}

BenchDocument RgbPackBits(int32_t width, int32_t height) {
  return Composite("b: RGB PackBits", 3, RgbPlanes(width, height), width, height, 1, {});
}

BenchDocument GrayPackBits(int32_t width, int32_t height) {
  return Composite("c: gray PackBits", 1, {PhotoPlane(width, height, 3)}, width, height, 1, {});
}

BenchDocument IndexedPackBits(int32_t width, int32_t height) {
  Bytes table = psdtest::ColorTable([](int i) { return static_cast<uint8_t>(i); },
                                    [](int i) { return static_cast<uint8_t>(255 - i); },
                                    [](int i) { return static_cast<uint8_t>(i * 7); });
  return Composite("d: indexed PackBits", 2, {PhotoPlane(width, height, 4)}, width, height, 1,
                   std::move(table));
}

BenchDocument LayeredRgb(int32_t width, int32_t height) {
  // Rectangles in eighths of the document, opacity; several start left of or above the origin,
  // some reach past the document's right or bottom edge, most overlap.
  struct Placement {
    int32_t top, left, bottom, right;
    uint8_t opacity;
  };
  const Placement placements[8] = {
      {0, 0, 8, 8, 255}, {-1, -1, 4, 4, 200}, {2, 5, 6, 9, 128}, {4, -2, 8, 2, 255},
      {1, 1, 7, 7, 64},  {-2, 4, 2, 8, 255},  {5, 2, 8, 7, 180}, {0, 3, 8, 6, 230},
  };
  psdtest::Document doc;
  doc.channels = 3;
  doc.rows = static_cast<uint32_t>(height);
  doc.columns = static_cast<uint32_t>(width);
  doc.colorMode = 3;
  doc.layerSection = true;
  // The stored composite, as writers keep it beside the layers: the decoder paints the layers and
  // never reads it; a reader that shows only the composite reads it instead.
  doc.compression = 1;
  doc.planes = RgbPlanes(width, height);
  BenchDocument out;
  out.name = "e: RGB layers";
  out.width = width;
  out.height = height;
  size_t raw = 0;
  uint32_t seed = 0;
  for (const Placement& p : placements) {
    psdtest::Layer layer;
    layer.top = int64_t{p.top} * height / 8;
    layer.left = int64_t{p.left} * width / 8;
    layer.bottom = int64_t{p.bottom} * height / 8;
    layer.right = int64_t{p.right} * width / 8;
    layer.opacity = p.opacity;
    const auto w = static_cast<int32_t>(layer.Width());
    const auto h = static_cast<int32_t>(layer.Height());
    // Alpha: opaque in the middle, ramping to clear at the edges, with a clear hole.
    Bytes alpha = psdtest::MakePlane(w, h, [&](size_t x, size_t y) -> int {
      const int64_t edge = std::min(
          {int64_t(x), int64_t(y), int64_t(w - 1 - int64_t(x)), int64_t(h - 1 - int64_t(y))});
      if (x > size_t(w) / 3 && x < size_t(w) / 2 && y > size_t(h) / 3 && y < size_t(h) / 2)
        return 0;
      return static_cast<int>(std::min<int64_t>(255, edge));
    });
    layer.channels.push_back({-1, std::move(alpha), 1, {}, {}});
    for (int16_t c = 0; c < 3; ++c) {
      layer.channels.push_back({c, PhotoPlane(w, h, seed++ % 5), 1, {}, {}});
    }
    for (const psdtest::Channel& c : layer.channels)
      raw += c.pixels.size();
    out.pixels += int64_t{w} * h;
    doc.layers.push_back(std::move(layer));
  }
  out.bytes = doc.Build();
  out.compressionRatio = static_cast<double>(raw) / static_cast<double>(out.bytes.size());
  return out;
}

bool WriteLargeRgbPackBits(const std::string& path, int32_t side) {
  return WriteLargeRgbPackBits(path, side, side);
}

bool WriteLargeRgbPackBits(const std::string& path, int32_t width, int32_t height) {
  auto packedRow = [width](int32_t plane, int32_t y) {
    Bytes row;
    for (int32_t x = 0; x < width; x += 128) {
      const int32_t count = std::min(128, width - x);
      const int value = (x / 128 * 7 + y / 64 * 3 + plane * 50) & 0xFF;
      row.push_back(static_cast<uint8_t>(257 - count));
      row.push_back(static_cast<uint8_t>(value));
    }
    return row;
  };
  std::ofstream out = StartRgbPackBits(path, width, height);
  // Every row of a plane packs to the same length: the table is one value throughout.
  const auto rowBytes = static_cast<uint32_t>(packedRow(0, 0).size());
  psdtest::Writer table;
  for (int64_t r = 0; r < int64_t{3} * height; ++r)
    table.U16(rowBytes);
  Put(out, table.bytes);
  for (int32_t plane = 0; plane < 3; ++plane) {
    for (int32_t y = 0; y < height; ++y)
      Put(out, packedRow(plane, y));
  }
  return static_cast<bool>(out);
}

bool WriteLargePhotoPackBits(const std::string& path, int32_t width, int32_t height) {
  std::ofstream out = StartRgbPackBits(path, width, height);
  // The rows' lengths are known only once they are packed: the table's place is kept, the rows
  // written after it, and the table written into its place at the end.
  const std::streamoff tableAt = out.tellp();
  Put(out, Bytes(size_t{2} * 3 * static_cast<size_t>(height), 0));
  psdtest::Writer table;
  Bytes row(static_cast<size_t>(width));
  for (uint32_t plane = 0; plane < 3; ++plane) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x)
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(PhotoSample(x, y, width, height, plane));
      const Bytes packed = psdtest::PackBitsRow(row.data(), row.size());
      table.U16(static_cast<uint32_t>(packed.size()));
      Put(out, packed);
    }
  }
  out.seekp(tableAt);
  Put(out, table.bytes);
  return static_cast<bool>(out);
}

std::string DocumentPath(const std::string& benchmark, const std::string& key) {
  return (std::filesystem::temp_directory_path() /
          ("zelbrin-" + benchmark + "-" + std::to_string(::getpid()) + "-" + key + ".psd"))
      .string();
}

std::string WriteDocument(const std::string& benchmark, const std::string& key,
                          const psdtest::Bytes& bytes) {
  const std::string path = DocumentPath(benchmark, key);
  std::ofstream out(path, std::ios::binary);
  Put(out, bytes);
  return path;
}

}  // namespace bench
