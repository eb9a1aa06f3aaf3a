/*
 * Compiles stb_image's implementation here with PSD as its only format, and wraps one decode from
 * memory.
 */
#include "bench/StbDecode.h"

#include <cstdlib>
#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#define STBI_NO_STDIO
#include <stb_image.h>

namespace bench {

int64_t StbDecodeRgba(const uint8_t* bytes, size_t size, uint32_t& checksum) {
  // stb_image takes the length as an int, so a larger size counts as refused.
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
  if (pixels == nullptr) return 0;
  for (int i = 0; i < width * 4; ++i)
    checksum += pixels[i];
  stbi_image_free(pixels);
  return int64_t{width} * height;
}

}  // namespace bench
