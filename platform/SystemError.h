// A failure as the system numbers it, and the system's own words for it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// errno on POSIX systems, GetLastError() on Win32; 0 is no failure.
using SystemError = uint32_t;

// The system's text for the failure (strerror, FormatMessageW), as UTF-8 without a line break at
// its end: "No such file or directory", "The system cannot find the file specified.".
std::string ErrorText(SystemError error);

}  // namespace platform
