// Deflate for the PNG writer, in pieces that are compressed apart (on threads of their own) and
// then laid one after the other as one zlib stream: every piece but the last ends on a byte
// boundary (a sync flush), the last with the final block. Two compressors give the pieces:
// Intel's ISA-L where the build has it (Linux), a few times faster than zlib's fastest level at a
// smaller size, and zlib elsewhere (the Windows build); the checksums are zlib's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tools {

class PieceDeflater {
 public:
  // With `least`, the compressor takes as little memory as it can, for a writer short of it.
  explicit PieceDeflater(bool least = false);
  ~PieceDeflater();
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;

  // False when the compressor could not have its memory.
  bool ok() const { return state_ != nullptr; }
  // The most bytes one piece may hold.
  static constexpr size_t kMaxPieceBytes = size_t{1} << 28;
  // The most bytes Compress writes for count bytes in.
  static size_t Bound(size_t count);
  // Compresses one piece of at most kMaxPieceBytes into out (room for Bound(count) bytes), as the
  // last piece of the stream or not; the bytes written, or 0 on a failure.
  size_t Compress(const uint8_t* in, size_t count, bool last, uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checksums as zlib defines them, of more bytes and of two runs one after the other (the second
// at most kMaxPieceBytes, which zlib's offsets hold on every system).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t count);
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t count);
uint32_t CombineAdler32(uint32_t first, uint32_t second, size_t secondCount);
uint32_t CombineCrc32(uint32_t first, uint32_t second, size_t secondCount);

// The two bytes that open the zlib stream, as the compressor's level would have them.
inline constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

}  // namespace tools
