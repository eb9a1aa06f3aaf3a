// The layer records' extra data as the layers' settings read it: the layer mask data (both masks'
// rectangles, default colours and flags), the additional layer information blocks (section
// dividers, fill opacity), and every block or length that lies read as far as it goes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
  psd::DecodeState state{target, kept, {}};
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
    psd::DecodeState state(target, kept, {});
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

}  // namespace
