// The pieces both windows share beside the commands: the Open dialog's filter list, the
// throttle of the event pump and the cadence of the view, and what changed since a refresh.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "commands/CommonDialog1.h"
#include "commands/Geometry.h"
#include "commands/ShownImage.h"
#include "commands/Throttle.h"
#include "tests/support/FakeShell.h"

namespace {

using commands::FilterEntry;
using commands::Rect;

// The filter text is read as pairs of description and pattern with a bar between the parts. A
// description with no bar after it gives no entry, so "A|*.a|B without a pattern" yields the pair
// of A alone, while a bar with nothing after it gives an entry whose pattern is empty. Semicolons
// stay inside one pattern.
TEST(OpenDialog, FilterEntriesFromTheFilterText) {
  struct Case {
    const char* filter;
    std::vector<FilterEntry> entries;
  };
  const Case cases[] = {
      {"PSD Images (*.psd)|*.psd|All Files (*.*)|*.*",
       {{"PSD Images (*.psd)", "*.psd"}, {"All Files (*.*)", "*.*"}}},
      {"Pictures|*.psd;*.pdd", {{"Pictures", "*.psd;*.pdd"}}},
      {"", {}},
      {"No pattern", {}},
      {"A|*.a|B without a pattern", {{"A", "*.a"}}},
      {"Empty pattern|", {{"Empty pattern", ""}}},
  };
  psdtest::FakeShell shell;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // A new dialog for each case, so that no filter text carries over from the case before.
    commands::OpenDialog dialog(shell);
    dialog.Filter = c.filter;
    EXPECT_EQ(dialog.FilterEntries(), c.entries);
  }
}

TEST(OpenDialog, ShowOpenPassesTitleAndFiltersAndKeepsTheNameOnCancel) {
  psdtest::FakeShell shell;
  // One answer for each ShowOpen below, in order: a path with a two-byte UTF-8 character, then a
  // cancel.
  shell.answers = {std::string("/pictures/Bild \xC3\xBC.psd"), psdtest::FakeShell::kCancel};
  commands::OpenDialog dialog(shell);
  dialog.DialogTitle = "Title";
  dialog.Filter = "A|*.a";
  EXPECT_TRUE(dialog.ShowOpen());
  EXPECT_EQ(dialog.FileName, "/pictures/Bild \xC3\xBC.psd");
  EXPECT_FALSE(dialog.ShowOpen());
  EXPECT_EQ(dialog.FileName, "/pictures/Bild \xC3\xBC.psd");
  // The cancelled dialog is recorded too. The size is asserted because the next lines index the
  // second record.
  ASSERT_EQ(shell.dialogs.size(), 2u);
  EXPECT_EQ(shell.dialogs[1].title, "Title");
  EXPECT_EQ(shell.dialogs[1].filters, (std::vector<FilterEntry>{{"A", "*.a"}}));
}

// A clock that moves only when told, and counts how often it is read.
struct TestClock {
  using duration = std::chrono::microseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TestClock>;
  // Counting here lets a test tell a pump that skipped the clock from one that read it and was not
  // due.
  static time_point now() {
    ++reads;
    return current;
  }
  // Static, so the time carries over from one test to the next; the tests therefore only add to it
  // and never rely on its value.
  static inline time_point current{};
  static inline int reads = 0;
};

TEST(PumpThrottle, FirstPumpServesThenOncePerIntervalReadingTheClockRarely) {
  using Throttle = commands::BasicPumpThrottle<TestClock>;
  constexpr TestClock::duration interval{5000};
  Throttle throttle(interval);
  throttle.Restart();
  // Set to zero after Restart, so that the counts below start with the first Due.
  TestClock::reads = 0;

  ASSERT_TRUE(throttle.Due()) << "the first pump of a decode";
  throttle.Served();
  EXPECT_EQ(TestClock::reads, 2);

  // Within the interval: a pump after a refresh reads the clock and does not serve.
  throttle.Refreshed();
  EXPECT_FALSE(throttle.Due());
  EXPECT_EQ(TestClock::reads, 3);

  // Past the interval, pumps without a refresh read the clock at every 16th only.
  TestClock::current += interval;
  // The read at the last Due began a new count. Pumps 1 to 15 answer no although the interval is
  // over, because they do not look; the 16th looks and serves.
  for (uint32_t i = 1; i < Throttle::kPumpsPerClockRead; ++i)
    ASSERT_FALSE(throttle.Due()) << "pump " << i;
  EXPECT_EQ(TestClock::reads, 3);
  EXPECT_TRUE(throttle.Due());
  EXPECT_EQ(TestClock::reads, 4);
  throttle.Served();

  // The interval counts from the end of the serving, however long that took.
  TestClock::current += interval * 100;
  // Stands for the end of a serving that took 100 intervals. Counted from here, 4999 microseconds
  // later is too early and 5000 is due.
  throttle.Served();
  TestClock::current += interval - TestClock::duration{1};
  // Without this the no below could come from a skipped clock read instead of from the interval.
  throttle.Refreshed();
  EXPECT_FALSE(throttle.Due());
  TestClock::current += TestClock::duration{1};
  throttle.Refreshed();
  EXPECT_TRUE(throttle.Due());
  throttle.Served();

  // A new decode serves at its first pump again.
  throttle.Restart();
  // The clock has not moved since Served, so only the Restart can make this pump due.
  EXPECT_TRUE(throttle.Due());
}

