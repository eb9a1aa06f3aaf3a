// Looks at and talks to a running zelbrin.exe from another program, as the system or a user
// would, for the end-to-end tests under Wine:
//
//   window_probe state              prints the client area's size and the scroll bars shown:
//                                   "client 449x343 bars none" (or horizontal, vertical, both)
//   window_probe hwheel DELTA       turns the horizontal wheel by DELTA (120 a notch, to the right
//                                   when positive) over the window, and waits until it is served
//   window_probe drop FILE...       drops the files on the window, as a file manager's drag does
//   window_probe resize W H         makes the window larger or smaller by as much as its client
//                                   area (scroll bars included) differs from W x H, as a user's
//                                   drag of its frame would
//
// The window is found by its class and caption, waiting up to 30 s. Exit status 0, or 1 with a
// message on standard error.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "window_probe: %s (error %lu)\n", what, ::GetLastError());
  return 1;
}

HWND FindViewer() {
  for (int i = 0; i < 300; ++i) {
    if (const HWND window = ::FindWindowW(L"Form1", L"Zelbrin 1.0 by Harvelt")) return window;
    ::Sleep(100);
  }
  return nullptr;
}

int State(HWND window) {
  RECT client = {};
  if (!::GetClientRect(window, &client)) return Fail("no client area");
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  const bool horizontal = (style & WS_HSCROLL) != 0, vertical = (style & WS_VSCROLL) != 0;
  const char* bars = horizontal && vertical ? "both"
                     : horizontal           ? "horizontal"
                     : vertical             ? "vertical"
                                            : "none";
  std::printf("client %ldx%ld bars %s\n", client.right, client.bottom, bars);
  return 0;
}

int Resize(HWND window, int width, int height) {
  RECT client = {}, frame = {};
  ::GetClientRect(window, &client);
  ::GetWindowRect(window, &frame);
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  const int withBarsWidth =
      client.right + ((style & WS_VSCROLL) != 0 ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
  const int withBarsHeight =
      client.bottom + ((style & WS_HSCROLL) != 0 ? ::GetSystemMetrics(SM_CYHSCROLL) : 0);
  if (!::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + width - withBarsWidth,
                      frame.bottom - frame.top + height - withBarsHeight,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return Fail("the window was not resized");
  }
  return 0;
}

int HorizontalWheel(HWND window, int delta) {
  RECT client = {};
  ::GetClientRect(window, &client);
  POINT middle = {client.right / 2, client.bottom / 2};
  ::ClientToScreen(window, &middle);
  // Sent, not posted: it returns once the window has served it.
  ::SendMessageW(window, WM_MOUSEHWHEEL,
                 MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                 MAKELPARAM(middle.x, middle.y));
  return 0;
}

// The drop's memory must lie in the receiving process, where DragQueryFileW reads it: a
// DROPFILES header, then the names in UTF-16, each ended by a zero, and one zero more.
int Drop(HWND window, const std::vector<std::wstring>& files) {
  std::vector<wchar_t> names;
  for (const std::wstring& file : files) {
    names.insert(names.end(), file.begin(), file.end());
    names.push_back(L'\0');
  }
  names.push_back(L'\0');
  DROPFILES header = {};
  header.pFiles = sizeof(DROPFILES);
  header.pt = {20, 20};
  header.fWide = TRUE;
  std::vector<char> block(sizeof(header) + names.size() * sizeof(wchar_t));
  std::memcpy(block.data(), &header, sizeof(header));
  std::memcpy(block.data() + sizeof(header), names.data(), names.size() * sizeof(wchar_t));

  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
  if (process == nullptr) return Fail("cannot open the viewer's process");
  void* remote =
      ::VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return Fail("no memory in the viewer's process");
  if (!::WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) {
    return Fail("cannot write the drop into the viewer's process");
  }
  ::CloseHandle(process);
  if (!::PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0)) {
    return Fail("the drop was not posted");
  }
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) {
    std::fprintf(stderr, "usage: window_probe state | hwheel DELTA | drop FILE...\n");
    return 2;
  }
  const HWND window = FindViewer();
  if (window == nullptr) return Fail("no viewer window");
  const std::wstring command = arguments[1];
  if (command == L"state") return State(window);
  if (command == L"hwheel" && count == 3)
    return HorizontalWheel(window, std::wcstol(arguments[2], nullptr, 10));
  if (command == L"resize" && count == 4) {
    return Resize(window, std::wcstol(arguments[2], nullptr, 10),
                  std::wcstol(arguments[3], nullptr, 10));
  }
  if (command == L"drop" && count >= 3) {
    return Drop(window, std::vector<std::wstring>(arguments + 2, arguments + count));
  }
  std::fprintf(stderr, "window_probe: unknown command\n");
  return 2;
}
