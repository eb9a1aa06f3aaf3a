// What the window shows: its persistent image against zelbrin-render's picture of the same file,
// the view against the image, and the messages for files that cannot be read.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>

#include "app/Form1.h"
#include "tests/app/Helpers.h"
#include "tests/support/Corpus.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TestTarget.h"

namespace {

using app::Form1;
using psdtest::FakeShell;

struct Rendered {
  int status = -1;  // -1 when the renderer did not run or did not exit normally
  std::string err;
  QImage picture;  // null when no PNG was written
};

// zelbrin-render's picture of the file on its default (growing) surface with the given
// background.
Rendered Render(const std::string& input, const QColor& background) {
  const QString output = QDir::temp().filePath(
      QStringLiteral("zelbrin-app-render-%1.png").arg(QCoreApplication::applicationPid()));
  QFile::remove(output);
  QProcess renderer;
  renderer.start(QStringLiteral(ZELBRIN_RENDER),
                 {QStringLiteral("--background"), apptest::Hex(background),
                  QString::fromStdString(input), output});
  Rendered rendered;
  if (renderer.waitForFinished(60000) && renderer.exitStatus() == QProcess::NormalExit) {
    rendered.status = renderer.exitCode();
  }
  rendered.err = renderer.readAllStandardError().toStdString();
  if (QFile::exists(output)) rendered.picture.load(output, "PNG");
  QFile::remove(output);
  return rendered;
}

// The message zelbrin-render printed, as the window's box shows it.
std::string RendererMessage(const Rendered& rendered) {
  std::string text = rendered.err;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Every pixel of the window's image inside its extent against the renderer's picture.
void ExpectSameAsRendered(const canvas::Surface& image, const QImage& picture) {
  ASSERT_EQ(image.Width(), picture.width());
  ASSERT_EQ(image.Height(), picture.height());
  int64_t differences = 0;
  for (int32_t y = 0; y < picture.height(); ++y) {
    for (int32_t x = 0; x < picture.width(); ++x) {
      const canvas::ColorRef rendered = apptest::ToColorRef(picture.pixel(x, y));
      if (image.Get(x, y) != rendered) {
        if (differences == 0) {
          ADD_FAILURE() << "first difference at " << x << "," << y << ": window " << std::hex
                        << image.Get(x, y) << ", renderer " << rendered;
        }
        ++differences;
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

using psdtest::CorpusFiles;

TEST(WindowCorpus, TheCorpusFolderHoldsDocuments) {
  EXPECT_FALSE(CorpusFiles().empty()) << "no PSD files readable in " << psdtest::kCorpusDir;
}

class WindowAgainstRenderer : public ::testing::TestWithParam<std::string> {};

TEST_P(WindowAgainstRenderer, SameImageAndSameMessage) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  const QColor background = Form1::WorkspaceColour();
  const Rendered rendered = Render(GetParam(), background);
  ASSERT_NE(rendered.status, -1);

  form.OpenFile(QString::fromStdString(GetParam()));

  if (rendered.status == 0) {
    EXPECT_TRUE(shell.boxes.empty());
    ASSERT_FALSE(rendered.picture.isNull());
  } else {
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, RendererMessage(rendered));
  }
  if (!rendered.picture.isNull()) ExpectSameAsRendered(form.PersistentImage(), rendered.picture);
  EXPECT_EQ(shell.beeps, 1);
}

INSTANTIATE_TEST_SUITE_P(Corpus, WindowAgainstRenderer, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Files that cannot be read at all show the renderer's message through the window's box.
TEST(WindowMessages, UnreadableInputsShowTheRenderersText) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "zelbrin-app-no-such-file.psd").string();
  const std::string directory = std::filesystem::temp_directory_path().string();
  for (const std::string& input : {missing, directory}) {
    SCOPED_TRACE(input);
    FakeShell shell;
    Form1 form(shell);
    const Rendered rendered = Render(input, Form1::WorkspaceColour());
    ASSERT_EQ(rendered.status, 1);
    form.OpenFile(QString::fromStdString(input));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].title, "Error");
    EXPECT_EQ(shell.boxes[0].icon, commands::BoxIcon::Critical);
    EXPECT_EQ(shell.boxes[0].text, RendererMessage(rendered));
    EXPECT_NE(shell.boxes[0].text.find(input), std::string::npos);
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_TRUE(form.mnuOpen->isEnabled());
  }
}

// The view repaints from the image: what the screen shows equals the image at the scroll
// position, for a picture that fits and for one that needs scroll bars, scrolled to its end.
TEST(WindowView, ShowsTheImageAndScrollsWhenLarger) {
  struct Case {
    uint32_t width, height;
    bool scrolls;
  };
  for (const Case c : {Case{100, 80, false}, Case{1000, 700, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FakeShell shell;
    Form1 form(shell);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const psdtest::TempFile file(apptest::RgbComposite(c.width, c.height));
    form.OpenFile(QString::fromStdString(file.path()));
    QCoreApplication::processEvents();

    QScrollArea* area = form.ScrollArea();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.scrolls);
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.scrolls);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();

    const canvas::Surface& image = form.PersistentImage();
    if (c.scrolls) {
      EXPECT_EQ(image.Width(), static_cast<int32_t>(c.width));
      EXPECT_EQ(image.Height(), static_cast<int32_t>(c.height));
    }
    const QImage shown = apptest::OnScreen(form);
    const int dx = area->horizontalScrollBar()->value();
    const int dy = area->verticalScrollBar()->value();
    int64_t differences = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (apptest::ToColorRef(shown.pixel(x, y)) != image.Get(x + dx, y + dy)) ++differences;
      }
    }
    EXPECT_EQ(differences, 0);
    if (c.scrolls) {
      // Scrolled to the end, the picture's last pixel is at the viewport's bottom right.
      EXPECT_EQ(apptest::ToColorRef(shown.pixel(shown.width() - 1, shown.height() - 1)),
                canvas::Rgb(255, (c.height - 1) % 256, (c.width - 1) % 256));
    }
  }
}

