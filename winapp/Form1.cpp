#include "winapp/Form1.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/win32/Utf16.h"

#include "winapp/Resources.h"
#include "winapp/Win32Shell.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"Form1";
// No scroll bars at first: setting their range shows them when the picture is larger.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// The pixels an arrow key or a scroll bar's arrow moves the view, and the steps of a wheel notch.
constexpr int kLineStep = 20;
constexpr int kWheelSteps = 3;

// A span's rows as GDI reads them: 32 bits a pixel, top row first, rows of the span's stride,
// and the masks of the stored pixel 0xFFBBGGRR (red in the lowest byte), so that the pixels are
// handed to the device where they lie.
struct SpanBitmap {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

SpanBitmap MakeSpanBitmap() {
  SpanBitmap bitmap = {};
  bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.header.biPlanes = 1;
  bitmap.header.biBitCount = 32;
  bitmap.header.biCompression = BI_BITFIELDS;
  bitmap.masks[0] = 0x000000FF;  // red
  bitmap.masks[1] = 0x0000FF00;  // green
  bitmap.masks[2] = 0x00FF0000;  // blue
  return bitmap;
}

}  // namespace

Form1::Form1(HINSTANCE instance, commands::Shell& shell)
    : instance_(instance),
      viewer_(shell, *this, ::GetSysColor(COLOR_APPWORKSPACE)),
      background_(::GetSysColorBrush(COLOR_APPWORKSPACE)) {}

bool Form1::Create(int showCommand) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  // A resized window is painted anew: the scroll positions may have moved.
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance_;
  windowClass.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(IDI_ZELBRIN));
  windowClass.hIconSm = static_cast<HICON>(::LoadImageW(
      instance_, MAKEINTRESOURCEW(IDI_ZELBRIN), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
      ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background_;
  windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_FORM1_MENU);
  windowClass.lpszClassName = kClassName;
  if (::RegisterClassExW(&windowClass) == 0) return false;
  shortcuts_ = ::LoadAcceleratorsW(instance_, MAKEINTRESOURCEW(IDR_FORM1_ACCELERATORS));

  const commands::Size size = commands::Viewer::kClientSize;
  RECT frame = {0, 0, size.width, size.height};
  ::AdjustWindowRectEx(&frame, kStyle, TRUE, 0);
  if (::CreateWindowExW(0, kClassName, ScreenText(commands::Viewer::kCaption).c_str(), kStyle,
                        CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, instance_, this) == nullptr) {
    return false;
  }
  viewer_.FollowImageExtent();
  // Files may be dropped while Open is enabled.
  ::DragAcceptFiles(window_, TRUE);
  // A menu bar on two lines, or a frame the system draws otherwise: make the client area exact.
  const commands::Size client = ClientSize();
  if (client != size) {
    RECT window;
    ::GetWindowRect(window_, &window);
    ::SetWindowPos(window_, nullptr, 0, 0, window.right - window.left + size.width - client.width,
                   window.bottom - window.top + size.height - client.height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(window_, showCommand);
  ::UpdateWindow(window_);
  return true;
}

LRESULT CALLBACK Form1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

LRESULT Form1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam));
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // Paint covers every pixel it is asked for
    case WM_SIZE:
      viewer_.FollowImageExtent();
      return 0;
    case WM_HSCROLL:
      Scroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      Scroll(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      if ((GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0) {
        ZoomWheel(wParam, lParam);
        return 0;
      }
      // Turned away from the user: up.
      ScrollTo(scrollX_, scrollY_ - Notches(wParam, wheelDelta_) * kWheelSteps * kLineStep);
      return 0;
    case WM_MOUSEHWHEEL:
      // Tilted or turned to the right: right.
      ScrollTo(scrollX_ + Notches(wParam, horizontalWheelDelta_) * kWheelSteps * kLineStep,
               scrollY_);
      return 0;
    case WM_KEYDOWN:
      KeyDown(wParam);
      return 0;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_CLOSE:
      viewer_.Form1_Unload();
      ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

void Form1::Command(int id) {
  switch (id) {
    case IDM_OPEN:
      viewer_.mnuOpen_Click();
      break;
    case IDM_EXIT:
      viewer_.mnuExit_Click();
      break;
    case IDM_ABOUT:
      viewer_.mnuAbout_Click();
      break;
    case IDM_ZOOM_IN:
      viewer_.mnuZoomIn_Click();
      break;
    case IDM_ZOOM_OUT:
      viewer_.mnuZoomOut_Click();
      break;
    case IDM_ACTUAL_SIZE:
      viewer_.mnuActualSize_Click();
      break;
    case IDM_FIT_IN_WINDOW:
      viewer_.mnuFitInWindow_Click();
      break;
    case IDM_PLAIN_LAYERS:
      ::CheckMenuItem(::GetMenu(window_), IDM_PLAIN_LAYERS,
                      MF_BYCOMMAND | (viewer_.mnuPlainLayers_Click() ? MF_CHECKED : MF_UNCHECKED));
      break;
    default:
      break;
  }
}

void Form1::DropFiles(HDROP drop) {
  commands::Dragged dragged;
  dragged.items = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < dragged.items; ++i) {
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(static_cast<size_t>(length) + 1, L'\0');
    name.resize(::DragQueryFileW(drop, i, name.data(), length + 1));
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A folder is not a file to open.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    dragged.files.push_back(platform::Utf8FromUtf16(name.data(), name.size()));
  }
  ::DragFinish(drop);
  viewer_.Drop(dragged);
}

commands::Size Form1::ClientSize() const {
  RECT client = {};
  ::GetClientRect(window_, &client);
  return {client.right, client.bottom};
}

int Form1::Notches(WPARAM wParam, int& pending) {
  pending += GET_WHEEL_DELTA_WPARAM(wParam);
  const int notches = pending / WHEEL_DELTA;
  pending -= notches * WHEEL_DELTA;
  return notches;
}

void Form1::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(window_, &paint);
  const RECT& asked = paint.rcPaint;
  SpanBitmap bitmap = MakeSpanBitmap();
  // Enlarged pixels are squares: each destination pixel takes the source pixel it falls on. The
  // reduced zooms come worked out (each pixel the mean of what it covers, which HALFTONE gives
  // only roughly), one to one.
  ::SetStretchBltMode(dc, COLORONCOLOR);
  viewer_.Paint(
      {asked.left + scrollX_, asked.top + scrollY_, asked.right - asked.left,
       asked.bottom - asked.top},
      [&](const commands::PixelSpan& span) {
        // Whole rows of the span's stride, from the start of the span's first row.
        const int rows = span.area.height / span.scale;
        bitmap.header.biWidth = span.stride;
        bitmap.header.biHeight = -rows;
        if (span.scale == 1) {
          ::SetDIBitsToDevice(dc, span.area.x - scrollX_, span.area.y - scrollY_,
                              static_cast<DWORD>(span.area.width), static_cast<DWORD>(rows),
                              span.column, 0, 0, static_cast<UINT>(rows), span.pixels - span.column,
                              reinterpret_cast<const BITMAPINFO*>(&bitmap), DIB_RGB_COLORS);
        } else {
          // The painting is clipped to the part asked for.
          ::StretchDIBits(dc, span.area.x - scrollX_, span.area.y - scrollY_, span.area.width,
                          span.area.height, span.column, 0, span.area.width / span.scale, rows,
                          span.pixels - span.column, reinterpret_cast<const BITMAPINFO*>(&bitmap),
                          DIB_RGB_COLORS, SRCCOPY);
        }
      });
  ::EndPaint(window_, &paint);
}

