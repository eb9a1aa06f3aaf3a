// The pieces through zlib's fastest level: each a raw deflate stream ended by a sync flush, or
// finished for the last.
#include <zlib.h>

#include <new>

#include "tools/Deflate.h"

namespace tools {

struct PieceDeflater::State {
  z_stream stream{};
};

PieceDeflater::PieceDeflater(bool least) {
  auto state = std::unique_ptr<State>(new (std::nothrow) State);
  if (state == nullptr) return;
  // Raw deflate (negative window bits): the zlib header and checksum are the writer's. The least
  // memory level keeps zlib's own buffers at a few KiB.
  if (deflateInit2(&state->stream, Z_BEST_SPEED, Z_DEFLATED, -15, least ? 1 : 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return;
  }
  state_ = std::move(state);
}

PieceDeflater::~PieceDeflater() {
  if (state_ != nullptr) deflateEnd(&state_->stream);
}

size_t PieceDeflater::Bound(size_t count) {
  // deflateBound's rule for raw streams, and the five bytes of the sync flush's empty block.
  return count + (count >> 12) + (count >> 14) + (count >> 25) + 13 + 5 + 64;
}

size_t PieceDeflater::Compress(const uint8_t* in, size_t count, bool last, uint8_t* out) {
  z_stream& z = state_->stream;
  if (count > kMaxPieceBytes || deflateReset(&z) != Z_OK) return 0;
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uInt>(count);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(Bound(count));
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  // A sync flush is complete when it left room unused: nothing is pending.
  const bool done =
      last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  return done ? static_cast<size_t>(z.total_out) : 0;
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t count) {
  return static_cast<uint32_t>(adler32_z(adler, data, count));
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t count) {
  return static_cast<uint32_t>(crc32_z(crc, data, count));
}

uint32_t CombineAdler32(uint32_t first, uint32_t second, size_t secondCount) {
  return static_cast<uint32_t>(
      adler32_combine(first, second, static_cast<z_off_t>(secondCount)));
}

uint32_t CombineCrc32(uint32_t first, uint32_t second, size_t secondCount) {
  return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondCount)));
}

}  // namespace tools
