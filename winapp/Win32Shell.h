// The window's platform services as Win32 provides them: the common Open dialog
// (GetOpenFileNameW), MessageBoxW, MessageBeep and ExitProcess. Texts are UTF-8 on the commands'
// side and UTF-16 here.
//
// Every dialog starts in the working folder and is kept out of the system's recent documents:
// the program keeps nothing between uses itself.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/Shell.h"

namespace winapp {

// The UTF-16 form of UTF-8 text for the screen: bytes that are not UTF-8 show as U+FFFD.
std::wstring ScreenText(const std::string& text);

class Win32Shell final : public commands::Shell {
 public:
  // The window that owns the dialog and the boxes; none at first.
  void SetOwner(HWND owner) { owner_ = owner; }

  std::optional<std::string> ShowOpenDialog(
      const std::string& title, const std::vector<commands::FilterEntry>& filters) override;
  void ShowMessage(const std::string& title, const std::string& text,
                   commands::BoxIcon icon) override;
  void Beep() override;
  [[noreturn]] void EndProgram() override;

 private:
  HWND owner_ = nullptr;
};

}  // namespace winapp
