// The view's pieces that zoom: the ladder, Fit in Window, the scroll position kept about the zoom
// centre, the reduced copy and its marks, and the shown pixels against a plain scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "commands/ReducedCopy.h"
#include "commands/ScaledImage.h"
#include "commands/ShownImage.h"
#include "commands/Viewer.h"
#include "commands/Zoom.h"
#include "tests/commands/FakeWindow.h"
#include "tests/support/Documents.h"
#include "tests/support/FakeShell.h"
#include "tests/support/PlainScaling.h"
#include "tests/support/TestTarget.h"
#include "tests/support/WindowDocuments.h"

namespace {

using canvas::Surface;
using commands::Rect;
using commands::ViewGeometry;
using commands::Zoom;

std::string Text(Zoom zoom) {
  return std::to_string(zoom.up) + "/" + std::to_string(zoom.down);
}

TEST(ZoomLadder, StepsUpAndDownTheWholeLadderAndStopsAtItsEnds) {
  const std::vector<Zoom> expected = {{1, 128}, {1, 64}, {1, 32}, {1, 16}, {1, 8}, {1, 4},
                                      {1, 2},   {2, 3},  {1, 1},  {3, 2},  {2, 1}, {3, 1},
                                      {4, 1},   {6, 1},  {8, 1},  {12, 1}, {16, 1}};
  ASSERT_EQ(commands::kZoomLadder.size(), expected.size());
  Zoom zoom = commands::kActualSize;
  std::vector<Zoom> climbed;
  while (commands::ZoomedOut(zoom) != zoom)
    zoom = commands::ZoomedOut(zoom);
  climbed.push_back(zoom);
  while (commands::ZoomedIn(zoom) != zoom) {
    zoom = commands::ZoomedIn(zoom);
    climbed.push_back(zoom);
  }
  ASSERT_EQ(climbed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Text(climbed[i]), Text(expected[i]));
    EXPECT_EQ(climbed[i], commands::kZoomLadder[i]);
  }
  // From between two steps: the next one each way.
  EXPECT_EQ(Text(commands::ZoomedIn({5, 7})), "1/1");
  EXPECT_EQ(Text(commands::ZoomedOut({5, 7})), "2/3");
  EXPECT_EQ(Text(commands::ZoomedOut({1, 1000})), "1/1000");
}

TEST(ZoomGeometry, ShownLengthCoversEveryPicturePixel) {
  EXPECT_EQ(commands::ShownLength(1000, {1, 8}), 125);
  EXPECT_EQ(commands::ShownLength(1001, {1, 8}), 126);
  EXPECT_EQ(commands::ShownLength(1001, {2, 3}), 668);
  EXPECT_EQ(commands::ShownLength(7, {3, 2}), 11);
  EXPECT_EQ(commands::ShownLength(32768, {16, 1}), 524288);
  EXPECT_EQ(commands::ShownLength(0, {1, 8}), 0);
}

TEST(ZoomGeometry, FitTakesTheLargestStepAtMostOneThatFits) {
  struct Case {
    int32_t width, height, clientWidth, clientHeight;
    Zoom fit;
  };
  const Case cases[] = {
      {449, 343, 449, 343, {1, 1}},        // the cleared window
      {100, 50, 449, 343, {1, 1}},         // never enlarged
      {450, 343, 449, 343, {2, 3}},        // one column too wide
      {673, 514, 449, 343, {2, 3}},        // 449 x 343 exactly at 2/3
      {674, 343, 449, 343, {1, 2}},        // 450 at 2/3
      {4096, 4096, 449, 343, {1, 16}},     // 256 x 256
      {16000, 12000, 449, 343, {1, 64}},   // 1/32 would be 500 wide
      {32768, 32768, 449, 343, {1, 128}},  // the largest picture: 256 x 256
      {32768, 100, 200, 343, {1, 128}},    // nothing fits: the smallest step
      {12000, 9000, 1920, 1080, {1, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                 std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight));
    EXPECT_EQ(Text(commands::FitZoom(c.width, c.height, c.clientWidth, c.clientHeight)),
              Text(c.fit));
  }
}

