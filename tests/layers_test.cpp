// Layer records and layers painted as Plain Layers paints them: the record rules, the painting
// rules by colour mode and channel count, opacity and alpha, offsets, layers passed over, and files
// cut short.
#include <gtest/gtest.h>

#include "tests/support/Documents.h"
#include "tests/support/TestPalette.h"
#include "tests/support/TestTarget.h"

namespace {

using canvas::Rgb;
using psdtest::Blended;
using psdtest::Bytes;
using psdtest::Channel;
using psdtest::Document;
using psdtest::Layer;
using psdtest::MakeLayer;
using psdtest::PaletteColour;
using psdtest::TestTarget;

// Pixels that nothing has painted are expected to hold this value. Its three components are equal,
// so it reads the same in any component order.
constexpr canvas::ColorRef kBackground = 0xABABAB;

// These are the rules of painting layers as stored, planes by position.
void DecodePlain(const Bytes& bytes, TestTarget& target) {
  // A new decoder for every call, so no test inherits anything from an earlier decode.
  psd::Decoder decoder;
  psd::DecodeOptions options;
  options.plainLayers = true;
  psdtest::Decode(decoder, bytes, target, options);
}

// A layered document; its composite image is a white picture that must never be painted.
Document Layered(uint16_t mode, uint32_t columns, uint32_t rows, std::vector<Layer> layers) {
  Document doc = psdtest::LayeredDocument(mode, columns, rows, std::move(layers));
  // Tests that need the file to end with its last layer switch this off again, together with
  // globalMaskInfo.
  doc.composite = true;
  // Three planes whatever the mode, each columns * rows bytes of 255. The product is formed in
  // size_t so that it cannot wrap at 32 bits.
  doc.planes.assign(3, psdtest::Filled(size_t{columns} * rows, 255));
  return doc;
}

// Each case puts a single pixel on the background, so the result shows which plane gave the colour
// and which the alpha. In grayscale with three planes, {9}, {77}, {128}, the 9 is ignored, 77 is
// the grey and 128 the alpha. Counts without a rule, such as four in grayscale or six in RGB,
// leave the background.
TEST(LayerRulesTest, EachColourModeAndChannelCount) {
  const canvas::ColorRef bg = kBackground;
  const struct {
    uint16_t mode;
    std::vector<Bytes> planes;  // one pixel each
    // An expected value of bg means that no rule fits this channel count and the layer leaves no
    // trace.
    canvas::ColorRef expected;
  } cases[] = {
      {psd::kGrayscale, {{77}}, Rgb(77, 77, 77)},
      {psd::kGrayscale, {{128}, {77}}, Blended(bg, Rgb(77, 77, 77), 128)},
      {psd::kGrayscale, {{9}, {77}, {128}}, Blended(bg, Rgb(77, 77, 77), 128)},
      {psd::kGrayscale, {{1}, {2}, {3}, {4}}, bg},
      {psd::kIndexed, {{5}}, PaletteColour(5)},
      {psd::kIndexed, {{5}, {100}}, Blended(bg, PaletteColour(5), 100)},
      {psd::kIndexed, {{5}, {100}, {7}}, bg},
      {psd::kRgb, {{1}}, bg},
      {psd::kRgb, {{1}, {2}}, bg},
      {psd::kRgb, {{1}, {2}, {3}}, Rgb(1, 2, 3)},
      {psd::kRgb, {{40}, {250}, {2}, {3}}, Blended(bg, Rgb(250, 2, 3), 40)},
      {psd::kRgb, {{9}, {250}, {2}, {3}, {40}}, Blended(bg, Rgb(250, 2, 3), 40)},
      {psd::kRgb, {{9}, {250}, {2}, {3}, {40}, {1}}, bg},
  };
  for (const auto& c : cases) {
    TestTarget target;
    DecodePlain(Layered(c.mode, 1, 1, {MakeLayer(0, 0, 1, 1, c.planes)}).Build(), target);
    // A layer without a painting rule is passed over silently, so even the bg cases expect no
    // message.
    EXPECT_TRUE(target.messages.empty());
    EXPECT_EQ(target.surface.Get(0, 0), c.expected)
        << "mode " << c.mode << ", " << c.planes.size() << " channels";
    // The pixel beside the 1 x 1 layer must stay untouched in every case.
    EXPECT_EQ(target.surface.Get(1, 0), bg);
  }
}

// Opacity 255 has to give the exact colour, while 254 already goes through the blend. Opacity 0 is
// blended too, so its expected value comes from Blended and is not simply assumed to be the
// background.
TEST(LayerRulesTest, OpaqueLayersWithoutAlphaAreWrittenOthersBlended) {
  const canvas::ColorRef colour = Rgb(200, 10, 90);
  for (uint8_t opacity : {255, 254, 100, 0}) {
    TestTarget target;
    DecodePlain(
        Layered(psd::kRgb, 1, 1, {MakeLayer(0, 0, 1, 1, {{200}, {10}, {90}}, opacity)}).Build(),
        target);
    EXPECT_EQ(target.surface.Get(0, 0),
              opacity == 255 ? colour : Blended(kBackground, colour, opacity))
        << int{opacity};
  }
}

TEST(LayerRulesTest, AlphaRulesAlwaysBlendEvenWhenFullyOpaque) {
  // Black, then pure red with alpha 255 and opacity 255 over it: 254, not 255.
  TestTarget target;
  // The first layer has three planes and opacity 255, so it is written as exact black and gives
  // the blend a known backdrop. The second has four planes, the first of them its alpha.
  DecodePlain(Layered(psd::kRgb, 1, 1,
                      {MakeLayer(0, 0, 1, 1, {{0}, {0}, {0}}),
                       MakeLayer(0, 0, 1, 1, {{255}, {255}, {0}, {0}})})
                  .Build(),
              target);
  EXPECT_EQ(target.surface.Get(0, 0), Rgb(254, 0, 0));
}

// The cases have the opacity smaller, the sample smaller, and both equal: 200 with 100 uses 100,
// 50 with 100 uses 50.
TEST(LayerRulesTest, AlphaIsTheSmallerOfSampleAndOpacity) {
  const struct {
    uint8_t alpha;
    uint8_t opacity;
    int used;
  } cases[] = {{200, 100, 100}, {50, 100, 50}, {100, 100, 100}};
  for (const auto& c : cases) {
    TestTarget target;
    DecodePlain(
        Layered(psd::kRgb, 1, 1, {MakeLayer(0, 0, 1, 1, {{c.alpha}, {250}, {0}, {0}}, c.opacity)})
            .Build(),
        target);
    EXPECT_EQ(target.surface.Get(0, 0), Blended(kBackground, Rgb(250, 0, 0), c.used));
  }
  // The indexed alpha rule ignores the opacity.
  TestTarget indexed;
  // Taking the smaller value here would blend by 10; the expected result blends by the sample,
  // 200.
  DecodePlain(Layered(psd::kIndexed, 1, 1, {MakeLayer(0, 0, 1, 1, {{5}, {200}}, 10)}).Build(),
              indexed);
  EXPECT_EQ(indexed.surface.Get(0, 0), Blended(kBackground, PaletteColour(5), 200));
}

// The first plane goes from 0 to 255 without changing the pixel. The fifth moves by one step, 90
// to 91, and must change it, which shows that it serves as a graded alpha and not as an on/off
// switch.
TEST(LayerRulesTest, FiveChannelRgbIgnoresItsFirstPlaneAndBlendsByItsFifth) {
  auto paint = [](uint8_t first, uint8_t fifth) {
    TestTarget target;
    DecodePlain(
        Layered(psd::kRgb, 1, 1, {MakeLayer(0, 0, 1, 1, {{first}, {250}, {0}, {0}, {fifth}})})
            .Build(),
        target);
    return target.surface.Get(0, 0);
  };
  EXPECT_EQ(paint(0, 90), paint(255, 90));
  EXPECT_NE(paint(0, 90), paint(0, 91));
}

TEST(LayerPlacementTest, OffsetsAreTheEdgesAsSixteenBitValues) {
  // Left -10, Top 5: column 10 of the layer lands at x = 0.
  Bytes red(12);
  // Each red sample is its own column number, so a painted pixel tells which layer column it came
  // from.
  for (int i = 0; i < 12; ++i)
    red[i] = static_cast<uint8_t>(i);
  TestTarget target;
  DecodePlain(Layered(psd::kRgb, 4, 8, {MakeLayer(5, -10, 6, 2, {red, Bytes(12, 0), Bytes(12, 0)})})
                  .Build(),
              target);
  // Column 10 lands at -10 + 10 = 0. The layer's right edge is 2, so column 11 at x = 1 is its
  // last.
  EXPECT_EQ(target.surface.Get(0, 5), Rgb(10, 0, 0));
  EXPECT_EQ(target.surface.Get(1, 5), Rgb(11, 0, 0));
  EXPECT_EQ(target.surface.Get(0, 4), kBackground);

  // Left -40000 paints its column 0 at x = 25536.
  TestTarget growing(canvas::Surface::Growing(449, 343, kBackground));
  // The left edge wraps to sixteen bits: -40000 + 65536 = 25536. The width still comes from the
  // full edges, -39998 - -40000 = 2.
  DecodePlain(
      Layered(psd::kRgb, 4, 4, {MakeLayer(0, -40000, 1, -39998, {{7, 8}, {0, 0}, {0, 0}})}).Build(),
      growing);
  EXPECT_EQ(growing.surface.Get(25536, 0), Rgb(7, 0, 0));
  EXPECT_EQ(growing.surface.Get(25537, 0), Rgb(8, 0, 0));
  // The surface grows just far enough for the last painted column, 25537 + 1.
  EXPECT_EQ(growing.surface.Width(), 25538);
}

TEST(LayerPlacementTest, IndexedLayersHaveTheDocumentsSizeAndOrigin) {
  // The record says a 1 x 1 layer at (10, 10) with opacity 10; its plane is read as 2 x 2.
  Document doc = Layered(psd::kIndexed, 2, 2, {MakeLayer(10, 10, 11, 11, {{1, 2, 3, 4}}, 10)});
  TestTarget target;
  DecodePlain(doc.Build(), target);
  EXPECT_TRUE(target.messages.empty());
  // The exact palette colours also show that the record's opacity of 10 has no effect on an
  // indexed layer without alpha.
  EXPECT_EQ(target.surface.Get(0, 0), PaletteColour(1));
  EXPECT_EQ(target.surface.Get(1, 1), PaletteColour(4));
  EXPECT_EQ(target.surface.Get(10, 10), kBackground);
}

// The layer of 40 rows accounts for two refreshes and the layer of one row for one. The second
// lies at row -100, above the surface, so rows count even when none of their pixels can be seen.
TEST(LayerPlacementTest, RefreshCadenceCountsEachLayersOwnRows) {
  TestTarget target;
  DecodePlain(
      Layered(psd::kGrayscale, 1, 1,
              {MakeLayer(0, 0, 40, 1, {Bytes(40, 1)}), MakeLayer(-100, 0, -99, 1, {Bytes(1, 1)})})
          .Build(),
      target);
  EXPECT_EQ(target.refreshes, 2 + 1);
}

TEST(LayerReadingTest, EachPlaneIsReadByItsOwnCompressionField) {
  // The samples run up to 8 * 20 + 2 = 162, which fits a byte, and differ from pixel to pixel, so
  // a plane read from a shifted position shows up.
  const Bytes red = psdtest::MakePlane(9, 3, [](size_t x, size_t y) { return x * 20 + y; });
  const Bytes green = psdtest::Filled(27, 33);
  Layer layer = MakeLayer(0, 0, 3, 9, {red, green, red});
  // Only green is PackBits. Blue, stored raw after it, comes out right only if the compression
  // field is read anew for each plane.
  layer.channels[1].compression = 1;
  TestTarget target;
  DecodePlain(Layered(psd::kRgb, 9, 3, {layer}).Build(), target);
  EXPECT_TRUE(target.messages.empty());
  // The last pixel of the layer, so all 27 samples of each plane must have been taken in order.
  EXPECT_EQ(target.surface.Get(8, 2), Rgb(162, 33, 162));
}

// The layer under test comes first and the painted one after it. If the channel lengths of the
// first were not skipped exactly, the second would be read from the wrong place and miss Rgb(10,
// 20, 30).
TEST(LayerReadingTest, LayersWithoutPixelsOrRuleArePassedOverByTheirLengths) {
  const Layer painted = MakeLayer(0, 0, 1, 1, {{10}, {20}, {30}});
  Layer twelve = MakeLayer(0, 0, 1, 1, std::vector<Bytes>(12, Bytes{99}));
  // The height is 3 - 5 = -2 and the width 2 - 5 = -3. Their product is a positive 6, so testing
  // the area alone would not reveal that this layer has no pixels.
  Layer negative = MakeLayer(5, 5, 3, 2, std::vector<Bytes>(3, Bytes{1, 2, 3, 4}));
  const struct {
    std::string name;
    Layer layer;
  } cases[] = {
      {"zero width, three 2-byte channels", MakeLayer(0, 4, 1, 4, {{}, {}, {}})},
      {"zero height", MakeLayer(2, 0, 2, 1, {{}, {}, {}})},
      {"two channels in RGB", MakeLayer(0, 0, 1, 1, {{200}, {200}})},
      {"twelve channels", twelve},
      {"negative width and height", negative},
      {"negative width", MakeLayer(0, 5, 1, 2, std::vector<Bytes>(3, Bytes{1, 2, 3}))},
  };
  for (const auto& c : cases) {
    TestTarget target;
    DecodePlain(Layered(psd::kRgb, 1, 1, {c.layer, painted}).Build(), target);
    EXPECT_TRUE(target.messages.empty()) << c.name;
    EXPECT_EQ(target.surface.Get(0, 0), Rgb(10, 20, 30)) << c.name;
    // The one refresh belongs to the painted layer; a layer passed over adds none.
    EXPECT_EQ(target.refreshes, 1) << c.name;
  }
}

// Each plane of a painted layer is followed by the next one where its channel's length says,
// whether the plane took fewer bytes than the channel holds or more.
TEST(LayerReadingTest, EachPlaneStartsWhereTheChannelLengthsSay) {
  const Bytes red = {1, 2, 3, 4}, green = {5, 6, 7, 8}, blue = {9, 10, 11, 12};
  // This layer lies at column 2, row 1, outside the 2 x 2 layer before it. Its pixel is right only
  // if reading resumes exactly where the last channel of that layer ends.
  const Layer after = MakeLayer(1, 2, 2, 3, {{30}, {31}, {32}});
  auto rgb = [&](uint16_t compression) {
    return MakeLayer(0, 0, 2, 2, {red, green, blue}, 255, compression);
  };
  // Changes only the last channel, so any misreading of its extent falls directly on the layer
  // that follows.
  auto withBlue = [&](uint16_t compression, Bytes pixels, Bytes padding) {
    Layer layer = rgb(compression);
    layer.channels[2].pixels = std::move(pixels);
    layer.channels[2].padding = std::move(padding);
    return layer;
  };
  // A fifth channel, the mask, whose rectangle is its own: smaller or larger than the layer's.
  auto withMask = [&](uint16_t compression, size_t maskRows) {
    // The layer needs 4 mask samples. One mask row holds 2, fewer than needed, and three rows hold
    // 6, more than needed.
    Layer layer = MakeLayer(0, 0, 2, 2, {{0, 0, 0, 0}, red, green, blue, Bytes(2 * maskRows, 200)},
                            255, compression);
    return layer;
  };
  Layer zip = rgb(0);
  // Unpacking these bytes as PackBits takes a number of them unrelated to the channel's length, so
  // the next plane can be found only through that length.
  zip.channels[1].compression = 2;
  zip.channels[1].pixels = {};  // the deflated bytes stand after the compression field
  zip.channels[1].padding = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
  const struct {
    std::string name;
    Layer layer;
    // False where blue has 2 bytes for 4 pixels, which leaves its samples partly to whatever
    // follows in the file.
    bool blueAsWritten;
  } cases[] = {
      {"raw, channels hold exactly the plane", rgb(0), true},
      {"PackBits, channels hold exactly the plane", rgb(1), true},
      {"raw, spare bytes after a plane", withBlue(0, blue, {0x80, 0x80, 0x00}), true},
      {"PackBits, spare bytes after a plane", withBlue(1, blue, {0x80, 0x80, 0x00}), true},
      {"raw, a channel shorter than its plane", withBlue(0, {9, 10}, {}), false},
      {"PackBits, a channel shorter than its plane", withBlue(1, {9, 10}, {}), false},
      {"raw, a mask smaller than the layer", withMask(0, 1), true},
      {"PackBits, a mask smaller than the layer", withMask(1, 1), true},
      {"raw, a mask larger than the layer", withMask(0, 3), true},
      {"PackBits, a mask larger than the layer", withMask(1, 3), true},
      {"a ZIP channel, read as PackBits", zip, true},
  };
  for (const auto& c : cases) {
    TestTarget target;
    DecodePlain(Layered(psd::kRgb, 3, 2, {c.layer, after}).Build(), target);
    EXPECT_TRUE(target.messages.empty()) << c.name;
    EXPECT_EQ(target.surface.Get(2, 1), Rgb(30, 31, 32)) << c.name;
    // The five-channel layers are blended by their mask and the ZIP layer's green is not known, so
    // for these only the following layer is checked.
    if (c.layer.channels.size() == 3 && c.layer.channels[1].compression != 2) {
      // A short blue channel's plane holds bytes of the next channel: only red and green are known.
      const canvas::ColorRef known = c.blueAsWritten ? 0xFFFFFF : 0x00FFFF;
      EXPECT_EQ(target.surface.Get(1, 0) & known, Rgb(2, 6, 10) & known) << c.name;
      EXPECT_EQ(target.surface.Get(1, 1) & known, Rgb(4, 8, 12) & known) << c.name;
    }
  }
}

// A plane that runs past the end of the file inside a channel the file holds whole reads zeros
// there, without a message; a channel that ends beyond the file ends the document early.
TEST(LayerReadingTest, OnlyAChannelEndingBeyondTheFileEndsTheDocumentEarly) {
  for (const uint16_t compression : {0, 1}) {
    Layer layer = MakeLayer(0, 0, 2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}, 255, compression);
    // Spare bytes in the first channel, so that the layer as a whole could fit in what is left.
    layer.channels[0].padding = Bytes(16, 0x80);
    Document doc = Layered(psd::kRgb, 2, 2, {layer});
    // Without these two parts the file ends with the blue channel, so a blue plane short of
    // samples runs off the end of the file and not into later data.
    doc.globalMaskInfo = false;
    doc.composite = false;
    TestTarget within;
    DecodePlain(doc.Build(), within);
    EXPECT_TRUE(within.messages.empty()) << compression;
    // Red and green are complete, 4 and 8 at the last pixel. Blue is masked out because under
    // PackBits its value is not fixed here.
    EXPECT_EQ(within.surface.Get(1, 1) & 0x00FFFF, Rgb(4, 8, 0)) << compression;
    // Raw blue holds 9 and 10 for the upper row; the lower row lies past the end of the file and
    // reads as 0.
    if (compression == 0) {
      EXPECT_EQ(within.surface.Get(1, 0), Rgb(2, 6, 10));
      EXPECT_EQ(within.surface.Get(1, 1), Rgb(4, 8, 0));
    }

    // The compression field of 2 bytes, the stored samples and one byte more than the file holds:
    // 5 for raw, 11 for PackBits.
    doc.layers[0].channels[2].length = static_cast<uint32_t>(2 + (compression == 0 ? 2 : 8) + 1);
    TestTarget beyond;
    DecodePlain(doc.Build(), beyond);
    // Has to be an ASSERT, since the next line indexes messages[0].
    ASSERT_EQ(beyond.messages.size(), 1u) << compression;
    EXPECT_TRUE(beyond.messages[0].ends_with("The file ends before its image data is complete."));
    // Red and green are whole in the file, yet nothing of the layer is painted.
    EXPECT_EQ(beyond.surface.Get(1, 0), kBackground) << compression;
  }
}

