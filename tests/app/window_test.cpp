// Form1: its start state, its menu, and the Open, About and Exit commands around a decode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "app/AppInfo.h"
#include "app/Form1.h"
#include "app/QtShell.h"
#include "psd/Messages.h"
#include "tests/app/Helpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TestTarget.h"

namespace {

using app::Form1;
using psdtest::FakeShell;
using psdtest::TempFile;

// A picture large enough that its decode pumps events many times (one pump every 32 rows).
constexpr uint32_t kLargeWidth = 600;
constexpr uint32_t kLargeHeight = 2000;

const psdtest::Bytes& LargeDocument() {
  static const psdtest::Bytes bytes = apptest::RgbComposite(kLargeWidth, kLargeHeight);
  return bytes;
}

QString Path(const TempFile& file) {
  return QString::fromStdString(file.path());
}

// Runs action at the first event pump after it is called: inside the decode that follows.
template <typename Action>
void AtNextPump(QObject* context, Action action) {
  QTimer::singleShot(0, context, action);
}

TEST(Form1Start, CaptionClientAreaBackgroundAndIcon) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zelbrin 1.0 by Harvelt"));
  EXPECT_EQ(form.centralWidget()->size(), QSize(449, 343));
  EXPECT_EQ(form.ScrollArea()->viewport()->size(), QSize(449, 343)) << "no scroll bars at start";

  // The background is the platform's workspace colour, read from a workspace itself.
  const QColor workspace = QMdiArea().background().color();
  EXPECT_EQ(form.PersistentImage().Background(), apptest::ToColorRef(workspace.rgb()));
  EXPECT_TRUE(form.PersistentImage().IsGrowing());
  EXPECT_EQ(form.PersistentImage().Width(), 449);
  EXPECT_EQ(form.PersistentImage().Height(), 343);
  EXPECT_TRUE(apptest::IsCleared(form.PersistentImage()));
  EXPECT_TRUE(form.mnuOpen->isEnabled());

  const QList<QSize> sizes = form.windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

TEST(Form1Start, VersionRecord) {
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("zelbrin"));
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.00.0002"));
  EXPECT_STREQ(ZELBRIN_PRODUCT_NAME, "Zelbrin");
}

TEST(Form1Menu, TreeCaptionsMnemonicsAndShortcuts) {
  FakeShell shell;
  Form1 form(shell);

  const QList<QAction*> bar = form.menuBar()->actions();
  ASSERT_EQ(bar.size(), 3);
  EXPECT_EQ(bar[0], form.mnuFile->menuAction());
  EXPECT_EQ(bar[1], form.mnuView->menuAction());
  EXPECT_EQ(bar[2], form.mnuHelp->menuAction());
  ASSERT_EQ(form.mnuView->actions(),
            (QList<QAction*>{form.mnuZoomIn, form.mnuZoomOut, form.mnuActualSize,
                             form.mnuFitInWindow, form.mnuSep2, form.mnuPlainLayers}));
  EXPECT_TRUE(form.mnuSep2->isSeparator());
  ASSERT_EQ(form.mnuFile->actions(), (QList<QAction*>{form.mnuOpen, form.mnuSep1, form.mnuExit}));
  ASSERT_EQ(form.mnuHelp->actions(), (QList<QAction*>{form.mnuAbout}));
  EXPECT_TRUE(form.mnuSep1->isSeparator());

  struct Item {
    QAction* action;
    const char* name;
    const char* caption;
    int mnemonic;
    QList<QKeySequence> shortcuts;
  };
  const Item items[] = {
      {form.mnuFile->menuAction(), "mnuFile", "&File", Qt::Key_F, {}},
      {form.mnuOpen, "mnuOpen", "&Open", Qt::Key_O, {}},
      {form.mnuExit, "mnuExit", "&Exit", Qt::Key_E, {}},
      {form.mnuView->menuAction(), "mnuView", "&View", Qt::Key_V, {}},
      {form.mnuZoomIn,
       "mnuZoomIn",
       "Zoom &In",
       Qt::Key_I,
       {QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))}},
      {form.mnuZoomOut, "mnuZoomOut", "Zoom &Out", Qt::Key_O, {QKeySequence("Ctrl+-")}},
      {form.mnuActualSize, "mnuActualSize", "&Actual Size", Qt::Key_A, {QKeySequence("Ctrl+0")}},
      {form.mnuFitInWindow,
       "mnuFitInWindow",
       "&Fit in Window",
       Qt::Key_F,
       {QKeySequence("Ctrl+9")}},
      {form.mnuPlainLayers, "mnuPlainLayers", "&Plain Layers", Qt::Key_P, {}},
      {form.mnuHelp->menuAction(), "mnuHelp", "&Help", Qt::Key_H, {}},
      {form.mnuAbout, "mnuAbout", "&About...", Qt::Key_A, {}},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
    EXPECT_EQ(QKeySequence::mnemonic(item.action->text()), QKeySequence(Qt::ALT | item.mnemonic));
    EXPECT_EQ(item.action->shortcuts(), item.shortcuts);
    EXPECT_TRUE(item.action->isEnabled());
    EXPECT_EQ(item.action->isCheckable(),
              item.action == form.mnuFitInWindow || item.action == form.mnuPlainLayers);
  }
  EXPECT_FALSE(form.mnuFitInWindow->isChecked()) << "the window starts at Actual Size";
  EXPECT_FALSE(form.mnuPlainLayers->isChecked()) << "layers are painted with their settings";
  EXPECT_EQ(form.mnuFile->objectName(), QStringLiteral("mnuFile"));
  EXPECT_EQ(form.mnuOpen->objectName(), QStringLiteral("mnuOpen"));
  EXPECT_EQ(form.mnuSep1->objectName(), QStringLiteral("mnuSep1"));
  EXPECT_EQ(form.mnuAbout->objectName(), QStringLiteral("mnuAbout"));
}

