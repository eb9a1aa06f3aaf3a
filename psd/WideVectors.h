// Two copies of a hot stage: one for any processor of the architecture, one compiled for 32-byte
// vectors (AVX2 on x86-64) and chosen where the processor has them (asked once, at the first call)
// and the decode does not ask for the copy for any processor (DecodeOptions::vectors, which the
// tests use to run both).
// A stage's body is inlined into both copies (ZELBRIN_INLINE), so that each copy's loops are
// compiled for its own vectors.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ZELBRIN_WIDE_VECTORS 1
#define ZELBRIN_WIDE_TARGET __attribute__((target("avx2")))
#endif
#define ZELBRIN_INLINE __attribute__((always_inline)) inline

namespace psd {

#ifdef ZELBRIN_WIDE_VECTORS
inline bool HasWideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace psd
