// The PNG is written here from its parts, over zlib alone: the signature, the header chunk, the
// rows as one zlib stream cut into data chunks, and the end chunk. Each row is filtered with Sub
// and compressed at zlib's fastest level: the pictures are large and written often, so speed
// counts for more than size.
#include "tools/PngWriter.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <new>

#include "canvas/ColorRef.h"
#include "platform/File.h"

namespace tools {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kFilterSub = 1;
constexpr size_t kBytesPerPixel = 3;
// Compressed bytes per data chunk.
constexpr size_t kDataChunkBytes = 256 * 1024;

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// Memory found here rather than thrown for: the picture may have taken all there was.
template <typename T>
std::unique_ptr<T[]> Allocate(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Chunks to a file. A chunk is laid out in one buffer, so that it goes out in one write: its
// length and type, its data (at most kDataChunkBytes), and the CRC-32 of its type and data.
class ChunkWriter {
 public:
  explicit ChunkWriter(platform::OutputFile& file)
      : file_(file), buffer_(Allocate<uint8_t>(8 + kDataChunkBytes + 4)) {}

  bool ok() const { return buffer_ != nullptr; }
  // Where the data of the next chunk goes; Put sends the first `length` bytes there.
  uint8_t* Data() { return buffer_.get() + 8; }
  bool Put(const char (&type)[5], size_t length) {
    uint8_t* const start = buffer_.get();
    PutBigEndian(start, static_cast<uint32_t>(length));
    for (int k = 0; k < 4; ++k)
      start[4 + k] = static_cast<uint8_t>(type[k]);
    const uLong crc = crc32(crc32(0, nullptr, 0), start + 4, static_cast<uInt>(4 + length));
    PutBigEndian(start + 8 + length, static_cast<uint32_t>(crc));
    return file_.Write(start, static_cast<int64_t>(8 + length + 4));
  }

 private:
  platform::OutputFile& file_;
  const std::unique_ptr<uint8_t[]> buffer_;
};

// The zlib stream, ended on every way out.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_FILTERED) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::string WritePng(const canvas::Surface& surface, const std::string& path) {
  platform::OutputFile file;
  if (!file.Create(path)) return platform::ErrorText(file.LastError());
  const auto systemFailure = [&file] { return platform::ErrorText(file.LastError()); };
  const std::string outOfMemory = "out of memory";
  const std::string compressorFailure = "the PNG could not be compressed";

  const int32_t width = surface.Width();
  const int32_t height = surface.Height();
  const size_t rowBytes = 1 + static_cast<size_t>(width) * kBytesPerPixel;
  ChunkWriter chunks(file);
  const auto colours = Allocate<canvas::ColorRef>(static_cast<size_t>(width));
  const auto row = Allocate<uint8_t>(rowBytes);
  if (!chunks.ok() || colours == nullptr || row == nullptr) return outOfMemory;

  if (!file.Write(kSignature, sizeof kSignature)) return systemFailure();
  uint8_t* header = chunks.Data();
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;   // bits per sample
  header[9] = 2;   // colour type: RGB
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering, one filter byte per row
  header[12] = 0;  // not interlaced
  if (!chunks.Put("IHDR", 13)) return systemFailure();

  Deflater deflater;
  if (!deflater.ok()) return outOfMemory;  // zlib fails to start only for want of memory
  z_stream& z = deflater.stream();
  uint8_t* out = chunks.Data();
  z.next_out = out;
  z.avail_out = kDataChunkBytes;
  // Sends the compressed bytes once the chunk is full, or at the end whatever it holds.
  const auto drain = [&](bool last) {
    if (z.avail_out != 0 && !last) return true;
    const size_t length = kDataChunkBytes - z.avail_out;
    if (length > 0 && !chunks.Put("IDAT", length)) return false;
    z.next_out = out;
    z.avail_out = kDataChunkBytes;
    return true;
  };

  row[0] = kFilterSub;
  for (int32_t y = 0; y < height; ++y) {
    surface.CopyRow(y, 0, width, colours.get());
    // Sub: each byte less the same component of the pixel to its left.
    uint8_t left[3] = {0, 0, 0};
    uint8_t* to = row.get() + 1;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t pixel[3] = {canvas::RedOf(colours[x]), canvas::GreenOf(colours[x]),
                                canvas::BlueOf(colours[x])};
      for (int k = 0; k < 3; ++k) {
        *to++ = static_cast<uint8_t>(pixel[k] - left[k]);
        left[k] = pixel[k];
      }
    }
    z.next_in = row.get();
    z.avail_in = static_cast<uInt>(rowBytes);
    while (z.avail_in > 0) {
      if (deflate(&z, Z_NO_FLUSH) != Z_OK) return compressorFailure;
      if (!drain(false)) return systemFailure();
    }
  }
  for (;;) {
    const int status = deflate(&z, Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END) return compressorFailure;
    if (!drain(status == Z_STREAM_END)) return systemFailure();
    if (status == Z_STREAM_END) break;
  }
  if (!chunks.Put("IEND", 0)) return systemFailure();
  if (!file.Close()) return systemFailure();
  return {};
}

}  // namespace tools
