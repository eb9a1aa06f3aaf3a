// The painter's two copies, the one for 32-byte vectors and the one for any processor, paint
// every rule alike: the same pixels over the same surface, wherever the picture lands against the
// tiles, and the same refreshes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "psd/DecodeState.h"
#include "psd/PaintPicture.h"
#include "psd/Planes.h"
#include "psd/WideVectors.h"
#include "tests/support/TestTarget.h"

#ifdef ZELBRIN_WIDE_VECTORS
#include <cpuid.h>
#endif

namespace {

using psd::PixelRule;
using psd::PixelWrite;

constexpr int32_t kWidth = 301;  // crosses a tile's edge from the origins below, with a tail
constexpr int32_t kHeight = 40;

struct PaintCase {
  const char* name;
  PixelRule rule;
};

void PrintTo(const PaintCase& c, std::ostream* out) {
  *out << c.name;
}

// Paints the picture over a surface whose pixels all differ, so that a blend reads something.
psdtest::TestTarget Painted(psd::Vectors vectors, const PixelRule& rule,
                            const psd::PlaneSet& planes, int32_t originX, int32_t originY,
                            uint8_t opacity) {
  psdtest::TestTarget target(canvas::Surface::Fixed(1024, 64, 0x00ABABAB));
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 1024; ++x)
      target.surface.Set(
          x, y, static_cast<canvas::ColorRef>((x * 2654435761u + y * 40503u)) & 0x00FFFFFFu);
  }
  canvas::PageMemory kept;
  psd::DecodeState state(target, {canvas::SystemPages(), kept},
                         psd::DecodeOptions{psd::PlaneReading::Bands, vectors});
  state.Dc = canvas::Dc(target.surface);
  for (uint32_t i = 0; i < 256; ++i)
    state.Palette.push_back(canvas::Rgb(255 - i, i / 2, i));
  EXPECT_TRUE(psd::PaintPicture(state, rule,
                                psd::Picture{&planes, kWidth, kHeight, originX, originY, opacity}));
  return target;
}

class PaintCopiesTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintCopiesTest, BothCopiesPaintAlike) {
  const PixelRule& rule = GetParam().rule;
  canvas::PageMemory kept;
  psd::PlaneSet planes({canvas::SystemPages(), kept});
  ASSERT_TRUE(planes.Allocate(rule.planeCount, int64_t{kWidth} * kHeight));
  for (int k = 0; k < rule.planeCount; ++k) {
    for (int64_t i = 0; i < planes.PlaneBytes(); ++i)
      planes.Plane(k)[i] = static_cast<uint8_t>((i * 7919 + k * 104729) >> (i % 3));
  }
  const struct { int32_t x, y; } origins[] = {{0, 0}, {-5, -3}, {487, 30}, {3, 1}};
  for (const auto& origin : origins) {
    for (const uint8_t opacity : {255, 254, 128, 1, 0}) {
      const psdtest::TestTarget wide =
          Painted(psd::Vectors::Widest, rule, planes, origin.x, origin.y, opacity);
      const psdtest::TestTarget portable =
          Painted(psd::Vectors::Portable, rule, planes, origin.x, origin.y, opacity);
      EXPECT_EQ(wide.refreshes, portable.refreshes);
      for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 1024; ++x) {
          ASSERT_EQ(wide.surface.Get(x, y), portable.surface.Get(x, y))
              << "at " << x << "," << y << " from " << origin.x << "," << origin.y << " opacity "
              << int{opacity};
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PaintCopiesTest,
    ::testing::Values(PaintCase{"Gray", {PixelWrite::Gray, 1, {0}, psd::kNoPlane}},
                      PaintCase{"GrayBlend", {PixelWrite::GrayBlend, 2, {0}, 1}},
                      PaintCase{"Index", {PixelWrite::Index, 1, {0}, psd::kNoPlane}},
                      PaintCase{"IndexBlend", {PixelWrite::IndexBlend, 2, {0}, 1}},
                      PaintCase{"Rgb", {PixelWrite::Rgb, 3, {0, 1, 2}, psd::kNoPlane}},
                      PaintCase{"RgbBlend", {PixelWrite::RgbBlend, 4, {1, 2, 3}, 0}}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return info.param.name; });

#ifdef ZELBRIN_WIDE_VECTORS
// Asked of the processor directly: AVX2 (CPUID leaf 7), and the system saving the 32-byte
// registers on a switch of threads (OSXSAVE, and XGETBV's bits for the SSE and AVX state).
bool ProcessorAndSystemHaveAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
    return false;
  }
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

// The copy chosen at the first call is the one the processor can run, on every system the
// program is built for (the compiler's processor check needs its start-up code, which a static
// Windows program must also run).
TEST(WideVectorsTest, TheFirstCallChoosesTheCopyTheProcessorRuns) {
  EXPECT_EQ(psd::HasWideVectors(), ProcessorAndSystemHaveAvx2());
  RecordProperty("wide_vectors", psd::HasWideVectors() ? "yes" : "no");
}
#endif

}  // namespace
