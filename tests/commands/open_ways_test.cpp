// The other ways a file reaches the viewer besides the Open dialog: named on the command line at
// start, and dropped on the window. Each runs Open's steps once, as Open does once its dialog
// returns that name; a drop during a decode, of several files or of something that is not a
// file is refused and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/StartArguments.h"
#include "commands/Viewer.h"
#include "tests/commands/FakeWindow.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TestTarget.h"
#include "tests/support/WindowDocuments.h"

namespace {

using commands::Dragged;
using commands::StartRequest;
using commandtest::FakeWindow;
using psdtest::TempFile;

// The viewer over a fake shell and window, with boxes and beeps written to the window's log so
// that one list holds the order of all three. Member order matters: window keeps a reference to
// log, and viewer is built from shell and window, so the window learns of its viewer only in the
// constructor body.
struct Harness {
  Harness() {
    window.Show(viewer);
    shell.onMessage = [this](const psdtest::ShownBox& box) { log.push_back("box " + box.title); };
    shell.onBeep = [this] { log.push_back("beep"); };
  }
  // A run of Open's steps disables the Open item once, at its start, so these entries count the
  // runs.
  int Opens() const { return static_cast<int>(std::count(log.begin(), log.end(), "disable open")); }

  std::vector<std::string> log;
  psdtest::FakeShell shell;
  FakeWindow window{log};
  commands::Viewer viewer{shell, window, FakeWindow::kBackground};
};

TEST(OpenWays, ANameAtStartOrADropRunsOpensStepsOnce) {
  const TempFile valid(psdtest::RgbComposite(40, 30));
  const TempFile refused(psdtest::RefusedDocument());
  const TempFile other(psdtest::RgbComposite(20, 10));
  const std::string missing =
      (std::filesystem::temp_directory_path() / "zelbrin-open-ways-no-such-file.psd").string();
  enum class Way { Start, Drop };
  struct Case {
    const char* name;
    Way way;
    // The number counts the items dragged and the list names the files among them: {2, {one path}}
    // is a file together with something else.
    Dragged dragged;  // the drop, or for Start the one file named
    bool duringADecode;
    int opens;         // Open's steps run, counting those of the decode under way
    // An empty text stands for a box whose message is checked only for containing the missing
    // file's path.
    const char* box;   // the box's text, or nullptr
    bool paintsValid;  // the valid file's picture is shown at the end
  };
  const Case cases[] = {
      {"start: a valid file", Way::Start, {1, {valid.path()}}, false, 1, nullptr, true},
      {"start: a refused file",
       Way::Start,
       {1, {refused.path()}},
       false,
       1,
       "Unsupported bits per sample: 16",
       false},
      {"start: a missing file", Way::Start, {1, {missing}}, false, 1, "", false},
      {"drop: a valid file", Way::Drop, {1, {valid.path()}}, false, 1, nullptr, true},
      {"drop: a refused file",
       Way::Drop,
       {1, {refused.path()}},
       false,
       1,
       "Unsupported bits per sample: 16",
       false},
      {"drop: during a decode", Way::Drop, {1, {other.path()}}, true, 1, nullptr, true},
      {"drop: two files", Way::Drop, {2, {valid.path(), other.path()}}, false, 0, nullptr, false},
      {"drop: a file and something else", Way::Drop, {2, {valid.path()}}, false, 0, nullptr, false},
      {"drop: something that is not a file", Way::Drop, {1, {}}, false, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // Both start as true, the wrong answer for a drop during a decode, so the case also fails if
    // the hook below never runs.
    bool taken = true, acceptedDuringDecode = true;
    if (c.way == Way::Start) {
      h.viewer.OpenFile(c.dragged.files.front());
    } else if (c.duringADecode) {
      // Runs inside the OpenFile call below, when the decode first lets the window serve its
      // events; the drop is tried that one time.
      h.window.onServe = [&] {
        if (!h.window.onServe) return;
        acceptedDuringDecode = h.viewer.AcceptsDrop(c.dragged);
        taken = h.viewer.Drop(c.dragged);
        h.window.onServe = nullptr;
      };
      h.viewer.OpenFile(valid.path());
      EXPECT_FALSE(acceptedDuringDecode) << "the cursor would show that it can be dropped";
    } else {
      // What AcceptsDrop answers must agree with what Drop then does. Outside a decode, opens is 1
      // exactly when the drop is to be taken.
      EXPECT_EQ(h.viewer.AcceptsDrop(c.dragged), c.opens == 1);
      taken = h.viewer.Drop(c.dragged);
    }
    if (c.way == Way::Drop) {
      // For the drop during a decode, opens is 1 because of the decode already running, not the
      // drop, so that case is ruled out here.
      EXPECT_EQ(taken, c.opens == 1 && !c.duringADecode);
    }
    EXPECT_EQ(h.Opens(), c.opens);
    EXPECT_EQ(h.shell.beeps, c.opens);
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "enable open"), c.opens);
    if (c.box == nullptr) {
      EXPECT_TRUE(h.shell.boxes.empty());
    } else {
      ASSERT_EQ(h.shell.boxes.size(), 1u);
      EXPECT_EQ(h.shell.boxes[0].title, "Error");
      if (*c.box != '\0') {
        EXPECT_EQ(h.shell.boxes[0].text, c.box);
      } else {
        EXPECT_NE(h.shell.boxes[0].text.find(missing), std::string::npos);
      }
    }
    const canvas::Surface& image = h.viewer.PersistentImage();
    // The last pixel of the valid 40 x 30 picture, its row in green and its column in blue. The
    // other picture is 20 x 10 and does not reach it, so the check tells which of the two is
    // shown.
    EXPECT_EQ(image.Get(39, 29) == canvas::Rgb(255, 29, 39), c.paintsValid);
    if (c.opens == 0) {
      EXPECT_TRUE(h.log.empty()) << "a refused drop touched the window";
    }
    // After a refused drop with no decode nothing was ever repainted, so the screen still holds
    // kStale and cannot match the image.
    EXPECT_TRUE(h.window.ShowsTheImage() || c.opens == 0);
    EXPECT_TRUE(h.window.openEnabled);
  }
}