// Fit in Window follows the extent as a decode grows it and the client area as it is resized,
// until another zoom is chosen; every step keeps the scroll position within its range.
TEST(ZoomGeometry, FitFollowsGrowthAndResizingUntilAnotherZoomIsChosen) {
  struct Step {
    const char* name;
    void (*act)(ViewGeometry&);
    Zoom zoom;
    bool fit;
    int32_t scrollX, scrollY;
  };
  const Step steps[] = {
      {"the window starts at Actual Size", [](ViewGeometry&) {}, {1, 1}, false, 0, 0},
      {"scrolled", [](ViewGeometry& v) { v.ScrollTo(300, 200); }, {1, 1}, false, 300, 200},
      {"fit: the picture at 1/4, no scrolling",
       [](ViewGeometry& v) { v.FitInWindow(); },
       {1, 4},
       true,
       0,
       0},
      {"the decode grows the picture",
       [](ViewGeometry& v) { v.SetExtent(1200, 3000); },
       {1, 16},
       true,
       0,
       0},
      {"the window grows", [](ViewGeometry& v) { v.SetClient(1000, 800); }, {1, 4}, true, 0, 0},
      {"the window shrinks", [](ViewGeometry& v) { v.SetClient(300, 200); }, {1, 16}, true, 0, 0},
      {"Zoom In ends Fit, about the middle",
       [](ViewGeometry& v) { v.ZoomIn(); },
       {1, 8},
       false,
       0,
       100},
      {"growth no longer changes the zoom",
       [](ViewGeometry& v) { v.SetExtent(1200, 6000); },
       {1, 8},
       false,
       0,
       100},
      {"fit again", [](ViewGeometry& v) { v.FitInWindow(); }, {1, 32}, true, 0, 0},
      {"Actual Size ends it, about the middle",
       [](ViewGeometry& v) { v.ActualSize(); },
       {1, 1},
       false,
       900,
       3100},
      {"a picture cleared back to the window's size: the scroll position follows",
       [](ViewGeometry& v) { v.SetExtent(449, 343); },
       {1, 1},
       false,
       149,
       143},
      {"Zoom Out", [](ViewGeometry& v) { v.ZoomOut(); }, {2, 3}, false, 0, 29},
  };
  ViewGeometry view;
  view.SetClient(300, 200);
  view.SetExtent(1200, 800);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(view);
    EXPECT_EQ(Text(view.zoom()), Text(step.zoom));
    EXPECT_EQ(view.IsFit(), step.fit);
    EXPECT_EQ(view.ScrollX(), step.scrollX);
    EXPECT_EQ(view.ScrollY(), step.scrollY);
    EXPECT_LE(view.ScrollX(), view.MaxScrollX());
    EXPECT_LE(view.ScrollY(), view.MaxScrollY());
    if (view.IsFit()) {
      EXPECT_LE(view.ShownWidth(), view.ClientWidth());
      EXPECT_LE(view.ShownHeight(), view.ClientHeight());
    }
  }
}

// Zooming keeps the picture point under the centre (the pointer, or the middle of the client
// area) where it was, as far as the scroll range allows.
TEST(ZoomGeometry, ScrollKeptAboutTheZoomCentre) {
  struct Case {
    const char* name;
    Zoom from;
    int32_t scrollX, scrollY;
    Zoom to;
    int32_t centreX, centreY;
    int32_t keptX, keptY;
  };
  // A 4000 x 3000 picture in a 400 x 300 client area.
  const Case cases[] = {
      {"in about the middle", {1, 1}, 1000, 500, {3, 2}, 200, 150, 1600, 825},
      {"out about the middle", {3, 2}, 1600, 825, {1, 1}, 200, 150, 1000, 500},
      {"in about the pointer", {1, 1}, 1000, 500, {2, 1}, 10, 290, 2010, 1290},
      {"in about the top-left corner", {1, 1}, 1000, 500, {16, 1}, 0, 0, 16000, 8000},
      {"out to 1/8: held at the top-left corner", {1, 1}, 1000, 500, {1, 8}, 200, 150, 0, 0},
      {"in about the bottom-right corner", {1, 1}, 3600, 2700, {2, 1}, 399, 299, 7599, 5699},
      {"out from 1/2 to 1/4 at the far end", {1, 2}, 1600, 1200, {1, 4}, 200, 150, 600, 450},
      {"reduced to 2/3 and back", {2, 3}, 500, 300, {1, 1}, 200, 150, 850, 525},
      {"from 3 to 1 about a pointer off the middle", {3, 1}, 3000, 3000, {1, 1}, 100, 50, 933, 967},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewGeometry view;
    view.SetClient(400, 300);
    view.SetExtent(4000, 3000);
    view.ZoomAbout(c.from, 0, 0);
    view.ScrollTo(c.scrollX, c.scrollY);
    ASSERT_EQ(view.ScrollX(), c.scrollX);
    ASSERT_EQ(view.ScrollY(), c.scrollY);
    view.ZoomAbout(c.to, c.centreX, c.centreY);
    EXPECT_EQ(Text(view.zoom()), Text(c.to));
    EXPECT_EQ(view.ScrollX(), c.keptX);
    EXPECT_EQ(view.ScrollY(), c.keptY);
  }
}

// A picture with sharp detail in every channel, so that a pixel counted with the wrong weight
// shows.
canvas::ColorRef Detail(int32_t x, int32_t y) {
  return canvas::Rgb(static_cast<uint32_t>(x * 37 + y * 11) & 0xFF,
                     static_cast<uint32_t>((x ^ y) * 5) & 0xFF,
                     (x / 3 + y / 5) % 2 == 0 ? 255u : 0u);
}

constexpr canvas::ColorRef kBackground = 0x405060;

