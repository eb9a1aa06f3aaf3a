#include "app/Form1.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "app/SurfaceView.h"

// The icon is compiled into this static library; its resources must be registered by name.
static void RegisterIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace app {

namespace {

const QSize kClientSize(commands::Viewer::kClientSize.width, commands::Viewer::kClientSize.height);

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

Form1::Form1(commands::Shell& shell, QWidget* parent)
    : QMainWindow(parent), viewer_(shell, *this, ToColorRef(WorkspaceColour())) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(commands::Viewer::kCaption));
  RegisterIconResources();
  setWindowIcon(QIcon(QStringLiteral(":/icons/zelbrin.ico")));
  BuildMenu();

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setBackgroundRole(QPalette::Dark);
  view_ = new SurfaceView(viewer_, scrollArea_);
  view_->resize(kClientSize);
  scrollArea_->setWidget(view_);
  scrollArea_->viewport()->installEventFilter(this);
  setCentralWidget(scrollArea_);
  setAcceptDrops(true);
  resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

void Form1::BuildMenu() {
  // No item of File and Help has a shortcut key: the ampersands give the mnemonics only.
  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuOpen = mnuFile->addAction(QStringLiteral("&Open"));
  mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
  mnuSep1 = mnuFile->addSeparator();
  mnuSep1->setObjectName(QStringLiteral("mnuSep1"));
  mnuExit = mnuFile->addAction(QStringLiteral("&Exit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));
  // The View menu has the shortcuts every picture viewer has; Fit in Window stays checked until
  // another zoom is chosen.
  mnuView = menuBar()->addMenu(QStringLiteral("&View"));
  mnuView->setObjectName(QStringLiteral("mnuView"));
  mnuZoomIn = mnuView->addAction(QStringLiteral("Zoom &In"));
  mnuZoomIn->setObjectName(QStringLiteral("mnuZoomIn"));
  mnuZoomIn->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  mnuZoomOut = mnuView->addAction(QStringLiteral("Zoom &Out"));
  mnuZoomOut->setObjectName(QStringLiteral("mnuZoomOut"));
  mnuZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  mnuActualSize = mnuView->addAction(QStringLiteral("&Actual Size"));
  mnuActualSize->setObjectName(QStringLiteral("mnuActualSize"));
  mnuActualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  mnuFitInWindow = mnuView->addAction(QStringLiteral("&Fit in Window"));
  mnuFitInWindow->setObjectName(QStringLiteral("mnuFitInWindow"));
  mnuFitInWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
  mnuFitInWindow->setCheckable(true);
  mnuSep2 = mnuView->addSeparator();
  mnuSep2->setObjectName(QStringLiteral("mnuSep2"));
  mnuPlainLayers = mnuView->addAction(QStringLiteral("&Plain Layers"));
  mnuPlainLayers->setObjectName(QStringLiteral("mnuPlainLayers"));
  mnuPlainLayers->setCheckable(true);
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuAbout = mnuHelp->addAction(QStringLiteral("&About..."));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
  // Qt would give "About..." the application menu's role on some platforms; it stays in Help.
  mnuAbout->setMenuRole(QAction::NoRole);
  mnuExit->setMenuRole(QAction::NoRole);

  connect(mnuOpen, &QAction::triggered, this, [this] { viewer_.mnuOpen_Click(); });
  connect(mnuExit, &QAction::triggered, this, [this] { viewer_.mnuExit_Click(); });
  connect(mnuAbout, &QAction::triggered, this, [this] { viewer_.mnuAbout_Click(); });
  connect(mnuZoomIn, &QAction::triggered, this, [this] { viewer_.mnuZoomIn_Click(); });
  connect(mnuZoomOut, &QAction::triggered, this, [this] { viewer_.mnuZoomOut_Click(); });
  connect(mnuActualSize, &QAction::triggered, this, [this] { viewer_.mnuActualSize_Click(); });
  connect(mnuPlainLayers, &QAction::triggered, this,
          [this] { mnuPlainLayers->setChecked(viewer_.mnuPlainLayers_Click()); });
  connect(mnuFitInWindow, &QAction::triggered, this, [this] {
    viewer_.mnuFitInWindow_Click();
    // Chosen again while on, it stays on: Qt would have cleared the check.
    mnuFitInWindow->setChecked(viewer_.FitsInWindow());
  });
}

void Form1::OpenFile(const QString& fileName) {
  viewer_.OpenFile(QFile::encodeName(fileName).toStdString());
}

void Form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (clientSizeSet_) return;
  clientSizeSet_ = true;
  // The menu bar's height is known only once it is laid out: make the client area exact.
  if (layout() != nullptr) layout()->activate();
  const QSize missing = kClientSize - scrollArea_->size();
  if (!missing.isNull()) resize(size() + missing);
}

void Form1::closeEvent(QCloseEvent* event) {
  viewer_.Form1_Unload();
  event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize) {
    viewer_.FollowImageExtent();
  }
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if ((wheel->modifiers() & Qt::ControlModifier) != 0) {
      // Ctrl and the wheel zoom about the pointer instead of scrolling.
      zoomWheelDelta_ += wheel->angleDelta().y();
      const int notches = zoomWheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
      zoomWheelDelta_ -= notches * QWheelEvent::DefaultDeltasPerStep;
      const QPoint pointer = wheel->position().toPoint();
      viewer_.ZoomAtPointer(notches, pointer.x(), pointer.y());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void Form1::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool toStart = event->key() == Qt::Key_Home;
  if ((!toStart && event->key() != Qt::Key_End) ||
      (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  // The same scroll bar actions as the arrows and the Page keys take.
  const QAbstractSlider::SliderAction action =
      toStart ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum;
  scrollArea_->horizontalScrollBar()->triggerAction(action);
  if (modifiers == Qt::ControlModifier) scrollArea_->verticalScrollBar()->triggerAction(action);
  event->accept();
}

commands::Rect Form1::VisibleArea() const {
  const QRect visible = view_->visibleRegion().boundingRect();
  return {visible.x(), visible.y(), visible.width(), visible.height()};
}

commands::Dragged Form1::DraggedItems(const QDropEvent& event) {
  commands::Dragged dragged;
  const QMimeData* data = event.mimeData();
  if (data == nullptr || !data->hasUrls()) {
    // Text, a picture, anything but a list of places: one thing that is not a file.
    dragged.items = 1;
    return dragged;
  }
  const QList<QUrl> urls = data->urls();
  dragged.items = static_cast<size_t>(urls.size());
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString name = url.toLocalFile();
    if (QFileInfo(name).isDir()) continue;
    dragged.files.push_back(QFile::encodeName(name).toStdString());
  }
  return dragged;
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (viewer_.AcceptsDrop(DraggedItems(*event))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
  // A decode may have begun since the drag entered.
  if (viewer_.AcceptsDrop(DraggedItems(*event))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void Form1::dropEvent(QDropEvent* event) {
  const commands::Dragged dragged = DraggedItems(*event);
  if (!viewer_.AcceptsDrop(dragged)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // After the drop has been answered, so that the program the file came from does not wait for
  // the decode; the viewer weighs the drop again then.
  QTimer::singleShot(0, this, [this, dragged] { viewer_.Drop(dragged); });
}

void Form1::Repaint(const commands::Rect& area) {
  view_->repaint(area.x, area.y, area.width, area.height);
}

void Form1::SetScrollExtent(commands::Size /*picture: the viewer's own extent*/) {
  // The scroll area lays out its bars for the view's size: the picture, and at least the
  // viewport, so that the view covers all of it.
  const QSize viewport = scrollArea_->viewport()->size();
  const commands::Size extent = viewer_.ScrollExtent({viewport.width(), viewport.height()});
  const QSize size(extent.width, extent.height);
  if (view_->size() == size) return;
  view_->resize(size);
  // The bars are shown or hidden, and the viewport resized, at the scroll area's next layout:
  // now, so that a refresh or a box that follows meets the view as it is.
  QCoreApplication::sendPostedEvents(scrollArea_, QEvent::LayoutRequest);
}

void Form1::ServeEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Form1::SetOpenEnabled(bool enabled) {
  mnuOpen->setEnabled(enabled);
}

commands::Size Form1::ClientArea() const {
  return {scrollArea_->width(), scrollArea_->height()};
}

void Form1::ScrollTo(int32_t x, int32_t y) {
  scrollArea_->horizontalScrollBar()->setValue(x);
  scrollArea_->verticalScrollBar()->setValue(y);
}

void Form1::SetFitChecked(bool checked) {
  mnuFitInWindow->setChecked(checked);
}

}  // namespace app
