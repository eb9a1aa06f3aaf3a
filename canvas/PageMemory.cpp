#include "canvas/PageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace canvas {

namespace {
// Buffers still to be given before every one is refused; negative: no limit.
int64_t successesLeft = -1;
}  // namespace

void PageMemory::FailAfter(int64_t successes) {
  successesLeft = successes;
}

PageMemory::PageMemory(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return;
  if (successesLeft == 0) return;
  if (successesLeft > 0) --successesLeft;
  if (kExact) {
    data_ = new (std::nothrow) uint8_t[bytes]();
    size_ = data_ != nullptr ? bytes : 0;
    return;
  }
  if (bytes < kHugePage) {
    // Too small to be worth a huge page: whole small pages.
    const size_t size = (bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
    void* raw = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(raw);
    size_ = size;
    return;
  }
  const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Over-allocate by one huge page and cut the mapping down to an aligned one.
  const size_t mapped = size + kHugePage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t tail = start + mapped - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  data_ = reinterpret_cast<uint8_t*>(aligned);
  size_ = size;
  ::madvise(data_, size_, MADV_HUGEPAGE);  // a hint: without it the buffer still works
}

PageMemory::~PageMemory() {
  Release();
}

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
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
      ::munmap(data_, size_);
    }
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace canvas
