#include "psd/LayerSettings.h"

#include <algorithm>
#include <string_view>

namespace psd {

namespace {

// Reads fields of the extra data while they lie wholly before its end; a field that would cross it
// is not read, and every later read of the same kind gives nothing.
class Bounded {
 public:
  Bounded(Document& doc, int64_t end) : doc_(doc), end_(end) {
    if (doc.CanReadAt()) end_ = std::min(end_, doc.Size());
  }
  // The next `length` bytes, as far as they lie inside these.
  Bounded Inner(int64_t length) const {
    return Bounded(doc_, std::min(end_, doc_.Position() + length));
  }
  int64_t Position() const { return doc_.Position(); }

  int64_t Left() const { return std::max<int64_t>(0, end_ - doc_.Position()); }
  bool Has(int64_t bytes) const { return bytes <= Left(); }

  uint8_t Byte() { return static_cast<uint8_t>(doc_.ReadByte()); }
  int32_t Long() { return doc_.ReadLong(); }
  uint32_t Unsigned() {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
      value = (value << 8) | static_cast<uint32_t>(doc_.ReadByte());
    return value;
  }
  std::array<char, 4> Chars() {
    std::array<char, 4> chars{};
    for (char& c : chars)
      c = static_cast<char>(doc_.ReadByte());
    return chars;
  }
  // Moves forward by count bytes, or to the end, whichever comes first.
  void Skip(int64_t count) { doc_.Skip(std::min(std::max<int64_t>(count, 0), Left())); }

 private:
  Document& doc_;
  int64_t end_;
};

// Edges above 32000 are negative values stored in two's complement, as the layer's own.
int32_t Edge(Bounded& in) {
  const int64_t value = in.Long();
  return static_cast<int32_t>(value > 32000 ? value - 2147483648LL : value);
}

void ReadRectangle(Bounded& in, MaskData& mask) {
  mask.top = Edge(in);
  mask.left = Edge(in);
  mask.bottom = Edge(in);
  mask.right = Edge(in);
}

// The layer mask data: the layer mask's rectangle, default colour and flags; then, in a block of
// 36 bytes or more, after the mask parameters that flag bit 4 announces, the real user mask's
// flags, default colour and rectangle.
void ReadMaskData(Bounded& outer, int64_t length, LayerSettings& settings) {
  const int64_t end = outer.Position() + length;
  Bounded in = outer.Inner(length);
  if (in.Has(18)) {
    ReadRectangle(in, settings.layerMask);
    settings.layerMask.defaultColour = in.Byte();
    settings.layerMask.flags = in.Byte();
    settings.layerMask.present = true;
    if (length >= 36) {
      if ((settings.layerMask.flags & 0x10) != 0 && in.Has(1)) {
        const uint8_t parameters = in.Byte();
        // User and vector mask densities (a byte each) and feathers (a double each).
        in.Skip(((parameters & 1) ? 1 : 0) + ((parameters & 2) ? 8 : 0) +
                ((parameters & 4) ? 1 : 0) + ((parameters & 8) ? 8 : 0));
      }
      if (in.Has(18)) {
        settings.realUserMask.flags = in.Byte();
        settings.realUserMask.defaultColour = in.Byte();
        ReadRectangle(in, settings.realUserMask);
        settings.realUserMask.present = true;
      }
    }
  }
  outer.Skip(end - outer.Position());
}

bool IsBlockSignature(const std::array<char, 4>& s) {
  const std::string_view text(s.data(), s.size());
  return text == "8BIM" || text == "8B64";
}

// The section divider setting: its type, 0 to 3 (any other is no group).
SectionType ReadSection(Bounded& in) {
  if (!in.Has(4)) return SectionType::None;
  const uint32_t type = in.Unsigned();
  return type <= 3 ? static_cast<SectionType>(type) : SectionType::None;
}

}  // namespace

void ReadExtraData(Document& doc, int64_t length, LayerSettings& settings) {
  const int64_t end = doc.Position() + length;
  {
    Bounded in(doc, end);
    if (in.Has(4)) ReadMaskData(in, in.Long(), settings);
    if (in.Has(4)) in.Skip(in.Long());                        // blending ranges
    if (in.Has(1)) in.Skip((in.Byte() + 1 + 3) / 4 * 4 - 1);  // the name, padded to 4 bytes
    // Additional layer information: signature, key, length, data.
    std::array<char, 4> signature{};
    if (in.Has(4)) signature = in.Chars();
    while (IsBlockSignature(signature) && in.Has(8)) {
      const std::array<char, 4> key = in.Chars();
      const int64_t blockLength = in.Long();
      const int64_t blockEnd = in.Position() + blockLength;
      const std::string_view name(key.data(), key.size());
      if ((name == "lsct" || name == "lsdk") && blockLength >= 4) {
        settings.section = ReadSection(in);
      } else if (name == "iOpa" && blockLength >= 1 && in.Has(1)) {
        settings.fillOpacity = in.Byte();
      }
      in.Skip(blockEnd - in.Position());
      // Writers pad a block's data to an even length or to 4 bytes, not always counting the
      // padding in its length: the next signature may follow up to 3 bytes later.
      if (!in.Has(4)) break;
      signature = in.Chars();
      for (int pad = 0; pad < 3 && !IsBlockSignature(signature) && in.Has(1); ++pad) {
        signature = {signature[1], signature[2], signature[3], static_cast<char>(in.Byte())};
      }
    }
  }
  doc.Skip(end - doc.Position());
}

canvas::BlendMode BlendModeOfKey(const std::array<char, 4>& key) {
  using canvas::BlendMode;
  static constexpr struct {
    std::string_view key;
    BlendMode mode;
  } kModes[] = {
      {"dark", BlendMode::Darken},      {"mul ", BlendMode::Multiply},
      {"idiv", BlendMode::ColorBurn},   {"lbrn", BlendMode::LinearBurn},
      {"dkCl", BlendMode::DarkerColor}, {"lite", BlendMode::Lighten},
      {"scrn", BlendMode::Screen},      {"div ", BlendMode::ColorDodge},
      {"lddg", BlendMode::LinearDodge}, {"lgCl", BlendMode::LighterColor},
      {"over", BlendMode::Overlay},     {"sLit", BlendMode::SoftLight},
      {"hLit", BlendMode::HardLight},   {"vLit", BlendMode::VividLight},
      {"lLit", BlendMode::LinearLight}, {"pLit", BlendMode::PinLight},
      {"hMix", BlendMode::HardMix},     {"diff", BlendMode::Difference},
      {"smud", BlendMode::Exclusion},   {"fsub", BlendMode::Subtract},
      {"fdiv", BlendMode::Divide},      {"hue ", BlendMode::Hue},
      {"sat ", BlendMode::Saturation},  {"colr", BlendMode::Color},
      {"lum ", BlendMode::Luminosity},
  };
  const std::string_view name(key.data(), key.size());
  for (const auto& m : kModes) {
    if (m.key == name) return m.mode;
  }
  return BlendMode::Normal;
}

}  // namespace psd
