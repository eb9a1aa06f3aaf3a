// The window's commands against a fake shell and a fake window: Open's steps in their order for
// every way a decode ends, what the screen shows when a box appears, Cancel, About, Exit and the
// closing of the window, and the decoder's target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "canvas/PageMemory.h"
#include "canvas/Surface.h"
#include "commands/VersionRecord.h"
#include "commands/Viewer.h"
#include "tests/commands/FakeWindow.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TestTarget.h"
#include "tests/support/WindowDocuments.h"

namespace {

using commands::BoxIcon;
using commandtest::FakeWindow;
using psdtest::Bytes;
using psdtest::TempFile;

// The commands over a fake shell and window; the shell's boxes and beeps join the window's log.
struct Harness {
  Harness() {
    window.Show(viewer);
    shell.onMessage = [this](const psdtest::ShownBox& box) {
      log.push_back("box " + box.title);
      if (atBox) atBox(box);
    };
    shell.onBeep = [this] { log.push_back("beep"); };
  }

  std::vector<std::string> log;
  psdtest::FakeShell shell;
  FakeWindow window{log};
  commands::Viewer viewer{shell, window, FakeWindow::kBackground};
  std::function<void(const psdtest::ShownBox&)> atBox;

  canvas::Surface& image() { return viewer.PersistentImage(); }
};

std::string MissingFile() {
  return (std::filesystem::temp_directory_path() / "zelbrin-commands-no-such-file.psd").string();
}

// A picture whose decode pumps the events many times (once every 32 rows).
Bytes LargeDocument() {
  return psdtest::RgbComposite(600, 2000);
}

// A solid RGB layer of 40 x 20 at the origin.
psdtest::Layer SolidLayer(uint8_t red) {
  psdtest::Layer layer;
  layer.bottom = 20;
  layer.right = 40;
  for (int16_t id = 0; id < 3; ++id)
    layer.channels.push_back({id, psdtest::Filled(800, id == 0 ? red : 0), 0, {}, {}});
  return layer;
}

// Two layers, the file cut in the second one's planes: the first is painted, then the decode
// says that the file ends early.
Bytes CutShortDocument() {
  psdtest::Document doc;
  doc.columns = 40;
  doc.rows = 20;
  doc.layerSection = true;
  doc.layers = {SolidLayer(200), SolidLayer(100)};
  doc.composite = false;
  Bytes bytes = doc.Build();
  bytes.resize(bytes.size() - 1000);
  return bytes;
}

// An RGB composite of one channel: no painting rule, nothing painted, no message.
Bytes UnpaintedDocument() {
  psdtest::Document doc;
  doc.channels = 1;
  doc.rows = 4;
  doc.columns = 4;
  doc.planes = {psdtest::Filled(16, 7)};
  return doc.Build();
}

TEST(OpenCommand, DialogTitleFiltersAndTheChosenFile) {
  Harness h;
  const TempFile file(psdtest::RgbComposite(40, 70));
  h.shell.answers = {file.path()};
  h.viewer.mnuOpen_Click();

  ASSERT_EQ(h.shell.dialogs.size(), 1u);
  EXPECT_EQ(h.shell.dialogs[0].title, "Select a PSD Image");
  EXPECT_EQ(h.shell.dialogs[0].filters, (std::vector<commands::FilterEntry>{
                                            {"PSD Images (*.psd)", "*.psd"},
                                            {"All Files (*.*)", "*.*"},
                                        }));
  EXPECT_EQ(h.viewer.CommonDialog1.FileName, file.path());
  EXPECT_EQ(psdtest::PaintedRows(h.image(), 343), 70);
  EXPECT_EQ(h.image().Get(39, 69), canvas::Rgb(255, 69, 39));
  EXPECT_TRUE(h.window.ShowsTheImage()) << "the last rows were not shown at the end";
  EXPECT_TRUE(h.shell.boxes.empty());
  EXPECT_EQ(h.shell.beeps, 1);
  EXPECT_TRUE(h.window.openEnabled);
}

// Every decode, however it ends: Open disabled, the window cleared (its scroll bars set for the
// cleared image), the decode, then the final refresh, the beep and Open enabled again; a box
// comes after a refresh and before the beep. A refresh repaints only what changed.
TEST(OpenCommand, StepsInOrderForEveryEnd) {
  struct Case {
    const char* name;
    Bytes bytes;  // empty: a file that does not exist
    std::vector<std::string> tail;
    int repaints;  // -1: as many as the decoder makes
  };
  const std::vector<std::string> painted = {"extent 449x343", "repaint", "beep", "enable open"};
  const std::vector<std::string> message = {"extent 449x343", "repaint", "box Error",
                                            "extent 449x343", "beep",    "enable open"};
  const Case cases[] = {
      {"painted", psdtest::RgbComposite(40, 70), painted, 4},  // after rows 0, 32, 64 and at end
      {"nothing to paint", UnpaintedDocument(), painted, 1},
      {"refused", psdtest::RefusedDocument(), message, 1},
      {"missing", {}, message, 1},
      {"cut short", CutShortDocument(), message, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    if (c.bytes.empty()) {
      h.viewer.OpenFile(MissingFile());
    } else {
      const TempFile file(c.bytes);
      h.viewer.OpenFile(file.path());
    }
    ASSERT_GE(h.log.size(), 2 + c.tail.size());
    EXPECT_EQ(std::vector<std::string>(h.log.begin(), h.log.begin() + 2),
              (std::vector<std::string>{"disable open", "extent 449x343"}));
    EXPECT_EQ(
        std::vector<std::string>(h.log.end() - static_cast<ptrdiff_t>(c.tail.size()), h.log.end()),
        c.tail);
    if (c.repaints >= 0) {
      EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "repaint"), c.repaints);
    }
    EXPECT_EQ(h.shell.boxes.size(), c.tail == message ? 1u : 0u);
    EXPECT_EQ(h.shell.beeps, 1);
    EXPECT_TRUE(h.window.ShowsTheImage());
    EXPECT_FALSE(h.viewer.Decoding());
  }
}

