// The layer records' extra data as the layers' settings read it: the layer mask data (both masks'
// rectangles, default colours and flags), the additional layer information blocks (section
// dividers, fill opacity), and every block or length that lies read as far as it goes. Then the
// layers painted with their settings, a table for each: channels by id in every order, masks,
// hidden layers and groups, blend modes, clipping, fill opacity; and documents without any setting
// painted the same with Plain Layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "canvas/Blend.h"
#include "canvas/BlendModes.h"
#include "tests/support/TestPalette.h"
#include "tests/support/TestTarget.h"

namespace {

using psd::MaskData;
using psd::SectionType;
using psdtest::Bytes;
using psdtest::TestTarget;
using psdtest::Writer;

Writer& Rect(Writer& w, int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return w.U32(static_cast<uint32_t>(top))
      .U32(static_cast<uint32_t>(left))
      .U32(static_cast<uint32_t>(bottom))
      .U32(static_cast<uint32_t>(right));
}

// An additional layer information block; `pad` bytes after its data that its length leaves out.
Bytes Block(const std::string& key, const Bytes& data, size_t pad = 0,
            const std::string& signature = "8BIM") {
  Writer w;
  w.Chars(signature).Chars(key).U32(static_cast<uint32_t>(data.size())).Append(data);
  w.Append(Bytes(pad, 0));
  return w.bytes;
}

Bytes Section(uint32_t type) {
  return Writer().U32(type).Chars("8BIM").Chars("norm").bytes;
}

// Extra data: mask data, empty blending ranges, a name, then the blocks.
Bytes Extra(const Bytes& maskData, const std::vector<Bytes>& blocks,
            const std::string& name = "L") {
  Writer w;
  w.U32(static_cast<uint32_t>(maskData.size())).Append(maskData);
  w.U32(8).U32(0xFFFF).U32(0xFFFF);  // blending ranges
  w.U8(static_cast<uint32_t>(name.size())).Chars(name);
  w.Append(Bytes((4 - (name.size() + 1) % 4) % 4, 0));
  for (const Bytes& b : blocks)
    w.Append(b);
  return w.bytes;
}

// Records with the given extra data, each followed by its extra data length, then a word that
// must be read next.
struct Records {
  explicit Records(const std::vector<Bytes>& extras, std::optional<uint32_t> lengthOfFirst = {}) {
    Writer w;
    w.U16(static_cast<uint32_t>(extras.size()));
    for (size_t i = 0; i < extras.size(); ++i) {
      Rect(w, 0, 0, 1, 1).U16(0).Chars("8BIM").Chars("norm").U8(255).U8(0).U8(0).U8(0);
      w.U32(i == 0 && lengthOfFirst ? *lengthOfFirst : static_cast<uint32_t>(extras[i].size()));
      w.Append(extras[i]);
    }
    w.U16(0x1234);
    file = std::make_unique<psdtest::TempFile>(w.bytes);
    EXPECT_TRUE(state.Doc.Open(file->path()));
    read = psd::ReadLayerRecords(state);
  }
  const psd::LayerSettings& Of(size_t i) const { return state.Layers.at(i).Settings; }
  std::unique_ptr<psdtest::TempFile> file;
  TestTarget target;
  canvas::PageMemory kept;
  psd::DecodeState state{target, {canvas::SystemPages(), kept}, {}};
  bool read = false;
};

void ExpectMask(const MaskData& m, int32_t top, int32_t left, int32_t bottom, int32_t right,
                uint8_t colour, uint8_t flags) {
  EXPECT_TRUE(m.present);
  EXPECT_EQ(m.top, top);
  EXPECT_EQ(m.left, left);
  EXPECT_EQ(m.bottom, bottom);
  EXPECT_EQ(m.right, right);
  EXPECT_EQ(m.defaultColour, colour);
  EXPECT_EQ(m.flags, flags);
}

TEST(LayerSettingsTest, MaskDataOfTwentyAndThirtySixBytes) {
  Writer twenty;
  Rect(twenty, 2, -3, 10, 12).U8(255).U8(0x02).U16(0);
  Writer thirtySix;
  Rect(thirtySix, 1, 2, 3, 4).U8(0).U8(0x01).U8(0x03).U8(255);
  Rect(thirtySix, -5, 6, 70, 80);
  // Mask parameters (flag bit 4): user mask density and vector mask feather, 9 bytes.
  Writer parameters;
  Rect(parameters, 0, 0, 8, 8).U8(0).U8(0x10).U8(0x09).U8(200).Append(Bytes(8, 0x40));
  parameters.U8(0).U8(255);
  Rect(parameters, 4, 4, 6, 6);
  Records r({Extra(twenty.bytes, {}), Extra(thirtySix.bytes, {}), Extra(parameters.bytes, {}),
             Extra({}, {})});
  ASSERT_EQ(r.state.Layers.size(), 4u);
  ExpectMask(r.Of(0).layerMask, 2, -3, 10, 12, 255, 0x02);
  EXPECT_FALSE(r.Of(0).layerMask.Enabled());
  EXPECT_FALSE(r.Of(0).realUserMask.present);
  ExpectMask(r.Of(1).layerMask, 1, 2, 3, 4, 0, 0x01);
  EXPECT_TRUE(r.Of(1).layerMask.Enabled());
  ExpectMask(r.Of(1).realUserMask, -5, 6, 70, 80, 255, 0x03);
  EXPECT_FALSE(r.Of(1).realUserMask.Enabled());
  ExpectMask(r.Of(2).layerMask, 0, 0, 8, 8, 0, 0x10);
  ExpectMask(r.Of(2).realUserMask, 4, 4, 6, 6, 255, 0);
  EXPECT_FALSE(r.Of(3).layerMask.present);
  EXPECT_EQ(r.state.Doc.ReadWord(), 0x1234);
  EXPECT_TRUE(r.read);
}

TEST(LayerSettingsTest, SectionDividersAndFillOpacity) {
  const Bytes unknown = Block("luni", Bytes(10, 'x'));
  Records r({
      Extra({}, {Block("lsct", Section(3))}),
      Extra({}, {unknown, Block("lsct", Section(1)), Block("iOpa", {128, 0, 0, 0})}, "group"),
      Extra({}, {Block("lsdk", {0, 0, 0, 2})}),
      // An odd length whose padding byte is not counted, then the 8B64 signature.
      Extra({}, {Block("lspf", {1, 2, 3}, 1), Block("iOpa", {7}, 3, "8B64")}),
      // A type that is no group.
      Extra({}, {Block("lsct", {0, 0, 0, 9})}),
  });
  ASSERT_EQ(r.state.Layers.size(), 5u);
  EXPECT_EQ(r.Of(0).section, SectionType::BoundingDivider);
  EXPECT_EQ(r.Of(0).fillOpacity, 255);
  EXPECT_EQ(r.Of(1).section, SectionType::OpenGroup);
  EXPECT_EQ(r.Of(1).fillOpacity, 128);
  EXPECT_EQ(r.Of(2).section, SectionType::ClosedGroup);
  EXPECT_EQ(r.Of(3).fillOpacity, 7);
  EXPECT_EQ(r.Of(4).section, SectionType::None);
  EXPECT_EQ(r.state.Doc.ReadWord(), 0x1234);
}

// Lengths that claim more than their container holds: what lies inside is read, nothing beyond
// the record's extra data, and the next record is read from where the extra data ends.
TEST(LayerSettingsTest, LyingLengthsAreReadAsFarAsTheyGo) {
  Writer hugeMask;
  hugeMask.U32(0x7FFFFFF0);
  Rect(hugeMask, 1, 1, 2, 2).U8(255).U8(0);
  Writer hugeRanges;
  hugeRanges.U32(0).U32(0x7FFFFFFF).U32(0);
  Writer hugeBlock;
  hugeBlock.U32(0).U32(0).U8(0).Append(Bytes(3, 0)).Chars("8BIMiOpa").U32(0x7FFFFFFF).U8(9);
  Writer shortSection;  // a section block of 2 bytes: no type
  shortSection.U32(0).U32(0).U8(0).Append(Bytes(3, 0)).Chars("8BIMlsct").U32(2).U16(0x0003);
  Writer cutSignature;
  cutSignature.U32(0).U32(0).U8(0).Append(Bytes(3, 0)).Chars("8BIMiOpa").U32(4).U8(5).U8(0).U8(0);
  cutSignature.U8(0).Chars("8BI");
  const Bytes after = Extra({}, {Block("iOpa", {42, 0, 0, 0})});
  const std::vector<Bytes> liars = {hugeMask.bytes, hugeRanges.bytes, hugeBlock.bytes,
                                    shortSection.bytes, cutSignature.bytes};
  for (size_t i = 0; i < liars.size(); ++i) {
    Records r({liars[i], after});
    ASSERT_EQ(r.state.Layers.size(), 2u) << i;
    EXPECT_EQ(r.Of(1).fillOpacity, 42) << i;
    EXPECT_EQ(r.state.Doc.ReadWord(), 0x1234) << i;
    EXPECT_TRUE(r.read) << i;
  }
  Records huge({hugeMask.bytes, after});
  ExpectMask(huge.Of(0).layerMask, 1, 1, 2, 2, 255, 0);
  Records block({hugeBlock.bytes, after});
  EXPECT_EQ(block.Of(0).fillOpacity, 9);
  Records section({shortSection.bytes, after});
  EXPECT_EQ(section.Of(0).section, SectionType::None);
  Records cut({cutSignature.bytes, after});
  EXPECT_EQ(cut.Of(0).fillOpacity, 5);

  // Extra data whose length is shorter than its blocks: the block that crosses it is not read.
  const Bytes withBlock = Extra({}, {Block("iOpa", {77, 0, 0, 0})});
  Records shorter({withBlock}, static_cast<uint32_t>(withBlock.size() - 4));
  ASSERT_EQ(shorter.state.Layers.size(), 1u);
  EXPECT_EQ(shorter.Of(0).fillOpacity, 255);
  EXPECT_EQ(shorter.state.Doc.ReadWord(), 77 * 256);
}

// Extra data that runs past the end of the file ends the document early, as passing it over does,
// wherever the file is cut.
TEST(LayerSettingsTest, CutExtraDataEndsTheDocumentEarly) {
  Writer mask;
  Rect(mask, 0, 0, 4, 4).U8(255).U8(0).U16(0);
  const Bytes extra = Extra(mask.bytes, {Block("lsct", Section(1)), Block("iOpa", {3, 0, 0, 0})});
  Writer w;
  w.U16(1);
  Rect(w, 0, 0, 1, 1).U16(0).Chars("8BIM").Chars("norm").U8(255).U8(0).U8(0).U8(0);
  w.U32(static_cast<uint32_t>(extra.size())).Append(extra);
  const size_t extraStart = w.bytes.size() - extra.size();
  for (size_t cut = extraStart; cut < w.bytes.size(); ++cut) {
    psdtest::TempFile file(Bytes(w.bytes.begin(), w.bytes.begin() + static_cast<long>(cut)));
    TestTarget target;
    canvas::PageMemory kept;
    psd::DecodeState state(target, {canvas::SystemPages(), kept}, {});
    ASSERT_TRUE(state.Doc.Open(file.path()));
    EXPECT_FALSE(psd::ReadLayerRecords(state)) << cut;
    EXPECT_EQ(state.Status.Why(), psd::Stop::EndsEarly) << cut;
  }
}

TEST(LayerSettingsTest, BlendKeysNameTheirModes) {
  auto key = [](const char* text) {
    return std::array<char, 4>{text[0], text[1], text[2], text[3]};
  };
  using canvas::BlendMode;
  EXPECT_EQ(psd::BlendModeOfKey(key("norm")), BlendMode::Normal);
  EXPECT_EQ(psd::BlendModeOfKey(key("pass")), BlendMode::Normal);
  EXPECT_EQ(psd::BlendModeOfKey(key("diss")), BlendMode::Normal);
  EXPECT_EQ(psd::BlendModeOfKey(key("xxxx")), BlendMode::Normal);
  EXPECT_EQ(psd::BlendModeOfKey(key("mul ")), BlendMode::Multiply);
  EXPECT_EQ(psd::BlendModeOfKey(key("idiv")), BlendMode::ColorBurn);
  EXPECT_EQ(psd::BlendModeOfKey(key("div ")), BlendMode::ColorDodge);
  EXPECT_EQ(psd::BlendModeOfKey(key("smud")), BlendMode::Exclusion);
  EXPECT_EQ(psd::BlendModeOfKey(key("lum ")), BlendMode::Luminosity);
}

// Painting with the layers' settings.

using canvas::ColorRef;
using canvas::Rgb;
using psdtest::Channel;
using psdtest::Layer;

constexpr ColorRef kBackground = 0xABABAB;

// x / 255^k rounded to the nearest integer, as the test works the alphas out.
int Fraction(double numerator, int factors) {
  return static_cast<int>(std::floor(numerator / std::pow(255.0, factors) + 0.5));
}

ColorRef Over(ColorRef under, ColorRef over, int alpha) {
  canvas::Surface s = canvas::Surface::Fixed(1, 1, under);
  canvas::BlendPaletteColor(canvas::Dc(s), 0, 0, over, static_cast<int16_t>(alpha));
  return s.Get(0, 0);
}

Channel Plane(int16_t id, Bytes pixels, uint16_t compression = 0) {
  Channel channel;
  channel.id = id;
  channel.pixels = std::move(pixels);
  channel.compression = compression;
  return channel;
}

Layer Rect(int64_t top, int64_t left, int64_t bottom, int64_t right) {
  Layer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = bottom;
  layer.right = right;
  return layer;
}

// A layer of one colour over its rectangle, channels 0 1 2 and, when alpha is given, -1 first.
Layer Solid(int64_t top, int64_t left, int64_t bottom, int64_t right, ColorRef colour,
            std::optional<uint8_t> alpha = {}) {
  Layer layer = Rect(top, left, bottom, right);
  const size_t area = static_cast<size_t>((right - left) * (bottom - top));
  if (alpha) layer.channels.push_back(Plane(-1, Bytes(area, *alpha)));
  for (int c = 0; c < 3; ++c) {
    layer.channels.push_back(
        Plane(static_cast<int16_t>(c), Bytes(area, static_cast<uint8_t>(colour >> (8 * c)))));
  }
  return layer;
}

Bytes MaskBytes(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t colour,
                uint8_t flags) {
  Writer w;
  Rect(w, top, left, bottom, right).U8(colour).U8(flags).U16(0);
  return w.bytes;
}

psdtest::Document Doc(uint32_t columns, uint32_t rows, std::vector<Layer> layers,
                      uint16_t mode = psd::kRgb) {
  psdtest::Document doc;
  doc.colorMode = mode;
  doc.columns = columns;
  doc.rows = rows;
  if (mode == psd::kIndexed) doc.colorModeData = psdtest::TestColorTable();
  doc.layerSection = true;
  doc.layers = std::move(layers);
  doc.composite = false;
  return doc;
}

struct Painted {
  std::vector<ColorRef> pixels;
  std::vector<std::string> messages;
  int32_t width = 0;
  ColorRef At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  bool operator==(const Painted& other) const {
    return pixels == other.pixels && messages == other.messages;
  }
};

Painted Paint(const psdtest::Document& doc, bool plain = false,
              psd::PlaneReading reading = psd::PlaneReading::Bands) {
  const auto width = static_cast<int32_t>(doc.columns);
  const auto height = static_cast<int32_t>(doc.rows);
  TestTarget target(canvas::Surface::Fixed(width, height, kBackground));
  psd::Decoder decoder;
  psd::DecodeOptions options;
  options.plainLayers = plain;
  options.reading = reading;
  psdtest::Decode(decoder, doc.Build(), target, options);
  Painted out;
  out.width = width;
  out.messages = target.messages;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      out.pixels.push_back(target.surface.Get(x, y));
  }
  return out;
}

