// Thumbnails: the document's picture, the header's width x height painted by the viewer's
// decoder (as `zelbrin-render --size WxH` paints it), area-scaled so that its longer side is at
// most a given length (tools/ThumbnailScaler.h).
//
// A thumbnailer runs for every file of a folder, so it holds as little as it can. A document
// whose section of layers holds no layers paints only its composite image, from the top row down:
// its rows are scaled as soon as they are painted, and the surface gives their memory back for
// the rows after them, so the picture is never held whole. Layers are painted one over the other,
// each over the whole picture, so no row is finished before the last layer: a layered document is
// painted once per band of rows, each time onto a surface that holds that band alone, and each
// band scaled after its decode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "canvas/ColorRef.h"
#include "canvas/Surface.h"
#include "psd/DecodePsd.h"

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
  // The decodes it took.
  int decodes = 0;
};

// The tile memory of one band of a layered picture: 32 MiB, so that a picture of up to
// 2896 x 2896 pixels takes one decode. A larger picture takes more memory a band rather than more
// than kMostLayeredBands decodes.
inline constexpr size_t kLayeredBandBytes = size_t{32} << 20;
inline constexpr int32_t kMostLayeredBands = 16;

Thumbnail MakeThumbnail(const std::string& fileName, int32_t longest, canvas::ColorRef background,
                        size_t layeredBandBytes = kLayeredBandBytes,
                        const psd::DecodeOptions& options = {});

}  // namespace tools