TEST(LayerReadingTest, LayerCountOfZeroIsAFlatDocument) {
  Document doc = Layered(psd::kRgb, 2, 1, {});
  // Replaces the white composite with distinct samples, since here the composite is the picture
  // that must appear.
  doc.planes = {{10, 40}, {20, 50}, {30, 60}};
  TestTarget target;
  DecodePlain(doc.Build(), target);
  EXPECT_TRUE(target.messages.empty());
  EXPECT_EQ(target.surface.Get(1, 0), Rgb(40, 50, 60));
}

TEST(LayerReadingTest, LayeredDocumentNeverPaintsItsComposite) {
  TestTarget target;
  DecodePlain(Layered(psd::kRgb, 2, 1, {MakeLayer(0, 0, 1, 1, {{1}, {2}, {3}})}).Build(), target);
  // The layer covers only column 0. Column 1 would turn white if the composite were painted.
  EXPECT_EQ(target.surface.Get(1, 0), kBackground);
}

TEST(LayerReadingTest, MissingGlobalLayerMaskInfoIsNotAnError) {
  Document doc = Layered(psd::kRgb, 1, 1, {MakeLayer(0, 0, 1, 1, {{1}, {2}, {3}})});
  doc.globalMaskInfo = false;
  doc.composite = false;
  TestTarget target;
  DecodePlain(doc.Build(), target);
  EXPECT_TRUE(target.messages.empty());
  EXPECT_EQ(target.surface.Get(0, 0), Rgb(1, 2, 3));
}

