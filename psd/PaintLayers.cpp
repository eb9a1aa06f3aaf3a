// The layers' channel image data, layer after layer in record order, each painted over the ones
// before it. Which plane means what follows from the colour mode and the channel count alone.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "psd/Bands.h"
#include "psd/LayerPlanes.h"
#include "psd/Module1.h"
#include "psd/PaintPicture.h"
#include "psd/PaintingRules.h"
#include "psd/Planes.h"
#include "psd/UnpackRows.h"

namespace psd {

void PassOver(Document& doc, const LayerRecord& layer) {
  for (const ChannelInfo& channel : layer.ChannelTable)
    doc.Skip(channel.Length);
}

bool HasPixels(const DecodeState& state, const LayerRecord& layer) {
  const int64_t width = int64_t{layer.Right} - layer.Left;
  const int64_t height = int64_t{layer.Bottom} - layer.Top;
  if (state.ColorMode == kIndexed) {
    return width * height != 0 && state.Width != 0 && state.Height != 0;
  }
  return width > 0 && height > 0;
}

// Where the channel's data ends, as its length declares, the compression field included; a channel
// that ends beyond the end of the file marks the document as ended early.
namespace {

int64_t ChannelEnd(Document& doc, const ChannelInfo& channel) {
  const int64_t end = doc.Position() + channel.Length;
  if (end > doc.Size()) doc.MarkEndedEarly();
  return end;
}

}  // namespace

// Reads one plane by its own compression field, then moves to the end of its channel's data as the
// channel's length declares: forward over bytes the plane left (a trailing no-op run, padding), or
// back over bytes it took from the next channel (a mask with a rectangle of its own, ZIP data read
// as PackBits). The plane keeps what it read. Only a channel that ends beyond the end of the file
// makes the document end early; a plane that ran past the end inside a channel the file holds whole
// reads what lies past it as 0.
void ReadPlane(DecodeState& state, const ChannelInfo& channel, uint8_t* plane, int32_t width,
               int32_t height) {
  Document& doc = state.Doc;
  const int64_t channelEnd = ChannelEnd(doc, channel);
  if (doc.EndedEarly()) return;
  const int32_t compression = doc.ReadWord();
  const int64_t planeBytes = RawBytes(width, height);
  const int64_t filled = ReadRows(state, compression, plane, width, height);
  if (doc.EndedEarly()) {
    std::memset(plane + filled, 0, static_cast<size_t>(planeBytes - filled));
    doc.ClearEndedEarly();
  }
  doc.MoveTo(channelEnd);
}

// The same plane found for painting in bands: where its samples lie (raw) or where the runs of
// each band's rows begin (PackBits, pumping the events as the unpacker does), and how many of its
// samples the file holds; the document then moved to the channel's end as ReadPlane moves it.
void FindPlane(DecodeState& state, const ChannelInfo& channel, Band& band, PlaneSource& source,
               int32_t width, int32_t height) {
  Document& doc = state.Doc;
  const int64_t channelEnd = ChannelEnd(doc, channel);
  if (doc.EndedEarly()) return;
  const int32_t compression = doc.ReadWord();
  const int64_t planeBytes = RawBytes(width, height);
  source.packed = compression != 0;
  if (!source.packed) {
    source.rawStart = doc.Position();
    source.filled = std::clamp<int64_t>(doc.Size() - source.rawStart, 0, planeBytes);
  } else {
    source.filled = FindRows(doc, state.Target, width, height, height, band.rows, band.window.get(),
                             source.bandStarts);
  }
  doc.ClearEndedEarly();
  doc.MoveTo(channelEnd);
}

namespace {

void PaintLayerBands(DecodeState& state, const LayerRecord& layer, const PixelRule& rule,
                     const Picture& picture) {
  Band band;
  const int32_t bandRows = BandRows(state.Width, rule.planeCount, state.Height);
  if (!AllocateBand(state, band, rule.planeCount, state.Width, bandRows)) return;
  std::vector<PlaneSource> sources(static_cast<size_t>(rule.planeCount));
  for (int k = 0; k < rule.planeCount && !state.Stopped(); ++k) {
    FindPlane(state, layer.ChannelTable[k], band, sources[static_cast<size_t>(k)], state.Width,
              state.Height);
  }
  if (state.Stopped()) return;
  PaintBands(state, rule, picture, sources, band);
}

}  // namespace

void PaintPlainLayer(DecodeState& state, const LayerRecord& layer) {
  const std::optional<PixelRule> rule = LayerRule(state.ColorMode, layer.ChannelCount);
  if (!rule || !HasPixels(state, layer)) {
    PassOver(state.Doc, layer);
    return;
  }
  const bool documentSized = state.ColorMode == kIndexed;
  if (!documentSized) {
    state.Width = layer.Right - layer.Left;
    state.Height = layer.Bottom - layer.Top;
  }

  // Each plane takes at least its compression field and the smaller of its raw and packed sizes.
  const int64_t leastPerPlane = 2 + std::min(RawBytes(state.Width, state.Height),
                                             MinPackBitsBytes(state.Width, state.Height));
  if (leastPerPlane * rule->planeCount > state.Doc.Remaining()) {
    state.Doc.MarkEndedEarly();
    return;
  }
  // Offsets are the edges taken modulo 65536 into -32768..32767.
  const int32_t originX = documentSized ? 0 : static_cast<int16_t>(layer.Left);
  const int32_t originY = documentSized ? 0 : static_cast<int16_t>(layer.Top);
  PlaneSet planes;
  const Picture picture{&planes, state.Width, state.Height, originX, originY, layer.Opacity};
  if (PaintsInBands(state)) {
    PaintLayerBands(state, layer, *rule, picture);
    return;
  }

  if (!AllocatePicture(state, planes, rule->planeCount, state.Width, state.Height)) return;
  for (int k = 0; k < rule->planeCount && !state.Stopped(); ++k) {
    ReadPlane(state, layer.ChannelTable[k], planes.Plane(k), state.Width, state.Height);
  }
  if (state.Stopped()) return;
  PaintPicture(state, *rule, picture);
}

void PaintLayers(DecodeState& state) {
  if (!state.PlainLayers) {
    PaintLayersWithSettings(state);
    return;
  }
  for (const LayerRecord& layer : state.Layers) {
    if (state.Stopped()) return;
    PaintPlainLayer(state, layer);
  }
}

}  // namespace psd
