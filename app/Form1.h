// Form1: the viewer's one window in Qt. It owns the persistent image the decoder paints into,
// shows it in a scroll area, and wires its menu and its closing to the window's commands
// (commands/Form1Commands.h), which run Open, Exit and About the same for every toolkit; to them
// it is the window seam.
//
// Takes: a shell for the platform services (dialog, boxes, beep, end of program). Leaves: the last
// picture on the persistent image until the next Open clears it.
#pragma once

#include <QMainWindow>
#include <QString>

#include "canvas/Surface.h"
#include "commands/Form1Commands.h"
#include "commands/Shell.h"
#include "commands/ShownImage.h"
#include "commands/Window.h"

class QAction;
class QMenu;
class QScrollArea;

namespace app {

class SurfaceView;

class Form1 final : public QMainWindow, public commands::Window {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 449;
  static constexpr int kClientHeight = 343;

  explicit Form1(commands::Shell& shell, QWidget* parent = nullptr);
  ~Form1() override;

  // The colour Qt paints behind the windows of an MDI workspace on this platform.
  static QColor WorkspaceColour();

  // Open's steps from disabling mnuOpen to enabling it again, for a file already chosen.
  void OpenFile(const QString& fileName);

  commands::Form1Commands& Commands() { return commands_; }
  // The window as the decoder sees it: the image's handle, the throttled refresh and pump.
  psd::Target& Target() { return commands_.Target(); }
  QScrollArea* ScrollArea() const { return scrollArea_; }

  // commands::Window
  canvas::Surface& PersistentImage() override { return image_; }
  void Clear() override;
  void FollowImageExtent() override;
  void Refresh() override;
  void ServeEvents() override;
  void SetOpenEnabled(bool enabled) override;

  // The menu, named as the controls are.
  QMenu* mnuFile = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuSep1 = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuAbout = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Home and End scroll to the picture's left and right edge, with Ctrl to its top-left and
  // bottom-right corner. The scroll area serves the arrows and the Page keys and passes these on.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenu();

  canvas::Surface image_;
  commands::ShownImage shown_;
  commands::Form1Commands commands_;
  QScrollArea* scrollArea_ = nullptr;
  SurfaceView* view_ = nullptr;
  bool clientSizeSet_ = false;
};

}  // namespace app
