// The system-independent part of the platform layer's files: bytes held in memory.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/File.h"

namespace platform {

uint8_t* HeldBytes::Room(int64_t& count) {
  const int64_t used = size_ % kPieceBytes;
  // A multiple of the piece size means either that the last piece is full or that an earlier room
  // was never filled. With size 0 and one piece held, 1 MiB differs from 0, so that piece is
  // offered again.
  if (used == 0 && static_cast<int64_t>(pieces_.size()) * kPieceBytes == size_) {
    try {
      pieces_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    pieces_.back().reset(new (std::nothrow) uint8_t[kPieceBytes]);
    if (pieces_.back() == nullptr) {
      // Drops the empty slot, so the piece count still matches the size and a later call can try
      // again.
      pieces_.pop_back();
      return nullptr;
    }
  }
  count = kPieceBytes - used;
  return pieces_.back().get() + used;
}

int64_t HeldBytes::CopyAt(int64_t offset, void* out, int64_t count) const {
  if (offset < 0 || offset >= size_ || count <= 0) return 0;
  count = std::min(count, size_ - offset);
  auto* to = static_cast<uint8_t*>(out);
  for (int64_t left = count; left > 0;) {
    // Ten bytes from offset 1048570 take 6 from piece 0, then 4 from the start of piece 1.
    const int64_t inPiece = offset % kPieceBytes;
    const int64_t take = std::min(left, kPieceBytes - inPiece);
    std::memcpy(to, pieces_[static_cast<size_t>(offset / kPieceBytes)].get() + inPiece,
                static_cast<size_t>(take));
    to += take;
    offset += take;
    left -= take;
  }
  return count;
}

void HeldBytes::Clear() {
  pieces_.clear();
  pieces_.shrink_to_fit();
  size_ = 0;
}

}  // namespace platform
