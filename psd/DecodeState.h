// The working state of one decode, shared by the steps of a Decoder; and the layer records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/ColorRef.h"
#include "canvas/PageMemory.h"
#include "canvas/Surface.h"
#include "psd/DecodePsd.h"
#include "psd/Document.h"
#include "psd/LayerSettings.h"
#include "psd/Status.h"
#include "psd/TargetCalls.h"
#include "psd/UnpackRows.h"

namespace psd {

enum ColorModes : int16_t { kGrayscale = 1, kIndexed = 2, kRgb = 3 };

// 256 colours from the colour-mode data, or empty when that section is empty.
using Palette = std::vector<canvas::ColorRef>;

struct ChannelInfo {
  int32_t Id = 0;
  int32_t Length = 0;
};

struct LayerRecord {
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Bottom = 0;
  int32_t Right = 0;
  int16_t ChannelCount = 0;
  std::array<char, 4> BlendSignature{};
  std::array<char, 4> BlendKey{};
  uint8_t Opacity = 0;
  uint8_t Clipping = 0;
  uint8_t Flags = 0;
  // One entry for every channel the record declares.
  std::vector<ChannelInfo> ChannelTable;
  // What the extra data says: masks, group, fill opacity.
  LayerSettings Settings;
};

// Where the planes' memory comes from, and the memory kept from one picture to the next (the
// decoder's).
struct PlaneMemory {
  canvas::PageSource& source;
  canvas::PageMemory& kept;
};

struct DecodeState {
  DecodeState(psd::Target& target, PlaneMemory planes, const DecodeOptions& options)
      : Target(target),
        Planes(planes),
        Reading(options.reading),
        Vectors(options.vectors),
        PlainLayers(options.plainLayers) {}

  TargetCalls Target;
  canvas::Dc Dc;
  // The header's fields, set by the header check and changed by no step after it.
  int16_t Channels = 0;
  int32_t Height = 0;
  int32_t Width = 0;
  int16_t Depth = 0;
  int16_t ColorMode = 0;
  psd::Palette Palette;
  std::vector<LayerRecord> Layers;
  int32_t LayerCount = 0;

  // Why the decode stopped, if it has: every step's one mark.
  psd::Status Status;
  // The open document, read front to back by every step.
  Document Doc{Status};
  // The planes' memory: the decoder's.
  PlaneMemory Planes;
  // Whether pictures are painted in bands or from whole planes, and with which vectors.
  PlaneReading Reading;
  psd::Vectors Vectors;
  // Whether layers are painted as stored, planes by position, without their settings.
  bool PlainLayers;

  // Ends the decode for `why` (the first cause stays); returns false, for `return state.Stop(..)`.
  bool Stop(psd::Stop why) { return Status.Set(why); }
  // True once nothing more should be read or painted.
  bool Stopped() const { return !Status.Ok(); }
};

}  // namespace psd
