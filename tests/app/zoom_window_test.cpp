// The View menu in the Qt window: what the client area shows at a table of zooms against a plain
// scaling of zelbrin-render's picture, the shortcuts, Ctrl and the wheel, and a long decode
// watched at Fit in Window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "app/Form1.h"
#include "commands/Zoom.h"
#include "tests/app/Helpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/PlainScaling.h"
#include "tests/support/TestTarget.h"

namespace {

using app::Form1;
using commands::Zoom;
using psdtest::FakeShell;

std::string Text(Zoom zoom) {
  return std::to_string(zoom.up) + "/" + std::to_string(zoom.down);
}

// zelbrin-render's picture of the file on its default (growing) surface, with the window's
// background.
QImage Rendered(const std::string& input) {
  const QString output = QDir::temp().filePath(
      QStringLiteral("zelbrin-zoom-render-%1.png").arg(QCoreApplication::applicationPid()));
  QProcess renderer;
  renderer.start(QStringLiteral(ZELBRIN_RENDER),
                 {QStringLiteral("--background"), apptest::Hex(Form1::WorkspaceColour()),
                  QString::fromStdString(input), output});
  QImage picture;
  if (renderer.waitForFinished(60000) && renderer.exitCode() == 0) picture.load(output, "PNG");
  QFile::remove(output);
  return picture;
}

// Chooses the zoom through the View menu: Actual Size, then one step at a time.
void ChooseZoom(Form1& form, Zoom zoom) {
  form.mnuActualSize->trigger();
  while (form.Viewer().CurrentZoom() > zoom)
    form.mnuZoomOut->trigger();
  while (form.Viewer().CurrentZoom() < zoom)
    form.mnuZoomIn->trigger();
}

// The client area's pixels more than one unit off the plain scaling of the picture at the zoom
// and the scroll position.
int64_t DifferencesOnScreen(Form1& form, const QImage& picture, Zoom zoom) {
  const psdtest::PlainPicture plain{
      picture.width(), picture.height(), apptest::ToColorRef(Form1::WorkspaceColour().rgb()),
      [&picture](int32_t x, int32_t y) { return apptest::ToColorRef(picture.pixel(x, y)); }};
  const QImage shown = apptest::OnScreen(form);
  const int dx = form.ScrollArea()->horizontalScrollBar()->value();
  const int dy = form.ScrollArea()->verticalScrollBar()->value();
  int64_t differences = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const canvas::ColorRef expected =
          psdtest::PlainScaled(plain, zoom.up, zoom.down, x + dx, y + dy);
      const canvas::ColorRef onScreen = apptest::ToColorRef(shown.pixel(x, y));
      if (psdtest::ChannelDistance(onScreen, expected) > 1) {
        if (differences == 0) {
          ADD_FAILURE() << "first difference at " << x << "," << y << " scrolled to " << dx << ","
                        << dy << ": " << std::hex << onScreen << " against " << expected;
        }
        ++differences;
      }
    }
  }
  return differences;
}

// At each zoom, at the top-left corner and scrolled into the middle of the picture, the client
// area is the plain scaling of the renderer's picture: nearest above 1, the area mean below.
TEST(ZoomWindow, TheClientAreaIsAPlainScalingOfTheRenderersPicture) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const psdtest::TempFile file(psdtest::DetailComposite(1000, 700));
  const QImage picture = Rendered(file.path());
  ASSERT_FALSE(picture.isNull());
  form.OpenFile(QString::fromStdString(file.path()));
  for (const Zoom zoom : {Zoom{1, 8}, Zoom{2, 3}, Zoom{1, 1}, Zoom{3, 1}, Zoom{16, 1}}) {
    SCOPED_TRACE(Text(zoom));
    ChooseZoom(form, zoom);
    ASSERT_EQ(Text(form.Viewer().CurrentZoom()), Text(zoom));
    QCoreApplication::processEvents();
    EXPECT_EQ(DifferencesOnScreen(form, picture, zoom), 0);
    QScrollBar* across = form.ScrollArea()->horizontalScrollBar();
    QScrollBar* down = form.ScrollArea()->verticalScrollBar();
    across->setValue(across->maximum() / 2 + 1);
    down->setValue(down->maximum() / 2 + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(DifferencesOnScreen(form, picture, zoom), 0) << "scrolled";
  }
}

