#include "winapp/Form1.h"

#include <algorithm>
#include <cstdint>

#include "winapp/Resources.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"Form1";
constexpr const wchar_t* kCaption = L"Zelbrin 1.0 by Harvelt";
// No scroll bars at first: setting their range shows them when the picture is larger.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// The pixels an arrow key or a scroll bar's arrow moves the view, and the steps of a wheel notch.
constexpr int kLineStep = 20;
constexpr int kWheelSteps = 3;

// A tile's rows as GDI reads them: 32 bits a pixel, top row first, a row kTileWidth pixels long,
// and the masks of the stored pixel 0xFFBBGGRR (red in the lowest byte), so that the tile is
// handed to the device as it is stored.
struct TileBitmap {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

TileBitmap MakeTileBitmap() {
  TileBitmap bitmap = {};
  bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.header.biWidth = canvas::Surface::kTileWidth;
  bitmap.header.biPlanes = 1;
  bitmap.header.biBitCount = 32;
  bitmap.header.biCompression = BI_BITFIELDS;
  bitmap.masks[0] = 0x000000FF;  // red
  bitmap.masks[1] = 0x0000FF00;  // green
  bitmap.masks[2] = 0x00FF0000;  // blue
  return bitmap;
}

bool operator==(const SIZE& a, const SIZE& b) {
  return a.cx == b.cx && a.cy == b.cy;
}

}  // namespace

Form1::Form1(HINSTANCE instance, commands::Shell& shell)
    : instance_(instance),
      image_(
          canvas::Surface::Growing(kClientWidth, kClientHeight, ::GetSysColor(COLOR_APPWORKSPACE))),
      commands_(shell, *this),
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

  RECT frame = {0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&frame, kStyle, TRUE, 0);
  if (::CreateWindowExW(0, kClassName, kCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                        instance_, this) == nullptr) {
    return false;
  }
  FollowImageExtent();
  // A menu bar on two lines, or a frame the system draws otherwise: make the client area exact.
  const SIZE client = ClientSize();
  if (client.cx != kClientWidth || client.cy != kClientHeight) {
    RECT window;
    ::GetWindowRect(window_, &window);
    ::SetWindowPos(window_, nullptr, 0, 0, window.right - window.left + kClientWidth - client.cx,
                   window.bottom - window.top + kClientHeight - client.cy,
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
      FollowImageExtent();
      return 0;
    case WM_HSCROLL:
      Scroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      Scroll(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      wheelDelta_ += GET_WHEEL_DELTA_WPARAM(wParam);
      const int notches = wheelDelta_ / WHEEL_DELTA;
      wheelDelta_ -= notches * WHEEL_DELTA;
      ScrollTo(scrollX_, scrollY_ - notches * kWheelSteps * kLineStep);
      return 0;
    }
    case WM_KEYDOWN:
      KeyDown(wParam);
      return 0;
    case WM_CLOSE:
      commands_.Form1_Unload();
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
      commands_.mnuOpen_Click();
      break;
    case IDM_EXIT:
      commands_.mnuExit_Click();
      break;
    case IDM_ABOUT:
      commands_.mnuAbout_Click();
      break;
    default:
      break;
  }
}

SIZE Form1::ClientSize() const {
  RECT client = {};
  ::GetClientRect(window_, &client);
  return SIZE{client.right, client.bottom};
}

