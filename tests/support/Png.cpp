/*
 * Decodes a PNG held wholly in memory, in stages that each reject bad input by returning false.
 * ReadPng walks the chunks, checking lengths and CRCs while it gathers the header, palette and
 * compressed data, then inflates the rows into one buffer. Unfilter restores them in place from
 * top to bottom, since each row may depend on the one above, and the samples are then packed into
 * colours. The caller's picture stays untouched until all rows are restored, but a bad palette
 * index found later leaves it partly filled.
 */
#include "tests/support/Png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace psdtest {

namespace {

uint32_t BigEndian(const uint8_t* at) {
  // Widening before the shift keeps a first byte of 0x80 or more out of an int's sign bit. Bytes
  // 00 00 01 F7 give 503.
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// The Paeth predictor: of left, up and up-left, the one nearest to left + up - up-left.
uint8_t Paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  // The order of these tests settles ties. Left 8, up 11 and up-left 10 give the estimate 9; left
  // and up-left both miss by 1, and left wins.
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes one row's filter in place; prior is the row above, already undone (zeros for the first).
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prior, size_t length, size_t pixel) {
  for (size_t i = 0; i < length; ++i) {
    // Here pixel is the number of bytes in a pixel, so left is the same channel of the previous
    // pixel, already restored because the loop runs left to right. The first pixel has no left
    // neighbour and uses 0.
    const int left = i >= pixel ? row[i - pixel] : 0;
    const int up = prior[i];
    const int upLeft = i >= pixel ? prior[i - pixel] : 0;
    switch (filter) {
      case 0:
        break;
      case 1:
        // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
        row[i] = static_cast<uint8_t>(row[i] + left);
        break;
      case 2:
        row[i] = static_cast<uint8_t>(row[i] + up);
        break;
      case 3:
        // The mean is taken in int, before any wrapping: left 200 and up 100 add 150, not half of
        // a sum already cut to eight bits.
        row[i] = static_cast<uint8_t>(row[i] + (left + up) / 2);
        break;
      case 4:
        row[i] = static_cast<uint8_t>(row[i] + Paeth(left, up, upLeft));
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool ReadPng(const std::string& path, Picture& out) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return false;

  uint32_t width = 0, height = 0;
  size_t channels = 0;
  int colourType = -1;
  std::vector<uint8_t> palette;  // three bytes a colour
  std::vector<uint8_t> compressed;
  bool ended = false;
  // Only an IEND chunk ends the loop; a file that runs out before one fails the size check below.
  for (size_t at = 8; !ended;) {
    if (file.size() - at < 12) return false;
    const uint32_t length = BigEndian(&file[at]);
    // Subtracting from the remaining size, known to be at least 12, avoids the overflow that
    // adding to a huge length could cause.
    if (length > file.size() - at - 12) return false;
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = type + 4;
    // The CRC covers the four type bytes and the data, but not the length field.
    const uLong crc = crc32(crc32(0, nullptr, 0), type, 4 + length);
    if (crc != BigEndian(data + length)) return false;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return false;
      width = BigEndian(data);
      height = BigEndian(data + 4);
      // 8 bits, gray (0), RGB (2), palette (3) or RGBA (6), deflate, adaptive filters, not
      // interlaced.
      colourType = data[9];
      if (data[8] != 8 ||
          (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 6) ||
          data[10] != 0 || data[11] != 0 || data[12] != 0) {
        return false;
      }
      channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length == 0 || length % 3 != 0 || length > 3 * 256) return false;
      palette.assign(data, data + length);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The IDAT chunks are pieces of one zlib stream, split at arbitrary bytes, so they are
      // joined before inflating.
      compressed.insert(compressed.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
    }
    // Other chunk types get here too, skipped once their CRC has matched.
    at += 12 + length;
  }
  // Zero channels means that no IHDR was seen.
  if (channels == 0 || width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16 ||
      (colourType == 3 && palette.empty())) {
    return false;
  }

  // Each row starts with its filter byte: 503 RGB pixels take 1 + 1509 = 1510 bytes.
  const size_t stride = 1 + size_t{width} * channels;
  std::vector<uint8_t> rows(stride * height);
  uLongf unpacked = static_cast<uLongf>(rows.size());
  // The buffer size goes in through unpacked and the written size comes back. Surplus data makes
  // the call fail; too little is caught by the comparison.
  if (uncompress(rows.data(), &unpacked, compressed.data(),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      unpacked != rows.size()) {
    return false;
  }
  const std::vector<uint8_t> zeros(stride);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = &rows[y * stride];
    const uint8_t* prior = y == 0 ? zeros.data() : &rows[(y - 1) * stride] + 1;
    if (!Unfilter(row[0], row + 1, prior, stride - 1, channels)) return false;
  }
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.colourType = colourType;
  out.pixels.resize(size_t{width} * height);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = &rows[y * stride] + 1;
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* pixel = row + x * channels;
      if (colourType == 3) {
        // The palette holds whole triples, so checking the first byte covers all three: with 12
        // bytes, index 3 passes and 4 fails.
        if (size_t{pixel[0]} * 3 >= palette.size()) return false;
        pixel = &palette[size_t{pixel[0]} * 3];
      }
      const uint32_t gray = pixel[0];
      // Red lands in the low byte, and the alpha of an RGBA pixel is dropped.
      out.pixels[y * width + x] =
          channels == 1 && colourType == 0
              ? gray | (gray << 8) | (gray << 16)
              : pixel[0] | (uint32_t{pixel[1]} << 8) | (uint32_t{pixel[2]} << 16);
    }
  }
  return true;
}

}  // namespace psdtest