// Both ways of reading planes give the same picture; the bands' one is returned.
Painted PaintBoth(const psdtest::Document& doc) {
  const Painted bands = Paint(doc);
  EXPECT_TRUE(bands == Paint(doc, false, psd::PlaneReading::WholePlanes));
  return bands;
}

// An RGB layer of 3 x 2 whose planes differ from pixel to pixel, with a transparency plane and a
// mask of the layer's rectangle (default 0) when asked, over an opaque backdrop layer.
psdtest::Document Ordered(const std::vector<int16_t>& order, uint16_t compression) {
  Layer layer = Rect(0, 0, 2, 3);
  for (int16_t id : order) {
    Bytes pixels(6);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(37 * (id + 3) + 41 * i);
    // The mask is read raw: the builder packs rows by the layer's width.
    layer.channels.push_back(Plane(id, pixels, id == -2 ? 0 : compression));
  }
  Writer extra;
  const bool mask = std::find(order.begin(), order.end(), -2) != order.end();
  extra.U32(mask ? 20 : 0).Append(mask ? MaskBytes(0, 0, 2, 3, 0, 0) : Bytes{});
  extra.U32(0).U32(0);
  layer.extra = extra.bytes;
  return Doc(4, 3, {Solid(0, 0, 3, 4, Rgb(10, 200, 90)), layer});
}