// Home and End scroll to the picture's left and right edges, with Ctrl to its corners, from
// wherever the view is, as the arrows and the Page keys scroll by steps.
TEST(WindowView, KeysScrollToTheEdgesAndCorners) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const psdtest::TempFile file(apptest::RgbComposite(1500, 1200));
  form.OpenFile(QString::fromStdString(file.path()));
  QCoreApplication::processEvents();
  QScrollBar* across = form.ScrollArea()->horizontalScrollBar();
  QScrollBar* down = form.ScrollArea()->verticalScrollBar();
  const int right = across->maximum(), bottom = down->maximum();
  ASSERT_GT(right, 300);
  ASSERT_GT(bottom, 300);
  constexpr int kStart = 150;

  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int across, down;
  };
  const Case cases[] = {
      {"Home", Qt::Key_Home, Qt::NoModifier, 0, kStart},
      {"End", Qt::Key_End, Qt::NoModifier, right, kStart},
      {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 0},
      {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, right, bottom},
      {"Right", Qt::Key_Right, Qt::NoModifier, kStart + across->singleStep(), kStart},
      {"Down", Qt::Key_Down, Qt::NoModifier, kStart, kStart + down->singleStep()},
      {"Page Down", Qt::Key_PageDown, Qt::NoModifier, kStart, kStart + down->pageStep()},
      {"Page Up", Qt::Key_PageUp, Qt::NoModifier, kStart, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    across->setValue(kStart);
    down->setValue(kStart);
    QTest::keyClick(form.ScrollArea(), c.key, c.modifiers);
    EXPECT_EQ(across->value(), c.across);
    EXPECT_EQ(down->value(), c.down);
  }
  // Scrolled to the bottom-right corner, the view shows the picture's last pixel there.
  across->setValue(0);
  down->setValue(0);
  QTest::keyClick(form.ScrollArea(), Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::processEvents();
  const QImage shown = apptest::OnScreen(form);
  EXPECT_EQ(apptest::ToColorRef(shown.pixel(shown.width() - 1, shown.height() - 1)),
            canvas::Rgb(255, 1199 % 256, 1499 % 256));
}

// The window made larger and small again: the view shrinks with it, and no scroll bar stays over
// a picture that fits; the larger window showed the background beyond the picture.
TEST(WindowView, EnlargedAndMadeSmallAgainNoScrollBarsStay) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const psdtest::TempFile file(apptest::RgbComposite(100, 80));
  form.OpenFile(QString::fromStdString(file.path()));
  const QSize small = form.size();
  QScrollArea* area = form.ScrollArea();

  form.resize(small + QSize(400, 300));
  QCoreApplication::processEvents();
  ASSERT_EQ(area->viewport()->size(), QSize(849, 643));
  form.Viewer().Refresh();
  const QImage large = apptest::OnScreen(form);
  EXPECT_EQ(apptest::ToColorRef(large.pixel(99, 79)), canvas::Rgb(255, 79, 99));
  EXPECT_EQ(apptest::ToColorRef(large.pixel(800, 600)), form.PersistentImage().Background());

  form.resize(small);
  QCoreApplication::processEvents();
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(area->viewport()->size(), QSize(449, 343));
  EXPECT_EQ(area->widget()->size(), QSize(449, 343));
}