TEST(Form1Open, ChosenFileIsPaintedThenBeepAndOpenEnabled) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  const TempFile file(apptest::RgbComposite(40, 70));
  shell.answers.push_back(file.path());

  bool openEnabledDuringDecode = true;
  AtNextPump(&form, [&] {
    openEnabledDuringDecode = form.mnuOpen->isEnabled();
    form.mnuOpen->trigger();  // a second Open from inside the decode
  });
  form.mnuOpen->trigger();

  ASSERT_EQ(shell.dialogs.size(), 1u) << "a second Open started inside the decode";
  EXPECT_EQ(shell.dialogs[0].title, "Select a PSD Image");
  EXPECT_EQ(shell.dialogs[0].filters, (std::vector<commands::FilterEntry>{
                                          {"PSD Images (*.psd)", "*.psd"},
                                          {"All Files (*.*)", "*.*"},
                                      }));
  EXPECT_EQ(form.Viewer().CommonDialog1.FileName, file.path());
  EXPECT_FALSE(openEnabledDuringDecode) << "a second Open could start inside the decode";
  EXPECT_EQ(apptest::PaintedRows(form.PersistentImage(), 343), 70);
  EXPECT_EQ(form.PersistentImage().Get(39, 69), canvas::Rgb(255, 69, 39));
  EXPECT_EQ(form.PersistentImage().Get(40, 0), form.PersistentImage().Background());
  EXPECT_TRUE(shell.boxes.empty());
  EXPECT_EQ(shell.beeps, 1);
  EXPECT_TRUE(form.mnuOpen->isEnabled());
}

// The decoder refreshes after rows 0, 32 and 64 of a 70-row picture: each refresh shows its rows
// at once, and the last rows appear with the Open command's own refresh.
TEST(Form1Open, RefreshesShowThePaintedRowsAtOnce) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCoreApplication::processEvents();
  const TempFile file(apptest::RgbComposite(40, 70));
  const canvas::ColorRef background = form.PersistentImage().Background();
  QImage atFirstPump;
  AtNextPump(&form, [&] { atFirstPump = apptest::OnScreen(form); });
  form.OpenFile(Path(file));
  const QImage atEnd = apptest::OnScreen(form);

  ASSERT_FALSE(atFirstPump.isNull());
  EXPECT_EQ(apptest::ToColorRef(atFirstPump.pixel(5, 0)), canvas::Rgb(255, 0, 5));
  EXPECT_EQ(apptest::ToColorRef(atFirstPump.pixel(5, 1)), background) << "row 1 is not painted yet";
  ASSERT_FALSE(atEnd.isNull());
  for (int y : {0, 33, 64, 65, 69}) {
    EXPECT_EQ(apptest::ToColorRef(atEnd.pixel(39, y)), canvas::Rgb(255, y, 39)) << "row " << y;
  }
  EXPECT_EQ(apptest::ToColorRef(atEnd.pixel(40, 69)), background);
  EXPECT_EQ(apptest::ToColorRef(atEnd.pixel(5, 70)), background);
}

