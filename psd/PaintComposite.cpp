// The composite image: one compression field for all planes, then the planes one after the
// other, painted from the surface's origin.
#include <algorithm>
#include <optional>

#include "psd/Limits.h"
#include "psd/Module1.h"
#include "psd/PaintPicture.h"
#include "psd/PaintingRules.h"
#include "psd/Planes.h"

namespace psd {

namespace {

// Raw planes of a regular file, read a band of rows at a time: the band's rows of every plane,
// each from where the file holds it, then those rows painted while they are still in the cache;
// the planes are never held whole, nor copied to memory and read back. PlanesFit has made sure
// that the file holds every plane, so the pixels, their order and the refresh cadence (a band is
// a whole number of 32-row steps) are those of reading all the planes first.
void PaintRawBands(DecodeState& state, const PixelRule& rule) {
  Document& doc = state.Doc;
  const int64_t planeBytes = int64_t{state.Width} * state.Height;
  const int64_t total = planeBytes * rule.planeCount;
  const int64_t rowBytes = int64_t{state.Width} * rule.planeCount;
  const int64_t steps = std::max<int64_t>(1, kRawBandBytes / (rowBytes * kRefreshRows));
  const auto bandRows = static_cast<int32_t>(std::min<int64_t>(steps * kRefreshRows, state.Height));
  PlaneSet band;
  if (total > kMaxPictureBytes ||
      !band.Allocate(rule.planeCount, state.Width * int64_t{bandRows})) {
    state.outOfMemory = true;
    return;
  }
  const int64_t start = doc.Position();
  for (int32_t top = 0; top < state.Height; top += bandRows) {
    const int32_t rows = std::min(bandRows, state.Height - top);
    for (int k = 0; k < rule.planeCount; ++k) {
      doc.ReadAt(start + k * planeBytes + int64_t{top} * state.Width, band.Plane(k),
                 int64_t{rows} * state.Width);
    }
    if (state.Stopped()) return;
    PaintPicture(state, rule, Picture{&band, state.Width, rows, 0, top, 255});
  }
  doc.Skip(total);
}

}  // namespace

void PaintComposite(DecodeState& state) {
  const std::optional<PixelRule> rule = CompositeRule(state.ColorMode, state.Channels);
  if (!rule || state.Width == 0 || state.Height == 0) return;

  const int32_t compression = state.Doc.ReadWord();
  const int64_t rows = int64_t{rule->planeCount} * state.Height;
  if (state.Stopped() || !PlanesFit(state.Doc, compression, state.Width, rows)) return;
  if (compression == 0 && state.Doc.CanReadAt()) {
    PaintRawBands(state, *rule);
    return;
  }

  PlaneSet planes;
  if (!AllocatePicture(state, planes, rule->planeCount, state.Width, state.Height)) return;
  ReadRows(state, compression, planes.Plane(0), state.Width, rows);
  if (state.Stopped()) return;

  PaintPicture(state, *rule, Picture{&planes, state.Width, state.Height, 0, 0, 255});
}

}  // namespace psd
