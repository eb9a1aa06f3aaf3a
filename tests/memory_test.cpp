// Memory: what a decode keeps after it ends, and decodes that meet a refused allocation at every
// point where the surface or the decoder's planes ask for page memory.
#include <gtest/gtest.h>

#include "canvas/PageMemory.h"
#include "psd/Limits.h"
#include "tests/support/RefusingPages.h"
#include "tests/support/TestTarget.h"

namespace {

using canvas::PageMemory;
using canvas::Rgb;
using canvas::Surface;
using psdtest::Bytes;
using psdtest::Document;
using psdtest::TestTarget;

constexpr canvas::ColorRef kBackground = 0xABABAB;

// The colour of column x in both documents below.
canvas::ColorRef ColumnColour(int32_t x) {
  return Rgb(static_cast<uint8_t>(x / 64), static_cast<uint8_t>(x / 64 * 2),
             static_cast<uint8_t>(x / 64 * 3));
}

// An RGB composite of width x height, PackBits or raw.
Bytes RgbComposite(uint32_t width, uint32_t height, uint16_t compression = 1) {
  Document doc;
  doc.columns = width;
  doc.rows = height;
  doc.compression = compression;
  for (uint32_t k = 0; k < 3; ++k) {
    doc.planes.push_back(psdtest::MakePlane(
        width, height, [k](size_t x, size_t) { return static_cast<uint8_t>(x / 64 * (k + 1)); }));
  }
  return doc.Build();
}

// Three RGB layers of 512 x 256 side by side, each its own colour.
Bytes ThreeLayers() {
  Document doc;
  doc.columns = 1536;
  doc.rows = 256;
  doc.layerSection = true;
  doc.composite = false;
  for (int i = 0; i < 3; ++i) {
    psdtest::Layer layer;
    layer.top = 0;
    layer.bottom = 256;
    layer.left = 512 * i;
    layer.right = 512 * (i + 1);
    for (uint32_t k = 0; k < 3; ++k) {
      psdtest::Channel channel;
      channel.compression = 1;
      channel.pixels = psdtest::MakePlane(512, 256, [i, k](size_t x, size_t) {
        return static_cast<uint8_t>((x + 512 * i) / 64 * (k + 1));
      });
      layer.channels.push_back(channel);
    }
    doc.layers.push_back(layer);
  }
  return doc.Build();
}

TEST(MemoryTest, AfterALargePictureASmallOneHoldsItsOwnTilesAndTheReserve) {
  TestTarget target(Surface::Growing(449, 343, kBackground));
  psd::Decoder decoder;
  psdtest::Decode(decoder, RgbComposite(6000, 4000), target);
  ASSERT_TRUE(target.messages.empty());
  // Three bytes a pixel for an opaque RGB picture: more than the reserve kept after it.
  EXPECT_GE(target.surface.HeldBytes(), size_t{6000} * 4000 * 3);

  // Cleared, the surface keeps its memory for the next picture: the same one again takes no new
  // page.
  target.surface.Clear();
  const size_t held = target.surface.HeldBytes();
  psdtest::Decode(decoder, RgbComposite(6000, 4000), target);
  target.surface.GiveBackSpareTiles();
  EXPECT_EQ(target.surface.HeldBytes(), held);

  target.surface.Clear();
  psdtest::Decode(decoder, RgbComposite(80, 50), target);
  ASSERT_TRUE(target.messages.empty());
  target.surface.GiveBackSpareTiles();
  EXPECT_EQ(target.surface.Get(79, 49), ColumnColour(79));
  // The reserve: the large picture left more, so it is kept whole, to within a slab.
  const size_t spare = target.surface.HeldBytes() - target.surface.TileBytes();
  EXPECT_LE(spare, Surface::kKeptTileBytes);
  EXPECT_GE(spare, Surface::kKeptTileBytes - PageMemory::kHugePage);
  EXPECT_LE(decoder.KeptPlaneBytes(), static_cast<size_t>(psd::kKeptPlaneBytes));
}

// Paints width x height from the top-left corner, in colours (four bytes a pixel) or in RGB.
void Paint(Surface& surface, int32_t width, int32_t height, canvas::PixelFormat format) {
  if (format == canvas::PixelFormat::Colour) surface.Set(0, 0, 0);
  std::vector<uint8_t> plane(static_cast<size_t>(width), 77);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width;) {
      const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, width);
      run.SetRgb(x, run.End() - x, plane.data() + x, plane.data() + x, plane.data() + x);
      x = run.End();
    }
  }
  canvas::FinishStreamedRuns();
  ASSERT_EQ(surface.Format(), format);
  ASSERT_EQ(surface.Get(width - 1, height - 1), Rgb(77, 77, 77));
}