// Paints rows y0 to y1 - 1 of the picture: the first rows with single pixels (colour tiles),
// the others as an opaque RGB picture's runs (RGB tiles).
void PaintRows(Surface& surface, int32_t width, int32_t y0, int32_t y1) {
  std::vector<uint8_t> red(static_cast<size_t>(width)), green(red.size()), blue(red.size());
  for (int32_t y = y0; y < y1; ++y) {
    if (y < 40) {
      for (int32_t x = 0; x < width; ++x)
        surface.Set(x, y, Detail(x, y));
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const canvas::ColorRef c = Detail(x, y);
      red[static_cast<size_t>(x)] = static_cast<uint8_t>(c);
      green[static_cast<size_t>(x)] = static_cast<uint8_t>(c >> 8);
      blue[static_cast<size_t>(x)] = static_cast<uint8_t>(c >> 16);
    }
    for (int32_t x = 0; x < width;) {
      const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, width);
      run.SetRgb(x, run.End() - x, &red[static_cast<size_t>(x)], &green[static_cast<size_t>(x)],
                 &blue[static_cast<size_t>(x)]);
      x = run.End();
    }
  }
  canvas::FinishStreamedRuns();
}

// The shown pixels of shown against the plain scaling; the number more than one unit off.
int64_t DifferencesIn(const Surface& surface, const commands::ReducedCopy& reduced, Zoom zoom,
                      const psdtest::PlainPicture& plain, const Rect& shown) {
  commands::ScaledImage scaled;
  std::vector<uint32_t> pixels(static_cast<size_t>(shown.width) * shown.height);
  scaled.Render(surface, reduced, zoom, shown, pixels.data(), static_cast<size_t>(shown.width));
  int64_t differences = 0;
  for (int32_t Y = shown.y; Y < shown.Bottom(); ++Y) {
    for (int32_t X = shown.x; X < shown.Right(); ++X) {
      const uint32_t pixel = pixels[static_cast<size_t>(Y - shown.y) * shown.width + (X - shown.x)];
      const canvas::ColorRef expected = psdtest::PlainScaled(plain, zoom.up, zoom.down, X, Y);
      if ((pixel >> 24) != 0xFF || psdtest::ChannelDistance(pixel & 0xFFFFFF, expected) > 1) {
        if (differences == 0) {
          ADD_FAILURE() << "first difference at " << X << "," << Y << ": " << std::hex << pixel
                        << " against " << expected;
        }
        ++differences;
      }
    }
  }
  return differences;
}

// Every shown pixel of the whole shown picture and a margin beyond it; of an enlarged one, its
// corners.
int64_t DifferencesFromPlainScaling(const Surface& surface, const commands::ReducedCopy& reduced,
                                    Zoom zoom, int32_t width, int32_t height) {
  const psdtest::PlainPicture plain{width, height, kBackground, Detail};
  const int32_t shownWidth = commands::ShownLength(surface.Width(), zoom) + 3;
  const int32_t shownHeight = commands::ShownLength(surface.Height(), zoom) + 3;
  if (int64_t{shownWidth} * shownHeight <= 4'000'000) {
    return DifferencesIn(surface, reduced, zoom, plain, Rect{0, 0, shownWidth, shownHeight});
  }
  return DifferencesIn(surface, reduced, zoom, plain, Rect{0, 0, 700, 500}) +
         DifferencesIn(surface, reduced, zoom, plain,
                       Rect{shownWidth - 700, shownHeight - 500, 700, 500});
}

// At every step of the ladder, reduced or enlarged, from the surface or from the reduced copy,
// the shown pixels are the plain scaling of the picture, also across its edges (a width and a
// height that no block divides) and beyond them.
TEST(ScaledImage, EveryStepShowsThePlainScalingOfThePicture) {
  constexpr int32_t kWidth = 1301, kHeight = 437;
  Surface surface = Surface::Growing(64, 16, kBackground);
  PaintRows(surface, kWidth, 0, kHeight);
  ASSERT_EQ(surface.Width(), kWidth);
  ASSERT_EQ(surface.Height(), kHeight);
  commands::ReducedCopy reduced;
  reduced.Update(surface, false);
  for (const Zoom zoom : commands::kZoomLadder) {
    SCOPED_TRACE(Text(zoom));
    EXPECT_EQ(DifferencesFromPlainScaling(surface, reduced, zoom, kWidth, kHeight), 0);
  }
  // A fixed surface whose sides no block divides: the reduced zooms from the surface take the
  // general way, the background beyond its edge.
  Surface fixed = Surface::Fixed(kWidth, kHeight, kBackground);
  PaintRows(fixed, kWidth, 0, kHeight);
  for (const Zoom zoom : {Zoom{1, 2}, Zoom{1, 4}, Zoom{2, 3}}) {
    SCOPED_TRACE("fixed " + Text(zoom));
    EXPECT_EQ(DifferencesFromPlainScaling(fixed, reduced, zoom, kWidth, kHeight), 0);
  }
}

