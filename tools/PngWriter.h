// Writes a surface's extent as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "canvas/Surface.h"

namespace tools {

// Empty on success, else the reason the file could not be written.
std::string WritePng(const canvas::Surface& surface, const std::string& path);

}  // namespace tools
