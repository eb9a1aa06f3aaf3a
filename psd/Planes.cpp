/*
 * Holds the memory for a picture's planes, works out how many bytes planes and bands need, and
 * reads raw or packed rows into them. Sizes that would overflow are held at the largest value, so
 * comparisons with the file's remaining bytes or the picture limit still turn them away.
 */
#include "psd/Planes.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "psd/Limits.h"
#include "psd/UnpackRows.h"

namespace psd {

// Hands the block on for reuse only if it is within kKeptPlaneBytes and larger than the one
// already kept. In exact mode nothing is kept.
PlaneSet::~PlaneSet() {
  if (!canvas::PageMemory::kExact && memory_.size() <= static_cast<size_t>(kKeptPlaneBytes) &&
      memory_.size() > kept_.size()) {
    kept_ = std::move(memory_);
  }
}

bool PlaneSet::Allocate(int count, int64_t planeBytes) {
  // Callers must bound this product beforehand, as AllocatePicture does.
  const auto total = static_cast<size_t>(count * planeBytes);
  planeBytes_ = 0;
  if (memory_.size() < total || (canvas::PageMemory::kExact && memory_.size() != total)) {
    if (!canvas::PageMemory::kExact && kept_.size() >= total) {
      // A reused block still holds earlier samples, so readers must fill or clear each plane
      // whole.
      memory_ = std::move(kept_);
    } else {
      memory_ = canvas::PageMemory();
      kept_ = canvas::PageMemory();  // too small: let it go before the new one is mapped
      memory_ = source_.Take(std::max<size_t>(total, 1));
    }
  }
  if (!memory_) return false;
  planeBytes_ = planeBytes;
  return true;
}

namespace {

// a * b for non-negative values, held at the largest int64_t where it would overflow.
int64_t SaturatingProduct(int64_t a, int64_t b) {
  int64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<int64_t>::max() : product;
}

}  // namespace

int64_t RawBytes(int32_t width, int64_t rows) {
  return SaturatingProduct(width, rows);
}

int64_t MinPackBitsBytes(int32_t width, int64_t rows) {
  // Rounds up: with runs of at most 128 samples, a width of 300 needs 3. The 2 added below is the
  // row's byte count field.
  const int64_t runsPerRow = (int64_t{width} + kPackBitsMaxRun - 1) / kPackBitsMaxRun;
  return SaturatingProduct(rows, 2 + kPackBitsMinRunBytes * runsPerRow);
}

int32_t BandRows(int32_t width, int planeCount, int32_t height) {
  const int64_t rowBytes = SaturatingProduct(std::max(width, 1), std::max(planeCount, 1));
  // At least one row, even when a single row exceeds kBandBytes.
  return static_cast<int32_t>(std::clamp<int64_t>(kBandBytes / rowBytes, 1, std::max(height, 1)));
}

int64_t BandBytes(int32_t width, int planeCount) {
  const int32_t rows = BandRows(width, planeCount, std::numeric_limits<int32_t>::max());
  return SaturatingProduct(SaturatingProduct(width, planeCount), rows);
}

bool PlanesFit(DecodeState& state, int32_t compression, int32_t width, int64_t rows) {
  // A lower bound only: passing it does not promise that the rows are complete.
  const int64_t least = compression == 0 ? RawBytes(width, rows) : MinPackBitsBytes(width, rows);
  if (least <= state.Doc.Remaining()) return true;
  return state.Stop(Stop::EndsEarly);
}

bool AllocatePicture(DecodeState& state, PlaneSet& planes, int count, int32_t width,
                     int32_t height) {
  const int64_t planeBytes = int64_t{width} * height;
  const int64_t total = SaturatingProduct(planeBytes, count);
  if (total <= kMaxPictureBytes && planes.Allocate(count, planeBytes)) return true;
  return state.Stop(Stop::OutOfMemory);
}

int64_t ReadRows(DecodeState& state, BoundedReader& in, int32_t compression, uint8_t* out,
                 int32_t width, int64_t rows) {
  if (compression == 0) {
    in.ReadBytes(out, RawBytes(width, rows));
    // Reports the whole plane as filled, so ReadPlane then clears nothing; a packed plane reports
    // what UnpackRows returns.
    return RawBytes(width, rows);
  }
  if (width < 1 || rows < 1) return 0;
  in.Skip(2 * rows);  // the row byte counts: rows are found by decoding
  return UnpackRows(in, &state.Target, out, width, rows, state.Vectors);
}

}  // namespace psd
