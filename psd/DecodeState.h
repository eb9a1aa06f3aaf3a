// The working state of one decode, shared by the steps of DecodePsd; and the layer records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/ColorRef.h"
#include "canvas/Surface.h"
#include "psd/DecodePsd.h"
#include "psd/Document.h"
#include "psd/LayerSettings.h"
#include "psd/Target.h"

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

struct DecodeState {
  explicit DecodeState(psd::Target& target) : Target(target) {}

  psd::Target& Target;
  canvas::Dc Dc;
  int16_t Channels = 0;
  int32_t Height = 0;
  int32_t Width = 0;
  int16_t Depth = 0;
  int16_t ColorMode = 0;
  psd::Palette Palette;
  std::vector<LayerRecord> Layers;
  int32_t LayerCount = 0;

  // The open document, read front to back by every step.
  Document Doc;
  // Whether pictures are painted in bands or from whole planes.
  PlaneReading Reading = PlaneReading::Bands;
  // Whether layers are painted as stored, planes by position, without their settings.
  bool PlainLayers = false;
  // Set when memory the decode needed could not be had (planes, records, the read buffer); the
  // surface keeps a mark of its own for its tiles. Either ends the decode.
  bool outOfMemory = false;

  bool OutOfMemory() const {
    return outOfMemory || Doc.OutOfMemory() || Dc.surface().OutOfMemory();
  }
  // True once nothing more should be read or painted.
  bool Stopped() const { return Doc.EndedEarly() || Doc.Failed() || OutOfMemory(); }
};

}  // namespace psd
