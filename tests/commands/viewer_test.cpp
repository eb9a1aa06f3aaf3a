// The viewer's own pieces beside its commands: the one walk over the image's tiles that painting
// and change tracking share, the layout of scroll bars, and the geometry a window of any size
// gets from the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "commands/Geometry.h"
#include "commands/PixelSpans.h"
#include "commands/Viewer.h"
#include "tests/commands/FakeWindow.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TestTarget.h"
#include "tests/support/WindowDocuments.h"

namespace {

using canvas::Surface;
using commands::Rect;
using commands::ScrollLayout;
using commands::Size;
using commandtest::FakeWindow;

// Walks the rectangle and checks that the spans cover it once each, stay inside one tile, come
// in rows of tiles from the top, and hand what a display must show: the image's colours, and
// the background where the image has no pixels.
void ExpectSpansShow(const Surface& image, const Rect& area) {
  std::map<std::pair<int32_t, int32_t>, int> covered;
  int32_t lastTop = -1, lastLeft = -1;
  int64_t wrong = 0;
  commands::ForEachSpan(image, area, [&](const commands::PixelSpan& span) {
    const Rect& a = span.area;
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_EQ(a.x / Surface::kTileWidth, (a.Right() - 1) / Surface::kTileWidth);
    EXPECT_EQ(a.y / Surface::kTileHeight, (a.Bottom() - 1) / Surface::kTileHeight);
    EXPECT_EQ(span.column, a.x % Surface::kTileWidth);
    EXPECT_GE(span.stride, a.width + span.column);
    EXPECT_TRUE(a.y > lastTop || (a.y == lastTop && a.x > lastLeft)) << "out of order";
    lastTop = a.y;
    lastLeft = a.x;
    for (int32_t y = a.y; y < a.Bottom(); ++y) {
      for (int32_t x = a.x; x < a.Right(); ++x) {
        ++covered[{x, y}];
        const uint32_t pixel = span.Row(y)[x - a.x];
        const canvas::ColorRef read = image.Get(x, y);
        const canvas::ColorRef expected = read == canvas::kInvalidColor ? image.Background() : read;
        if (pixel != (expected | 0xFF000000u)) ++wrong;
      }
    }
  });
  EXPECT_EQ(wrong, 0);
  const Rect inside = commands::Intersection(area, Rect{0, 0, 1 << 30, 1 << 30});
  EXPECT_EQ(covered.size(), static_cast<size_t>(inside.width) * static_cast<size_t>(inside.height));
  for (const auto& [at, times] : covered)
    ASSERT_EQ(times, 1) << at.first << "," << at.second;
}

TEST(PixelSpans, EveryKindOfTileAndWhereNoneIs) {
  constexpr canvas::ColorRef kBackground = 0x405060;
  // A surface holds one pixel format: a gray picture's rows (indexes), an opaque RGB picture's
  // rows, and both with single pixels (colours); and tiles never painted.
  enum class Paints { Indexes, Rgb, PixelsAndBoth };
  for (const Paints paints : {Paints::Indexes, Paints::Rgb, Paints::PixelsAndBoth}) {
    SCOPED_TRACE(static_cast<int>(paints));
    Surface image = Surface::Growing(1300, 40, kBackground);
    if (paints == Paints::PixelsAndBoth) {
      image.Set(3, 2, 0x0000FF);
      image.Set(1299, 39, 0x00FF00);
    }
    canvas::ColourTable grays;
    for (uint32_t i = 0; i < 256; ++i)
      grays[i] = canvas::Rgb(i, i, i);
    ASSERT_TRUE(image.SetIndexColours(grays));
    std::array<uint8_t, 512> indexes;
    for (size_t i = 0; i < indexes.size(); ++i)
      indexes[i] = static_cast<uint8_t>(i);
    if (paints != Paints::Rgb) {
      image.WriteIndexRunAt(512, 17, 1024).SetIndexes(512, 512, indexes.data());
    }
    std::array<uint8_t, 300> red, green, blue;
    for (size_t i = 0; i < red.size(); ++i) {
      red[i] = static_cast<uint8_t>(i);
      green[i] = static_cast<uint8_t>(255 - i);
      blue[i] = 7;
    }
    if (paints != Paints::Indexes) {
      image.WriteRgbRunAt(1024, 30, 1300).SetRgb(1024, 276, red.data(), green.data(), blue.data());
    }
    canvas::FinishStreamedRuns();

    const Rect areas[] = {
        {0, 0, 1300, 40},     // the whole image
        {500, 15, 40, 5},     // across a tile's side and its top and bottom
        {1000, 28, 600, 30},  // beyond the image's extent
        {-20, -3, 30, 10},    // before its first row and column
        {700, 17, 1, 1},      // one pixel of the index tile
    };
    for (const Rect& area : areas) {
      SCOPED_TRACE(std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                   std::to_string(area.width) + "x" + std::to_string(area.height));
      ExpectSpansShow(image, area);
    }
  }
  // Beyond the addressable area of a fixed surface: the background.
  const Surface small = Surface::Fixed(20, 10, kBackground);
  ExpectSpansShow(small, {10, 5, 600, 20});
}

TEST(ScrollLayout, BarsForThePictureAndTheRoomTheyLeave) {
  const Size area{449, 343}, bars{17, 17};
  struct Case {
    const char* name;
    Size picture;
    ScrollLayout layout;
  };
  const Case cases[] = {
      {"fits exactly: no bars", {449, 343}, {false, false, {449, 343}, {449, 343}}},
      {"smaller: no bars, the extent is the viewport",
       {80, 50},
       {false, false, {449, 343}, {449, 343}}},
      {"larger both ways", {1600, 1200}, {true, true, {432, 326}, {1600, 1200}}},
      {"wider only, with room below for the bar",
       {1000, 300},
       {true, false, {449, 326}, {1000, 326}}},
      {"wider, and the horizontal bar takes the last rows: both",
       {1000, 340},
       {true, true, {432, 326}, {1000, 340}}},
      {"taller, and the vertical bar takes the last columns: both",
       {440, 900},
       {true, true, {432, 326}, {440, 900}}},
      {"taller only", {400, 900}, {false, true, {432, 343}, {432, 900}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScrollLayout layout = commands::LayOutScrollBars(area, bars, c.picture);
    EXPECT_EQ(layout, c.layout) << layout.horizontal << layout.vertical << " "
                                << layout.viewport.width << "x" << layout.viewport.height << " "
                                << layout.extent.width << "x" << layout.extent.height;
    EXPECT_EQ(layout.horizontal, layout.Range().width > 0);
    EXPECT_EQ(layout.vertical, layout.Range().height > 0);
  }
  // A client area smaller than the bars leaves no room, and nothing negative.
  const ScrollLayout tiny = commands::LayOutScrollBars({10, 5}, bars, {100, 100});
  EXPECT_EQ(tiny.viewport, (Size{0, 0}));
  EXPECT_EQ(tiny.extent, (Size{100, 100}));
}

struct ViewerHarness {
  ViewerHarness() { window.Show(viewer); }
  std::vector<std::string> log;
  psdtest::FakeShell shell;
  FakeWindow window{log};
  commands::Viewer viewer{shell, window, FakeWindow::kBackground};
};

// The image keeps only the picture's extent: a window made larger and small again scrolls over
// its own area and the picture, never over the largest area it once had; and what a larger
// window shows beyond the picture is the background, also where a later picture grows into it.
TEST(ViewerGeometry, TheScrollExtentFollowsTheWindowBothWays) {
  ViewerHarness h;
  const psdtest::TempFile small(psdtest::RgbComposite(80, 50));
  const psdtest::TempFile wide(psdtest::RgbComposite(700, 90));
  h.viewer.OpenFile(small.path());
  EXPECT_EQ(h.window.extent, (Size{449, 343}));

  h.window.Resize({800, 600});
  h.viewer.FollowImageExtent();
  h.viewer.Refresh();
  EXPECT_EQ(h.window.extent, (Size{800, 600}));
  EXPECT_TRUE(h.window.ShowsTheImage()) << "the enlarged area was not shown";

  h.viewer.OpenFile(wide.path());
  EXPECT_TRUE(h.window.ShowsTheImage());
  EXPECT_EQ(h.window.Shown(699, 89), canvas::Rgb(255, 89, 699 % 256));
  EXPECT_EQ(h.window.Shown(750, 300), FakeWindow::kBackground);

  h.window.Resize({449, 343});
  h.viewer.FollowImageExtent();
  EXPECT_EQ(h.window.extent, (Size{700, 343})) << "the extent of the larger window stayed";
  EXPECT_EQ(h.viewer.PictureExtent(), (Size{700, 343}));

  h.viewer.OpenFile(small.path());
  EXPECT_EQ(h.window.extent, (Size{449, 343}));
  EXPECT_EQ(h.viewer.PictureExtent(), (Size{449, 343}));
}

// Scrolled, the screen shows the image at the scroll position; a refresh after scrolling shows
// all of the new visible part.
TEST(ViewerGeometry, AScrolledViewShowsTheImageThere) {
  ViewerHarness h;
  const psdtest::TempFile large(psdtest::RgbComposite(1600, 1200));
  h.viewer.OpenFile(large.path());
  EXPECT_EQ(h.window.extent, (Size{1600, 1200}));
  h.window.scrollX = 1600 - 449;
  h.window.scrollY = 1200 - 343;
  h.viewer.Refresh();
  EXPECT_TRUE(h.window.ShowsTheImage());
  EXPECT_EQ(h.window.Shown(448, 342), canvas::Rgb(255, 1199 % 256, 1599 % 256));
}

TEST(ViewerStart, CaptionClientSizeAndAClearedImage) {
  ViewerHarness h;
  EXPECT_STREQ(commands::Viewer::kCaption, "Zelbrin 1.0 by Harvelt");
  EXPECT_EQ(commands::Viewer::kClientSize, (Size{449, 343}));
  EXPECT_EQ(h.viewer.PictureExtent(), (Size{449, 343}));
  EXPECT_EQ(h.viewer.PersistentImage().Background(), FakeWindow::kBackground);
  EXPECT_TRUE(psdtest::IsCleared(h.viewer.PersistentImage()));
  EXPECT_FALSE(h.viewer.Decoding());
}

// A document whose top layer is hidden: with the layers' settings (at start) it is not painted;
// once Plain Layers is on, every later Open paints it; off again, it is hidden again.
TEST(ViewerPlainLayers, EveryLaterOpenPaintsAsTheItemSays) {
  psdtest::Document doc;
  doc.columns = 1;
  doc.rows = 1;
  doc.layerSection = true;
  doc.composite = false;
  for (const uint8_t red : {10, 200}) {
    psdtest::Layer layer;
    layer.bottom = 1;
    layer.right = 1;
    for (int16_t id : {0, 1, 2})
      layer.channels.push_back(psdtest::Channel{id, {id == 0 ? red : uint8_t{0}}, 0, {}, {}});
    layer.flags = red == 200 ? 0x02 : 0;
    doc.layers.push_back(layer);
  }
  const psdtest::TempFile file(doc.Build());
  ViewerHarness h;
  EXPECT_FALSE(h.viewer.PlainLayers());
  h.viewer.OpenFile(file.path());
  EXPECT_EQ(h.viewer.PersistentImage().Get(0, 0), canvas::Rgb(10, 0, 0));
  EXPECT_TRUE(h.viewer.mnuPlainLayers_Click());
  EXPECT_EQ(h.viewer.PersistentImage().Get(0, 0), canvas::Rgb(10, 0, 0)) << "repainted at once";
  h.viewer.OpenFile(file.path());
  EXPECT_EQ(h.viewer.PersistentImage().Get(0, 0), canvas::Rgb(200, 0, 0));
  EXPECT_FALSE(h.viewer.mnuPlainLayers_Click());
  h.viewer.OpenFile(file.path());
  EXPECT_EQ(h.viewer.PersistentImage().Get(0, 0), canvas::Rgb(10, 0, 0));
}

}  // namespace
