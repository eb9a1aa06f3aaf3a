// The documents the benchmark decodes, generated deterministically with the test builder: flat
// composites in the three colour modes and a layered RGB document, photo-like so that PackBits
// meets both literal and repeat runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/PsdBuilder.h"

namespace bench {

struct BenchDocument {
  std::string name;
  psdtest::Bytes bytes;
  // The planes' bytes as the decoder holds them (composites only), for the copy and interleave
  // limits.
  std::vector<psdtest::Bytes> planes;
  int32_t width = 0;
  int32_t height = 0;
  // Pixels the decode paints: the document's area for a composite, the sum of the layers' areas
  // for a layered document.
  int64_t pixels = 0;
  // For PackBits documents, the bytes of the raw planes divided by the bytes of the file.
  double compressionRatio = 0;
};

// (a) RGB composite, raw.
BenchDocument RgbRaw(int32_t width, int32_t height);
// (b) the same picture, PackBits.
BenchDocument RgbPackBits(int32_t width, int32_t height);
// (c) grayscale composite, PackBits.
BenchDocument GrayPackBits(int32_t width, int32_t height);
// (d) indexed composite with a colour table, PackBits.
BenchDocument IndexedPackBits(int32_t width, int32_t height);
// (e) eight RGB layers of four channels (alpha, red, green, blue), PackBits, with mixed opacity,
// overlapping and partly left of or above the surface; and a PackBits composite of the
// document's size after them.
BenchDocument LayeredRgb(int32_t width, int32_t height);

// A side x side RGB PackBits composite written straight to a file, a row at a time, for documents
// too large to build in memory: every row of 128-sample repeats whose values change from block to
// block, row band to row band and plane to plane, so the file stays small (about 470 bytes a row
// at 30000 columns). False when the file cannot be written.
bool WriteLargeRgbPackBits(const std::string& path, int32_t side);
// The same, width x height.
bool WriteLargeRgbPackBits(const std::string& path, int32_t width, int32_t height);

// A width x height RGB PackBits composite of the photo-like picture of (b), written straight to
// a file a row at a time: the size of a poster, the content of a photograph. False when the file
// cannot be written.
bool WriteLargePhotoPackBits(const std::string& path, int32_t width, int32_t height);

// The path of a document of the benchmark's own in the temporary folder, named by the
// benchmark, the process and the key.
std::string DocumentPath(const std::string& benchmark, const std::string& key);
// Writes the bytes to the file at DocumentPath(benchmark, key); returns its path.
std::string WriteDocument(const std::string& benchmark, const std::string& key,
                          const psdtest::Bytes& bytes);

}  // namespace bench