TEST(StartArguments, WhatTheCommandLineAsksFor) {
  using Action = StartRequest::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<std::string> file;
    const char* problem;
  };
  // A lone - is a file name, and after -- even --help is one. An unknown option outweighs --help,
  // and --help wins over a --version before it.
  const Case cases[] = {
      {{}, Action::ShowWindow, std::nullopt, ""},
      {{"picture.psd"}, Action::ShowWindow, "picture.psd", ""},
      {{"/pictures/Bild \xC3\xBC \xE7\x94\xBB.psd"},
       Action::ShowWindow,
       "/pictures/Bild \xC3\xBC \xE7\x94\xBB.psd",
       ""},
      {{"--", "-picture.psd"}, Action::ShowWindow, "-picture.psd", ""},
      {{"-"}, Action::ShowWindow, "-", ""},
      {{"--help"}, Action::Help, std::nullopt, ""},
      {{"picture.psd", "--version"}, Action::Version, std::nullopt, ""},
      {{"--version", "--help"}, Action::Help, std::nullopt, ""},
      {{"--size"}, Action::UsageError, std::nullopt, "unknown option: --size"},
      {{"-h"}, Action::UsageError, std::nullopt, "unknown option: -h"},
      {{"--help", "--what"}, Action::UsageError, std::nullopt, "unknown option: --what"},
      {{"a.psd", "b.psd"}, Action::UsageError, std::nullopt, "one file at most: a.psd and b.psd"},
      {{"a.psd", "--", "--help"},
       Action::UsageError,
       std::nullopt,
       "one file at most: a.psd and --help"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments)
      line += "[" + argument + "]";
    SCOPED_TRACE(line);
    const StartRequest request = commands::ReadStartArguments(c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.file, c.file);
    EXPECT_EQ(request.problem, c.problem);
  }
  EXPECT_EQ(commands::VersionText(), "Zelbrin 1.0.2\n");
  // A backward search from position 0 can match only at the start, so this pins the first line and
  // leaves the rest of the text free.
  EXPECT_EQ(commands::UsageText().rfind("Usage: zelbrin [FILE]\n", 0), 0u);
}

}  // namespace
