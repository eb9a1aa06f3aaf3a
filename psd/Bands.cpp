/*
 * Walks a picture from top to bottom in bands, fills each plane's rows from the file and passes
 * them to a paint callback. PackBits planes are unpacked into the band's own planes, while raw
 * planes are painted straight from their read window, which may serve several bands before it is
 * refilled. BandRereader fills single bands of one plane by the same two helpers, but copies the
 * rows out. The band height must be the one that bandStarts was built with, and every failure ends
 * the walk with false.
 */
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
  // Widened to 64 bits so that the sums cannot overflow. With originY -100 and bands of 32 rows,
  // the band at row 64 spans -36 to -4 and is skipped; the next spans -4 to 28 and lands.
  const int64_t top = int64_t{band.originY} + band.firstRow;
  const int64_t left = band.originX;
  return top + band.height > 0 && top < surface.LimitHeight() && left + band.width > 0 &&
         left < surface.LimitWidth();
}

// The planes' runs, each read through its own window from band to band.
using PlaneReaders = std::array<std::optional<BoundedReader>, kMaxPlanes>;

// The band's rows of a PackBits plane, from top on, into out: what the file holds of them, and 0
// past the plane's filled samples.
bool FillPackedBand(DecodeState& state, const PlaneSource& source, BoundedReader* runs,
                    int64_t band, int32_t top, int32_t rows, int32_t width, uint8_t* out) {
  const int64_t first = int64_t{top} * width;
  const int64_t count = int64_t{rows} * width;
  // With width 100, top 2, rows 2 and 250 filled samples, first is 200, count is 200 and have is
  // 50. A band wholly past the filled samples gives 0, and runs, which may be null, is then not
  // touched.
  int64_t have = std::clamp<int64_t>(source.filled - first, 0, count);
  if (have > 0) {
    const auto b = static_cast<size_t>(band);
    runs->MoveTo(source.bandStarts[b], source.bandStarts[b + 1]);
    // The number of samples unpacked replaces the estimate, so whatever the runs fall short of is
    // zeroed below.
    have = UnpackRows(*runs, nullptr, out, width, rows, state.Vectors);
  }
  std::memset(out + have, 0, static_cast<size_t>(count - have));
  return state.Status.Ok();
}

// Samples first to first + count of a raw plane of planeSamples samples, in its window of
// windowBytes: read when the window does not hold them all, from first on as many as the window
// takes (the rest of the plane at its end), 0 past the plane's filled samples. Null when the
// decode has stopped.
const uint8_t* RawSamples(DecodeState& state, const PlaneSource& source, uint8_t* window,
                          int64_t windowBytes, int64_t planeSamples, int64_t first, int64_t count,
                          RawHeld& held) {
  // Bands asked for in rising order are mostly served from the window. With a window of 1200
  // samples, bands of 300 and a plane of 1500, the first call reads bands 0 to 3 and band 4 reads
  // the last 300.
  if (first < held.first || first + count > held.first + held.count) {
    const int64_t take = std::min(windowBytes, planeSamples - first);
    const int64_t have = std::clamp<int64_t>(source.filled - first, 0, take);
    // Holds nothing until the read has succeeded, because the window's old samples are about to be
    // overwritten.
    held = RawHeld{first, 0};
    // The file held these samples when it was opened.
    if (have > 0 && state.Doc.ReadAt(source.rawStart + first, window, have) < have) {
      state.Stop(Stop::EndsEarly);
    }
    if (state.Stopped()) return nullptr;
    std::memset(window + have, 0, static_cast<size_t>(take - have));
    held.count = take;
  }
  // Points into the window, so it is good only until a later call refills it.
  return window + (first - held.first);
}

}  // namespace

int64_t RawWindowBytes(int32_t width, int32_t bandRows) {
  // At least 1, so that a picture of no width does not divide by zero.
  const int64_t bandBytes = std::max<int64_t>(int64_t{width} * bandRows, 1);
  // Rounds up to whole bands: if kBandWindowBytes were 1000 and a band 300 bytes, the window would
  // be 1200.
  return (kBandWindowBytes + bandBytes - 1) / bandBytes * bandBytes;
}

