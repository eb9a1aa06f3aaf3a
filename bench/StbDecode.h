// stb_image's PSD decoder, for comparison: decodes PSD bytes from memory into 8-bit RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// Decodes the bytes as stb_image does for a caller that wants four channels, then frees the
// picture. Returns the number of pixels decoded, 0 when stb_image refused the bytes; the sum of
// the first row's bytes goes to checksum so that the work cannot be optimised away.
int64_t StbDecodeRgba(const uint8_t* bytes, size_t size, uint32_t& checksum);

}  // namespace bench