// Uncovered in the middle of a decode, the window repaints from its image: what is painted so far,
// including what no refresh has shown yet (here a pixel set through the handle at the first pump),
// and the background where nothing is painted.
TEST(Form1Open, DuringDecodeAnExposeRepaintsFromTheImage) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const TempFile large(LargeDocument());
  const canvas::ColorRef marker = canvas::Rgb(1, 2, 3);
  QImage beforeExpose, afterExpose;
  AtNextPump(&form, [&] {
    canvas::SetPixel(form.Target().hDC(), 10, 200, marker);
    beforeExpose = apptest::OnScreen(form);
    // What uncovering the view asks of it: a paint of all of it, from the image.
    form.ScrollArea()->widget()->repaint();
    afterExpose = apptest::OnScreen(form);
  });
  form.OpenFile(Path(large));

  const canvas::ColorRef background = form.PersistentImage().Background();
  ASSERT_FALSE(beforeExpose.isNull());
  ASSERT_FALSE(afterExpose.isNull());
  EXPECT_EQ(apptest::ToColorRef(beforeExpose.pixel(10, 200)), background);
  EXPECT_EQ(apptest::ToColorRef(afterExpose.pixel(10, 200)), marker);
  EXPECT_EQ(apptest::ToColorRef(afterExpose.pixel(10, 0)), canvas::Rgb(255, 0, 10));
  EXPECT_EQ(apptest::ToColorRef(afterExpose.pixel(10, 1)), background);
}

TEST(Form1Open, CancelLeavesEverythingAsItWas) {
  FakeShell shell;
  Form1 form(shell);
  const TempFile file(apptest::RgbComposite(20, 10));
  shell.answers = {file.path(), FakeShell::kCancel};
  form.mnuOpen->trigger();
  ASSERT_EQ(shell.beeps, 1);
  const size_t paintedBytes = form.PersistentImage().TileBytes();

  form.mnuOpen->trigger();

  EXPECT_EQ(shell.dialogs.size(), 2u);
  EXPECT_EQ(shell.beeps, 1) << "a cancelled Open beeped";
  EXPECT_EQ(form.PersistentImage().TileBytes(), paintedBytes) << "the picture was cleared";
  EXPECT_EQ(form.PersistentImage().Get(19, 9), canvas::Rgb(255, 9, 19));
  EXPECT_TRUE(shell.boxes.empty());
  EXPECT_TRUE(form.mnuOpen->isEnabled());
}