// Whatever the pictures before held, giving back after the next keeps its tiles and a reserve of
// at most kKeptTileBytes, and where there was that much, at least that less one slab.
TEST(MemoryTest, GivingBackKeepsTheReserveWhateverThePictureBefore) {
  const struct { int32_t width, height; } nexts[] = {{2048, 4096}, {2048, 512}, {300, 20}};
  for (const auto& next : nexts) {
    Surface surface = Surface::Growing(449, 343, kBackground);
    Paint(surface, 8192, 8192, canvas::PixelFormat::Colour);
    surface.Clear();
    Paint(surface, next.width, next.height, canvas::PixelFormat::Rgb);
    const size_t held = surface.HeldBytes();
    surface.GiveBackSpareTiles();
    const std::string at = std::to_string(next.width) + " x " + std::to_string(next.height);
    ASSERT_GE(surface.HeldBytes(), surface.TileBytes()) << at;
    const size_t spare = surface.HeldBytes() - surface.TileBytes();
    EXPECT_LE(spare, Surface::kKeptTileBytes) << at;
    EXPECT_GE(spare, Surface::kKeptTileBytes - PageMemory::kHugePage) << at;
    EXPECT_LT(surface.HeldBytes(), held) << at;
    EXPECT_GE(surface.TileBytes(), size_t{3} * next.width * next.height) << at;
    EXPECT_EQ(surface.Get(next.width - 1, next.height - 1), Rgb(77, 77, 77)) << at;
    // Giving back again changes nothing, and the same picture again takes no new memory.
    const size_t kept = surface.HeldBytes();
    surface.GiveBackSpareTiles();
    EXPECT_EQ(surface.HeldBytes(), kept) << at;
    surface.Clear();
    Paint(surface, next.width, next.height, canvas::PixelFormat::Rgb);
    EXPECT_EQ(surface.HeldBytes(), kept) << at;
  }
}

// Every allocation of page memory in turn refused, the surface's and the decoder's planes', in
// bands and whole: each decode ends with the one out-of-memory message or none, keeps a surface
// that reads and clears, and the next decode paints in full.
TEST(MemoryTest, ARefusedAllocationAnywhereEndsTheDecodeWithOneMessage) {
  const struct {
    std::string name;
    Bytes bytes;
    int32_t width, height;
    psd::PlaneReading reading = psd::PlaneReading::Bands;
  } documents[] = {
      {"composite", RgbComposite(1200, 900), 1200, 900},
      {"raw composite", RgbComposite(1200, 900, 0), 1200, 900},
      {"composite from whole planes", RgbComposite(1200, 900), 1200, 900,
       psd::PlaneReading::WholePlanes},
      {"three layers", ThreeLayers(), 1536, 256},
      {"three layers from whole planes", ThreeLayers(), 1536, 256, psd::PlaneReading::WholePlanes},
  };
  // Every pixel of a grid over the picture holds its colour or, where the decode stopped, the
  // background: nothing lands where it does not belong.
  auto expectPictureOrBackground = [](const Surface& surface, int32_t width, int32_t height,
                                      const std::string& at) {
    for (int32_t y = 0; y < height; y += 7) {
      for (int32_t x = 0; x < width; x += 13) {
        const canvas::ColorRef got = surface.Get(x, y);
        ASSERT_TRUE(got == ColumnColour(x) || got == kBackground)
            << at << ": pixel " << x << "," << y << " is " << std::hex << got;
      }
    }
  };
  for (const auto& d : documents) {
    const int32_t lastX = d.width - 1;
    const canvas::ColorRef painted = ColumnColour(lastX);

    // The planes' memory comes from the decoder's source: refused, the decode ends at once.
    {
      psdtest::RefusingPages planePages;
      planePages.RefuseAfter(0);
      psd::Decoder decoder(planePages);
      TestTarget target(Surface::Growing(449, 343, kBackground));
      psdtest::Decode(decoder, d.bytes, target, {d.reading});
      EXPECT_EQ(target.messages.size(), 1u) << d.name;
      EXPECT_GE(planePages.Asked(), 1) << d.name;
    }

    bool sawMessage = false;
    bool sawWhole = false;
    for (int successes = 0; successes < 256 && !sawWhole; ++successes) {
      psdtest::RefusingPages pages;
      psd::Decoder decoder(pages);
      TestTarget target(Surface::Growing(449, 343, kBackground, pages));
      pages.RefuseAfter(successes);
      psdtest::Decode(decoder, d.bytes, target, {d.reading});
      pages.GiveAll();
      const std::string at = d.name + ", allocations given: " + std::to_string(successes);
      ASSERT_LE(target.messages.size(), 1u) << at;
      if (target.messages.empty()) {
        sawWhole = true;
        EXPECT_EQ(target.surface.Get(lastX, d.height - 1), painted) << at;
        continue;
      }
      sawMessage = true;
      EXPECT_TRUE(target.messages[0].ends_with(
          "\nThe image is too large to be shown: it needs more memory than the computer can give."))
          << at;
      EXPECT_EQ(target.kinds[0], psd::MessageKind::Incomplete) << at;
      EXPECT_LE(target.surface.Width(), std::max(d.width, 449)) << at;
      expectPictureOrBackground(target.surface, d.width, d.height, at);
      // The surface clears and takes the next picture whole.
      target.surface.Clear();
      EXPECT_FALSE(target.surface.OutOfMemory()) << at;
      EXPECT_EQ(target.surface.Get(lastX, d.height - 1), kBackground) << at;
      psdtest::Decode(decoder, d.bytes, target, {d.reading});
      EXPECT_EQ(target.messages.size(), 1u) << at;
      EXPECT_EQ(target.surface.Get(lastX, d.height - 1), painted) << at;
      expectPictureOrBackground(target.surface, d.width, d.height, at + ", then whole");
    }
    EXPECT_TRUE(sawMessage) << d.name;
    EXPECT_TRUE(sawWhole) << d.name;
  }
}

}  // namespace
