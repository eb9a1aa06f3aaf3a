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

#include "app/AppInfo.h"
#include "app/SurfaceView.h"
#include "psd/Document.h"
#include "psd/Module1.h"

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
  return QStringLiteral(ZELBRIN_PRODUCT_NAME " " ZELBRIN_VERSION_TEXT
                                             "\n"
                                             "A viewer that decodes and paints PSD images.\n"
                                             "\n" ZELBRIN_WEB_ADDRESS);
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
  FitImageToView();
  view_->update();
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
  psd::DecodePsd(QFile::encodeName(fileName).toStdString(), *this);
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
  // The decoder may have grown the image: the view follows, then what is visible is shown now.
  FitImageToView();
  const QRegion visible = view_->visibleRegion();
  if (!visible.isEmpty()) view_->repaint(visible);
}

void Form1::PumpEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Form1::ShowError(const std::string& text, psd::MessageKind) {
  shell_.ShowMessage(this, QStringLiteral("Error"),
                     QFile::decodeName(QByteArray::fromStdString(text)), QMessageBox::Critical);
}

}  // namespace app