commands::Size Form1::ClientArea() const {
  const commands::Size client = ClientSize();
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  return {client.width + ((style & WS_VSCROLL) != 0 ? ::GetSystemMetrics(SM_CXVSCROLL) : 0),
          client.height + ((style & WS_HSCROLL) != 0 ? ::GetSystemMetrics(SM_CYHSCROLL) : 0)};
}

void Form1::SetFitChecked(bool checked) {
  ::CheckMenuItem(::GetMenu(window_), IDM_FIT_IN_WINDOW,
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool Form1::TranslateShortcut(MSG& message) {
  return shortcuts_ != nullptr && ::TranslateAcceleratorW(window_, shortcuts_, &message) != 0;
}

void Form1::ZoomWheel(WPARAM wParam, LPARAM lParam) {
  POINT pointer = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(window_, &pointer);
  // Turned away from the user: in.
  viewer_.ZoomAtPointer(Notches(wParam, zoomWheelDelta_), pointer.x, pointer.y);
}

commands::Rect Form1::VisibleArea() const {
  const commands::Size client = ClientSize();
  return {scrollX_, scrollY_, client.width, client.height};
}

void Form1::Repaint(const commands::Rect& area) {
  const RECT part = {area.x - scrollX_, area.y - scrollY_, area.Right() - scrollX_,
                     area.Bottom() - scrollY_};
  ::InvalidateRect(window_, &part, FALSE);
  ::UpdateWindow(window_);
}

void Form1::SetScrollExtent(commands::Size picture) {
  // Showing or hiding a scroll bar resizes the client area, and WM_SIZE calls here again.
  if (followingExtent_) return;
  followingExtent_ = true;
  const commands::Size bars = {::GetSystemMetrics(SM_CXVSCROLL), ::GetSystemMetrics(SM_CYHSCROLL)};
  // The system may size the bars otherwise than its metrics say: a second round settles it.
  for (int round = 0; round < 2; ++round) {
    const commands::Size client = ClientSize();
    // A minimized window has no client area: the bars are set again when it is restored.
    if (client.width <= 0 || client.height <= 0) break;
    // The bars are laid out for the client area as it is without them, not as the bars of the
    // last picture leave it.
    const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
    const commands::Size area = {client.width + ((style & WS_VSCROLL) != 0 ? bars.width : 0),
                                 client.height + ((style & WS_HSCROLL) != 0 ? bars.height : 0)};
    const commands::ScrollLayout layout = commands::LayOutScrollBars(area, bars, picture);
    if (layout == layout_ && client == layout.viewport) break;
    layout_ = layout;
    const int oldX = scrollX_, oldY = scrollY_;
    scrollX_ = std::clamp(scrollX_, 0, layout.Range().width);
    scrollY_ = std::clamp(scrollY_, 0, layout.Range().height);
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // A page as large as the range hides the bar.
    info.nMax = layout.extent.width - 1;
    info.nPage = static_cast<UINT>(layout.viewport.width);
    info.nPos = scrollX_;
    ::SetScrollInfo(window_, SB_HORZ, &info, TRUE);
    info.nMax = layout.extent.height - 1;
    info.nPage = static_cast<UINT>(layout.viewport.height);
    info.nPos = scrollY_;
    ::SetScrollInfo(window_, SB_VERT, &info, TRUE);
    // A picture smaller than the last one may have moved the scroll position back.
    if (scrollX_ != oldX || scrollY_ != oldY) ::InvalidateRect(window_, nullptr, FALSE);
  }
  followingExtent_ = false;
}

void Form1::ServeEvents() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // For the message loop of the program, once the decode has returned.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (TranslateShortcut(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Form1::SetOpenEnabled(bool enabled) {
  ::EnableMenuItem(::GetMenu(window_), IDM_OPEN, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  // While Open is disabled the system shows a drag of files that it cannot be dropped here.
  ::DragAcceptFiles(window_, enabled ? TRUE : FALSE);
}

void Form1::Scroll(int bar, int request) {
  SCROLLINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ::GetScrollInfo(window_, bar, &info);
  int position = info.nPos;
  switch (request) {
    case SB_LINEUP:
      position -= kLineStep;
      break;
    case SB_LINEDOWN:
      position += kLineStep;
      break;
    case SB_PAGEUP:
      position -= static_cast<int>(info.nPage);
      break;
    case SB_PAGEDOWN:
      position += static_cast<int>(info.nPage);
      break;
    case SB_TOP:
      position = info.nMin;
      break;
    case SB_BOTTOM:
      position = info.nMax;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      position = info.nTrackPos;
      break;
    default:
      return;
  }
  if (bar == SB_HORZ) {
    ScrollTo(position, scrollY_);
  } else {
    ScrollTo(scrollX_, position);
  }
}

void Form1::KeyDown(WPARAM key) {
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_LEFT:
      Scroll(SB_HORZ, SB_LINEUP);
      break;
    case VK_RIGHT:
      Scroll(SB_HORZ, SB_LINEDOWN);
      break;
    case VK_UP:
      Scroll(SB_VERT, SB_LINEUP);
      break;
    case VK_DOWN:
      Scroll(SB_VERT, SB_LINEDOWN);
      break;
    case VK_PRIOR:
      Scroll(SB_VERT, SB_PAGEUP);
      break;
    case VK_NEXT:
      Scroll(SB_VERT, SB_PAGEDOWN);
      break;
    case VK_HOME:
      Scroll(SB_HORZ, SB_TOP);
      if (control) Scroll(SB_VERT, SB_TOP);
      break;
    case VK_END:
      Scroll(SB_HORZ, SB_BOTTOM);
      if (control) Scroll(SB_VERT, SB_BOTTOM);
      break;
    default:
      break;
  }
}

void Form1::ScrollTo(int32_t x, int32_t y) {
  // Within what the scroll bars were last set for.
  x = std::clamp(x, 0, std::max(0, layout_.Range().width));
  y = std::clamp(y, 0, std::max(0, layout_.Range().height));
  if (x == scrollX_ && y == scrollY_) return;
  const int dx = scrollX_ - x;
  const int dy = scrollY_ - y;
  scrollX_ = x;
  scrollY_ = y;
  SCROLLINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  info.nPos = x;
  ::SetScrollInfo(window_, SB_HORZ, &info, TRUE);
  info.nPos = y;
  ::SetScrollInfo(window_, SB_VERT, &info, TRUE);
  // What stays in view moves with the picture; what comes into view is painted.
  ::ScrollWindowEx(window_, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  ::UpdateWindow(window_);
}

}  // namespace winapp