BandRereader::BandRereader(DecodeState& state, const PlaneSource& source, int32_t width,
                           int32_t height, int32_t bandRows)
    : state_(state),
      source_(source),
      width_(width),
      height_(height),
      bandRows_(bandRows),
      windowBytes_(RawWindowBytes(width, bandRows)) {
  // A failed allocation does not stop the decode; it only leaves Ready() false, and Fill must not
  // be called then.
  window_.reset(new (std::nothrow) uint8_t[size_t(windowBytes_)]);
  if (window_ != nullptr && source_.packed && !source_.bandStarts.empty()) {
    // The reader works inside window_, which a packed plane uses for nothing else.
    runs_.emplace(state.Doc, source_.bandStarts.front(), source_.bandStarts.back(), window_.get(),
                  kBandWindowBytes);
  }
}

bool BandRereader::Fill(int64_t band, int32_t rows, uint8_t* out) {
  const auto top = static_cast<int32_t>(band * bandRows_);
  if (source_.packed) {
    return FillPackedBand(state_, source_, runs_ ? &*runs_ : nullptr, band, top, rows, width_, out);
  }
  const int64_t count = int64_t{rows} * width_;
  const uint8_t* samples =
      RawSamples(state_, source_, window_.get(), windowBytes_, int64_t{width_} * height_,
                 int64_t{top} * width_, count, raw_);
  if (samples == nullptr) return false;
  // Copied because the next refill overwrites the window, while out belongs to the caller.
  std::memcpy(out, samples, static_cast<size_t>(count));
  return true;
}

bool PaintsInBands(const DecodeState& state) {
  return state.Reading == PlaneReading::Bands && state.Doc.CanReadAt();
}

bool AllocateBand(DecodeState& state, Band& band, int count, int32_t width, int32_t bandRows) {
  const int64_t bytes = int64_t{count} * width * bandRows;
  band.rows = bandRows;
  band.windowBytes = RawWindowBytes(width, bandRows);
  band.windows.reset(new (std::nothrow) uint8_t[size_t(count) * size_t(band.windowBytes)]);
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
  // Each starts with a count of 0, so the first band of a raw plane always reads.
  std::array<RawHeld, kMaxPlanes> held;
  const int64_t planeSamples = int64_t{picture.width} * picture.height;
  int64_t b = 0;
  for (int64_t top = 0; top < picture.height; top += band.rows, ++b) {
    Picture rows = picture;
    // This copy describes one band, whose samples are found through bandPlanes instead.
    rows.planes = nullptr;
    // The last band may be shorter: 100 rows in bands of 32 end with one of 4.
    rows.height = static_cast<int32_t>(std::min<int64_t>(band.rows, picture.height - top));
    rows.firstRow = static_cast<int32_t>(top);
    for (int k = 0; k < planeCount; ++k)
      rows.bandPlanes[static_cast<size_t>(k)] = band.planes.Plane(k);
    // Skipping is harmless to later bands, since packed runs are found by band index and raw
    // samples by offset.
    if (LandsOnSurface(state, rows)) {
      for (int k = 0; k < planeCount; ++k) {
        const auto at = static_cast<size_t>(k);
        const PlaneSource& source = sources[at];
        if (source.packed) {
          if (!FillPackedBand(state, source, readers[at] ? &*readers[at] : nullptr, b,
                              rows.firstRow, rows.height, picture.width, band.planes.Plane(k))) {
            return false;
          }
        } else {
          // Replaces the band plane with a pointer into the window, which spares a copy; it is set
          // anew for each band.
          rows.bandPlanes[at] =
              RawSamples(state, source, band.Window(k), band.windowBytes, planeSamples,
                         top * picture.width, int64_t{rows.height} * picture.width, held[at]);
          if (rows.bandPlanes[at] == nullptr) return false;
        }
      }
    }
    // Called for skipped bands too, whose planes hold no samples of theirs, so that the painter
    // still sees every row go by.
    if (!paint(rows)) return false;
  }
  return true;
}

}  // namespace psd
