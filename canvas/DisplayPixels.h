// Stored pixels turned into display pixels (0xFFBBGGRR: bytes R, G, B, 255 in memory), as fast
// as the processor allows: a display reads every pixel it shows through here, a reduced view every
// pixel of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace canvas {

// count pixels of three bytes (R, G, B) into count display pixels.
void RgbToDisplay(const uint8_t* rgb, size_t count, uint32_t* out);

}  // namespace canvas
