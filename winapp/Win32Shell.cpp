#include "winapp/Win32Shell.h"

#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "platform/win32/Utf16.h"

namespace winapp {

namespace {

// Room for the longest path Win32 takes, with its terminating zero.
constexpr DWORD kMaxPathChars = 32768;

// The dialog's filter list: description and pattern pairs, each ended by a zero, and one zero
// more at the end.
std::wstring FilterList(const std::vector<commands::FilterEntry>& filters) {
  std::wstring list;
  for (const commands::FilterEntry& entry : filters) {
    list += ScreenText(entry.description);
    list += L'\0';
    list += ScreenText(entry.pattern);
    list += L'\0';
  }
  list += L'\0';
  return list;
}

}  // namespace

std::wstring ScreenText(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), wide);
  return out;
}

std::optional<std::string> Win32Shell::ShowOpenDialog(
    const std::string& title, const std::vector<commands::FilterEntry>& filters) {
  const std::wstring wideTitle = ScreenText(title);
  const std::wstring filterList = FilterList(filters);
  std::wstring workingFolder(kMaxPathChars, L'\0');
  const DWORD folderLength = ::GetCurrentDirectoryW(kMaxPathChars, workingFolder.data());
  workingFolder.resize(folderLength < kMaxPathChars ? folderLength : 0);
  std::wstring file(kMaxPathChars, L'\0');

  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = filterList.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kMaxPathChars;
  dialog.lpstrInitialDir = workingFolder.empty() ? nullptr : workingFolder.c_str();
  dialog.lpstrTitle = wideTitle.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
  // Cancelled, or the dialog failed (CommDlgExtendedError would say why): no file either way.
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
  return platform::Utf8FromUtf16(file.c_str(), ::wcslen(file.c_str()));
}

void Win32Shell::ShowMessage(const std::string& title, const std::string& text,
                             commands::BoxIcon icon) {
  const UINT iconFlag = icon == commands::BoxIcon::Critical ? MB_ICONERROR : MB_ICONINFORMATION;
  ::MessageBoxW(owner_, ScreenText(text).c_str(), ScreenText(title).c_str(), MB_OK | iconFlag);
}

void Win32Shell::Beep() {
  ::MessageBeep(MB_OK);
}

void Win32Shell::EndProgram() {
  // At once: the files are already closed, nothing is asked or saved.
  ::ExitProcess(0);
}

}  // namespace winapp
