#include "canvas/TileMemory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace canvas {

TileMemory::TileMemory(PageSource& pages, size_t mostBytes) : pages_(&pages) {
  // Slabs are made only when every one made is cut: besides the small first ones (each at least
  // kFirstSlabBytes, made while less than a huge page is held or after a give-back left little),
  // at most what is in use at once and a slab.
  slabs_.reserve(mostBytes / kSlabBytes + 2 * kSlabBytes / kFirstSlabBytes + 2);
}

bool TileMemory::AddSlab(size_t leastBytes) {
  if (slabs_.size() == slabs_.capacity()) return false;
  size_t bytes = std::clamp(heldBytes_, kFirstSlabBytes, kSlabBytes);
  bytes = std::max(bytes, leastBytes);
  bytes = (bytes + PageMemory::kSmallPage - 1) / PageMemory::kSmallPage * PageMemory::kSmallPage;
  PageMemory slab = pages_->Take(bytes);
  if (!slab) return false;
  heldBytes_ += slab.size();
  slabs_.push_back(std::move(slab));
  return true;
}

uint8_t* TileMemory::Take(size_t bytes) {
  if (given_ != nullptr && givenBytes_ == bytes) {
    uint8_t* piece = given_;
    std::memcpy(&given_, piece, sizeof given_);
    return piece;
  }
  if (carved_ == 0 || offset_ + bytes > slabs_[carved_ - 1].size()) {
    if (carved_ == slabs_.size() && !AddSlab(bytes)) return nullptr;
    ++carved_;
    offset_ = 0;
  }
  uint8_t* piece = slabs_[carved_ - 1].data() + offset_;
  offset_ += bytes;
  return piece;
}

bool TileMemory::Reserve(size_t count, size_t bytes) {
  size_t room = carved_ == 0 ? 0 : (slabs_[carved_ - 1].size() - offset_) / bytes;
  for (size_t i = carved_; i < slabs_.size() && room < count; ++i)
    room += slabs_[i].size() / bytes;
  while (room < count) {
    if (!AddSlab(bytes)) return false;
    room += slabs_.back().size() / bytes;
  }
  return true;
}

void TileMemory::Give(uint8_t* piece, size_t bytes) {
  if (givenBytes_ != bytes) {
    given_ = nullptr;
    givenBytes_ = bytes;
  }
  std::memcpy(piece, &given_, sizeof given_);
  given_ = piece;
}

void TileMemory::RetireBefore(Position position) {
  given_ = nullptr;
  givenBytes_ = 0;
  // The slabs before the one that was being cut hold only retired pieces: they go after the
  // slabs cut since, to be cut next.
  const size_t retired = position.carved == 0 ? 0 : position.carved - 1;
  const auto first = slabs_.begin();
  std::rotate(first, first + static_cast<std::ptrdiff_t>(retired),
              first + static_cast<std::ptrdiff_t>(carved_));
  carved_ -= retired;
}

void TileMemory::GiveAll() {
  carved_ = 0;
  offset_ = 0;
  given_ = nullptr;
  givenBytes_ = 0;
}

void TileMemory::GiveBackSpare(size_t bytesInUse, size_t keptSpare) {
  size_t carvedBytes = 0;
  for (size_t i = 0; i < carved_; ++i)
    carvedBytes += slabs_[i].size();
  size_t spare = carvedBytes - std::min(bytesInUse, carvedBytes);
  size_t kept = carved_;
  for (size_t i = carved_; i < slabs_.size(); ++i) {
    const size_t bytes = slabs_[i].size();
    if (spare + bytes > keptSpare) {
      heldBytes_ -= bytes;
      slabs_[i] = PageMemory();
      continue;
    }
    spare += bytes;
    slabs_[kept++] = std::move(slabs_[i]);
  }
  slabs_.erase(slabs_.begin() + static_cast<std::ptrdiff_t>(kept), slabs_.end());
}

}  // namespace canvas
