// Plane buffers: sizing them with overflow in mind, refusing what the file cannot hold before
// allocating, and filling them raw or through the PackBits unpacker.
#pragma once

#include <cstdint>
#include <memory>

#include "canvas/PageMemory.h"
#include "psd/BoundedReader.h"
#include "psd/DecodeState.h"

namespace psd {

// Planes of equal size, one after the other in one allocation from the decoder's page source. The
// memory of the planes of one picture is kept for the next in the decoder's kept memory (up to
// kKeptPlaneBytes), so that the pictures of a document and the documents after it are read into
// pages that are already mapped.
class PlaneSet {
 public:
  explicit PlaneSet(PlaneMemory memory) : source_(memory.source), kept_(memory.kept) {}
  PlaneSet(const PlaneSet&) = delete;
  PlaneSet& operator=(const PlaneSet&) = delete;
  ~PlaneSet();

  int64_t PlaneBytes() const { return planeBytes_; }
  uint8_t* Plane(int k) const { return memory_.data() + k * planeBytes_; }
  bool Allocate(int count, int64_t planeBytes);

 private:
  canvas::PageSource& source_;
  canvas::PageMemory& kept_;
  canvas::PageMemory memory_;
  int64_t planeBytes_ = 0;
};

// The fewest bytes that `rows` rows of `width` samples take in the file: raw, or as PackBits
// (a row byte count each, and at least one two-byte run for every 128 samples of a row).
int64_t RawBytes(int32_t width, int64_t rows);
int64_t MinPackBitsBytes(int32_t width, int64_t rows);

// Rows of a picture read and painted as one band: about kBandBytes of its planes, at least one
// row, at most the picture's height; and the bytes of such a band.
int32_t BandRows(int32_t width, int planeCount, int32_t height);
int64_t BandBytes(int32_t width, int planeCount);

// True when the bytes left in the document can hold `rows` rows of the given compression (the
// compression field already read). Otherwise the decode ends early.
[[nodiscard]] bool PlanesFit(DecodeState& state, int32_t compression, int32_t width, int64_t rows);

// Allocates `count` planes of width x height bytes for one picture, or stops the decode as out of
// memory and returns false. Planes of more than kMaxPictureBytes are not even tried.
[[nodiscard]] bool AllocatePicture(DecodeState& state, PlaneSet& planes, int count, int32_t width,
                                   int32_t height);

// Fills `rows` rows of `width` bytes at `out` from `in`: one raw read when the compression field
// is 0, PackBits (the row byte-count table, then the runs) for any other value. Returns the bytes
// filled from `out` on: all of them, or fewer when the unpacker stopped where `in` was exhausted
// (a raw read fills what lies past it with 0).
int64_t ReadRows(DecodeState& state, BoundedReader& in, int32_t compression, uint8_t* out,
                 int32_t width, int64_t rows);

}  // namespace psd
