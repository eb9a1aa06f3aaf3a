// Pixels packed from three planes of red, green and blue samples, streamed by default in stores
// that bypass the cache: a painted picture is larger than the cache, and its pixels are read
// again only when they are shown, so a cached store would first read every line it writes. A
// writer whose pixels are read back soon (a reduced copy kept during the decode) asks for cached
// stores instead, and reads them from the cache. The thread that packs may read the pixels back
// at once; before another may, FinishStreamedRuns must be called (once after many packings: it
// waits for the stores to reach memory).
#pragma once

#include <cstdint>

namespace canvas {

// count display pixels (r, g, b, 255) to out.
void PackDisplayPixels(uint32_t* out, int32_t count, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue, bool streamed = true);
// count pixels of three bytes (r, g, b) to out.
void PackRgbBytes(uint8_t* out, int32_t count, const uint8_t* red, const uint8_t* green,
                  const uint8_t* blue, bool streamed = true);

// Orders the stores of every packing before this thread's later stores, as seen by any other.
void FinishStreamedRuns();

}  // namespace canvas
