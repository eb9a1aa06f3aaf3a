// Pictures painted a band of rows at a time: each band's rows of every plane read from where the
// file holds them, raw or PackBits, into a few rows of memory, and painted while they are still in
// the cache. The planes are never held whole, so a decode holds little beyond the surface.
//
// Takes: for every plane of a picture, where its rows lie in the file (PlaneSource: found before
// any pixel is painted, so that a picture that ends early is known to before it paints anything),
// the picture's rule and place, and band planes of bandRows rows. Leaves: the picture painted
// pixel for pixel, and refreshed and pumped row for row, as painting its whole planes paints it;
// the document's position where it was. A band none of whose pixels lands on the surface is not
// read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "psd/DecodeState.h"
#include "psd/PaintPicture.h"
#include "psd/Planes.h"

namespace psd {

struct PlaneSource {
  bool packed = false;
  // Raw: the file offset of the plane's first sample.
  int64_t rawStart = 0;
  // PackBits: where the runs of each band's rows begin (FindRows), and after the last where they
  // end.
  std::vector<int64_t> bandStarts;
  // The samples of the plane that its data fills, from the first on; those after it read as 0 (a
  // layer's plane that the file ends inside).
  int64_t filled = 0;
};

// True when the pictures of this decode are painted in bands: the caller has not asked for whole
// planes, and the file can be read at any offset.
bool PaintsInBands(const DecodeState& state);

// The memory of painting one picture in bands: its band planes of bandRows rows, and the window
// that its runs are read through (kBandWindowBytes).
struct Band {
  PlaneSet planes;
  int32_t rows = 0;
  std::unique_ptr<uint8_t[]> window;
};

// Allocates `count` band planes of bandRows x width bytes and the window, or marks the decode as
// out of memory and returns false. Bands of more than kMaxPictureBytes are not even tried.
bool AllocateBand(DecodeState& state, Band& band, int count, int32_t width, int32_t bandRows);

void PaintBands(DecodeState& state, const PixelRule& rule, const Picture& picture,
                const std::vector<PlaneSource>& sources, Band& band);

// For painters of their own: true when some pixel of the band's rows lands on the surface; and
// the band's rows of the first `count` sources read into the band's planes (0 past a plane's
// filled samples).
bool LandsOnSurface(const DecodeState& state, const Picture& band);
void FillBandPlanes(DecodeState& state, const std::vector<PlaneSource>& sources, int count,
                    int64_t bandIndex, const Picture& rows, int32_t width, Band& band);

}  // namespace psd
