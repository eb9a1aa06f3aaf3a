// zelbrin.exe [FILE]: shows Form1, opens FILE when one is named (read from the UTF-16 command
// line, so that any name arrives), and serves the window until Exit or the closing of the window
// end the program. A GUI program has no console: --help and --version show their text in a box,
// and so does a usage error, which ends with status 2.
#include <windows.h>

#include "commands/StartArguments.h"
#include "platform/Program.h"
#include "winapp/Form1.h"
#include "winapp/Win32Shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  using Action = commands::StartRequest::Action;
  const commands::StartRequest start =
      commands::ReadStartArguments(platform::Arguments(__argc, __argv));
  switch (start.action) {
    case Action::Help:
    case Action::Version: {
      const std::string text =
          start.action == Action::Help ? commands::UsageText() : commands::VersionText();
      ::MessageBoxW(nullptr, winapp::ScreenText(text).c_str(), L"Zelbrin",
                    MB_OK | MB_ICONINFORMATION);
      return 0;
    }
    case Action::UsageError:
      ::MessageBoxW(
          nullptr,
          winapp::ScreenText("zelbrin: " + start.problem + "\n\n" + commands::UsageText()).c_str(),
          L"Zelbrin", MB_OK | MB_ICONERROR);
      return 2;
    case Action::ShowWindow:
      break;
  }
  winapp::Win32Shell shell;
  winapp::Form1 form(instance, shell);
  if (!form.Create(showCommand)) return 1;
  shell.SetOwner(form.Handle());
  // Once the window shows, as Open goes on once its dialog has returned the name.
  if (start.file) form.Viewer().OpenFile(*start.file);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.TranslateShortcut(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