// A refused document: the window is cleared before the decode shows its box, and the screen shows
// it cleared when the box appears, not the previous picture; the refresh, the beep and the
// enabled Open come after the box.
TEST(Form1Open, RefusedFileClearsFirstThenBeepsAndEnablesOpen) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const TempFile first(apptest::RgbComposite(30, 30));
  const TempFile refused(apptest::RefusedDocument());
  shell.answers = {first.path(), refused.path()};
  form.mnuOpen->trigger();
  ASSERT_FALSE(apptest::IsCleared(form.PersistentImage()));
  const canvas::ColorRef background = form.PersistentImage().Background();
  ASSERT_NE(apptest::ToColorRef(apptest::OnScreen(form).pixel(10, 10)), background);

  bool clearedAtBox = false, openDisabledAtBox = false;
  int beepsAtBox = -1;
  QImage onScreenAtBox;
  shell.onMessage = [&](const psdtest::ShownBox&) {
    clearedAtBox = apptest::IsCleared(form.PersistentImage());
    openDisabledAtBox = !form.mnuOpen->isEnabled();
    beepsAtBox = shell.beeps;
    onScreenAtBox = apptest::OnScreen(form);
  };
  form.mnuOpen->trigger();

  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].title, "Error");
  EXPECT_EQ(shell.boxes[0].text, "Unsupported bits per sample: 16");
  EXPECT_EQ(shell.boxes[0].icon, commands::BoxIcon::Critical);
  EXPECT_TRUE(clearedAtBox) << "the first picture was still there during the second decode";
  ASSERT_FALSE(onScreenAtBox.isNull());
  EXPECT_EQ(apptest::ToColorRef(onScreenAtBox.pixel(10, 10)), background)
      << "the box appeared over the first picture";
  EXPECT_TRUE(openDisabledAtBox);
  EXPECT_EQ(beepsAtBox, 1) << "the beep came before the box was dismissed";
  EXPECT_EQ(shell.beeps, 2);
  EXPECT_TRUE(form.mnuOpen->isEnabled());
  EXPECT_TRUE(apptest::IsCleared(form.PersistentImage()));
  EXPECT_EQ(apptest::ToColorRef(apptest::OnScreen(form).pixel(10, 10)), background);
}

TEST(Form1Open, SecondOpenClearsTheFirstPicture) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const TempFile wide(apptest::RgbComposite(300, 20));
  const TempFile narrow(apptest::RgbComposite(10, 10));
  shell.answers = {wide.path(), narrow.path()};
  form.mnuOpen->trigger();
  int clearedColumnsAtFirstPump = -1;
  AtNextPump(&form, [&] {
    const canvas::Surface& image = form.PersistentImage();
    clearedColumnsAtFirstPump = image.Get(100, 0) == image.Background() ? 1 : 0;
  });
  form.mnuOpen->trigger();

  EXPECT_EQ(clearedColumnsAtFirstPump, 1);
  EXPECT_EQ(form.PersistentImage().Get(100, 0), form.PersistentImage().Background());
  EXPECT_EQ(form.PersistentImage().Get(9, 9), canvas::Rgb(255, 9, 9));
  EXPECT_EQ(shell.beeps, 2);
  const QImage shown = apptest::OnScreen(form);
  EXPECT_EQ(apptest::ToColorRef(shown.pixel(100, 0)), form.PersistentImage().Background());
  EXPECT_EQ(apptest::ToColorRef(shown.pixel(9, 9)), canvas::Rgb(255, 9, 9));
}

TEST(Form1Open, ErrorBoxIsModalCriticalWithOkOnly) {
  app::QtShell shell;
  Form1 form(shell);
  shell.SetOwner(&form);
  form.show();
  const TempFile refused(apptest::RefusedDocument());
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool modal = false;
  AtNextPump(&form, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    modal = box->isModal();
    box->button(QMessageBox::Ok)->click();
  });
  form.OpenFile(Path(refused));
  EXPECT_EQ(title, QStringLiteral("Error"));
  EXPECT_EQ(text, QStringLiteral("Unsupported bits per sample: 16"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_TRUE(modal);
}

TEST(Form1Open, RealDialogTitleFiltersAndChosenFile) {
  app::QtShell shell;
  Form1 form(shell);
  shell.SetOwner(&form);
  form.show();
  const TempFile file(apptest::RgbComposite(12, 12));
  QString title;
  QStringList filters;
  AtNextPump(&form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    dialog->selectFile(Path(file));
    static_cast<QDialog*>(dialog)->accept();  // as the dialog's Open button does
  });
  form.mnuOpen->trigger();
  EXPECT_EQ(title, QStringLiteral("Select a PSD Image"));
  EXPECT_EQ(filters,
            (QStringList{QStringLiteral("PSD Images (*.psd)"), QStringLiteral("All Files (*.*)")}));
  EXPECT_EQ(form.PersistentImage().Get(11, 11), canvas::Rgb(255, 11, 11));
}

