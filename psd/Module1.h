// The steps a Decoder runs on one DecodeState, for the decoder's own files: the layers
// (ReadLayerRecords, PaintLayers) or the composite image (PaintComposite). The program outside the
// decoder includes psd/DecodePsd.h instead. Each returns false when the decode has stopped (the
// state's status says why).
#pragma once

#include "psd/DecodePsd.h"
#include "psd/DecodeState.h"

namespace psd {

// Takes: the document at the first byte of the image data section. Leaves: the composite image
// painted from the surface's origin, when its colour mode and channel count have a rule.
[[nodiscard]] bool PaintComposite(DecodeState& state);

// Takes: the document at the layer count. Leaves: Layers and LayerCount filled, and the document
// at the first byte of the channel image data.
[[nodiscard]] bool ReadLayerRecords(DecodeState& state);

// Takes: the records and the document at the channel image data. Leaves: every layer that has a
// painting rule painted over the ones before it, the others passed over by their channel lengths,
// and the document after the last channel data consumed.
[[nodiscard]] bool PaintLayers(DecodeState& state);

}  // namespace psd