TEST(LayerReadingTest, CutFilesKeepTheLayersPaintedBeforeTheCut) {
  Document doc =
      Layered(psd::kRgb, 3, 1,
              {MakeLayer(0, 0, 1, 1, {{1}, {2}, {3}}), MakeLayer(0, 1, 1, 2, {{4}, {5}, {6}}),
               MakeLayer(0, 2, 1, 3, {{7}, {8}, {9}})});
  // With both trailing parts gone, the last layer's pixel data is the end of the file, and the
  // arithmetic below counts back from there.
  doc.globalMaskInfo = false;
  doc.composite = false;
  const Bytes whole = doc.Build();
  const size_t layerBytes = 3 * 3;  // three raw channels of one pixel and a compression field
  // Tries every proper prefix, the empty file included. The uncut file is not among them.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    TestTarget target;
    DecodePlain(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), target);
    ASSERT_EQ(target.messages.size(), 1u) << cut;
    // Prefixes shorter than 26 bytes also give exactly one message, but a different one.
    EXPECT_EQ(target.messages[0].ends_with("The file ends before its image data is complete."),
              cut >= 26)
        << cut;
    for (size_t i = 0; i < 3; ++i) {
      // The offset just past layer i: size - 18, size - 9 and size. A cut is always below size, so
      // the third layer must stay unpainted throughout.
      const size_t end = whole.size() - (2 - i) * layerBytes;
      // Layer i holds 3i + 1 and the two values after it, so layer 1 is 4, 5, 6.
      const uint8_t first = static_cast<uint8_t>(3 * i + 1);
      EXPECT_EQ(target.surface.Get(static_cast<int32_t>(i), 0),
                cut >= end ? Rgb(first, first + 1, first + 2) : kBackground)
          << "cut " << cut << ", layer " << i;
    }
  }
}

