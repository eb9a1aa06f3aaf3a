/*
 * Each object owns one zeroed block: the constructor takes it from the heap or from mapped pages
 * as kExact says, Release frees it the same way, and a move empties its source so that the block
 * is freed once.
 */
#include "canvas/PageMemory.h"

#include <cstdint>
#include <new>
#include <utility>

#include "platform/Pages.h"

namespace canvas {

namespace {

class SystemPageSource final : public PageSource {
 public:
  PageMemory Take(size_t bytes) override { return PageMemory(bytes); }
};

}  // namespace

PageSource& SystemPages() {
  static SystemPageSource pages;
  return pages;
}

PageMemory::PageMemory(size_t bytes) {
  // Both cases leave an empty buffer; the upper bound keeps bytes + unit - 1 below from wrapping.
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return;
  if (kExact) {
    data_ = new (std::nothrow) uint8_t[bytes]();
    size_ = data_ != nullptr ? bytes : 0;
    return;
  }
  // Below one huge page it is not worth one: whole small pages.
  const bool huge = bytes >= kHugePage;
  const size_t unit = huge ? kHugePage : kSmallPage;
  // 5000 bytes become two small pages, 8192; 3 MiB become two huge pages, 4 MiB.
  const size_t size = (bytes + unit - 1) / unit * unit;
  data_ = static_cast<uint8_t*>(platform::MapPages(size, huge));
  size_ = data_ != nullptr ? size : 0;
}

PageMemory::~PageMemory() {
  Release();
}

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
  // Without this test a self-move would free the block it should keep.
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PageMemory::Release() {
  if (data_ != nullptr) {
    if (kExact) {
      delete[] data_;
    } else {
      // size_ holds the rounded length, the one that was mapped.
      platform::UnmapPages(data_, size_);
    }
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace canvas