// The dialog keeps nothing between uses: after a file was chosen in another folder, the next
// dialog starts in the working folder again, with no history.
TEST(Form1Open, RealDialogKeepsNothingBetweenUses) {
  app::QtShell shell;
  Form1 form(shell);
  shell.SetOwner(&form);
  form.show();
  const TempFile file(apptest::RgbComposite(12, 12));
  const QString folder = QFileInfo(Path(file)).absolutePath();
  ASSERT_NE(QDir(folder), QDir::current()) << "the test needs a working folder of its own";
  QString startFolder;
  QStringList history;
  AtNextPump(&form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder);  // where the user went
    dialog->selectFile(Path(file));
    static_cast<QDialog*>(dialog)->accept();
  });
  form.mnuOpen->trigger();
  ASSERT_EQ(form.PersistentImage().Get(11, 11), canvas::Rgb(255, 11, 11));

  AtNextPump(&form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    startFolder = dialog->directory().absolutePath();
    history = dialog->history();
    dialog->reject();
  });
  form.mnuOpen->trigger();
  EXPECT_EQ(QDir(startFolder).canonicalPath().toStdString(),
            QDir::current().canonicalPath().toStdString());
  EXPECT_FALSE(history.contains(folder)) << history.join(QLatin1Char(' ')).toStdString();
}

// A drag is weighed by the viewer: one local file is taken (and opens as Open opens it, once the
// drop has been answered), anything else shows the cursor that it cannot be dropped, and so does
// any drag while a decode runs.
TEST(Form1Drop, OneLocalFileOpensAnythingElseIsRefused) {
  FakeShell shell;
  Form1 form(shell);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const TempFile file(apptest::RgbComposite(40, 30));
  const TempFile other(apptest::RgbComposite(20, 10));
  const QUrl fileUrl = QUrl::fromLocalFile(Path(file));
  const QUrl otherUrl = QUrl::fromLocalFile(Path(other));
  const QUrl folderUrl = QUrl::fromLocalFile(QDir::tempPath());

  // Enters a drag of data over the window and drops it there: whether the enter was taken.
  auto dragAndDrop = [&form](QMimeData* data, bool drop) {
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    const bool taken = enter.isAccepted();
    if (drop) {
      QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&form, &dropped);
      QCoreApplication::processEvents();
    }
    return taken;
  };
  struct Case {
    const char* name;
    QList<QUrl> urls;  // empty: text, not a list of places
    bool taken;
  };
  const Case cases[] = {
      {"two files", {fileUrl, otherUrl}, false},
      {"a web address", {QUrl(QStringLiteral("https://example.org/a.psd"))}, false},
      {"a folder", {folderUrl}, false},
      {"text", {}, false},
      {"one file", {fileUrl}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    if (c.urls.isEmpty()) {
      data.setText(Path(file));
    } else {
      data.setUrls(c.urls);
    }
    EXPECT_EQ(dragAndDrop(&data, true), c.taken);
    EXPECT_EQ(shell.beeps, c.taken ? 1 : 0);
  }
  EXPECT_EQ(form.PersistentImage().Get(39, 29), canvas::Rgb(255, 29, 39));
  EXPECT_TRUE(shell.boxes.empty());

  // While a decode runs, even one file is refused, and the picture being painted is the one that
  // stays.
  const TempFile large(LargeDocument());
  bool takenDuringDecode = true;
  AtNextPump(&form, [&] {
    QMimeData data;
    data.setUrls({otherUrl});
    takenDuringDecode = dragAndDrop(&data, true);
  });
  form.OpenFile(Path(large));
  QCoreApplication::processEvents();
  EXPECT_FALSE(takenDuringDecode);
  EXPECT_EQ(shell.beeps, 2);
  EXPECT_EQ(form.PersistentImage().Get(100, 1999), canvas::Rgb(255, 1999 % 256, 100));
}

TEST(Form1About, TextTitleAndIcon) {
  FakeShell shell;
  Form1 form(shell);
  form.mnuAbout->trigger();
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].title, "About Zelbrin");
  EXPECT_EQ(shell.boxes[0].icon, commands::BoxIcon::Information);
  const QStringList lines =
      QString::fromStdString(shell.boxes[0].text).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4);
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
  }
  EXPECT_EQ(lines[0], QStringLiteral("Zelbrin 1.00.0002"));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("PSD image"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_EQ(lines[3], QStringLiteral(ZELBRIN_WEB_ADDRESS));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("https://")));
  EXPECT_EQ(shell.beeps, 0);
}