// The shortcuts, the Fit in Window check, and Ctrl with the wheel about the pointer.
TEST(ZoomWindow, ShortcutsTheFitCheckAndTheWheel) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const psdtest::TempFile file(psdtest::DetailComposite(2000, 1500));
  form.OpenFile(QString::fromStdString(file.path()));
  struct Key {
    Qt::Key key;
    const char* zoom;
    bool fit;
  };
  const Key keys[] = {
      {Qt::Key_Equal, "3/2", false}, {Qt::Key_Plus, "2/1", false}, {Qt::Key_Minus, "3/2", false},
      {Qt::Key_Minus, "1/1", false}, {Qt::Key_9, "1/8", true},     {Qt::Key_9, "1/8", true},
      {Qt::Key_Equal, "1/4", false}, {Qt::Key_0, "1/1", false},
  };
  for (const Key& key : keys) {
    SCOPED_TRACE(std::string(key.zoom) + (key.fit ? " fit" : ""));
    QTest::keyClick(&form, key.key, Qt::ControlModifier);
    EXPECT_EQ(Text(form.Viewer().CurrentZoom()), key.zoom);
    EXPECT_EQ(form.mnuFitInWindow->isChecked(), key.fit);
  }

  // Scrolled to (300, 200) at Actual Size, a notch with Ctrl over (40, 30) zooms in about it.
  form.ScrollArea()->horizontalScrollBar()->setValue(300);
  form.ScrollArea()->verticalScrollBar()->setValue(200);
  QWidget* viewport = form.ScrollArea()->viewport();
  const QPointF pointer(40, 30);
  QWheelEvent notch(pointer, viewport->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewport, &notch);
  EXPECT_EQ(Text(form.Viewer().CurrentZoom()), "3/2");
  EXPECT_EQ(form.ScrollArea()->horizontalScrollBar()->value(), 470);  // (300 + 40) * 3/2 - 40
  EXPECT_EQ(form.ScrollArea()->verticalScrollBar()->value(), 315);    // (200 + 30) * 3/2 - 30
  // Without Ctrl the wheel scrolls, as before.
  QWheelEvent plain(pointer, viewport->mapToGlobal(pointer), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewport, &plain);
  EXPECT_EQ(Text(form.Viewer().CurrentZoom()), "3/2");
  EXPECT_GT(form.ScrollArea()->verticalScrollBar()->value(), 315);
}

// A long decode watched at Fit in Window: the client area shows the picture growing, About
// answers in the middle of it, and the end shows all of it fitted.
TEST(ZoomWindow, ALongDecodeAtFitInWindowShowsThePictureGrowing) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.mnuFitInWindow->trigger();
  ASSERT_TRUE(form.mnuFitInWindow->isChecked());
  const psdtest::TempFile file(apptest::RgbComposite(900, 12000));
  const canvas::ColorRef workspace = apptest::ToColorRef(Form1::WorkspaceColour().rgb());
  std::vector<int64_t> painted;  // the client area's pixels other than the workspace colour
  bool aboutAsked = false;
  std::function<void()> watch = [&] {
    if (!form.Viewer().Decoding()) return;
    const QImage shown = apptest::OnScreen(form);
    int64_t count = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x)
        count += apptest::ToColorRef(shown.pixel(x, y)) != workspace ? 1 : 0;
    }
    painted.push_back(count);
    if (painted.size() == 2 && !aboutAsked) {
      aboutAsked = true;
      form.mnuAbout->trigger();
    }
    QTimer::singleShot(0, &form, watch);
  };
  QTimer::singleShot(0, &form, watch);
  form.OpenFile(QString::fromStdString(file.path()));

  ASSERT_GE(painted.size(), 2u) << "the decode served its events fewer than twice";
  EXPECT_GT(painted.back(), painted.front()) << "the picture was not seen growing";
  ASSERT_EQ(shell.boxes.size(), 1u) << "About did not answer during the decode";
  EXPECT_EQ(shell.boxes[0].title, "About Zelbrin");
  EXPECT_EQ(Text(form.Viewer().CurrentZoom()), "1/64");  // 12000 / 64 = 188 rows
  QCoreApplication::processEvents();
  const QImage picture = Rendered(file.path());
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(DifferencesOnScreen(form, picture, form.Viewer().CurrentZoom()), 0);
}

}  // namespace
