#include "platform/Program.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/win32/Utf16.h"

namespace platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i)
    arguments.push_back(Utf8FromUtf16(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return arguments;
}

namespace {

UINT consoleCodePage = 0;

void RestoreConsoleCodePage() {
  ::SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

void UseUtf8StandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The console's code page belongs to the console, which outlives the program: it is put back.
  consoleCodePage = ::GetConsoleOutputCP();
  if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsoleCodePage);
  }
}

void ReportFailedWritesAsErrors() {}

}  // namespace platform
