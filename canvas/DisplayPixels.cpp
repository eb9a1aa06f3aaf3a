#include "canvas/DisplayPixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace canvas {

namespace {

void RgbToDisplayPlain(const uint8_t* rgb, size_t count, uint32_t* out) {
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    out[i] = uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16 | 0xFF000000u;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time: twelve bytes of a load spread into four pixels by a byte shuffle, the
// alpha bytes set.
__attribute__((target("ssse3"))) void RgbToDisplaySsse3(const uint8_t* rgb, size_t count,
                                                        uint32_t* out) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  // Each load reads sixteen bytes for twelve: the last four pixels go the plain way, so that no
  // load reads beyond the input.
  for (; i + 6 <= count; i += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
  }
  RgbToDisplayPlain(rgb + 3 * i, count - i, out + i);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void RgbToDisplay(const uint8_t* rgb, size_t count, uint32_t* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasSsse3()) return RgbToDisplaySsse3(rgb, count, out);
#endif
  RgbToDisplayPlain(rgb, count, out);
}

}  // namespace canvas