// A box of a decode appears over what the screen shows then: the cleared window, or the rows
// painted so far, never the previous picture.
TEST(OpenCommand, TheScreenIsUpToDateWhenABoxAppears) {
  struct Case {
    const char* name;
    Bytes bytes;  // empty: a file that does not exist
    bool paintsRows;
  };
  const Case cases[] = {
      {"refused", psdtest::RefusedDocument(), false},
      {"missing", {}, false},
      {"cut short", CutShortDocument(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const TempFile first(psdtest::RgbComposite(200, 100));
    h.viewer.OpenFile(first.path());
    ASSERT_NE(h.window.Shown(150, 90), FakeWindow::kBackground);

    bool showsTheImage = false;
    canvas::ColorRef topLeft = 0, formerPicture = 0;
    h.atBox = [&](const psdtest::ShownBox&) {
      showsTheImage = h.window.ShowsTheImage();
      topLeft = h.window.Shown(0, 0);
      formerPicture = h.window.Shown(150, 90);
    };
    if (c.bytes.empty()) {
      h.viewer.OpenFile(MissingFile());
    } else {
      const TempFile file(c.bytes);
      h.viewer.OpenFile(file.path());
    }
    ASSERT_EQ(h.shell.boxes.size(), 1u);
    EXPECT_TRUE(showsTheImage) << "the box appeared over a screen that was not refreshed";
    EXPECT_EQ(formerPicture, FakeWindow::kBackground) << "the box appeared over the old picture";
    EXPECT_EQ(topLeft != FakeWindow::kBackground, c.paintsRows);
  }
}

TEST(OpenCommand, CancelChangesNothing) {
  Harness h;
  const TempFile file(psdtest::RgbComposite(20, 10));
  h.shell.answers = {file.path(), psdtest::FakeShell::kCancel};
  h.viewer.mnuOpen_Click();
  h.log.clear();

  h.viewer.mnuOpen_Click();

  EXPECT_EQ(h.shell.dialogs.size(), 2u);
  EXPECT_TRUE(h.log.empty()) << "a cancelled Open touched the window or beeped";
  EXPECT_EQ(h.viewer.CommonDialog1.FileName, file.path());
  EXPECT_EQ(h.image().Get(19, 9), canvas::Rgb(255, 9, 19));
}

// Open stays disabled wherever the decode lets the window serve its events, and every decode
// serves them at its first pump, also right after another decode.
TEST(OpenCommand, EventsServedFromTheFirstPumpWithOpenDisabled) {
  Harness h;
  const TempFile small(psdtest::RgbComposite(3, 1));
  const TempFile large(LargeDocument());
  int rowsAtFirstServe = -1;
  h.window.onServe = [&] {
    if (rowsAtFirstServe < 0) rowsAtFirstServe = psdtest::PaintedRows(h.image(), 2000);
  };
  h.viewer.OpenFile(large.path());
  EXPECT_EQ(rowsAtFirstServe, 1) << "the first pump, after row 0, did not serve the events";
  const int servesOfLarge = h.window.serves;
  h.viewer.OpenFile(small.path());

  EXPECT_GE(servesOfLarge, 1);
  EXPECT_EQ(h.window.serves, servesOfLarge + 1) << "the one pump of the second decode";
  for (const bool enabled : h.window.openEnabledAtServe)
    EXPECT_FALSE(enabled);
}

TEST(OpenCommand, TheTargetPaintsIntoTheWindowsImage) {
  Harness h;
  EXPECT_EQ(h.viewer.Target().hDC(), canvas::Dc(h.image()));
  const TempFile file(psdtest::RgbComposite(1000, 400));
  h.viewer.OpenFile(file.path());
  EXPECT_EQ(h.image().Width(), 1000);
  EXPECT_EQ(h.image().Height(), 400);
  EXPECT_GE(h.window.follows, 1) << "the view did not follow the grown image";
}

// After a decode the window holds what its picture needs and a bounded reserve: what a larger
// picture before it left goes back.
TEST(OpenCommand, AfterADecodeThePictureAndAReserveAreHeld) {
  Harness h;
  // An opaque RGB picture takes three bytes a pixel: this one more than the reserve.
  const TempFile large(psdtest::RgbComposite(6000, 4000));
  const TempFile small(psdtest::RgbComposite(80, 50));
  h.viewer.OpenFile(large.path());
  EXPECT_GE(h.image().HeldBytes(), size_t{6000} * 4000 * 3);
  h.viewer.OpenFile(small.path());
  EXPECT_EQ(h.image().Get(79, 49), canvas::Rgb(255, 49, 79));
  EXPECT_LE(h.image().HeldBytes(), h.image().TileBytes() + canvas::Surface::kKeptTileBytes +
                                       canvas::PageMemory::kHugePage);
  // The reserve is kept for the next picture, to within a slab.
  EXPECT_GE(h.image().HeldBytes(), h.image().TileBytes() + canvas::Surface::kKeptTileBytes -
                                       canvas::PageMemory::kHugePage);
}

TEST(AboutCommand, TextTitleAndIcon) {
  Harness h;
  h.viewer.mnuAbout_Click();
  ASSERT_EQ(h.shell.boxes.size(), 1u);
  EXPECT_EQ(h.shell.boxes[0].title, "About Zelbrin");
  EXPECT_EQ(h.shell.boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(h.shell.boxes[0].text,
            "Zelbrin 1.00.0002\r\n"
            "A viewer that decodes and paints PSD images.\r\n"
            "\r\n" ZELBRIN_WEB_ADDRESS);
  EXPECT_EQ(std::string(ZELBRIN_WEB_ADDRESS).rfind("https://", 0), 0u);
  EXPECT_EQ(h.shell.beeps, 0);
  EXPECT_TRUE(h.log == std::vector<std::string>{"box About Zelbrin"});
}

// About from inside a decode: the decode stands still while the box is up, then goes on.
TEST(AboutCommand, DuringADecodeThePaintingWaits) {
  Harness h;
  const TempFile large(LargeDocument());
  int rowsAtBox = -1;
  h.window.onServe = [&] {
    if (h.shell.boxes.empty()) h.viewer.mnuAbout_Click();
  };
  h.atBox = [&](const psdtest::ShownBox&) { rowsAtBox = psdtest::PaintedRows(h.image(), 2000); };
  h.viewer.OpenFile(large.path());
  ASSERT_EQ(h.shell.boxes.size(), 1u);
  EXPECT_EQ(h.shell.boxes[0].title, "About Zelbrin");
  EXPECT_EQ(rowsAtBox, 1);
  EXPECT_EQ(psdtest::PaintedRows(h.image(), 2000), 2000);
  EXPECT_EQ(h.shell.beeps, 1);
}

TEST(ExitCommand, ExitAndClosingEndTheProgramWithoutABeep) {
  Harness h;
  h.viewer.mnuExit_Click();
  EXPECT_EQ(h.shell.ends, 1);
  h.viewer.Form1_Unload();
  EXPECT_EQ(h.shell.ends, 2);
  EXPECT_EQ(h.shell.beeps, 0);
  EXPECT_TRUE(h.log.empty());
}

// The child's side: Exit or the closing of the window at the first pump of a long decode. The
// program must end there; running on to the end of the decode gives status 3.
void EndDuringDecode(bool closeWindow) {
  Harness h;
  const TempFile large(LargeDocument());
  h.shell.onEnd = [&] {
    std::fprintf(stderr, "ended with %d rows painted\n", psdtest::PaintedRows(h.image(), 2000));
    // The program ends without destructors: the document goes first.
    std::remove(large.path().c_str());
    std::_Exit(0);
  };
  h.window.onServe = [&] {
    if (closeWindow) {
      h.viewer.Form1_Unload();
    } else {
      h.viewer.mnuExit_Click();
    }
  };
  h.viewer.OpenFile(large.path());
  std::fprintf(stderr, "the decode ran to its end\n");
  std::remove(large.path().c_str());
  std::_Exit(3);
}

TEST(ExitCommandDeathTest, ExitOrClosingDuringADecodeEndsAtThatPump) {
  EXPECT_EXIT(EndDuringDecode(false), ::testing::ExitedWithCode(0), "ended with 1 rows painted");
  EXPECT_EXIT(EndDuringDecode(true), ::testing::ExitedWithCode(0), "ended with 1 rows painted");
}

}  // namespace
