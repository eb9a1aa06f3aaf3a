// Form1: the viewer's one window in plain Win32 and GDI. It owns the viewer (commands/Viewer.h),
// which holds the persistent image the decoder paints into and runs the window's commands and
// zooms; the
// window shows the image in its client area span by span as the viewer hands it out, with scroll
// bars when the picture is larger, and wires its menu (from the resource script) and its closing
// to the viewer's handlers. To the viewer it is the window seam.
//
// Takes: a shell for the platform services. Leaves: the last picture on the persistent image until
// the next Open clears it.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "commands/Geometry.h"
#include "commands/Shell.h"
#include "commands/Viewer.h"
#include "commands/Window.h"

namespace winapp {

class Form1 final : public commands::Window {
 public:
  Form1(HINSTANCE instance, commands::Shell& shell);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Creates the window with its client area of Viewer::kClientSize where the system
  // places a new window, and shows it. False when the system refused.
  bool Create(int showCommand);
  HWND Handle() const { return window_; }
  commands::Viewer& Viewer() { return viewer_; }

  // commands::Window
  commands::Rect VisibleArea() const override;
  void Repaint(const commands::Rect& area) override;
  void SetScrollExtent(commands::Size picture) override;
  void ServeEvents() override;
  void SetOpenEnabled(bool enabled) override;
  commands::Size ClientArea() const override;
  // What stays in view moves with the picture; what comes into view is painted.
  void ScrollTo(int32_t x, int32_t y) override;
  void SetFitChecked(bool checked) override;

  // Turns the View menu's shortcut keys of a message into its commands: for every message loop
  // that serves the window. True when the message was one.
  bool TranslateShortcut(MSG& message);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  void Command(int id);
  // Files dropped on the window (WM_DROPFILES): one file opens as Open opens it.
  void DropFiles(HDROP drop);
  // A scroll bar's request (SB_LINEUP, SB_PAGEDOWN, SB_TOP, SB_THUMBTRACK, ...) on SB_HORZ or
  // SB_VERT.
  void Scroll(int bar, int request);
  // The arrows and the Page keys scroll by steps, Home and End to the picture's left and right
  // edges, with Ctrl to its corners.
  void KeyDown(WPARAM key);
  // Ctrl and the wheel: zooms about the pointer, at screen position lParam.
  void ZoomWheel(WPARAM wParam, LPARAM lParam);
  // Wheel turns of WM_MOUSEWHEEL or WM_MOUSEHWHEEL, added to what is kept in `pending`: the
  // whole notches among them.
  static int Notches(WPARAM wParam, int& pending);
  commands::Size ClientSize() const;

  HINSTANCE instance_;
  commands::Viewer viewer_;
  HWND window_ = nullptr;
  HBRUSH background_ = nullptr;
  // The image's pixel at the client area's top-left corner.
  int scrollX_ = 0;
  int scrollY_ = 0;
  // What the scroll bars were last laid out as.
  commands::ScrollLayout layout_;
  bool followingExtent_ = false;
  // Wheel turns not yet worth a whole notch, down and across.
  int wheelDelta_ = 0;
  int horizontalWheelDelta_ = 0;
  int zoomWheelDelta_ = 0;
  HACCEL shortcuts_ = nullptr;
};

}  // namespace winapp
