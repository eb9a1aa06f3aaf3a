/*
 * Converts between UTF-8 and UTF-16 in two system calls each way: the first measures, the second
 * fills a string of exactly that size.
 */
#include "platform/win32/Utf16.h"

#include <windows.h>

#include <climits>

namespace platform {

std::optional<std::wstring> Utf16FromUtf8(const std::string& text) {
  // The system call fails on a length of 0, yet empty text is valid.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), wide);
  return out;
}

std::string Utf8FromUtf16(const wchar_t* text, size_t length) {
  // Too long a text gives the same empty string as no text.
  if (length == 0 || length > INT_MAX) return {};
  const int wide = static_cast<int>(length);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace platform
