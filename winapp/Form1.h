// Form1: the viewer's one window in plain Win32 and GDI. It owns the persistent image the decoder
// paints into and shows it in its client area from the image's tiles, with scroll bars when the
// picture is larger; its menu (from the resource script) and its closing are wired to the
// window's commands (commands/Form1Commands.h), to which it is the window seam.
//
// Takes: a shell for the platform services. Leaves: the last picture on the persistent image until
// the next Open clears it.
#pragma once

#include <windows.h>

#include "canvas/Surface.h"
#include "commands/Form1Commands.h"
#include "commands/Shell.h"
#include "commands/ShownImage.h"
#include "commands/Window.h"

namespace winapp {

class Form1 final : public commands::Window {
 public:
  static constexpr int kClientWidth = 449;
  static constexpr int kClientHeight = 343;

  Form1(HINSTANCE instance, commands::Shell& shell);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Creates the window with its client area of kClientWidth x kClientHeight where the system
  // places a new window, and shows it. False when the system refused.
  bool Create(int showCommand);
  HWND Handle() const { return window_; }

  // commands::Window
  canvas::Surface& PersistentImage() override { return image_; }
  void Clear() override;
  void FollowImageExtent() override;
  void Refresh() override;
  void ServeEvents() override;
  void SetOpenEnabled(bool enabled) override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  void Command(int id);
  // A scroll bar's request (SB_LINEUP, SB_PAGEDOWN, SB_TOP, SB_THUMBTRACK, ...) on SB_HORZ or
  // SB_VERT.
  void Scroll(int bar, int request);
  // The arrows and the Page keys scroll by steps, Home and End to the picture's left and right
  // edges, with Ctrl to its corners.
  void KeyDown(WPARAM key);
  // Scrolls to (x, y) of the image, within what the scroll bars allow.
  void ScrollTo(int x, int y);
  SIZE ClientSize() const;

  HINSTANCE instance_;
  canvas::Surface image_;
  commands::ShownImage shown_;
  commands::Form1Commands commands_;
  HWND window_ = nullptr;
  HBRUSH background_ = nullptr;
  // The image's pixel at the client area's top-left corner.
  int scrollX_ = 0;
  int scrollY_ = 0;
  // The sizes the scroll bars were last set for.
  SIZE shownExtent_ = {0, 0};
  SIZE shownClient_ = {0, 0};
  bool followingExtent_ = false;
  // Wheel turns not yet worth a whole notch.
  int wheelDelta_ = 0;
};

}  // namespace winapp
