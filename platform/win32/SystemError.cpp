/*
 * Asks Windows for the message of an error code, trims its line end and returns it as UTF-8, or
 * the bare number when there is no text.
 */
#include "platform/SystemError.h"

#include <windows.h>

#include <cwchar>

#include "platform/win32/Utf16.h"

namespace platform {

std::string ErrorText(SystemError error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When the call fails, length is 0, so message is empty and the number is reported.
  std::wstring message(text != nullptr ? text : L"", length);
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end with a line break, some with blanks before it.
  while (!message.empty() && std::wcschr(L" \t\r\n", message.back()) != nullptr)
    message.pop_back();
  if (message.empty()) return "System error " + std::to_string(error);
  return Utf8FromUtf16(message.data(), message.size());
}

}  // namespace platform
