// zelbrin.exe: shows Form1 and serves it until Exit or the closing of the window end the program.
// The command line is not read.
#include <windows.h>

#include "winapp/Form1.h"
#include "winapp/Win32Shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  winapp::Win32Shell shell;
  winapp::Form1 form(instance, shell);
  if (!form.Create(showCommand)) return 1;
  shell.SetOwner(form.Handle());
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.TranslateShortcut(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
