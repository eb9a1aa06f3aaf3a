// Form1: the viewer's one window in Qt. It owns the viewer (commands/Viewer.h), which holds the
// persistent image the decoder paints into and runs Open, Exit, About and the View menu's zooms
// the same for every toolkit; the window shows the image in a scroll area, painted through the
// viewer, and wires its menu and its closing to the viewer's handlers. To the viewer it is the
// window seam.
//
// Takes: a shell for the platform services (dialog, boxes, beep, end of program). Leaves: the last
// picture on the persistent image until the next Open clears it.
#pragma once

#include <QMainWindow>
#include <QString>

#include "canvas/Surface.h"
#include "commands/Shell.h"
#include "commands/Viewer.h"
#include "commands/Window.h"

class QAction;
class QMenu;
class QScrollArea;

namespace app {

class SurfaceView;

class Form1 final : public QMainWindow, public commands::Window {
  Q_OBJECT

 public:
  explicit Form1(commands::Shell& shell, QWidget* parent = nullptr);
  ~Form1() override;

  // The colour Qt paints behind the windows of an MDI workspace on this platform.
  static QColor WorkspaceColour();

  // Open's steps from disabling mnuOpen to enabling it again, for a file already chosen.
  void OpenFile(const QString& fileName);

  commands::Viewer& Viewer() { return viewer_; }
  canvas::Surface& PersistentImage() { return viewer_.PersistentImage(); }
  // The window as the decoder sees it: the image's handle, the throttled refresh and pump.
  psd::Target& Target() { return viewer_.Target(); }
  QScrollArea* ScrollArea() const { return scrollArea_; }

  // commands::Window
  commands::Rect VisibleArea() const override;
  void Repaint(const commands::Rect& area) override;
  void SetScrollExtent(commands::Size picture) override;
  void ServeEvents() override;
  void SetOpenEnabled(bool enabled) override;
  commands::Size ClientArea() const override;
  void ScrollTo(int32_t x, int32_t y) override;
  void SetFitChecked(bool checked) override;

  // The menu, named as the controls are.
  QMenu* mnuFile = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuSep1 = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuView = nullptr;
  QAction* mnuZoomIn = nullptr;
  QAction* mnuZoomOut = nullptr;
  QAction* mnuActualSize = nullptr;
  QAction* mnuFitInWindow = nullptr;
  QAction* mnuSep2 = nullptr;
  QAction* mnuPlainLayers = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuAbout = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Home and End scroll to the picture's left and right edge, with Ctrl to its top-left and
  // bottom-right corner. The scroll area serves the arrows and the Page keys and passes these on.
  void keyPressEvent(QKeyEvent* event) override;
  // A drag is taken when the viewer takes it: one local file, while no decode runs; otherwise the
  // cursor shows that it cannot be dropped.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  // The drag's items as the viewer weighs them.
  static commands::Dragged DraggedItems(const QDropEvent& event);

  commands::Viewer viewer_;
  QScrollArea* scrollArea_ = nullptr;
  SurfaceView* view_ = nullptr;
  bool clientSizeSet_ = false;
  // Wheel turns with Ctrl held not yet worth a whole notch.
  int zoomWheelDelta_ = 0;
};

}  // namespace app
