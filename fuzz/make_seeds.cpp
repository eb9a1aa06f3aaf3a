// Writes the fuzzer's seed documents into a folder: every path of the section walk, every
// composite and layer painting rule, raw and PackBits planes, refusals and cut-short files. Built
// and run at build time, so the seeds follow the builder instead of being committed. With a corpus
// folder, the first kMaxSeedBytes of each of its PSD files, written by real programs, join them.
//
//   zelbrin-fuzz-seeds FOLDER [CORPUS]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;
using psdtest::Channel;
using psdtest::Document;
using psdtest::Layer;

struct Seed {
  std::string name;
  Bytes bytes;
};

uint8_t Ramp(int i) {
  return static_cast<uint8_t>(i);
}
uint8_t Reverse(int i) {
  return static_cast<uint8_t>(255 - i);
}
uint8_t Half(int i) {
  return static_cast<uint8_t>(i / 2);
}

Bytes Plane(size_t width, size_t height, int salt) {
  // Runs and literals both, so PackBits rows hold repeat runs and literal runs.
  return psdtest::MakePlane(width, height, [salt](size_t x, size_t y) {
    return x < 4 ? 0x40 + salt : static_cast<int>(x * 7 + y * 13 + salt * 31);
  });
}

Bytes Palette() {
  return psdtest::ColorTable(Ramp, Reverse, Half);
}

Layer MakeLayer(int64_t top, int64_t left, int64_t height, int64_t width, int channels,
                uint16_t compression, uint8_t opacity) {
  Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + height;
  layer.right = left + width;
  layer.opacity = opacity;
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t h = height > 0 ? static_cast<size_t>(height) : 0;
  // Ids 0, 1, ...: the decoder gives planes their roles by position, never by id.
  for (int16_t id = 0; id < channels; ++id) {
    Channel channel;
    channel.id = id;
    channel.compression = compression;
    channel.pixels = Plane(w, h, id + 3);
    layer.channels.push_back(channel);
  }
  return layer;
}

Document Composite(uint16_t mode, uint16_t channels, uint32_t width, uint32_t height,
                   uint16_t compression) {
  Document doc;
  doc.colorMode = mode;
  doc.channels = channels;
  doc.columns = width;
  doc.rows = height;
  doc.compression = compression;
  if (mode == 2) doc.colorModeData = Palette();
  for (int c = 0; c < channels; ++c)
    doc.planes.push_back(Plane(width, height, c));
  return doc;
}