// About from inside a decode: the real box is modal, and while it is up the decode does not
// go on; once it is dismissed the picture is finished.
TEST(Form1About, DuringDecodeThePaintingWaitsForTheBox) {
  app::QtShell shell;
  Form1 form(shell);
  shell.SetOwner(&form);
  form.show();
  const TempFile large(LargeDocument());
  const canvas::Surface& image = form.PersistentImage();
  int rowsWhenShown = -1, rowsWhenDismissed = -1;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  AtNextPump(&form, [&] {
    QTimer::singleShot(0, &form, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      icon = box->icon();
      rowsWhenShown = apptest::PaintedRows(image, kLargeHeight);
      // Serve events for a while, as a person would take time to read the box.
      for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
      rowsWhenDismissed = apptest::PaintedRows(image, kLargeHeight);
      box->button(QMessageBox::Ok)->click();
    });
    form.mnuAbout->trigger();
  });
  form.OpenFile(Path(large));

  EXPECT_EQ(title, QStringLiteral("About Zelbrin"));
  EXPECT_EQ(icon, QMessageBox::Information);
  EXPECT_EQ(rowsWhenShown, 1) << "the box did not open at the first pump, after row 0";
  EXPECT_EQ(rowsWhenDismissed, rowsWhenShown) << "the decode went on under the box";
  EXPECT_EQ(apptest::PaintedRows(image, kLargeHeight), static_cast<int>(kLargeHeight));
}

TEST(Form1Exit, WhenIdleClosesAndEnds) {
  FakeShell shell;
  Form1 form(shell);
  form.mnuExit->trigger();
  EXPECT_EQ(shell.ends, 1);
  form.close();
  EXPECT_EQ(shell.ends, 2) << "closing the window did not end the program";
  EXPECT_EQ(shell.beeps, 0);
}

// The child's side of the Exit tests: decodes the large document and, at the first pump, chooses
// Exit or closes the window. With the real shell the program must end there with status 0;
// running on after the decode gives status 3.
void ExitDuringDecode(bool closeWindow, bool realShell) {
  FakeShell fake;
  app::QtShell real;
  Form1 form(realShell ? static_cast<commands::Shell&>(real) : fake);
  form.show();
  const TempFile large(LargeDocument());
  fake.onEnd = [&] {
    std::fprintf(stderr, "ended with %d rows painted\n",
                 apptest::PaintedRows(form.PersistentImage(), kLargeHeight));
    std::_Exit(0);
  };
  AtNextPump(&form, [&] {
    // The program ends without destructors: the document goes first (the decode keeps it open).
    std::remove(Path(large).toLocal8Bit().constData());
    if (closeWindow) {
      form.close();
    } else {
      form.mnuExit->trigger();
    }
  });
  form.OpenFile(Path(large));
  std::fprintf(stderr, "the decode ran to its end\n");
  std::remove(Path(large).toLocal8Bit().constData());
  std::_Exit(3);
}

TEST(Form1ExitDeathTest, ExitDuringDecodeEndsAtThatPump) {
  EXPECT_EXIT(ExitDuringDecode(false, false), ::testing::ExitedWithCode(0),
              "ended with 1 rows painted");
}

TEST(Form1ExitDeathTest, ClosingDuringDecodeEndsAtThatPump) {
  EXPECT_EXIT(ExitDuringDecode(true, false), ::testing::ExitedWithCode(0),
              "ended with 1 rows painted");
}

TEST(Form1ExitDeathTest, RealShellEndsTheProgramWithStatusZero) {
  const auto ranOn = ::testing::Not(::testing::HasSubstr("ran to its end"));
  EXPECT_EXIT(ExitDuringDecode(false, true), ::testing::ExitedWithCode(0), ranOn);
  EXPECT_EXIT(ExitDuringDecode(true, true), ::testing::ExitedWithCode(0), ranOn);
}

}  // namespace