// The copy follows a picture painted a few rows at a time, as a decode refreshes; the row of tiles
// being painted waits for the next update, and the last update takes everything.
TEST(ReducedCopy, FollowsAPictureAsItIsPaintedAndHoldsTheRowBeingPainted) {
  constexpr int32_t kWidth = 1100, kHeight = 300;
  Surface surface = Surface::Growing(449, 343, kBackground);
  commands::ReducedCopy reduced;
  reduced.Forget(surface);
  int32_t held = 0;  // the first row of the row of tiles held
  for (int32_t y = 0; y < kHeight; y += 32) {
    const int32_t painted = std::min(y + 32, kHeight);
    PaintRows(surface, kWidth, y, painted);
    const Rect changed = reduced.Update(surface, true);
    // From the row held last time to the row of tiles being painted, which is held now. Whole
    // tiles across: 1100 columns take three.
    const int32_t holding = (painted - 1) / 8 * 8;
    EXPECT_EQ(changed, (Rect{0, held, 1536, holding - held}))
        << changed.y << " " << changed.height << " after row " << painted;
    EXPECT_TRUE(surface.Marked(0, painted - 1, Surface::kReducedMark));
    held = holding;
  }
  const Rect last = reduced.Update(surface, false);
  EXPECT_EQ(last, (Rect{0, 296, 1536, 8}));
  for (const Zoom zoom : {Zoom{1, 8}, Zoom{1, 32}, Zoom{1, 128}}) {
    SCOPED_TRACE(Text(zoom));
    EXPECT_EQ(DifferencesFromPlainScaling(surface, reduced, zoom, kWidth, kHeight), 0);
  }
  // Nothing marked: nothing changes.
  EXPECT_TRUE(reduced.Update(surface, false).IsEmpty());
}

// The copy and the view take their marks apart: each sees every change once, whichever comes
// first, and a change costs the tiles it touched.
TEST(ReducedCopy, TakesItsOwnMarksApartFromTheView) {
  Surface surface = Surface::Growing(1200, 40, kBackground);
  commands::ReducedCopy reduced;
  commands::ShownImage shown;
  const Rect all{0, 0, 1200, 40};
  reduced.Forget(surface);
  shown.TakeChanges(surface, all);

  surface.Set(700, 20, 0x0000FF);
  EXPECT_EQ(reduced.Update(surface, false), (Rect{512, 16, 512, 8})) << "one tile";
  EXPECT_TRUE(reduced.Update(surface, false).IsEmpty());
  EXPECT_EQ(shown.TakeChanges(surface, all), (Rect{512, 20, 512, 1}))
      << "the view still sees the change";
  // The level-3 cell of the block holding the pixel: one red pixel of 64 over the background.
  const uint32_t cell = reduced.Cell(3, 700 / 8, 20 / 8);
  EXPECT_EQ(cell & 0x3FF, (63 * 0x60 * 4 + 255 * 4 + 32) / 64u);

  surface.Set(10, 3, 0x00FF00);
  EXPECT_FALSE(shown.TakeChanges(surface, all).IsEmpty());
  EXPECT_EQ(reduced.Update(surface, false), (Rect{0, 0, 512, 8})) << "the view took its mark only";

  // Cleared, then forgotten: all background, nothing left to take.
  surface.Clear();
  reduced.Forget(surface);
  EXPECT_TRUE(reduced.Update(surface, false).IsEmpty());
  EXPECT_EQ(reduced.Cell(3, 700 / 8, 20 / 8), reduced.Cell(3, 0, 0));
  EXPECT_FALSE(shown.TakeChanges(surface, all).IsEmpty()) << "the view sees the clear";
}

// Columns x0 to x1 - 1 of row y of the picture from colourOf, written as an opaque RGB picture's
// runs.
template <typename ColourOf>
void WriteRgbSpan(Surface& surface, int32_t x0, int32_t x1, int32_t y, ColourOf colourOf) {
  std::vector<uint8_t> red(static_cast<size_t>(x1)), green(red.size()), blue(red.size());
  for (int32_t x = x0; x < x1; ++x) {
    const canvas::ColorRef c = colourOf(x, y);
    red[static_cast<size_t>(x)] = static_cast<uint8_t>(c);
    green[static_cast<size_t>(x)] = static_cast<uint8_t>(c >> 8);
    blue[static_cast<size_t>(x)] = static_cast<uint8_t>(c >> 16);
  }
  for (int32_t x = x0; x < x1;) {
    const canvas::RgbRun run = surface.WriteRgbRunAt(x, y, x1);
    run.SetRgb(x, run.End() - x, &red[static_cast<size_t>(x)], &green[static_cast<size_t>(x)],
               &blue[static_cast<size_t>(x)]);
    x = run.End();
  }
  canvas::FinishStreamedRuns();
}

// Row y of the picture from colourOf, written as an opaque RGB picture's runs.
template <typename ColourOf>
void WriteRgbRow(Surface& surface, int32_t width, int32_t y, ColourOf colourOf) {
  WriteRgbSpan(surface, 0, width, y, colourOf);
}