// A yes from Due also starts the next interval, so asking again at the same time gives no.
TEST(Cadence, YesOncePerIntervalFromTheRestart) {
  constexpr TestClock::duration interval{100000};
  commands::BasicCadence<TestClock> cadence(interval);
  EXPECT_TRUE(cadence.Due()) << "never restarted: due at once";
  EXPECT_FALSE(cadence.Due());
  cadence.Restart();
  TestClock::current += interval - TestClock::duration{1};
  EXPECT_FALSE(cadence.Due());
  TestClock::current += TestClock::duration{1};
  EXPECT_TRUE(cadence.Due());
  EXPECT_FALSE(cadence.Due());
  // Three intervals missed give one yes, not three: the missed ones are not made up.
  TestClock::current += interval * 3;
  EXPECT_TRUE(cadence.Due());
  EXPECT_FALSE(cadence.Due());
}

// Steps on one surface, 1200 x 40 with tiles 512 wide: what each refresh finds changed.
TEST(ShownImage, TakesWhatChangedSinceTheLastRefresh) {
  using canvas::Surface;
  // The expected rectangles below start at columns 0, 512 and 1024, which holds only for this tile
  // width.
  static_assert(Surface::kTileWidth == 512, "the steps assume tiles 512 pixels wide");
  constexpr canvas::ColorRef kBackground = 0x404040;
  const Rect all{0, 0, 1200, 40};
  struct Step {
    const char* name;
    std::function<void(Surface&, commands::ShownImage&)> change;
    Rect visible;
    Rect changed;
  };
  // The steps build on each other and must keep their order. The clear, for example, expects rows
  // 3 to 39, 37 in all, because earlier steps set pixels in rows 3, 20, 30 and 39.
  const Step steps[] = {
      {"the first refresh shows everything", [](Surface&, commands::ShownImage&) {}, all, all},
      {"nothing new", [](Surface&, commands::ShownImage&) {}, all, {}},
      {"one pixel: its tile's span of its row",
       [](Surface& s, commands::ShownImage&) { s.Set(700, 20, 0x0000FF); },
       all,
       {512, 20, 512, 1}},
      {"written again with the same colour: nothing differs",
       [](Surface& s, commands::ShownImage&) { s.Set(700, 20, 0x0000FF); },
       all,
       {}},
      {"two pixels far apart: the rectangle around both spans",
       [](Surface& s, commands::ShownImage&) {
         // This pixel marks columns 0 to 511 of row 3, the next one columns 1024 to 1535 of row
         // 30. Cut at the visible edge, the rectangle around both is 1200 wide and 28 high, with
         // the unchanged middle tile inside it.
         s.Set(10, 3, 0x00FF00);
         s.Set(1100, 30, 0x00FF00);
       },
       all,
       {0, 3, 1200, 28}},
      {"a pixel in the last, partial tile: up to the visible edge",
       [](Surface& s, commands::ShownImage&) { s.Set(1199, 39, 0xFF0000); },
       all,
       {1024, 39, 176, 1}},
      {"the surface cleared: where the pixels were",
       [](Surface& s, commands::ShownImage&) { s.Clear(); },
       all,
       {0, 3, 1200, 37}},
      {"scrolled: all of the new visible part",
       [](Surface&, commands::ShownImage&) {},
       {100, 10, 300, 20},
       {100, 10, 300, 20}},
      {"a change outside the visible part is not shown",
       [](Surface& s, commands::ShownImage&) { s.Set(600, 5, 0x00FF00); },
       {100, 10, 300, 20},
       {}},
      {"forgotten: all of it",
       [](Surface&, commands::ShownImage& shown) { shown.Forget(); },
       {100, 10, 300, 20},
       {100, 10, 300, 20}},
      {"reaching beyond the extent: all of it, the background there too",
       [](Surface&, commands::ShownImage&) {},
       {0, 0, 2000, 100},
       {0, 0, 2000, 100}},
      {"a pixel that widens the extent, inside the visible part: its span",
       [](Surface& s, commands::ShownImage&) { s.Set(1500, 60, 0x00FF00); },
       {0, 0, 2000, 100},
       {1024, 60, 512, 1}},
      {"before the image's first row and column: nothing",
       [](Surface&, commands::ShownImage&) {},
       {-100, -50, 50, 20},
       {}},
  };
  // A growing surface, since a later step sets a pixel at 1500,60, outside this first size.
  Surface surface = Surface::Growing(1200, 40, kBackground);
  commands::ShownImage shown;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(surface, shown);
    // Taking uses up the changes, so this runs exactly once a step, also where the step changes
    // nothing.
    const Rect changed = shown.TakeChanges(surface, step.visible);
    EXPECT_EQ(changed, step.changed)
        << changed.x << "," << changed.y << " " << changed.width << "x" << changed.height;
  }
}

// Right and bottom edges are exclusive: a rectangle from 0 with width 10 ends at column 9, so one
// starting at column 10 only touches it and the result equals the default Rect.
TEST(ShownImage, Intersection) {
  EXPECT_EQ(commands::Intersection({0, 0, 10, 10}, {5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  EXPECT_EQ(commands::Intersection({0, 0, 10, 10}, {10, 0, 5, 5}), Rect{});
  EXPECT_TRUE(commands::Intersection({0, 0, 10, 10}, {-5, -5, 3, 3}).IsEmpty());
}

}  // namespace
