// Reading a layer's channels, for both ways of painting layers: as Plain Layers paints them (by
// the colour mode and channel count) and with their settings (by channel id).
#pragma once

#include <cstdint>

#include "psd/Bands.h"
#include "psd/DecodeState.h"

namespace psd {

// Moves the document past every channel of the layer by its length.
void PassOver(Document& doc, const LayerRecord& layer);

// Layers of an indexed document have the document's size; the others their own rectangle, which
// must have a positive width and height.
bool HasPixels(const DecodeState& state, const LayerRecord& layer);

// Reads one plane of width x height by its own compression field, then moves to the end of its
// channel's data as the channel's length declares: forward over bytes the plane left (a trailing
// no-op run, padding), or back over bytes it took from the next channel (ZIP data read as
// PackBits). Only a channel that ends beyond the end of the file makes the document end early; a
// plane that ran past the end inside a channel the file holds whole reads what lies past it as 0.
void ReadPlane(DecodeState& state, const ChannelInfo& channel, uint8_t* plane, int32_t width,
               int32_t height);

// The same plane found for painting in bands: where its samples lie (raw) or where the runs of
// each band's rows begin (PackBits), and how many of its samples the file holds; the document then
// moved to the channel's end as ReadPlane moves it.
void FindPlane(DecodeState& state, const ChannelInfo& channel, Band& band, PlaneSource& source,
               int32_t width, int32_t height);

// One layer painted by the rule of its colour mode and channel count, planes by position.
void PaintPlainLayer(DecodeState& state, const LayerRecord& layer);

// Every layer painted with its settings: channels by id, masks, hidden layers and groups, blend
// modes, clipping and fill opacity (psd/PaintLayerSettings.cpp).
void PaintLayersWithSettings(DecodeState& state);

}  // namespace psd