// The horizontal wheel or tilt scrolls across, 60 pixels a notch, as the wheel scrolls down.
TEST(WindowView, TheHorizontalWheelScrollsAcross) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const psdtest::TempFile file(apptest::RgbComposite(1500, 1200));
  form.OpenFile(QString::fromStdString(file.path()));
  QCoreApplication::processEvents();
  QScrollBar* across = form.ScrollArea()->horizontalScrollBar();
  QScrollBar* down = form.ScrollArea()->verticalScrollBar();
  QWidget* viewport = form.ScrollArea()->viewport();
  auto turn = [&](QPoint notches) {
    const QPointF at(100, 100);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), notches * 120, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
  };
  // X and Windows give a turn or tilt to the right as a negative angle across.
  turn({-1, 0});
  EXPECT_EQ(across->value(), 60);
  EXPECT_EQ(down->value(), 0);
  turn({-2, 0});
  EXPECT_EQ(across->value(), 180);
  turn({1, 0});
  EXPECT_EQ(across->value(), 120);
  turn({0, -1});
  EXPECT_EQ(down->value(), 60);
  EXPECT_EQ(across->value(), 120);
}

// A small picture after a large one scrolled to its corner, and the cleared window of a refused
// file after it: no scroll bars, and the picture at the window's top-left, also while the Error
// box is up.
TEST(WindowView, ASmallPictureAfterALargeOneScrolledShowsUnscrolled) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const psdtest::TempFile large(apptest::RgbComposite(1600, 1200));
  const psdtest::TempFile small(apptest::RgbComposite(80, 50));
  const psdtest::TempFile refused(apptest::RefusedDocument());
  QScrollArea* area = form.ScrollArea();
  auto openAfterTheLargeOneAtItsCorner = [&](const psdtest::TempFile& file) {
    form.OpenFile(QString::fromStdString(large.path()));
    QCoreApplication::processEvents();
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    ASSERT_GT(area->horizontalScrollBar()->value(), 0);
    form.OpenFile(QString::fromStdString(file.path()));
    QCoreApplication::processEvents();
  };
  auto expectUnscrolledWithoutBars = [&] {
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->viewport()->size(), QSize(449, 343));
    EXPECT_EQ(form.VisibleArea(), (commands::Rect{0, 0, 449, 343}));
  };
  openAfterTheLargeOneAtItsCorner(small);
  expectUnscrolledWithoutBars();
  EXPECT_EQ(apptest::ToColorRef(apptest::OnScreen(form).pixel(79, 49)), canvas::Rgb(255, 49, 79));

  commands::Rect visibleAtBox;
  shell.onMessage = [&](const psdtest::ShownBox&) { visibleAtBox = form.VisibleArea(); };
  openAfterTheLargeOneAtItsCorner(refused);
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(visibleAtBox, (commands::Rect{0, 0, 449, 343})) << "behind the Error box";
  expectUnscrolledWithoutBars();
}

}  // namespace
