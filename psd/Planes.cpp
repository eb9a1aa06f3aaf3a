#include "psd/Planes.h"

#include <new>

#include "psd/Limits.h"
#include "psd/UnpackRows.h"

namespace psd {

bool PlaneSet::Allocate(int count, int64_t planeBytes) {
  bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(count * planeBytes)]);
  planeBytes_ = bytes_ != nullptr ? planeBytes : 0;
  return bytes_ != nullptr;
}

int64_t RawBytes(int32_t width, int64_t rows) {
  return int64_t{width} * rows;
}

int64_t MinPackBitsBytes(int32_t width, int64_t rows) {
  const int64_t runsPerRow = (int64_t{width} + kPackBitsMaxRun - 1) / kPackBitsMaxRun;
  return rows * (2 + kPackBitsMinRunBytes * runsPerRow);
}

bool PlanesFit(Document& doc, int32_t compression, int32_t width, int64_t rows) {
  const int64_t least = compression == 0 ? RawBytes(width, rows) : MinPackBitsBytes(width, rows);
  if (least <= doc.Remaining()) return true;
  doc.MarkEndedEarly();
  return false;
}

bool AllocatePicture(DecodeState& state, PlaneSet& planes, int count, int32_t width,
                     int32_t height) {
  const int64_t planeBytes = int64_t{width} * height;
  const int64_t total = planeBytes * count;
  if (total <= kMaxPictureBytes && planes.Allocate(count, planeBytes)) return true;
  state.tooLarge = TooLarge{total};
  return false;
}

void ReadRows(DecodeState& state, int32_t compression, uint8_t* out, int32_t width, int64_t rows) {
  if (compression == 0) {
    state.Doc.ReadBytes(out, RawBytes(width, rows));
  } else {
    UnpackRows(state.Doc, state.Target, out, width, rows);
  }
}

}  // namespace psd
