// CreateProcessW with standard output and error in temporary files, so that neither can fill while
// the other is read.
#include "tests/support/Process.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/Utf16.h"

namespace psdtest {

namespace {

// One argument as the C runtime and CommandLineToArgvW read it back: quoted when it holds blanks
// or quotes (or is empty), a quote escaped with a backslash, and the backslashes before a quote
// (or before the closing quote) doubled.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring Wide(const std::string& text) {
  return platform::Utf16FromUtf8(text).value_or(std::wstring());
}

// A temporary file the child inherits, gone when the last handle to it is closed.
HANDLE TemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"zel", 0, name) == 0)
    return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string ReadAll(HANDLE file) {
  std::string text;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    text.append(chunk, got);
  return text;
}

RunResult RunOnce(const std::string& program, const std::vector<std::string>& args) {
  std::wstring path = Wide(program);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  std::wstring line = Quoted(path);
  for (const std::string& arg : args)
    line += L" " + Quoted(Wide(arg));

  RunResult result;
  const HANDLE out = TemporaryFile();
  const HANDLE err = TemporaryFile();
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      DWORD status = 0;
      // A program that ends by an exception leaves its code (0xC0000005 and the like) instead.
      if (::GetExitCodeProcess(process.hProcess, &status) && status < 0xC0000000u) {
        result.status = static_cast<int>(status);
      }
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    }
    result.out = ReadAll(out);
    result.err = ReadAll(err);
  }
  for (HANDLE handle : {out, err, nothing}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  return result;
}

}  // namespace

// Debian's Wine, which has no preloader, now and then cannot map a new process's shared user data
// ("failed to map the shared user data: c0000018", seen about once in a few thousand starts): the
// program ends with an exception before its first instruction and says nothing. That start is
// made again; a program of ours that fails so every time still shows as failed.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  constexpr int kStarts = 3;
  RunResult result;
  for (int start = 0; start < kStarts; ++start) {
    result = RunOnce(program, args);
    if (result.status != -1 || !result.out.empty() || !result.err.empty()) break;
  }
  return result;
}

}  // namespace psdtest
