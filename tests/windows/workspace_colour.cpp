// Prints the system's application workspace colour as RRGGBB, for the end-to-end test of
// zelbrin.exe to render its reference picture with.
#include <windows.h>

#include <cstdio>

int main() {
  const COLORREF colour = ::GetSysColor(COLOR_APPWORKSPACE);
  std::printf("%02X%02X%02X\n", static_cast<unsigned>(GetRValue(colour)),
              static_cast<unsigned>(GetGValue(colour)), static_cast<unsigned>(GetBValue(colour)));
  return 0;
}
