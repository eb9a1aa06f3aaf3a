// Thumbnails: the document's picture, the header's width x height painted by the viewer's
// decoder (as `zelbrin-render --size WxH` paints it), area-scaled so that its longer side is at
// most a given length (tools/ThumbnailScaler.h).
//
// A thumbnailer runs for every file of a folder, so it holds as little as it can. A document
// whose section of layers holds no layers paints only its composite image, from the top row down:
// its rows are scaled as soon as they are painted, and the surface gives their memory back for
// the rows after them, so the picture is never held whole. Layers are painted one over the other,
// each over the whole picture, so a layered document is painted whole first and scaled after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "canvas/ColorRef.h"
#include "canvas/Surface.h"

namespace tools {

struct Thumbnail {
  // The scaled picture, when the document was painted without a message.
  std::optional<canvas::Surface> picture;
  // Else why not: the decoder's message as it is shown, or that the document has no picture.
  std::string error;
  // Whether the composite's rows were scaled while they were painted.
  bool streamed = false;
  // The most tile memory the picture's surface held, in bytes.
  size_t mostSurfaceBytes = 0;
};

Thumbnail MakeThumbnail(const std::string& fileName, int32_t longest, canvas::ColorRef background);

}  // namespace tools