Document Layered(uint16_t mode, std::vector<Layer> layers) {
  Document doc;
  doc.colorMode = mode;
  doc.channels = mode == 3 ? 3 : 1;
  doc.columns = 24;
  doc.rows = 20;
  if (mode == 2) doc.colorModeData = Palette();
  doc.layerSection = true;
  doc.layers = std::move(layers);
  doc.composite = false;
  return doc;
}

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  auto add = [&seeds](std::string name, const Document& doc) {
    seeds.push_back({std::move(name), doc.Build()});
  };

  // The composite path: every colour mode and channel count the header lets through.
  const struct {
    uint16_t mode;
    std::vector<uint16_t> channels;
  } modes[] = {{1, {1, 2, 3, 4}}, {2, {1, 2, 3}}, {3, {1, 3, 4}}};
  for (const auto& m : modes) {
    for (uint16_t channels : m.channels) {
      for (uint16_t compression : {0, 1}) {
        const std::string name = "composite-mode" + std::to_string(m.mode) + "-ch" +
                                 std::to_string(channels) + (compression ? "-rle" : "-raw");
        add(name, Composite(m.mode, channels, 6, 5, compression));
      }
    }
  }
  // Rows past one refresh, a wide PackBits row cut into runs, an empty picture.
  add("composite-rgb-33rows-rle", Composite(3, 3, 9, 33, 1));
  add("composite-gray-300wide-rle", Composite(1, 1, 300, 2, 1));
  add("composite-rgb-empty", Composite(3, 3, 0, 0, 0));
  {
    Document doc = Composite(2, 1, 4, 4, 0);
    doc.colorModeData.clear();  // gray for every index
    add("composite-indexed-no-table", doc);
    doc = Composite(2, 1, 4, 4, 1);
    doc.colorModeData = Palette();
    doc.colorModeData.resize(1000, 7);  // a section longer than the table
    add("composite-indexed-long-table", doc);
  }
  {
    Document doc = Composite(3, 3, 4, 4, 0);
    doc.resources = Bytes(40, 0x38);
    add("composite-with-resources", doc);
  }

  // Flat documents: a layer and mask section without layer records before the composite.
  {
    Document doc = Composite(3, 3, 5, 5, 1);
    doc.layerSection = true;
    doc.layerInfo = false;
    add("flat-no-layer-info", doc);
    doc.layerInfo = true;
    add("flat-layer-count-0", doc);
    doc.sectionPadding = Bytes(6, 0);
    add("flat-layer-count-0-padded", doc);
    doc.globalMask = Bytes(8, 1);
    add("flat-global-mask", doc);
  }

  // The layer rules: colour mode x channel count, raw and PackBits, opaque and blended.
  const struct {
    uint16_t mode;
    std::vector<int> channels;
  } rules[] = {{1, {1, 2, 3}}, {2, {1, 2}}, {3, {3, 4, 5}}};
  for (const auto& r : rules) {
    for (int channels : r.channels) {
      for (uint16_t compression : {0, 1}) {
        const std::string name = "layer-mode" + std::to_string(r.mode) + "-ch" +
                                 std::to_string(channels) + (compression ? "-rle" : "-raw");
        add(name, Layered(r.mode, {MakeLayer(2, 3, 6, 7, channels, compression, 255),
                                   MakeLayer(-4, -5, 12, 9, channels, compression, 128)}));
      }
    }
  }
  // Layers that are passed over: no rule, no area, negative sides, many channels.
  add("layers-passed-over",
      Layered(3, {MakeLayer(0, 0, 4, 4, 2, 0, 255), MakeLayer(1, 1, 0, 0, 3, 0, 255),
                  MakeLayer(5, 5, -3, -3, 3, 0, 255), MakeLayer(0, 0, 3, 3, 12, 1, 255),
                  MakeLayer(0, 0, 5, 5, 4, 1, 200)}));
  {
    // Raw then PackBits planes in one layer, padded channels, a layer far from the origin.
    Layer mixed = MakeLayer(0, 0, 4, 6, 4, 0, 255);
    mixed.channels[1].compression = 1;
    mixed.channels[2].padding = Bytes(3, 0x80);
    Layer far = MakeLayer(25000, 25000, 1, 1, 3, 0, 255);
    Layer wide = MakeLayer(0, -40000, 2, 40, 3, 1, 255);
    add("layers-mixed-far-wide", Layered(3, {mixed, far, wide}));
  }
  {
    // Edges above 32000 and a 40-row layer.
    Layer edge = MakeLayer(32001, 32001, 2, 2, 3, 0, 255);
    add("layers-edge-32001", Layered(3, {edge, MakeLayer(0, 0, 40, 3, 3, 1, 255)}));
  }
  {
    Document doc = Layered(2, {MakeLayer(0, 10, 20, 24, 2, 1, 255)});
    doc.colorModeData.clear();
    add("layers-indexed-no-table", doc);
  }
  {
    Document doc = Layered(3, {MakeLayer(0, 0, 3, 3, 3, 0, 255)});
    doc.globalMaskInfo = false;  // as GIMP writes it
    add("layers-no-global-mask", doc);
    doc.layerCountWord = 0xFFFF;  // a negative count: its magnitude
    add("layers-count-ffff", doc);
    doc.layerCountWord = 0x8000;
    add("layers-count-8000", doc);
  }

  {
    // Thin layers far apart, each on tiles of its own: what the surface's memory bound is about.
    Document doc = Layered(1, {});
    for (int i = 0; i < 6; ++i) {
      Layer row = MakeLayer(40 * i, 0, 1, 32000, 1, 1, 255);
      row.channels[0].pixels = psdtest::Filled(32000, 0x60);  // a few repeat runs
      doc.layers.push_back(row);
      doc.layers.push_back(MakeLayer(0, 600 * i, 300, 1, 1, 0, 255));
    }
    add("layers-thin-far-apart", doc);
  }

  // Refusals, one per header check.
  {
    Document doc = Composite(3, 3, 2, 2, 0);
    doc.signature = "8BPX";
    add("refuse-signature", doc);
    doc = Composite(3, 3, 2, 2, 0);
    doc.version = 2;
    add("refuse-version", doc);
    doc = Composite(3, 3, 2, 2, 0);
    doc.channels = 5;
    add("refuse-channels", doc);
    doc = Composite(3, 3, 2, 2, 0);
    doc.depth = 16;
    add("refuse-depth", doc);
    doc = Composite(3, 3, 2, 2, 0);
    doc.colorMode = 4;
    add("refuse-mode", doc);
  }

  // Cut short: a layered and a composite document at a spread of offsets.
  const Bytes layered =
      Layered(3, {MakeLayer(0, 0, 3, 4, 4, 1, 255), MakeLayer(1, 1, 2, 2, 3, 0, 90)}).Build();
  const Bytes composite = Composite(3, 3, 6, 5, 1).Build();
  for (const Bytes* whole : {&layered, &composite}) {
    const std::string stem = whole == &layered ? "cut-layered-" : "cut-composite-";
    for (size_t cut = 0; cut < whole->size(); cut += whole->size() / 9 + 1) {
      seeds.push_back({stem + std::to_string(cut), Bytes(whole->begin(), whole->begin() + cut)});
    }
  }
  return seeds;
}

}  // namespace

// The fuzzer's own bound on an input (its -max_len).
constexpr size_t kMaxSeedBytes = 64 * 1024;

// The corpus's PSD files, each cut to what the fuzzer takes.
bool AddCorpusSeeds(const std::filesystem::path& corpus, std::vector<Seed>& seeds) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(corpus, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() != ".psd") continue;
    std::ifstream in(it->path(), std::ios::binary);
    Bytes bytes(kMaxSeedBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    seeds.push_back({"corpus-" + it->path().stem().string(), std::move(bytes)});
  }
  if (error) fprintf(stderr, "zelbrin-fuzz-seeds: cannot read %s\n", corpus.c_str());
  return !error;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: zelbrin-fuzz-seeds FOLDER [CORPUS]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<Seed> seeds = Seeds();
  if (argc == 3 && !AddCorpusSeeds(argv[2], seeds)) return 1;
  for (const Seed& seed : seeds) {
    std::ofstream out(folder / (seed.name + ".psd"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      fprintf(stderr, "zelbrin-fuzz-seeds: cannot write %s\n", seed.name.c_str());
      return 1;
    }
  }
  return 0;
}