void Form1::Paint() {
  using canvas::Surface;
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(window_, &paint);
  const RECT& asked = paint.rcPaint;
  const commands::Rect wanted{asked.left + scrollX_, asked.top + scrollY_, asked.right - asked.left,
                              asked.bottom - asked.top};
  const commands::Rect inside =
      commands::Intersection(wanted, commands::Rect{0, 0, image_.Width(), image_.Height()});
  // Beyond the image's extent, as where no tile was ever painted: the background.
  if (inside != wanted) ::FillRect(dc, &asked, background_);

  TileBitmap bitmap = MakeTileBitmap();
  Surface::TileScratch scratch;
  for (int32_t y = inside.y; y < inside.Bottom();) {
    const int32_t rows =
        std::min(Surface::kTileHeight - y % Surface::kTileHeight, inside.Bottom() - y);
    for (int32_t x = inside.x; x < inside.Right();) {
      const int32_t tileX = x / Surface::kTileWidth * Surface::kTileWidth;
      const int32_t columns = std::min(tileX + Surface::kTileWidth, inside.Right()) - x;
      const int destX = x - scrollX_;
      const int destY = y - scrollY_;
      // The tile's rows from y on, handed over where they are stored.
      const uint32_t* pixels = image_.TileRows(tileX, y, rows, scratch);
      if (pixels == nullptr) {
        const RECT part = {destX, destY, destX + columns, destY + rows};
        ::FillRect(dc, &part, background_);
      } else {
        bitmap.header.biHeight = -rows;
        ::SetDIBitsToDevice(dc, destX, destY, static_cast<DWORD>(columns), static_cast<DWORD>(rows),
                            x - tileX, 0, 0, static_cast<UINT>(rows), pixels,
                            reinterpret_cast<const BITMAPINFO*>(&bitmap), DIB_RGB_COLORS);
      }
      x += columns;
    }
    y += rows;
  }
  ::EndPaint(window_, &paint);
}

void Form1::Clear() {
  image_.Clear();
  // The next refresh shows all of it: every way out of a decode refreshes.
  shown_.Forget();
  FollowImageExtent();
}

void Form1::FollowImageExtent() {
  // Showing or hiding a scroll bar resizes the client area, and WM_SIZE calls here again.
  if (followingExtent_) return;
  followingExtent_ = true;
  // One scroll bar shown narrows the client area, which may then need the other: a few rounds
  // settle it.
  for (int round = 0; round < 3; ++round) {
    const SIZE client = ClientSize();
    // A minimized window has no client area: the bars are set again when it is restored.
    if (client.cx <= 0 || client.cy <= 0) break;
    // The image is kept at least as large as the client area.
    image_.EnsureExtent(client.cx, client.cy);
    const SIZE extent = {image_.Width(), image_.Height()};
    if (extent == shownExtent_ && client == shownClient_) break;
    shownExtent_ = extent;
    shownClient_ = client;
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, static_cast<int>(extent.cx - client.cx)));
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, static_cast<int>(extent.cy - client.cy)));
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // A page as large as the range hides the bar.
    info.nMax = extent.cx - 1;
    info.nPage = static_cast<UINT>(client.cx);
    info.nPos = scrollX_;
    ::SetScrollInfo(window_, SB_HORZ, &info, TRUE);
    info.nMax = extent.cy - 1;
    info.nPage = static_cast<UINT>(client.cy);
    info.nPos = scrollY_;
    ::SetScrollInfo(window_, SB_VERT, &info, TRUE);
  }
  followingExtent_ = false;
}

void Form1::Refresh() {
  const SIZE client = ClientSize();
  const commands::Rect changed =
      shown_.TakeChanges(image_, commands::Rect{scrollX_, scrollY_, client.cx, client.cy});
  if (changed.IsEmpty()) return;
  const RECT part = {changed.x - scrollX_, changed.y - scrollY_, changed.Right() - scrollX_,
                     changed.Bottom() - scrollY_};
  ::InvalidateRect(window_, &part, FALSE);
  ::UpdateWindow(window_);
}

void Form1::ServeEvents() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // For the message loop of the program, once the decode has returned.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Form1::SetOpenEnabled(bool enabled) {
  ::EnableMenuItem(::GetMenu(window_), IDM_OPEN, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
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

void Form1::ScrollTo(int x, int y) {
  // Within what the scroll bars were last set for.
  const SIZE client = ClientSize();
  x = std::clamp(x, 0, std::max(0, static_cast<int>(shownExtent_.cx - client.cx)));
  y = std::clamp(y, 0, std::max(0, static_cast<int>(shownExtent_.cy - client.cy)));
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
