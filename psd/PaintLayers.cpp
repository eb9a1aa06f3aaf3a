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

bool PassOver(DecodeState& state, const LayerRecord& layer) {
  for (const ChannelInfo& channel : layer.ChannelTable)
    state.Doc.Skip(channel.Length);
  return state.Status.Ok();
}

bool HasPixels(const DecodeState& state, const LayerRecord& layer) {
  const int64_t width = int64_t{layer.Right} - layer.Left;
  const int64_t height = int64_t{layer.Bottom} - layer.Top;
  if (state.ColorMode == kIndexed) {
    return width * height != 0 && state.Width != 0 && state.Height != 0;
  }
  return width > 0 && height > 0;
}

namespace {

// Where the channel's data ends, as its length declares, the compression field included. A
// channel that ends beyond the end of the file ends the decode early; inside one the file holds
// whole, a plane reads up to the end of the file, and 0 past it.
bool FindChannelEnd(DecodeState& state, const ChannelInfo& channel, int64_t& end) {
  end = state.Doc.Position() + channel.Length;
  if (end > state.Doc.Size()) return state.Stop(Stop::EndsEarly);
  return true;
}

// The compression field at the start of the channel's data.
int32_t ReadCompression(BoundedReader& in) {
  const int32_t high = in.ReadByte();
  return high * 256 + in.ReadByte();
}

}  // namespace

// Reads one plane by its own compression field, then moves to the end of its channel's data as the
// channel's length declares: forward over bytes the plane left (a trailing no-op run, padding), or
// back over bytes it took from the next channel (a mask with a rectangle of its own, ZIP data read
// as PackBits). The plane keeps what it read.
bool ReadPlane(DecodeState& state, const ChannelInfo& channel, Size size, uint8_t* plane) {
  int64_t channelEnd;
  if (!FindChannelEnd(state, channel, channelEnd)) return false;
  const int64_t planeBytes = RawBytes(size.width, size.height);
  {
    BoundedReader in(state.Doc);
    const int32_t compression = ReadCompression(in);
    const int64_t filled = ReadRows(state, in, compression, plane, size.width, size.height);
    std::memset(plane + filled, 0, static_cast<size_t>(planeBytes - filled));
  }
  state.Doc.MoveTo(channelEnd);
  return state.Status.Ok();
}

// The same plane found for painting in bands: where its samples lie (raw) or where the runs of
// each band's rows begin (PackBits, pumping the events as the unpacker does), and how many of its
// samples the file holds; the document then moved to the channel's end as ReadPlane moves it.
bool FindPlane(DecodeState& state, const ChannelInfo& channel, Size size, Band& band,
               PlaneSource& source) {
  Document& doc = state.Doc;
  int64_t channelEnd;
  if (!FindChannelEnd(state, channel, channelEnd)) return false;
  int32_t compression;
  {
    BoundedReader in(doc);
    compression = ReadCompression(in);
  }
  const int64_t planeBytes = RawBytes(size.width, size.height);
  source.packed = compression != 0;
  if (!source.packed) {
    source.rawStart = doc.Position();
    source.filled = std::clamp<int64_t>(doc.Size() - source.rawStart, 0, planeBytes);
  } else {
    source.filled = FindRows(doc, state.Target, size.width, size.height, size.height, band.rows,
                             band.Window(0), source.bandStarts)
                        .filled;
  }
  doc.MoveTo(channelEnd);
  return state.Status.Ok();
}

namespace {

bool PaintLayerBands(DecodeState& state, const LayerRecord& layer, const PixelRule& rule,
                     const Picture& picture) {
  const Size size{picture.width, picture.height};
  Band band(state.Planes);
  const int32_t bandRows = BandRows(size.width, rule.planeCount, size.height);
  if (!AllocateBand(state, band, rule.planeCount, size.width, bandRows)) return false;
  std::vector<PlaneSource> sources(static_cast<size_t>(rule.planeCount));
  for (int k = 0; k < rule.planeCount; ++k) {
    if (!FindPlane(state, layer.ChannelTable[k], size, band, sources[static_cast<size_t>(k)])) {
      return false;
    }
  }
  return PaintBands(state, rule, picture, sources, band);
}

}  // namespace

bool PaintPlainLayer(DecodeState& state, const LayerRecord& layer) {
  const std::optional<PixelRule> rule = LayerRule(state.ColorMode, layer.ChannelCount);
  if (!rule || !HasPixels(state, layer)) return PassOver(state, layer);
  const bool documentSized = state.ColorMode == kIndexed;
  const Size size = documentSized ? Size{state.Width, state.Height}
                                  : Size{layer.Right - layer.Left, layer.Bottom - layer.Top};

  // Each plane takes at least its compression field and the smaller of its raw and packed sizes.
  const int64_t leastPerPlane =
      2 + std::min(RawBytes(size.width, size.height), MinPackBitsBytes(size.width, size.height));
  if (leastPerPlane * rule->planeCount > state.Doc.Remaining()) {
    return state.Stop(Stop::EndsEarly);
  }
  // Offsets are the edges taken modulo 65536 into -32768..32767.
  const int32_t originX = documentSized ? 0 : static_cast<int16_t>(layer.Left);
  const int32_t originY = documentSized ? 0 : static_cast<int16_t>(layer.Top);
  PlaneSet planes(state.Planes);
  const Picture picture{&planes, size.width, size.height, originX, originY, layer.Opacity};
  if (PaintsInBands(state)) return PaintLayerBands(state, layer, *rule, picture);

  if (!AllocatePicture(state, planes, rule->planeCount, size.width, size.height)) return false;
  for (int k = 0; k < rule->planeCount; ++k) {
    if (!ReadPlane(state, layer.ChannelTable[k], size, planes.Plane(k))) return false;
  }
  return PaintPicture(state, *rule, picture);
}

bool PaintLayers(DecodeState& state) {
  if (!state.PlainLayers) return PaintLayersWithSettings(state);
  for (const LayerRecord& layer : state.Layers) {
    if (!PaintPlainLayer(state, layer)) return false;
  }
  return true;
}

}  // namespace psd
