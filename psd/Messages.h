// Every text the decoder shows.
#pragma once

#include <cstdint>
#include <string>

namespace psd {

inline constexpr const char* kNotValidText = "This is not a valid PSD file.";
inline constexpr const char* kUnsupportedChannelsText = "Unsupported number of channels:";
inline constexpr const char* kUnsupportedDepthText = "Unsupported bits per sample:";
inline constexpr const char* kUnsupportedColorModeText = "Unsupported color mode:";
inline constexpr const char* kReadErrorText = "There was an error reading the file:";
inline constexpr const char* kEndsEarlyText = "The file ends before its image data is complete.";

// A number as the messages show it: one blank before a value that is not negative, a minus sign
// before a negative one.
inline std::string NumberText(int32_t value) {
  std::string text = value < 0 ? std::string() : std::string(1, ' ');
  return text.append(std::to_string(value));
}

// "There was an error reading the file: NAME" and, on the next line, the reason.
inline std::string ReadErrorMessage(const std::string& fileName, const std::string& reason) {
  return std::string(kReadErrorText) + " " + fileName + "\n" + reason;
}

// The reason shown when a picture's planes or the surface it is painted on need more memory than
// can be had.
inline constexpr const char* kOutOfMemoryText =
    "The image is too large to be shown: it needs more memory than the computer can give.";

}  // namespace psd
