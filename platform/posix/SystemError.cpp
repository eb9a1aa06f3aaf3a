/*
 * Turns an error number into the C library's message for it.
 */
#include "platform/SystemError.h"

#include <cstring>

namespace platform {

std::string ErrorText(SystemError error) {
  return std::strerror(static_cast<int>(error));
}

}  // namespace platform
