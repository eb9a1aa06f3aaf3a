#include "app/Form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "app/AppInfo.h"
#include "app/SurfaceView.h"
#include "psd/Document.h"
#include "psd/DecodePsd.h"

// The icon is compiled into this static library; its resources must be registered by name.
static void RegisterIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace app {

namespace {

canvas::ColorRef ToColorRef(const QColor& colour) {
  return canvas::Rgb(static_cast<uint32_t>(colour.red()), static_cast<uint32_t>(colour.green()),
                     static_cast<uint32_t>(colour.blue()));
}

}  // namespace

QColor Form1::WorkspaceColour() {
  // Asked of a workspace itself, so that it follows the style and palette in use.
  const QMdiArea workspace;
  return workspace.background().color();
}

QString Form1::AboutText() {
  const QStringList lines = {
      QStringLiteral(ZELBRIN_PRODUCT_NAME " " ZELBRIN_VERSION_TEXT),
      QStringLiteral("A viewer that decodes and paints PSD images."),
      QString(),
      QStringLiteral(ZELBRIN_WEB_ADDRESS),
  };
  // Joined by CR LF; Qt's labels show the pair as one line break.
  return lines.join(QStringLiteral("\r\n"));
}

Form1::Form1(Shell& shell, QWidget* parent)
    : QMainWindow(parent),
      CommonDialog1(shell, this),
      shell_(shell),
      image_(canvas::Surface::Growing(kClientWidth, kClientHeight, ToColorRef(WorkspaceColour()))) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Zelbrin 1.0 by Harvelt"));
  RegisterIconResources();
  setWindowIcon(QIcon(QStringLiteral(":/icons/zelbrin.ico")));
  BuildMenu();

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setBackgroundRole(QPalette::Dark);
  view_ = new SurfaceView(image_, scrollArea_);
  view_->resize(image_.Width(), image_.Height());
  scrollArea_->setWidget(view_);
  scrollArea_->viewport()->installEventFilter(this);
  setCentralWidget(scrollArea_);
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

void Form1::BuildMenu() {
  // No item has a shortcut key: the ampersands give the mnemonics only.
  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuOpen = mnuFile->addAction(QStringLiteral("&Open"));
  mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
  mnuSep1 = mnuFile->addSeparator();
  mnuSep1->setObjectName(QStringLiteral("mnuSep1"));
  mnuExit = mnuFile->addAction(QStringLiteral("&Exit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuAbout = mnuHelp->addAction(QStringLiteral("&About..."));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
  // Qt would give "About..." the application menu's role on some platforms; it stays in Help.
  mnuAbout->setMenuRole(QAction::NoRole);
  mnuExit->setMenuRole(QAction::NoRole);

  connect(mnuOpen, &QAction::triggered, this, &Form1::mnuOpen_Click);
  connect(mnuExit, &QAction::triggered, this, &Form1::mnuExit_Click);
  connect(mnuAbout, &QAction::triggered, this, &Form1::mnuAbout_Click);
}

void Form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (clientSizeSet_) return;
  clientSizeSet_ = true;
  // The menu bar's height is known only once it is laid out: make the client area exact.
  if (layout() != nullptr) layout()->activate();
  const QSize missing = QSize(kClientWidth, kClientHeight) - scrollArea_->size();
  if (!missing.isNull()) resize(size() + missing);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize) FitImageToView();
  return QMainWindow::eventFilter(watched, event);
}

void Form1::FitImageToView() {
  const QSize visible = scrollArea_->viewport()->size();
  image_.EnsureExtent(visible.width(), visible.height());
  const QSize extent(image_.Width(), image_.Height());
  if (view_->size() != extent) view_->resize(extent);
}

void Form1::ClearWindow() {
  image_.Clear();
  // The next refresh shows all of it: every way out of a decode refreshes.
  shownRect_ = QRect();
  FitImageToView();
}

void Form1::mnuOpen_Click() {
  CommonDialog1.DialogTitle = QStringLiteral("Select a PSD Image");
  CommonDialog1.Filter =
      QStringLiteral("PSD Images (*.psd)|*.psd") + QStringLiteral("|All Files (*.*)|*.*");
  // A cancelled dialog leaves everything as it was: the picture, the menu, no beep.
  if (!CommonDialog1.ShowOpen()) return;
  OpenFile(CommonDialog1.FileName);
}

void Form1::OpenFile(const QString& fileName) {
  mnuOpen->setEnabled(false);
  ClearWindow();
  decoding_ = true;
  nextPump_ = Clock::time_point::min();
  readClockAtNextPump_ = true;
  nextFit_ = Clock::now() + kFitInterval;
  psd::DecodePsd(QFile::encodeName(fileName).toStdString(), *this);
  decoding_ = false;
  Refresh();
  shell_.Beep();
  mnuOpen->setEnabled(true);
}

void Form1::mnuExit_Click() {
  psd::CloseAllDocuments();
  shell_.EndProgram();
}

void Form1::Form1_Unload() {
  psd::CloseAllDocuments();
  shell_.EndProgram();
}

void Form1::closeEvent(QCloseEvent* event) {
  Form1_Unload();
  event->accept();
}

void Form1::mnuAbout_Click() {
  shell_.ShowMessage(this, QStringLiteral("About Zelbrin"), AboutText(), QMessageBox::Information);
}

canvas::Dc Form1::hDC() {
  return canvas::Dc(image_);
}

void Form1::Refresh() {
  // The decoder may have grown the image: the view and its scroll bars follow. The image starts
  // at least as large as the visible area, so what grows lies outside it; during a decode the
  // scroll bars follow a few times a second, which spares a relayout every 32 rows.
  if (!decoding_) {
    FitImageToView();
  } else if (const Clock::time_point now = Clock::now(); now >= nextFit_) {
    FitImageToView();
    nextFit_ = now + kFitInterval;
  }
  // What is visible and has changed since the last refresh is shown now.
  const QRect visible = view_->visibleRegion().boundingRect();
  if (visible.isEmpty()) return;
  const QRect changed = TakeChanges(visible);
  if (!changed.isEmpty()) view_->repaint(changed);
  readClockAtNextPump_ = true;
}

QRect Form1::TakeChanges(const QRect& visible) {
  using canvas::Surface;
  const bool moved = visible != shownRect_;
  if (moved) {
    shownRect_ = visible;
    shown_.assign(static_cast<size_t>(visible.width()) * static_cast<size_t>(visible.height()), 0);
  }
  // Tiles never painted read as background.
  uint32_t backgroundRow[Surface::kTileWidth];
  std::fill_n(backgroundRow, Surface::kTileWidth, image_.Background() | 0xFF000000u);

  int top = visible.bottom() + 1, bottom = -1, left = visible.right() + 1, right = -1;
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    uint32_t* shownRow = shown_.data() + static_cast<size_t>(y - visible.top()) * visible.width();
    for (int x = visible.left(); x <= visible.right();) {
      const int count =
          std::min(Surface::kTileWidth - x % Surface::kTileWidth, visible.right() + 1 - x);
      // Only a tile written since the last refresh can differ from what is shown.
      if (!moved && !image_.Marked(x, y)) {
        x += count;
        continue;
      }
      const uint32_t* pixels = image_.TileRow(x, y);
      const uint32_t* now = pixels != nullptr ? pixels : backgroundRow;
      uint32_t* kept = shownRow + (x - visible.left());
      const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
      if (moved || std::memcmp(kept, now, bytes) != 0) {
        std::memcpy(kept, now, bytes);
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x + count - 1);
      }
      x += count;
    }
  }
  image_.TakeMarks(visible.left(), visible.top(), visible.right() + 1, visible.bottom() + 1);
  if (bottom < 0) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void Form1::PumpEvents() {
  // The decoder pumps very often: the PackBits unpacker after every run on every 32nd row. The
  // clock is read at the pump after each refresh and at every 16th pump otherwise, and the events
  // are served once per interval at most; the calls in between cost a counter step.
  if (!readClockAtNextPump_ && (++pumpsSinceClock_ & 15) != 0) return;
  readClockAtNextPump_ = false;
  if (Clock::now() < nextPump_) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  nextPump_ = Clock::now() + kPumpInterval;
}

void Form1::ShowError(const std::string& text, psd::MessageKind) {
  shell_.ShowMessage(this, QStringLiteral("Error"),
                     QFile::decodeName(QByteArray::fromStdString(text)), QMessageBox::Critical);
}

}  // namespace app