TEST(LayerSettingsPaintingTest, EveryChannelOrderPaintsAsTheUsualOne) {
  const std::vector<std::vector<int16_t>> usual = {
      {0, 1, 2}, {-1, 0, 1, 2}, {0, 1, 2, -2}, {-1, 0, 1, 2, -2}};
  int orders = 0;
  for (const auto& ids : usual) {
    for (uint16_t compression : {0, 1}) {
      const Painted want = PaintBoth(Ordered(ids, compression));
      EXPECT_TRUE(want.messages.empty());
      std::vector<int16_t> order = ids;
      std::sort(order.begin(), order.end());
      do {
        ++orders;
        const Painted got = PaintBoth(Ordered(order, compression));
        std::string text;
        for (int16_t id : order)
          text += std::to_string(id) + " ";
        EXPECT_TRUE(got == want) << "order " << text << "compression " << compression;
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
  EXPECT_EQ(orders, 2 * (6 + 24 + 24 + 120));
  // The usual order with its transparency and mask: the product of the two, rounded once.
  const Painted both = Paint(Ordered({-1, 0, 1, 2, -2}, 0));
  const int a = 37 * 2, m = 37 * 1, red = 37 * 3, green = 37 * 4, blue = 37 * 5;
  EXPECT_EQ(both.At(0, 0), Over(Rgb(10, 200, 90), Rgb(red, green, blue), Fraction(a * m, 1)));
}

// A layer of 4 x 4 at (2, 2) on an 8 x 8 document, alpha 200 everywhere, with a mask plane of 100
// inside the mask's rectangle.
TEST(LayerSettingsPaintingTest, MasksOfTheirOwnRectangles) {
  const ColorRef colour = Rgb(250, 20, 120);
  const struct {
    std::string name;
    int32_t top, left, bottom, right;
    uint8_t outside;
    uint8_t flags;
  } cases[] = {
      {"smaller", 3, 3, 5, 5, 0, 0},
      {"larger", 0, 0, 8, 8, 0, 0},
      {"offset", 4, 5, 9, 9, 0, 0},
      {"offset, default 255", 4, 5, 9, 9, 255, 0},
      {"smaller, default 255", 3, 3, 5, 5, 255, 0},
      {"disabled", 3, 3, 5, 5, 0, 2},
      {"empty rectangle", 3, 3, 3, 5, 0, 0},
  };
  for (const auto& c : cases) {
    Layer layer = Solid(2, 2, 6, 6, colour, 200);
    const size_t maskArea =
        static_cast<size_t>(std::max(0, (c.right - c.left)) * std::max(0, (c.bottom - c.top)));
    layer.channels.push_back(Plane(-2, Bytes(maskArea, 100)));
    Writer extra;
    extra.U32(20).Append(MaskBytes(c.top, c.left, c.bottom, c.right, c.outside, c.flags));
    extra.U32(0).U32(0);
    layer.extra = extra.bytes;
    // A layer after it shows that the mask's data was passed over by its length.
    const Painted got = PaintBoth(Doc(8, 8, {layer, Solid(7, 0, 8, 1, Rgb(1, 2, 3))}));
    EXPECT_TRUE(got.messages.empty()) << c.name;
    EXPECT_EQ(got.At(0, 7), Rgb(1, 2, 3)) << c.name;
    for (int32_t y = 0; y < 7; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        const bool inLayer = x >= 2 && x < 6 && y >= 2 && y < 6;
        const bool inMask = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        const bool used = c.flags == 0 && c.bottom > c.top;
        const int mask = !used ? 255 : inMask ? 100 : c.outside;
        const ColorRef want =
            inLayer ? Over(kBackground, colour, Fraction(200.0 * mask, 1)) : kBackground;
        EXPECT_EQ(got.At(x, y), want) << c.name << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// Both masks of a record of 36 bytes of mask data: the layer mask (-2) by the first rectangle and
// the real user mask (-3) by the second, each multiplying the alpha.
TEST(LayerSettingsPaintingTest, LayerMaskAndRealUserMaskTogether) {
  const ColorRef colour = Rgb(30, 240, 60);
  for (uint8_t realFlags : {0, 2}) {
    Layer layer = Solid(0, 0, 1, 4, colour);
    layer.channels.push_back(Plane(-2, {200, 200}));  // columns 0 and 1, default 255
    layer.channels.push_back(Plane(-3, {100, 100}));  // columns 1 and 2, default 0
    Writer mask;
    Rect(mask, 0, 0, 1, 2).U8(255).U8(0).U8(realFlags).U8(0);
    Rect(mask, 0, 1, 1, 3);
    Writer extra;
    extra.U32(36).Append(mask.bytes).U32(0).U32(0);
    layer.extra = extra.bytes;
    const Painted got = PaintBoth(Doc(4, 1, {layer}));
    const bool real = realFlags == 0;
    const int first[4] = {200, 200, 255, 255};
    const int second[4] = {0, 100, 100, 0};
    for (int32_t x = 0; x < 4; ++x) {
      const int alpha = real ? Fraction(255.0 * first[x] * second[x], 2) : first[x];
      const ColorRef want = alpha == 255 ? colour : Over(kBackground, colour, alpha);
      EXPECT_EQ(got.At(x, 0), want) << "real mask flags " << int{realFlags} << ", x " << x;
    }
  }
}

// Records in file order: the bottom layer, then a group holding a layer and a group inside it
// holding another; the bounding dividers come first. Each layer paints one pixel of its own.
TEST(LayerSettingsPaintingTest, HiddenLayersAndGroupsAtAnyDepth) {
  auto extra = [](uint32_t section) { return Extra({}, {Block("lsct", Section(section))}); };
  auto divider = [&] {
    Layer layer = Solid(0, 5, 1, 6, Rgb(9, 9, 9));  // pixels of its own, never painted
    layer.extra = extra(3);
    return layer;
  };
  auto group = [&](bool hidden) {
    Layer layer = Rect(0, 0, 0, 0);
    for (int16_t id : {-1, 0, 1, 2})
      layer.channels.push_back(Plane(id, {}));
    layer.blendKey = "pass";
    layer.flags = hidden ? 0x02 : 0;
    layer.extra = extra(1);
    return layer;
  };
  auto pixel = [](int x, ColorRef colour, bool hidden = false) {
    Layer layer = Solid(0, x, 1, x + 1, colour);
    layer.flags = hidden ? 0x0A : 0x08;
    return layer;
  };
  const ColorRef colours[] = {Rgb(1, 0, 0), Rgb(2, 0, 0), Rgb(3, 0, 0), Rgb(4, 0, 0)};
  for (bool outerHidden : {false, true}) {
    for (bool innerHidden : {false, true}) {
      for (bool layerHidden : {false, true}) {
        const Painted got =
            PaintBoth(Doc(6, 1,
                          {pixel(0, colours[0]), divider(), pixel(1, colours[1]), divider(),
                           pixel(2, colours[2], layerHidden), group(innerHidden),
                           pixel(3, colours[3]), group(outerHidden)}));
        const std::string what =
            std::to_string(outerHidden) + std::to_string(innerHidden) + std::to_string(layerHidden);
        EXPECT_EQ(got.At(0, 0), colours[0]) << what;
        EXPECT_EQ(got.At(1, 0), outerHidden ? kBackground : colours[1]) << what;
        EXPECT_EQ(got.At(2, 0),
                  outerHidden || innerHidden || layerHidden ? kBackground : colours[2])
            << what;
        EXPECT_EQ(got.At(3, 0), outerHidden ? kBackground : colours[3]) << what;
        EXPECT_EQ(got.At(5, 0), kBackground) << what;  // the dividers
      }
    }
  }
  // Plain Layers paints every record as stored: the hidden layer and the dividers too.
  const Painted plain =
      Paint(Doc(6, 1, {divider(), pixel(2, colours[2], true), group(true)}), true);
  EXPECT_EQ(plain.At(2, 0), colours[2]);
  EXPECT_EQ(plain.At(5, 0), Rgb(9, 9, 9));
}

TEST(LayerSettingsPaintingTest, EachBlendModeOverThePixelBeneath) {
  const char* keys[] = {"norm", "pass", "diss", "dark", "mul ", "idiv", "lbrn",
                        "dkCl", "lite", "scrn", "div ", "lddg", "lgCl", "over",
                        "sLit", "hLit", "vLit", "lLit", "pLit", "hMix", "diff",
                        "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum "};
  const ColorRef unders[] = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(30, 128, 220)};
  const ColorRef overs[] = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 60, 127)};
  for (const char* key : keys) {
    const canvas::BlendMode mode = psd::BlendModeOfKey({key[0], key[1], key[2], key[3]});
    for (ColorRef under : unders) {
      for (ColorRef over : overs) {
        for (std::optional<uint8_t> alpha :
             {std::optional<uint8_t>{}, std::optional<uint8_t>{128}, std::optional<uint8_t>{255}}) {
          Layer top = Solid(0, 0, 1, 1, over, alpha);
          top.blendKey = key;
          const Painted got = PaintBoth(Doc(1, 1, {Solid(0, 0, 1, 1, under), top}));
          const canvas::Components mixed =
              canvas::MixColours(mode, canvas::Split(under), canvas::Split(over));
          const ColorRef mix = Rgb(mixed.red, mixed.green, mixed.blue);
          // Without a transparency plane an opaque pixel is written, as Plain Layers writes it.
          const ColorRef want = !alpha ? mix : Over(under, mix, *alpha);
          EXPECT_EQ(got.At(0, 0), want) << key << std::hex << " " << under << " " << over;
        }
      }
    }
  }
  // A few worked by hand: multiply and screen of 128 over 128, difference, luminosity.
  auto one = [](const char* key, ColorRef under, ColorRef over) {
    Layer top = Solid(0, 0, 1, 1, over);
    top.blendKey = key;
    return PaintBoth(Doc(1, 1, {Solid(0, 0, 1, 1, under), top})).At(0, 0);
  };
  EXPECT_EQ(one("mul ", Rgb(128, 255, 0), Rgb(128, 128, 128)), Rgb(64, 128, 0));
  EXPECT_EQ(one("scrn", Rgb(128, 255, 0), Rgb(128, 128, 128)), Rgb(192, 255, 128));
  EXPECT_EQ(one("diff", Rgb(10, 200, 0), Rgb(250, 20, 0)), Rgb(240, 180, 0));
  EXPECT_EQ(one("lum ", Rgb(0, 0, 0), Rgb(255, 255, 255)), Rgb(255, 255, 255));
  // Normal, with the transparency plane first and opacity 255, is Plain Layers' picture.
  Layer normal = Solid(0, 0, 1, 1, Rgb(200, 60, 127), 77);
  const psdtest::Document doc = Doc(1, 1, {Solid(0, 0, 1, 1, Rgb(30, 128, 220)), normal});
  EXPECT_TRUE(Paint(doc) == Paint(doc, true));
}

// A base of 4 x 1 at x = 1 with alpha 200 and a mask of 100 over its two right pixels; layers
// clipped to it, one or two, of 6 x 1 from x = 0, the second in multiply at opacity 128.
TEST(LayerSettingsPaintingTest, ClippingGroupsOverABaseWithAMask) {
  auto base = [] {
    Layer layer = Solid(0, 1, 1, 5, Rgb(0, 0, 255), 200);
    layer.channels.push_back(Plane(-2, Bytes(2, 100)));
    Writer extra;
    extra.U32(20).Append(MaskBytes(0, 3, 1, 5, 255, 0)).U32(0).U32(0);
    layer.extra = extra.bytes;
    return layer;
  };
  auto clipped = [](ColorRef colour, uint8_t alpha, const char* key, uint8_t opacity) {
    Layer layer = Solid(0, 0, 1, 6, colour, alpha);
    layer.clipping = 1;
    layer.blendKey = key;
    layer.opacity = opacity;
    return layer;
  };
  const ColorRef red = Rgb(255, 0, 0), green = Rgb(0, 160, 0);
  const int coverage[6] = {0, 200, 200, Fraction(200 * 100, 1), Fraction(200 * 100, 1), 0};
  for (int count : {1, 2}) {
    std::vector<Layer> layers = {base(), clipped(red, 250, "norm", 255)};
    if (count == 2) layers.push_back(clipped(green, 255, "mul ", 128));
    layers.push_back(Solid(0, 6, 1, 7, Rgb(5, 5, 5)));  // not clipped: clipping 0
    const Painted got = PaintBoth(Doc(7, 1, layers));
    for (int32_t x = 0; x < 6; ++x) {
      ColorRef want = Over(kBackground, Rgb(0, 0, 255), coverage[x]);
      want = Over(want, red, Fraction(250.0 * 255 * coverage[x], 2));
      if (count == 2) {
        const canvas::Components m = canvas::MixColours(canvas::BlendMode::Multiply,
                                                        canvas::Split(want), canvas::Split(green));
        want = Over(want, Rgb(m.red, m.green, m.blue), Fraction(255.0 * 128 * coverage[x], 2));
      }
      EXPECT_EQ(got.At(x, 0), want) << count << " clipped, x " << x;
    }
    EXPECT_EQ(got.At(6, 0), Rgb(5, 5, 5));
  }
  // A hidden layer inside the group leaves the group whole.
  std::vector<Layer> middle = {base(), clipped(green, 255, "norm", 255),
                               clipped(red, 250, "norm", 255)};
  middle[1].flags = 0x02;
  const Painted withHidden = PaintBoth(Doc(7, 1, middle));
  for (int32_t x = 0; x < 6; ++x) {
    const ColorRef want = Over(Over(kBackground, Rgb(0, 0, 255), coverage[x]), red,
                               Fraction(250.0 * 255 * coverage[x], 2));
    EXPECT_EQ(withHidden.At(x, 0), want) << "hidden clipped layer, x " << x;
  }
  // A hidden base hides the layers clipped to it.
  std::vector<Layer> hidden = {base(), clipped(red, 250, "norm", 255)};
  hidden[0].flags = 0x02;
  const Painted none = PaintBoth(Doc(7, 1, hidden));
  for (int32_t x = 0; x < 7; ++x)
    EXPECT_EQ(none.At(x, 0), kBackground) << x;
}

// A base of many bands (2048 pixels wide: a band holds 32 of its rows), its transparency packed,
// with a mask; a layer clipped to it that starts and ends inside bands. Painted in bands, the
// base's coverage is made again band by band; it must give what the whole planes give.
TEST(LayerSettingsPaintingTest, ClippingToABaseOfManyBands) {
  constexpr size_t kWidth = 2048;
  for (uint16_t compression : {0, 1}) {
    Layer base = Rect(0, 0, 100, kWidth);
    base.channels.push_back(Plane(
        -1,
        psdtest::MakePlane(kWidth, 100, [](size_t x, size_t y) { return (x / 8 + 3 * y) % 256; }),
        compression));
    for (int16_t id : {0, 1, 2})
      base.channels.push_back(Plane(id, Bytes(kWidth * 100, 40), compression));
    base.channels.push_back(Plane(-2, Bytes(kWidth * 10, 128)));
    Writer extra;
    extra.U32(20).Append(MaskBytes(40, 0, 50, kWidth, 255, 0)).U32(0).U32(0);
    base.extra = extra.bytes;
    Layer clipped = Solid(30, 0, 90, kWidth, Rgb(255, 0, 0), 255);
    clipped.clipping = 1;
    const Painted got = PaintBoth(Doc(kWidth, 100, {base, clipped}));
    for (const auto& [x, y] : {std::pair{5, 29},
                               {9, 30},
                               {700, 31},
                               {8, 32},
                               {2047, 45},
                               {100, 63},
                               {100, 64},
                               {1000, 89},
                               {1000, 90}}) {
      const int a = (x / 8 + 3 * y) % 256;
      const int cover = y >= 40 && y < 50 ? Fraction(a * 128.0, 1) : a;
      ColorRef want = Over(kBackground, Rgb(40, 40, 40), cover);
      if (y >= 30 && y < 90) want = Over(want, Rgb(255, 0, 0), Fraction(255.0 * 255 * cover, 2));
      EXPECT_EQ(got.At(x, y), want) << compression << " at (" << x << ", " << y << ")";
    }
  }
}

TEST(LayerSettingsPaintingTest, FillOpacityMultipliesAsOpacityDoes) {
  const struct {
    uint8_t opacity;
    std::optional<uint8_t> fill;
    std::optional<uint8_t> alpha;
  } cases[] = {
      {255, 128, {}}, {200, 128, {}}, {255, 128, 255}, {200, 100, 90},
      {200, {}, 90},  {255, 0, 255},  {255, 255, 255},
  };
  const ColorRef colour = Rgb(240, 10, 130);
  for (const auto& c : cases) {
    Layer layer = Solid(0, 0, 1, 1, colour, c.alpha);
    layer.opacity = c.opacity;
    if (c.fill) layer.extra = Extra({}, {Block("iOpa", {*c.fill, 0, 0, 0})});
    const Painted got = PaintBoth(Doc(1, 1, {layer}));
    const double product = 1.0 * c.alpha.value_or(255) * c.opacity * c.fill.value_or(255);
    const int alpha = Fraction(product, 2);
    const ColorRef want = !c.alpha && alpha == 255 ? colour : Over(kBackground, colour, alpha);
    EXPECT_EQ(got.At(0, 0), want) << int{c.opacity} << " " << int{c.fill.value_or(255)};
  }
}

// Documents whose layers use no setting: visible, normal, unclipped, opacity 255, no mask, stored
// in the usual order. Gray, indexed and RGB, with and without transparency, offset and PackBits.
TEST(LayerSettingsPaintingTest, DocumentsWithoutSettingsPaintAsPlainLayers) {
  auto gray = [](bool alpha) {
    Layer layer = Rect(-1, 1, 3, 4);
    if (alpha)
      layer.channels.push_back(
          Plane(-1, psdtest::MakePlane(3, 4, [](size_t x, size_t y) { return 60 * x + y; })));
    layer.channels.push_back(
        Plane(0, psdtest::MakePlane(3, 4, [](size_t x, size_t y) { return 9 * x + 70 * y; }), 1));
    return layer;
  };
  auto indexed = [](bool alpha) {
    Layer layer = Rect(0, 0, 1, 1);
    layer.channels.push_back(Plane(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    if (alpha)
      layer.channels.push_back(Plane(-1, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 255}));
    return layer;
  };
  const psdtest::Document docs[] = {
      Doc(4, 3, {Solid(0, 0, 3, 4, Rgb(1, 2, 3)), Solid(1, 1, 3, 5, Rgb(200, 100, 50), 99)}),
      Doc(4, 3, {Solid(-2, -1, 2, 3, Rgb(7, 8, 9)), Solid(1, 1, 2, 2, Rgb(200, 100, 50))}),
      Doc(4, 3, {gray(false), gray(true)}, psd::kGrayscale),
      Doc(4, 3, {indexed(false), indexed(true)}, psd::kIndexed),
  };
  for (const auto& doc : docs) {
    for (auto reading : {psd::PlaneReading::Bands, psd::PlaneReading::WholePlanes}) {
      EXPECT_TRUE(Paint(doc, false, reading) == Paint(doc, true, reading))
          << "mode " << doc.colorMode;
    }
  }
}

}  // namespace
