// The composite image: one compression field for all planes, then the planes one after the
// other, painted from the surface's origin.
#include <optional>
#include <vector>

#include "psd/Bands.h"
#include "psd/Module1.h"
#include "psd/PaintPicture.h"
#include "psd/PaintingRules.h"
#include "psd/Planes.h"
#include "psd/UnpackRows.h"

namespace psd {

namespace {

// The planes a band at a time. Raw planes lie one after the other, and PlanesFit has made sure
// that the file holds them. PackBits planes are one tall plane of runs, walked first by FindRows:
// it pumps the events as the unpacker does, and finds where each band's rows begin, or that the
// file ends inside them, in which case nothing is painted, as with whole planes.
bool PaintCompositeBands(DecodeState& state, const PixelRule& rule, int32_t compression) {
  Document& doc = state.Doc;
  const int32_t width = state.Width;
  const int32_t height = state.Height;
  Band band(state.Planes);
  const int32_t bandRows = BandRows(width, rule.planeCount, height);
  if (!AllocateBand(state, band, rule.planeCount, width, bandRows)) return false;

  const int64_t planeBytes = int64_t{width} * height;
  std::vector<PlaneSource> sources(static_cast<size_t>(rule.planeCount));
  if (compression == 0) {
    const int64_t start = doc.Position();
    for (int k = 0; k < rule.planeCount; ++k) {
      sources[static_cast<size_t>(k)] = PlaneSource{false, start + k * planeBytes, {}, planeBytes};
    }
    doc.Skip(planeBytes * rule.planeCount);
  } else {
    const int64_t rows = int64_t{rule.planeCount} * height;
    std::vector<int64_t> starts;
    const FoundRows found =
        FindRows(doc, state.Target, width, rows, height, bandRows, band.Window(0), starts);
    if (found.exhausted || found.filled < rows * width) return state.Stop(Stop::EndsEarly);
    if (state.Stopped()) return false;
    const size_t bands = (starts.size() - 1) / sources.size();
    for (size_t k = 0; k < sources.size(); ++k) {
      PlaneSource& source = sources[k];
      source.packed = true;
      source.bandStarts.assign(starts.begin() + static_cast<std::ptrdiff_t>(k * bands),
                               starts.begin() + static_cast<std::ptrdiff_t>((k + 1) * bands + 1));
      source.filled = planeBytes;
    }
  }
  if (state.Stopped()) return false;
  return PaintBands(state, rule, Picture{nullptr, width, height, 0, 0, 255}, sources, band);
}

}  // namespace

bool PaintComposite(DecodeState& state) {
  const std::optional<PixelRule> rule = CompositeRule(state.ColorMode, state.Channels);
  if (!rule || state.Width == 0 || state.Height == 0) return true;

  const int32_t compression = state.Doc.ReadWord();
  const int64_t rows = int64_t{rule->planeCount} * state.Height;
  if (state.Stopped() || !PlanesFit(state, compression, state.Width, rows)) return false;
  if (PaintsInBands(state)) return PaintCompositeBands(state, *rule, compression);

  PlaneSet planes(state.Planes);
  if (!AllocatePicture(state, planes, rule->planeCount, state.Width, state.Height)) return false;
  {
    BoundedReader in(state.Doc);
    ReadRows(state, in, compression, planes.Plane(0), state.Width, rows);
    if (in.Exhausted()) return state.Stop(Stop::EndsEarly);
  }
  if (state.Stopped()) return false;
  return PaintPicture(state, *rule, Picture{&planes, state.Width, state.Height, 0, 0, 255});
}

}  // namespace psd
