#include "psd/Bands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "psd/Limits.h"
#include "psd/UnpackRows.h"

namespace psd {

namespace {

// True when some pixel of the band's rows lands on the surface.
bool LandsOnSurface(const DecodeState& state, const Picture& band) {
  const canvas::Surface& surface = state.Dc.surface();
  const int64_t top = int64_t{band.originY} + band.firstRow;
  const int64_t left = band.originX;
  return top + band.height > 0 && top < surface.LimitHeight() && left + band.width > 0 &&
         left < surface.LimitWidth();
}

// The planes' runs, each read through its own window from band to band.
using PlaneReaders = std::array<std::optional<BoundedReader>, kMaxPlanes>;

// The band's rows of one plane, from top on, into out: what the file holds of them, and 0 past
// the plane's filled samples.
bool FillBand(DecodeState& state, const PlaneSource& source, BoundedReader* runs, int64_t band,
              int32_t top, int32_t rows, int32_t width, uint8_t* out) {
  const int64_t first = int64_t{top} * width;
  const int64_t count = int64_t{rows} * width;
  int64_t have = std::clamp<int64_t>(source.filled - first, 0, count);
  if (have > 0 && !source.packed) {
    // The file held these samples when it was opened.
    if (state.Doc.ReadAt(source.rawStart + first, out, have) < have) {
      return state.Stop(Stop::EndsEarly);
    }
  } else if (have > 0) {
    const auto b = static_cast<size_t>(band);
    runs->MoveTo(source.bandStarts[b], source.bandStarts[b + 1]);
    have = UnpackRows(*runs, nullptr, out, width, rows, state.Vectors);
  }
  std::memset(out + have, 0, static_cast<size_t>(count - have));
  return state.Status.Ok();
}

}  // namespace

BandRereader::BandRereader(DecodeState& state, const PlaneSource& source, int32_t width,
                           int32_t bandRows)
    : state_(state), source_(source), width_(width), bandRows_(bandRows) {
  window_.reset(new (std::nothrow) uint8_t[size_t(kBandWindowBytes)]);
  if (window_ != nullptr && source_.packed && !source_.bandStarts.empty()) {
    runs_.emplace(state.Doc, source_.bandStarts.front(), source_.bandStarts.back(), window_.get(),
                  kBandWindowBytes);
  }
}

bool BandRereader::Fill(int64_t band, int32_t rows, uint8_t* out) {
  return FillBand(state_, source_, runs_ ? &*runs_ : nullptr, band,
                  static_cast<int32_t>(band * bandRows_), rows, width_, out);
}

bool PaintsInBands(const DecodeState& state) {
  return state.Reading == PlaneReading::Bands && state.Doc.CanReadAt();
}

bool AllocateBand(DecodeState& state, Band& band, int count, int32_t width, int32_t bandRows) {
  const int64_t bytes = int64_t{count} * width * bandRows;
  band.rows = bandRows;
  band.windows.reset(new (std::nothrow) uint8_t[size_t(count) * size_t(kBandWindowBytes)]);
  if (bytes <= kMaxPictureBytes && band.windows != nullptr &&
      band.planes.Allocate(count, int64_t{width} * bandRows)) {
    return true;
  }
  return state.Stop(Stop::OutOfMemory);
}

bool PaintBands(DecodeState& state, const PixelRule& rule, const Picture& picture,
                const std::vector<PlaneSource>& sources, Band& band) {
  return PaintBandsWith(state, rule.planeCount, picture, sources, band,
                        [&](const Picture& rows) { return PaintPicture(state, rule, rows); });
}

bool PaintBandsWith(DecodeState& state, int planeCount, const Picture& picture,
                    const std::vector<PlaneSource>& sources, Band& band,
                    const std::function<bool(const Picture&)>& paint) {
  PlaneReaders readers;
  for (int k = 0; k < planeCount; ++k) {
    const PlaneSource& source = sources[static_cast<size_t>(k)];
    if (source.packed && !source.bandStarts.empty()) {
      readers[static_cast<size_t>(k)].emplace(state.Doc, source.bandStarts.front(),
                                              source.bandStarts.back(), band.Window(k),
                                              kBandWindowBytes);
    }
  }
  int64_t b = 0;
  for (int64_t top = 0; top < picture.height; top += band.rows, ++b) {
    Picture rows = picture;
    rows.planes = &band.planes;
    rows.height = static_cast<int32_t>(std::min<int64_t>(band.rows, picture.height - top));
    rows.firstRow = static_cast<int32_t>(top);
    if (LandsOnSurface(state, rows)) {
      for (int k = 0; k < planeCount; ++k) {
        auto& runs = readers[static_cast<size_t>(k)];
        if (!FillBand(state, sources[static_cast<size_t>(k)], runs ? &*runs : nullptr, b,
                      rows.firstRow, rows.height, picture.width, band.planes.Plane(k))) {
          return false;
        }
      }
    }
    if (!paint(rows)) return false;
  }
  return true;
}

}  // namespace psd
