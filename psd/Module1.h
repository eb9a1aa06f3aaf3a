// The PSD decoder: one driver, DecodePsd, and the steps it runs on one DecodeState.
//
// DecodePsd(fileName, target) opens the file read-only, takes the target's surface handle once,
// checks the header, builds the palette, passes over the image resources and then paints either
// the layers (ReadLayerRecords, PaintLayers) or the composite image (PaintComposite) into the
// surface. Whatever goes wrong ends in at most one call of target.ShowError; the document is
// closed before it. Nothing is returned and the file is never written.
#pragma once

#include <string>

#include "psd/DecodeState.h"
#include "psd/Target.h"

namespace psd {

void DecodePsd(const std::string& fileName, Target& target);

// Takes: the document at the first byte of the image data section. Leaves: the composite image
// painted from the surface's origin, when its colour mode and channel count have a rule.
void PaintComposite(DecodeState& state);

// Takes: the document at the layer count. Leaves: Layers and LayerCount filled, and the document
// at the first byte of the channel image data.
void ReadLayerRecords(DecodeState& state);

// Takes: the records and the document at the channel image data. Leaves: every layer that has a
// painting rule painted over the ones before it, the others passed over by their channel lengths,
// and the document after the last channel data consumed.
void PaintLayers(DecodeState& state);

}  // namespace psd