TEST(LayerReadingTest, ManyHugeLayersInATinyFileEndEarlyAtOnce) {
  Document doc = Layered(psd::kRgb, 1, 1, {});
  // This word means 32768 layers, though the document holds no record at all.
  doc.layerCountWord = 0x8000;
  doc.composite = false;
  TestTarget target;
  DecodePlain(doc.Build(), target);
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_TRUE(target.messages[0].ends_with("The file ends before its image data is complete."));

  // The width is 32000 + 2000000000 = 2000032000, which still fits in 32 bits, but multiplied by
  // 32000 rows it is far beyond them.
  Layer huge = MakeLayer(0, -2000000000, 32000, 32000, {{}, {}, {}});
  huge.channels[0].length = 0;
  TestTarget second;
  DecodePlain(Layered(psd::kRgb, 1, 1, {huge, huge, huge}).Build(), second);
  ASSERT_EQ(second.messages.size(), 1u);
  // The decode must give up before it starts working through the rows, so not a single pump may
  // have been counted.
  EXPECT_EQ(second.pumps, 0);
}

// ReadLayerRecords on its own, from the layer count on.
struct Records {
  // The whole read happens during construction, so a test only looks at the outcome. Opening is
  // checked with EXPECT because a fatal assertion returns from its function and cannot be used in
  // a constructor.
  explicit Records(const Bytes& bytes)
      : file(bytes), state(target, {canvas::SystemPages(), kept}, {}) {
    EXPECT_TRUE(state.Doc.Open(file.path()));
    read = psd::ReadLayerRecords(state);
  }
  // Members are initialised in the order declared, and state is built from target and kept, so
  // both must stay above it. On destruction state goes first, while the file, the target and the
  // memory still exist.
  psdtest::TempFile file;
  TestTarget target;
  canvas::PageMemory kept;
  psd::DecodeState state;
  bool read = false;
};

