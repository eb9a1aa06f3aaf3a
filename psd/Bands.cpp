#include "psd/Bands.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "psd/Limits.h"
#include "psd/UnpackRows.h"

namespace psd {

bool LandsOnSurface(const DecodeState& state, const Picture& band) {
  const canvas::Surface& surface = state.Dc.surface();
  const int64_t top = int64_t{band.originY} + band.firstRow;
  const int64_t left = band.originX;
  return top + band.height > 0 && top < surface.LimitHeight() && left + band.width > 0 &&
         left < surface.LimitWidth();
}

namespace {

// The band's rows of one plane, from top on, into out: what the file holds of them, and 0 past
// the plane's filled samples.
void FillBand(Document& doc, const PlaneSource& source, int64_t band, int32_t top, int32_t rows,
              int32_t width, uint8_t* window, uint8_t* out) {
  const int64_t first = int64_t{top} * width;
  const int64_t count = int64_t{rows} * width;
  int64_t have = std::clamp<int64_t>(source.filled - first, 0, count);
  if (have > 0 && !source.packed) {
    doc.ReadAt(source.rawStart + first, out, have);
  } else if (have > 0) {
    have = UnpackSpan(doc, source.bandStarts[static_cast<size_t>(band)],
                      source.bandStarts[static_cast<size_t>(band) + 1], window, kBandWindowBytes,
                      out, width, rows);
  }
  std::memset(out + have, 0, static_cast<size_t>(count - have));
}

}  // namespace

void FillBandPlanes(DecodeState& state, const std::vector<PlaneSource>& sources, int count,
                    int64_t bandIndex, const Picture& rows, int32_t width, Band& band) {
  for (int k = 0; k < count; ++k) {
    FillBand(state.Doc, sources[static_cast<size_t>(k)], bandIndex, rows.firstRow, rows.height,
             width, band.window.get(), band.planes.Plane(k));
  }
}

bool PaintsInBands(const DecodeState& state) {
  return state.Reading == PlaneReading::Bands && state.Doc.CanReadAt();
}

bool AllocateBand(DecodeState& state, Band& band, int count, int32_t width, int32_t bandRows) {
  const int64_t bytes = int64_t{count} * width * bandRows;
  band.rows = bandRows;
  band.window.reset(new (std::nothrow) uint8_t[kBandWindowBytes]);
  if (bytes <= kMaxPictureBytes && band.window != nullptr &&
      band.planes.Allocate(count, int64_t{width} * bandRows)) {
    return true;
  }
  state.outOfMemory = true;
  return false;
}

void PaintBands(DecodeState& state, const PixelRule& rule, const Picture& picture,
                const std::vector<PlaneSource>& sources, Band& band) {
  int64_t b = 0;
  for (int64_t top = 0; top < picture.height; top += band.rows, ++b) {
    Picture rows = picture;
    rows.planes = &band.planes;
    rows.height = static_cast<int32_t>(std::min<int64_t>(band.rows, picture.height - top));
    rows.firstRow = static_cast<int32_t>(top);
    if (LandsOnSurface(state, rows)) {
      for (int k = 0; k < rule.planeCount; ++k) {
        FillBand(state.Doc, sources[static_cast<size_t>(k)], b, rows.firstRow, rows.height,
                 picture.width, band.window.get(), band.planes.Plane(k));
      }
      if (state.Stopped()) return;
    }
    PaintPicture(state, rule, rows);
  }
}

}  // namespace psd
