// Every limit of the decoder, in one place.
#pragma once

#include <cstdint>

namespace psd {

// Bytes the open document reads from the file at a time. (How much one system call may take is the
// platform layer's: platform::kMaxTransferBytes.)
inline constexpr int64_t kReadBufferBytes = 64 * 1024;

// The largest set of plane buffers one picture (the composite image, or one layer) may ask for.
// Beyond it the picture is reported as too large instead of being allocated.
inline constexpr int64_t kMaxPictureBytes = int64_t{4} << 30;

// The most plane memory kept mapped from one picture to the next, for the planes of the next; the
// planes of a larger picture go back to the system when it has been painted. (The surface keeps
// tile memory of its own: canvas::Surface::kKeptTileBytes.)
inline constexpr int64_t kKeptPlaneBytes = int64_t{32} << 20;

// About the most bytes of planes read and painted as one band of rows: a band stays in the cache
// between the two.
inline constexpr int64_t kBandBytes = 256 * 1024;

// The bytes of a picture's runs read at a time while it is painted in bands: at least the most a
// row byte-count table entry can give a row (65535), so that any row agreeing with its entry fits.
inline constexpr int64_t kBandWindowBytes = 256 * 1024;

// The most planes a painting rule reads (an RGB layer of five channels).
inline constexpr int kMaxPlanes = 5;

// Rows of a picture between two refreshes of the target.
inline constexpr int64_t kRefreshRows = 32;

// PackBits: the most bytes one run produces, and the fewest bytes a run takes in the file.
inline constexpr int64_t kPackBitsMaxRun = 128;
inline constexpr int64_t kPackBitsMinRunBytes = 2;

}  // namespace psd
