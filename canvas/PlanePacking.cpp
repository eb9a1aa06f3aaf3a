#include "canvas/PlanePacking.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace canvas {

namespace {

#if defined(__SSE2__)
// An aligned 16-byte store, past the cache or into it.
template <bool kStreamed>
inline void Store(__m128i* to, __m128i value) {
  if constexpr (kStreamed) {
    _mm_stream_si128(to, value);
  } else {
    _mm_store_si128(to, value);
  }
}

// Sixteen pixels from three planes as four registers of (r, g, b, fourth) words: (r, g) and
// (b, fourth) byte pairs interleaved.
inline void Quads(const uint8_t* red, const uint8_t* green, const uint8_t* blue, __m128i fourth,
                  __m128i quads[4]) {
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red));
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue));
  const __m128i rgLow = _mm_unpacklo_epi8(r, g);
  const __m128i rgHigh = _mm_unpackhi_epi8(r, g);
  const __m128i bLow = _mm_unpacklo_epi8(b, fourth);
  const __m128i bHigh = _mm_unpackhi_epi8(b, fourth);
  quads[0] = _mm_unpacklo_epi16(rgLow, bLow);
  quads[1] = _mm_unpackhi_epi16(rgLow, bLow);
  quads[2] = _mm_unpacklo_epi16(rgHigh, bHigh);
  quads[3] = _mm_unpackhi_epi16(rgHigh, bHigh);
}
#endif

void SetRgbBytes(uint8_t* out, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                 int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    out[3 * i] = red[i];
    out[3 * i + 1] = green[i];
    out[3 * i + 2] = blue[i];
  }
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ZELBRIN_RGB_BYTES_SSSE3 1
// The same as SetRgbBytes over all count pixels, 16 a step in three aligned 16-byte stores,
// streamed or cached: (r, g, b, 0) words as PackDisplayPixels makes them, each shuffled down to
// its 12 bytes and the four joined.
template <bool kStreamed>
__attribute__((target("ssse3"))) void PackRgbBytesSsse3(uint8_t* out, int32_t count,
                                                        const uint8_t* red, const uint8_t* green,
                                                        const uint8_t* blue) {
  int32_t k = 0;
  for (; k < count && (reinterpret_cast<uintptr_t>(out + 3 * k) & 15) != 0; ++k)
    SetRgbBytes(out, red, green, blue, k, k + 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (; k + 16 <= count; k += 16) {
    __m128i quads[4];
    Quads(red + k, green + k, blue + k, zero, quads);
    const __m128i p0 = _mm_shuffle_epi8(quads[0], pack);
    const __m128i p1 = _mm_shuffle_epi8(quads[1], pack);
    const __m128i p2 = _mm_shuffle_epi8(quads[2], pack);
    const __m128i p3 = _mm_shuffle_epi8(quads[3], pack);
    auto* to = reinterpret_cast<__m128i*>(out + 3 * k);
    Store<kStreamed>(to, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
    Store<kStreamed>(to + 1, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
    Store<kStreamed>(to + 2, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
  }
  SetRgbBytes(out, red, green, blue, k, count);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void PackDisplayPixels(uint32_t* out, int32_t count, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue, bool streamed) {
  constexpr uint32_t kOpaque = 0xFF000000u;
  int32_t k = 0;
  auto setOne = [&](int32_t i) {
    out[i] = uint32_t{red[i]} | uint32_t{green[i]} << 8 | uint32_t{blue[i]} << 16 | kOpaque;
  };
#if defined(__SSE2__)
  // Single pixels up to a 16-byte boundary, then 16 pixels a step: (r, g) and (b, 255) byte pairs
  // interleaved into (r, g, b, 255) words, which is the display pixel's byte order.
  for (; k < count && (reinterpret_cast<uintptr_t>(out + k) & 15) != 0; ++k)
    setOne(k);
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; k + 16 <= count; k += 16) {
    __m128i quads[4];
    Quads(red + k, green + k, blue + k, opaque, quads);
    auto* to = reinterpret_cast<__m128i*>(out + k);
    for (int q = 0; q < 4; ++q) {
      if (streamed) {
        Store<true>(to + q, quads[q]);
      } else {
        Store<false>(to + q, quads[q]);
      }
    }
  }
#else
  (void)streamed;
#endif
  for (; k < count; ++k)
    setOne(k);
}

void PackRgbBytes(uint8_t* out, int32_t count, const uint8_t* red, const uint8_t* green,
                  const uint8_t* blue, bool streamed) {
#ifdef ZELBRIN_RGB_BYTES_SSSE3
  if (HasSsse3()) {
    return streamed ? PackRgbBytesSsse3<true>(out, count, red, green, blue)
                    : PackRgbBytesSsse3<false>(out, count, red, green, blue);
  }
#else
  (void)streamed;
#endif
  SetRgbBytes(out, red, green, blue, 0, count);
}

void FinishStreamedRuns() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace canvas
