// Anonymous mappings; large ones on 2 MiB boundaries and marked for transparent huge pages, so that
// a first touch costs one fault per 2 MiB instead of one per 4 KiB page.
#include <sys/mman.h>

#include <cstdint>

#include "platform/Pages.h"

namespace platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

void* Map(size_t bytes) {
  void* raw = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return raw == MAP_FAILED ? nullptr : raw;
}

}  // namespace

void* MapPages(size_t bytes, bool hugePages) {
  if (!hugePages) return Map(bytes);
  // Over-allocate by one huge page and cut the mapping down to an aligned one.
  if (bytes > SIZE_MAX - kHugePage) return nullptr;
  const size_t mapped = bytes + kHugePage;
  void* raw = Map(mapped);
  if (raw == nullptr) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t tail = start + mapped - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* data = reinterpret_cast<void*>(aligned);
  ::madvise(data, bytes, MADV_HUGEPAGE);  // a hint: without it the memory still works
  return data;
}

void UnmapPages(void* data, size_t bytes) {
  if (data != nullptr) ::munmap(data, bytes);
}

}  // namespace platform