// Watching the writes, the copy sums the tiles that opaque RGB runs painted from empty and reads
// back every other one: the single pixels of the first rows, and tiles first painted wrong and
// then painted again by Set, by a blend's run and by RGB runs over the rows they hold. Either
// way, the plain scaling of the picture.
TEST(ReducedCopy, SumsObservedRgbRowsAndReadsBackEveryOtherWrite) {
  constexpr int32_t kWidth = 1301, kHeight = 437;
  Surface surface = Surface::Growing(449, 343, kBackground);
  commands::ReducedCopy reduced;
  reduced.Forget(surface);
  surface.SetWriteObserver(&reduced);
  for (int32_t y = 0; y < kHeight; y += 32) {
    PaintRows(surface, kWidth, y, std::min(y + 32, kHeight));
    reduced.Update(surface, true);
  }
  reduced.Update(surface, false);
  // 1301 columns take 3 tiles, 437 rows 55: the first 40 rows (5 rows of tiles) by Set.
  EXPECT_EQ(reduced.TilesReadBack(), 5 * 3);
  EXPECT_EQ(reduced.TilesSummed(), 50 * 3);
  for (const Zoom zoom : {Zoom{1, 8}, Zoom{1, 16}, Zoom{1, 128}}) {
    SCOPED_TRACE(Text(zoom));
    EXPECT_EQ(DifferencesFromPlainScaling(surface, reduced, zoom, kWidth, kHeight), 0);
  }

  // Rows of tiles 8, 20 and 40 painted again: first wrong, then right by another way.
  const auto wrong = [](int32_t x, int32_t y) { return Detail(x + 5, y + 3) ^ 0x808080u; };
  for (int32_t y = 64; y < 72; ++y) {
    WriteRgbRow(surface, kWidth, y, wrong);
    for (int32_t x = 0; x < kWidth; ++x)
      surface.Set(x, y, Detail(x, y));
  }
  for (int32_t y = 160; y < 168; ++y) {
    WriteRgbRow(surface, kWidth, y, wrong);
    for (int32_t x = 0; x < kWidth;) {
      const canvas::PixelRun run = surface.RunAt(x, y, kWidth);
      for (; x < run.End(); ++x)
        run.Set(x, Detail(x, y));
    }
  }
  for (int32_t y = 320; y < 328; ++y) {
    WriteRgbRow(surface, kWidth, y, wrong);
    WriteRgbRow(surface, kWidth, y, Detail);
  }
  reduced.Update(surface, false);
  EXPECT_EQ(reduced.TilesReadBack(), 5 * 3 + 3 * 3);
  for (const Zoom zoom : {Zoom{1, 8}, Zoom{1, 32}}) {
    SCOPED_TRACE("painted again " + Text(zoom));
    EXPECT_EQ(DifferencesFromPlainScaling(surface, reduced, zoom, kWidth, kHeight), 0);
  }

  // A clear: what was summed before counts no longer.
  surface.Clear();
  reduced.Forget(surface);
  PaintRows(surface, 300, 40, 56);
  reduced.Update(surface, false);
  const psdtest::PlainPicture plain{300, 56, kBackground, [](int32_t x, int32_t y) {
                                      return y < 40 ? kBackground : Detail(x, y);
                                    }};
  EXPECT_EQ(DifferencesIn(surface, reduced, Zoom{1, 8}, plain, Rect{0, 0, 40, 8}), 0);
}

// Runs of every kind of start and length, into empty tiles and tiles that hold other columns,
// rows that leave the last row of tiles short, and single pixels among them: every kind of
// vectors sums the same cells at every level, and those are the plain scaling of the picture.
TEST(ReducedCopy, EveryKindOfVectorsGivesTheSameCells) {
  constexpr int32_t kWidth = 1100, kHeight = 61;
  struct Span {
    int32_t y0, y1, x0, x1;
  };
  // Starts at a tile, a block, a group of 16 blocks and neither; lengths of one pixel to a
  // whole tile and across tiles.
  const Span spans[] = {{0, 16, 0, kWidth}, {16, 24, 5, 133},   {16, 24, 600, 1011},
                        {24, 32, 16, 400},  {24, 32, 401, 402}, {32, 48, 128, 1100},
                        {32, 40, 0, 7},     {48, 61, 200, 901}, {48, 61, 1024, 1100},
                        {56, 61, 64, 100}};
  auto painted = [&](int32_t x, int32_t y) {
    for (const Span& span : spans) {
      if (y >= span.y0 && y < span.y1 && x >= span.x0 && x < span.x1) return true;
    }
    return y == 50 && x % 97 == 3;
  };
  using Vectors = commands::ReducedCopy::Vectors;
  std::vector<std::unique_ptr<commands::ReducedCopy>> copies;
  std::vector<Surface> surfaces;
  for (const Vectors vectors : {Vectors::Widest, Vectors::Narrow, Vectors::None}) {
    surfaces.push_back(Surface::Growing(449, 343, kBackground));
    Surface& surface = surfaces.back();
    auto& reduced = *copies.emplace_back(std::make_unique<commands::ReducedCopy>(vectors));
    reduced.Forget(surface);
    surface.SetWriteObserver(&reduced);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (const Span& span : spans) {
        if (y < span.y0 || y >= span.y1) continue;
        WriteRgbSpan(surface, span.x0, span.x1, y, Detail);
      }
      if (y == 50) {
        for (int32_t x = 3; x < kWidth; x += 97)
          surface.Set(x, y, Detail(x, y));
      }
      if (y % 16 == 15) reduced.Update(surface, true);
    }
    reduced.Update(surface, false);
    EXPECT_GT(reduced.TilesSummed(), 0);
  }
  for (size_t kind = 1; kind < copies.size(); ++kind) {
    for (int level = commands::ReducedCopy::kFirstLevel; level <= commands::ReducedCopy::kLastLevel;
         ++level) {
      int64_t differing = 0;
      for (int32_t row = 0; row <= kHeight >> level; ++row) {
        for (int32_t column = 0; column <= 1536 >> level; ++column)
          differing +=
              copies[kind]->Cell(level, column, row) != copies[0]->Cell(level, column, row);
      }
      EXPECT_EQ(differing, 0) << "vectors " << kind << ", level " << level;
    }
  }
  const psdtest::PlainPicture plain{kWidth, kHeight, kBackground, [&](int32_t x, int32_t y) {
                                      return painted(x, y) ? Detail(x, y) : kBackground;
                                    }};
  for (const Zoom zoom : {Zoom{1, 8}, Zoom{1, 16}, Zoom{1, 64}}) {
    SCOPED_TRACE(Text(zoom));
    const Rect shown{0, 0, commands::ShownLength(kWidth, zoom) + 2,
                     commands::ShownLength(kHeight, zoom) + 2};
    EXPECT_EQ(DifferencesIn(surfaces[0], *copies[0], zoom, plain, shown), 0);
  }
}

