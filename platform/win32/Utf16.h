// UTF-8 inside the program, UTF-16 at the Win32 boundary.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The UTF-16 form of UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<std::wstring> Utf16FromUtf8(const std::string& text);
// The UTF-8 form of UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string Utf8FromUtf16(const wchar_t* text, size_t length);

}  // namespace platform
