// Form1: the viewer's one window. It owns the persistent image the decoder paints into, shows it
// in a scroll area, and runs the Open, Exit and About commands. To the decoder it is the target:
// the image's handle, Refresh, PumpEvents and the error box.
//
// Takes: a shell for the platform services (dialog, boxes, beep, end of program). Leaves: the last
// picture on the persistent image until the next Open clears it.
#pragma once

#include <QMainWindow>
#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/CommonDialog1.h"
#include "app/Shell.h"
#include "canvas/Surface.h"
#include "psd/Target.h"

class QAction;
class QMenu;
class QScrollArea;

namespace app {

class SurfaceView;

class Form1 final : public QMainWindow, public psd::Target {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 449;
  static constexpr int kClientHeight = 343;

  explicit Form1(Shell& shell, QWidget* parent = nullptr);
  ~Form1() override;

  // The colour Qt paints behind the windows of an MDI workspace on this platform.
  static QColor WorkspaceColour();
  // The About box's four lines.
  static QString AboutText();

  // Open's steps from disabling mnuOpen to enabling it again, for a file already chosen.
  void OpenFile(const QString& fileName);

  canvas::Surface& PersistentImage() { return image_; }
  QScrollArea* ScrollArea() const { return scrollArea_; }

  // psd::Target
  canvas::Dc hDC() override;
  void Refresh() override;
  void PumpEvents() override;
  void ShowError(const std::string& text, psd::MessageKind kind) override;

  // The menu, named as the controls are.
  QMenu* mnuFile = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuSep1 = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuAbout = nullptr;
  OpenDialog CommonDialog1;

  void mnuOpen_Click();
  void mnuExit_Click();
  void mnuAbout_Click();
  void Form1_Unload();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  // Fills the persistent image with the background colour.
  void ClearWindow();
  // Keeps the image at least as large as the visible area and the view as large as the image.
  void FitImageToView();
  // Compares the visible part of the image with what the last refresh showed, keeps the new
  // content, and gives the rectangle that differs: all of it when the visible part moved.
  QRect TakeChanges(const QRect& visible);

  using Clock = std::chrono::steady_clock;
  // How often a decode serves the window's events, and grows the view to the image.
  static constexpr Clock::duration kPumpInterval = std::chrono::milliseconds(5);
  static constexpr Clock::duration kFitInterval = std::chrono::milliseconds(100);

  Shell& shell_;
  canvas::Surface image_;
  QScrollArea* scrollArea_ = nullptr;
  SurfaceView* view_ = nullptr;
  bool clientSizeSet_ = false;
  bool decoding_ = false;
  Clock::time_point nextPump_ = Clock::time_point::min();
  bool readClockAtNextPump_ = true;
  uint32_t pumpsSinceClock_ = 0;
  Clock::time_point nextFit_ = Clock::time_point::min();
  // The visible part of the image as the last refresh showed it, stored pixels row by row.
  QRect shownRect_;
  std::vector<uint32_t> shown_;
};

}  // namespace app