// The view's memory: at most an eighth of the picture's, for the smallest kind of picture (one
// byte a pixel) and a picture growing by rows.
TEST(ReducedCopy, HoldsAtMostAnEighthOfThePicturesMemory) {
  Surface surface = Surface::Growing(449, 343, kBackground);
  canvas::ColourTable colours{};
  for (size_t i = 0; i < colours.size(); ++i)
    colours[i] = canvas::Rgb(static_cast<uint32_t>(i), 255 - static_cast<uint32_t>(i), 7);
  ASSERT_TRUE(surface.SetIndexColours(colours));
  commands::ReducedCopy reduced;
  reduced.Forget(surface);
  constexpr int32_t kWidth = 3000, kHeight = 2000;
  std::vector<uint8_t> indexes(kWidth);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x)
      indexes[static_cast<size_t>(x)] = static_cast<uint8_t>(x ^ y);
    for (int32_t x = 0; x < kWidth;) {
      const canvas::IndexRun run = surface.WriteIndexRunAt(x, y, kWidth);
      run.SetIndexes(x, run.End() - x, &indexes[static_cast<size_t>(x)]);
      x = run.End();
    }
    if (y % 32 == 0) reduced.Update(surface, true);
  }
  reduced.Update(surface, false);
  EXPECT_GT(reduced.Bytes(), 0u);
  EXPECT_LE(reduced.Bytes(), surface.TileBytes() / 8)
      << reduced.Bytes() << " bytes beside " << surface.TileBytes();
}

TEST(ScaledImage, ShownAndPictureRectanglesCoverEachOther) {
  EXPECT_EQ(commands::PictureUnder({10, 20, 5, 5}, {1, 8}), (Rect{80, 160, 40, 40}));
  EXPECT_EQ(commands::PictureUnder({1, 1, 2, 2}, {2, 3}), (Rect{1, 1, 4, 4}));
  EXPECT_EQ(commands::PictureUnder({5, 5, 10, 10}, {3, 1}), (Rect{1, 1, 4, 4}));
  EXPECT_EQ(commands::ShownOver({80, 160, 40, 40}, {1, 8}), (Rect{10, 20, 5, 5}));
  EXPECT_EQ(commands::ShownOver({81, 161, 1, 1}, {1, 8}), (Rect{10, 20, 1, 1}));
  EXPECT_EQ(commands::ShownOver({1, 1, 4, 4}, {3, 1}), (Rect{3, 3, 12, 12}));
  EXPECT_EQ(commands::ShownOver({1, 1, 1, 1}, {2, 3}), (Rect{0, 0, 2, 2}));
}

}  // namespace

namespace {

using commandtest::FakeWindow;

struct ZoomHarness {
  ZoomHarness() { window.Show(viewer); }
  std::vector<std::string> log;
  psdtest::FakeShell shell;
  FakeWindow window{log};
  commands::Viewer viewer{shell, window, FakeWindow::kBackground};