// The word is taken as signed and its sign dropped: 0xFFFD is -3 and counts 3. 0x8000 gives 32768,
// which no signed 16-bit value can hold, so the count needs a wider type.
TEST(LayerRecordsTest, CountWordsWithTheTopBitSetCountTheirMagnitude) {
  const struct {
    uint16_t word;
    int32_t count;
  } cases[] = {{0, 0}, {1, 1}, {0x7FFF, 32767}, {0xFFFF, 1}, {0xFFFD, 3}, {0x8000, 32768}};
  for (const auto& c : cases) {
    psdtest::Writer w;
    w.U16(c.word);
    Records r(w.bytes);
    // The file holds nothing after the count word, so the count must be stored before the records
    // are read. Whether the read succeeded is not checked here.
    EXPECT_EQ(r.state.LayerCount, c.count) << c.word;
  }
}

TEST(LayerRecordsTest, FieldsAreReadInFileOrderAndStoredAsRead) {
  psdtest::Writer w;
  w.U16(2);
  // Record 0: edges 0, 100, 32000, 32001; four channels; extra data of 3 bytes.
  w.U32(0).U32(100).U32(32000).U32(32001).U16(4);
  // Four entries, each a 16-bit id and a 32-bit length.
  w.U16(0).U32(7).U16(2).U32(0x80000009).U16(0xFFFF).U32(0).U16(0xFFFE).U32(1);
  // The signature is deliberately not 8BIM and must be kept as it stands. The 99 after the flags
  // is stored in no checked field, and the 3 extra bytes must be skipped for record 1 to start in
  // the right place.
  w.Chars("xyzw").Chars("mul ").U8(128).U8(1).U8(2).U8(99).U32(3).U8(1).U8(2).U8(3);
  // Record 1: edges -1 and -150 stored in two's complement; no channels; no extra data.
  w.U32(0xFFFFFFFF).U32(static_cast<uint32_t>(-150)).U32(0).U32(0).U16(0);
  w.Chars("8BIM").Chars("norm").U8(255).U8(0).U8(0).U8(0).U32(0);
  w.U16(0x1234);  // the first channel's compression field
  Records r(w.bytes);
  ASSERT_EQ(r.state.Layers.size(), 2u);
  const psd::LayerRecord& a = r.state.Layers[0];
  EXPECT_EQ(a.Top, 0);
  EXPECT_EQ(a.Left, 100);
  EXPECT_EQ(a.Bottom, 32000);
  // 32001 comes back as 32001 - 2147483648, while 32000 above comes back unchanged, so the two
  // edges sit on either side of a limit in how long values are read.
  EXPECT_EQ(a.Right, -2147451647);
  ASSERT_EQ(a.ChannelCount, 4);
  ASSERT_EQ(a.ChannelTable.size(), 4u);
  EXPECT_EQ(a.ChannelTable[0].Id, 0);
  EXPECT_EQ(a.ChannelTable[0].Length, 7);
  EXPECT_EQ(a.ChannelTable[1].Id, 2);
  // Written as 0x80000009; the top bit is gone from the value read.
  EXPECT_EQ(a.ChannelTable[1].Length, 9);
  // Ids are signed 16-bit values, so 0xFFFF and 0xFFFE become -1 and -2.
  EXPECT_EQ(a.ChannelTable[2].Id, -1);
  EXPECT_EQ(a.ChannelTable[3].Id, -2);
  EXPECT_EQ(std::string(a.BlendSignature.begin(), a.BlendSignature.end()), "xyzw");
  EXPECT_EQ(std::string(a.BlendKey.begin(), a.BlendKey.end()), "mul ");
  EXPECT_EQ(a.Opacity, 128);
  EXPECT_EQ(a.Clipping, 1);
  EXPECT_EQ(a.Flags, 2);
  const psd::LayerRecord& b = r.state.Layers[1];
  EXPECT_EQ(b.Top, -1);
  EXPECT_EQ(b.Left, -150);
  EXPECT_EQ(b.ChannelCount, 0);
  EXPECT_TRUE(b.ChannelTable.empty());
  // The next word being 0x1234 shows that the reader stopped right after the last record, where
  // the channel data begins.
  EXPECT_EQ(r.state.Doc.ReadWord(), 0x1234);
  EXPECT_TRUE(r.read);
  EXPECT_TRUE(r.state.Status.Ok());
}

// A count word of 0xFFFF is -1 when signed, so no channel entry is read and the signature follows
// the count directly. The test file is laid out that way, and reading 0x4321 next confirms that
// nothing was consumed in between.
TEST(LayerRecordsTest, ChannelCountAbove32767ReadsNoEntries) {
  psdtest::Writer w;
  w.U16(1).U32(0).U32(0).U32(1).U32(1).U16(0xFFFF);
  w.Chars("8BIM").Chars("norm").U8(255).U8(0).U8(0).U8(0).U32(0).U16(0x4321);
  Records r(w.bytes);
  ASSERT_EQ(r.state.Layers.size(), 1u);
  EXPECT_EQ(r.state.Layers[0].ChannelCount, -1);
  EXPECT_EQ(r.state.Doc.ReadWord(), 0x4321);
}

}  // namespace
