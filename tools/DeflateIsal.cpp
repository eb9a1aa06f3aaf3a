// The pieces through ISA-L's igzip at its level 2 (on this writer's pictures a little smaller than
// level 1 at the same speed): each a raw deflate stream ended by a sync flush, or finished for the
// last. The checksums are ISA-L's, combined by zlib.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <new>

#include "tools/Deflate.h"

namespace tools {

namespace {

constexpr int kLevel = 2;
// The level's buffer: the default, or the least the level takes.
constexpr size_t kLevelBufferBytes = ISAL_DEF_LVL2_DEFAULT;
constexpr size_t kLeastLevelBufferBytes = ISAL_DEF_LVL2_MIN;

}  // namespace

struct PieceDeflater::State {
  isal_zstream stream{};
  std::unique_ptr<uint8_t[]> levelBuffer;
  size_t levelBufferBytes = 0;
};

PieceDeflater::PieceDeflater(bool least) {
  auto state = std::unique_ptr<State>(new (std::nothrow) State);
  if (state == nullptr) return;
  state->levelBufferBytes = least ? kLeastLevelBufferBytes : kLevelBufferBytes;
  state->levelBuffer.reset(new (std::nothrow) uint8_t[state->levelBufferBytes]);
  if (state->levelBuffer == nullptr) return;
  state_ = std::move(state);
}

PieceDeflater::~PieceDeflater() = default;

size_t PieceDeflater::Bound(size_t count) {
  // Incompressible input goes into stored blocks of at most 64 KiB, five bytes of header each;
  // the rest is room for block headers and the flush.
  return count + (count >> 10) * 5 + 1024;
}

size_t PieceDeflater::Compress(const uint8_t* in, size_t count, bool last, uint8_t* out) {
  if (count > kMaxPieceBytes) return 0;
  isal_zstream& z = state_->stream;
  isal_deflate_init(&z);
  z.level = kLevel;
  z.level_buf = state_->levelBuffer.get();
  z.level_buf_size = static_cast<uint32_t>(state_->levelBufferBytes);
  z.gzip_flag = IGZIP_DEFLATE;
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uint32_t>(count);
  z.next_out = out;
  z.avail_out = static_cast<uint32_t>(Bound(count));
  z.end_of_stream = last ? 1 : 0;
  z.flush = last ? NO_FLUSH : SYNC_FLUSH;
  if (isal_deflate(&z) != COMP_OK || z.avail_in != 0) return 0;
  // A finished stream has written its last byte; a flush that left room unused has nothing
  // pending.
  const bool done = last ? z.internal_state.state == ZSTATE_END : z.avail_out > 0;
  return done ? static_cast<size_t>(z.total_out) : 0;
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t count) {
  return isal_adler32(adler, data, count);
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t count) {
  return crc32_gzip_refl(crc, data, count);
}

uint32_t CombineAdler32(uint32_t first, uint32_t second, size_t secondCount) {
  return static_cast<uint32_t>(
      adler32_combine(first, second, static_cast<z_off_t>(secondCount)));
}

uint32_t CombineCrc32(uint32_t first, uint32_t second, size_t secondCount) {
  return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondCount)));
}

}  // namespace tools