  // The client area's pixels more than one unit off the plain scaling of the image at the
  // viewer's zoom and the window's scroll position.
  int64_t ScreenDifferences() {
    const canvas::Surface& image = viewer.PersistentImage();
    const psdtest::PlainPicture plain{image.Width(), image.Height(), image.Background(),
                                      [&image](int32_t x, int32_t y) { return image.Get(x, y); }};
    const Zoom zoom = viewer.CurrentZoom();
    int64_t differences = 0;
    for (int32_t y = 0; y < window.viewport.height; ++y) {
      for (int32_t x = 0; x < window.viewport.width; ++x) {
        const int32_t X = x + window.scrollX, Y = y + window.scrollY;
        // Wholly beyond the picture: the background.
        const bool beyond = X >= commands::ShownLength(image.Width(), zoom) ||
                            Y >= commands::ShownLength(image.Height(), zoom);
        const canvas::ColorRef expected =
            beyond ? image.Background() : psdtest::PlainScaled(plain, zoom.up, zoom.down, X, Y);
        if (psdtest::ChannelDistance(window.Shown(x, y), expected) > 1) {
          if (differences == 0) {
            ADD_FAILURE() << "first difference at " << x << "," << y << " scrolled to "
                          << window.scrollX << "," << window.scrollY << ": " << std::hex
                          << window.Shown(x, y) << " against " << expected;
          }
          ++differences;
        }
      }
    }
    return differences;
  }
};

// Down the whole ladder with Zoom Out and up it with Zoom In, scrolled to the picture's far
// corner at every step: what the client area shows is the plain scaling of the image.
TEST(ViewerZoom, EveryStepOfTheMenuShowsThePlainScaling) {
  ZoomHarness h;
  const psdtest::TempFile file(psdtest::DetailComposite(1000, 700));
  h.viewer.OpenFile(file.path());
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/1") << "the window starts at Actual Size";
  while (commands::ZoomedOut(h.viewer.CurrentZoom()) != h.viewer.CurrentZoom())
    h.viewer.mnuZoomOut_Click();
  std::vector<std::string> seen;
  for (;;) {
    seen.push_back(Text(h.viewer.CurrentZoom()));
    SCOPED_TRACE(seen.back());
    EXPECT_EQ(h.window.extent.width, std::max(h.viewer.PictureExtent().width, 449));
    EXPECT_EQ(h.viewer.PictureExtent(),
              (commands::Size{commands::ShownLength(1000, h.viewer.CurrentZoom()),
                              commands::ShownLength(700, h.viewer.CurrentZoom())}));
    EXPECT_EQ(h.ScreenDifferences(), 0);
    h.window.ScrollTo(1 << 30, 1 << 30);
    h.viewer.Refresh();
    h.window.Repaint(h.window.VisibleArea());
    EXPECT_EQ(h.ScreenDifferences(), 0) << "scrolled to the far corner";
    if (commands::ZoomedIn(h.viewer.CurrentZoom()) == h.viewer.CurrentZoom()) break;
    h.viewer.mnuZoomIn_Click();
  }
  EXPECT_EQ(seen.size(), commands::kZoomLadder.size());
  EXPECT_FALSE(h.window.fitChecked);
  h.viewer.mnuActualSize_Click();
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/1");
  EXPECT_TRUE(h.window.ShowsTheImage());
}

// Fit in Window during a decode: the zoom follows the picture as it grows, the client area shows
// it growing, and the end shows all of it; then it follows the window's size, and stays on until
// another zoom is chosen, which the next Open keeps.
TEST(ViewerZoom, FitFollowsTheDecodeAndTheWindowUntilAnotherZoomIsChosen) {
  ZoomHarness h;
  h.viewer.mnuFitInWindow_Click();
  EXPECT_TRUE(h.window.fitChecked);
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/1") << "the cleared window fits as it is";
  const psdtest::TempFile tall(psdtest::DetailComposite(600, 3000));
  std::vector<std::string> zooms;
  std::vector<int> paintedRows;
  // At every repaint of the decode: what the screen shows, and the scroll bars following the
  // picture, as they do a few times a second.
  bool inside = false;
  h.window.onRepaint = [&] {
    if (inside || !h.viewer.Decoding()) return;
    inside = true;
    zooms.push_back(Text(h.viewer.CurrentZoom()));
    int rows = 0;
    while (rows < h.window.viewport.height && h.window.Shown(0, rows) != FakeWindow::kBackground)
      ++rows;
    paintedRows.push_back(rows);
    h.viewer.FollowImageExtent();
    inside = false;
  };
  h.viewer.OpenFile(tall.path());
  h.window.onRepaint = nullptr;
  ASSERT_GE(paintedRows.size(), 3u);
  EXPECT_GT(paintedRows.back(), paintedRows.front()) << "the picture was not seen growing";
  EXPECT_NE(zooms.front(), zooms.back()) << "the zoom did not follow the growing picture";
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/16");
  EXPECT_EQ(h.ScreenDifferences(), 0);
  EXPECT_EQ(h.window.scrollX, 0);
  EXPECT_EQ(h.window.scrollY, 0);

  h.window.Resize({1000, 800});
  h.viewer.FollowImageExtent();
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/4");
  EXPECT_EQ(h.ScreenDifferences(), 0);
  EXPECT_TRUE(h.window.fitChecked);

  h.viewer.mnuZoomIn_Click();
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/2");
  EXPECT_FALSE(h.window.fitChecked);
  h.window.Resize({449, 343});
  h.viewer.FollowImageExtent();
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/2") << "no longer fitting";
  const psdtest::TempFile wide(psdtest::DetailComposite(2000, 300));
  h.viewer.OpenFile(wide.path());
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/2") << "Open keeps the zoom";
  EXPECT_EQ(h.ScreenDifferences(), 0);
}

// At Fit in Window the decode's own refreshes follow the picture's growth at once, not only
// when the scroll bars next follow it: every refresh shows the zoom that fits what is painted,
// and while that zoom is shown from the reduced copy the copy sums the rows as they are painted,
// the image's stores bypassing the cache as at Actual Size. The end shows the plain scaling.
TEST(ViewerZoom, FitFollowsEachRefreshOfTheDecode) {
  ZoomHarness h;
  h.viewer.mnuFitInWindow_Click();
  const psdtest::TempFile tall(psdtest::DetailComposite(600, 3000));
  int repaints = 0, behind = 0, reducedZooms = 0, cached = 0;
  h.window.onRepaint = [&] {
    if (!h.viewer.Decoding()) return;
    ++repaints;
    if (h.viewer.FitFallsBehind()) ++behind;
    if (commands::ShownFromReducedCopy(h.viewer.CurrentZoom())) {
      ++reducedZooms;
      if (h.viewer.PersistentImage().CachedWrites()) ++cached;
    }
  };
  h.viewer.OpenFile(tall.path());
  h.window.onRepaint = nullptr;
  ASSERT_GE(repaints, 3);
  EXPECT_EQ(behind, 0) << "a refresh showed a zoom the picture had outgrown";
  EXPECT_GE(reducedZooms, 2) << "the decode was not shown at the zoom that fits it";
  EXPECT_EQ(cached, 0);
  EXPECT_GT(h.viewer.Reduced().TilesSummed(), 0);
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/16");
  EXPECT_EQ(h.ScreenDifferences(), 0);
  h.viewer.mnuActualSize_Click();
  EXPECT_FALSE(h.viewer.PersistentImage().CachedWrites()) << "Actual Size streams its stores";
}

// At Fit in Window the reduced copy sums an opaque composite as it is painted, reading back only
// the rows painted before the picture grew to a zoom it shows, and reads back a layered picture's
// blended tiles: both show the plain scaling.
TEST(ViewerZoom, FitShowsThePlainScalingOfSummedAndOfBlendedPictures) {
  {
    ZoomHarness h;
    h.viewer.mnuFitInWindow_Click();
    const psdtest::TempFile composite(psdtest::DetailComposite(3100, 1900));
    h.viewer.OpenFile(composite.path());
    EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/8");
    // 7 tiles across, 238 rows of them.
    EXPECT_GT(h.viewer.Reduced().TilesSummed(), 7 * 200);
    EXPECT_LT(h.viewer.Reduced().TilesReadBack(), 7 * 38);
    EXPECT_EQ(h.ScreenDifferences(), 0);
  }
  {
    ZoomHarness h;
    h.viewer.mnuFitInWindow_Click();
    const psdtest::TempFile layered(
        psdtest::LayeredDocument(psd::kRgb, 3100, 1900,
                                 {psdtest::SolidLayer(0, 0, 1900, 3100, 0x2040C0),
                                  psdtest::PhotoLayer(100, 300, 2500, 1500, 4, 160, 7)})
            .Build());
    h.viewer.OpenFile(layered.path());
    EXPECT_EQ(Text(h.viewer.CurrentZoom()), "1/8");
    EXPECT_GT(h.viewer.Reduced().TilesReadBack(), 0);
    EXPECT_EQ(h.ScreenDifferences(), 0);
    const psdtest::PlainPicture plain{
        3100, 1900, h.viewer.PersistentImage().Background(),
        [&h](int32_t x, int32_t y) { return h.viewer.PersistentImage().Get(x, y); }};
    EXPECT_EQ(DifferencesIn(h.viewer.PersistentImage(), h.viewer.Reduced(), Zoom{1, 8}, plain,
                            Rect{0, 0, 388, 238}),
              0);
  }
}

// Ctrl and the wheel zoom about the pointer: the picture point under it stays there.
TEST(ViewerZoom, TheWheelZoomsAboutThePointer) {
  ZoomHarness h;
  const psdtest::TempFile file(psdtest::DetailComposite(1600, 1200));
  h.viewer.OpenFile(file.path());
  h.window.ScrollTo(100, 50);
  h.viewer.ZoomAtPointer(1, 10, 20);
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "3/2");
  EXPECT_EQ(h.window.scrollX, 155);
  EXPECT_EQ(h.window.scrollY, 85);
  EXPECT_EQ(h.ScreenDifferences(), 0);
  h.viewer.ZoomAtPointer(-2, 10, 20);
  EXPECT_EQ(Text(h.viewer.CurrentZoom()), "2/3");
  EXPECT_EQ(h.window.scrollX, 63);
  EXPECT_EQ(h.window.scrollY, 27);
  EXPECT_EQ(h.ScreenDifferences(), 0);
}

}  // namespace
