// Pictures painted a band of rows at a time: each band's rows of every plane read from where the
// file holds them, raw or PackBits, into a few rows of memory, and painted while they are still in
// the cache. The planes are never held whole, so a decode holds little beyond the surface.
//
// Takes: for every plane of a picture, where its rows lie in the file (PlaneSource: found before
// any pixel is painted, so that a picture that ends early is known to before it paints anything),
// the picture's rule and place, and band planes of bandRows rows. Leaves: the picture painted
// pixel for pixel, and refreshed and pumped row for row, as painting its whole planes paints it;
// the document's position where it was. A band none of whose pixels lands on the surface is not
// read. Each plane is read through a window of its own, whatever the picture's width: a PackBits
// plane's runs kBandWindowBytes at a time, as many bands as fit; a raw plane's samples whole bands
// at a time, at least kBandWindowBytes of them (RawWindowBytes), painted from the window itself.
// So every read of a plane but its last takes at least kBandWindowBytes, which matters where each
// read is a round trip (Wine).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "psd/BoundedReader.h"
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

// The samples of a raw plane held in its window: from sample `first` on, `count` of them.
struct RawHeld {
  int64_t first = 0;
  int64_t count = 0;
};

// True when the pictures of this decode are painted in bands: the caller has not asked for whole
// planes, and the file can be read at any offset.
bool PaintsInBands(const DecodeState& state);

// The bytes of a raw plane's window for bands of bandRows rows of `width` samples: the fewest
// whole bands that take at least kBandWindowBytes (so also room for a PackBits plane's window).
int64_t RawWindowBytes(int32_t width, int32_t bandRows);

// The memory of painting one picture in bands: its band planes of `rows` rows (a PackBits
// plane's rows unpacked), and the windows its planes are read through, windowBytes each.
struct Band {
  explicit Band(PlaneMemory memory) : planes(memory) {}
  PlaneSet planes;
  int32_t rows = 0;
  int64_t windowBytes = 0;
  std::unique_ptr<uint8_t[]> windows;
  uint8_t* Window(int k) const { return windows.get() + k * windowBytes; }
};

// Allocates `count` band planes of bandRows x width bytes and their windows, or stops the decode
// as out of memory and returns false. Bands of more than kMaxPictureBytes are not even tried.
[[nodiscard]] bool AllocateBand(DecodeState& state, Band& band, int count, int32_t width,
                                int32_t bandRows);

[[nodiscard]] bool PaintBands(DecodeState& state, const PixelRule& rule, const Picture& picture,
                              const std::vector<PlaneSource>& sources, Band& band);

// One plane of a picture painted in bands, read again a band at a time after the picture was
// painted: a clipping base's transparency while the layers clipped to it are painted. Holds a
// window of RawWindowBytes for the plane's runs or samples.
class BandRereader {
 public:
  BandRereader(DecodeState& state, const PlaneSource& source, int32_t width, int32_t height,
               int32_t bandRows);
  // The rows of band `band` (from band x bandRows on, as many as the picture has there) into out,
  // bandRows x width bytes. False when the decode has stopped.
  bool Fill(int64_t band, int32_t rows, uint8_t* out);
  bool Ready() const { return window_ != nullptr; }

 private:
  DecodeState& state_;
  PlaneSource source_;
  int32_t width_;
  int32_t height_;
  int32_t bandRows_;
  int64_t windowBytes_;
  std::unique_ptr<uint8_t[]> window_;
  std::optional<BoundedReader> runs_;
  RawHeld raw_;
};

// The same for a painter of its own: the band's rows of the first planeCount planes filled, then
// paint(rows) called for each band, as PaintBands calls the rule's painting.
[[nodiscard]] bool PaintBandsWith(DecodeState& state, int planeCount, const Picture& picture,
                                  const std::vector<PlaneSource>& sources, Band& band,
                                  const std::function<bool(const Picture&)>& paint);

}  // namespace psd
