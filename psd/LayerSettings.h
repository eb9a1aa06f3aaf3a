// What a layer record says beyond its rectangle, channels and opacity, as the layers are painted
// with their settings: the masks of its layer mask data, and the blocks of its additional layer
// information that change its picture (the group it opens or closes, its fill opacity).
#pragma once

#include <array>
#include <cstdint>

#include "canvas/BlendModes.h"
#include "psd/Document.h"

namespace psd {

// The rectangle and default colour of a mask plane: channel -2 (the layer mask) or -3 (the real
// user mask, which Photoshop stores beside a vector mask). Outside its rectangle a mask has its
// default colour. The rectangle is in document coordinates (the obsolete "relative to layer" flag
// is not followed).
struct MaskData {
  bool present = false;
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  uint8_t defaultColour = 0;
  uint8_t flags = 0;

  static constexpr uint8_t kDisabled = 0x02;
  bool Enabled() const { return present && (flags & kDisabled) == 0; }
};

// The section divider setting of a record (lsct, or lsdk): a group's record, or the divider that
// bounds it from below.
enum class SectionType : uint8_t { None = 0, OpenGroup = 1, ClosedGroup = 2, BoundingDivider = 3 };

struct LayerSettings {
  MaskData layerMask;     // channel -2
  MaskData realUserMask;  // channel -3
  SectionType section = SectionType::None;
  uint8_t fillOpacity = 255;  // iOpa
};

// Reads a record's extra data of `length` bytes from the document's position on: the layer mask
// data, the blending ranges and the name passed over, then the additional layer information
// blocks. Nothing is read beyond the declared length or the end of the file; a block that claims
// more than is left is read as far as it goes. Leaves the document where the extra data ends, as
// passing it over would.
void ReadExtraData(Document& doc, int64_t length, LayerSettings& settings);

// The mode a blend key names; normal for norm, pass (a group's pass-through), diss (dissolve,
// painted as normal) and every key it does not know.
canvas::BlendMode BlendModeOfKey(const std::array<char, 4>& key);

}  // namespace psd
