// Reading a layer's channels, for both ways of painting layers: as Plain Layers paints them (by
// the colour mode and channel count) and with their settings (by channel id). Each returns false
// once the decode has stopped.
#pragma once

#include <cstdint>

#include "psd/Bands.h"
#include "psd/DecodeState.h"

namespace psd {

// The width and height of a layer's planes.
struct Size {
  int32_t width;
  int32_t height;
};

// Moves the document past every channel of the layer by its length.
bool PassOver(DecodeState& state, const LayerRecord& layer);

// Layers of an indexed document have the document's size; the others their own rectangle, which
// must have a positive width and height.
bool HasPixels(const DecodeState& state, const LayerRecord& layer);

// Reads one plane by its own compression field, then moves to the end of its channel's data as the
// channel's length declares: forward over bytes the plane left (a trailing no-op run, padding), or
// back over bytes it took from the next channel (a mask with a rectangle of its own, ZIP data read
// as PackBits). The plane keeps what it read.
bool ReadPlane(DecodeState& state, const ChannelInfo& channel, Size size, uint8_t* plane);

// The same plane found for painting in bands: where its samples lie (raw) or where the runs of
// each band's rows begin (PackBits), and how many of its samples the file holds; the document then
// moved to the channel's end as ReadPlane moves it.
bool FindPlane(DecodeState& state, const ChannelInfo& channel, Size size, Band& band,
               PlaneSource& source);

// One layer painted by the rule of its colour mode and channel count, planes by position.
bool PaintPlainLayer(DecodeState& state, const LayerRecord& layer);

// Every layer painted with its settings: channels by id, masks, hidden layers and groups, blend
// modes, clipping and fill opacity (psd/PaintLayerSettings.cpp).
bool PaintLayersWithSettings(DecodeState& state);

}  // namespace psd
