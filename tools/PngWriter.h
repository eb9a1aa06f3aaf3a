// Writes a surface's extent as a PNG, in the smallest of three kinds that holds its pixels
// exactly: 8-bit grayscale when every pixel is gray, an 8-bit palette when it has at most 256
// colours, else 8-bit RGB. Every kind reads back as the same RGB values.
#pragma once

#include <string>

#include "canvas/Surface.h"
#include "platform/File.h"

namespace tools {

enum class PngKind { Gray, Palette, Rgb };

// Writes the PNG to the file, compressing on up to `threads` threads (at least 1: this one);
// the caller then closes the file, or discards it on a failure. Empty on success, else the
// reason the file could not be written.
std::string WritePng(const canvas::Surface& surface, platform::OutputFile& file, int threads);

}  // namespace tools
