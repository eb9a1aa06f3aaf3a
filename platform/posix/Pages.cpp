// Anonymous mappings; large ones on 2 MiB boundaries, in transparent huge pages while they come
// fast and small pages after, and touched whole when they are mapped.
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/Pages.h"

namespace platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

void* Map(size_t bytes) {
  void* raw = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return raw == MAP_FAILED ? nullptr : raw;
}

// Fresh memory, measured in fresh processes: zelbrin-render --no-output on the bench's 4096 x 4096
// raw RGB document (64 MiB of surface) on the 15-core virtual machine of bench/, median
// milliseconds from start to exit, each way in turn:
//
//                                       one process after   after 3 s with
//                                       another (10 runs)   nothing running (5 runs)
//   huge pages, faulted when written          12.0 (147)         126
//   small pages, faulted when written         39.9                41
//   small pages, all touched at once          35.2                35
//   huge pages, all touched at once           12.8               139
//   the way below                             12.5 (18)           37
//
// (the slowest run in brackets where it strays). The virtual machine's host takes back memory that
// the guest leaves free for a while; the first touch of it then waits for the host, about 4 ms for
// every huge page against 0.1 ms to clear one, and the guest hands out huge pages from exactly
// those free blocks, while small pages come from memory freed lately. Each small page costs about
// 1.3 us in the kernel, 0.65 ms for 2 MiB. So huge pages are taken while they come fast, and the
// time to touch each one tells: once one has taken longer than 1 ms, small pages serve the rest
// of the process. Either way a block is touched whole when it is obtained, in one call (its owner
// writes it soon), which spares small pages a fault each. The clock is the thread's processor
// time, which counts a wait for the host and not a wait for the processor.
//
// A slow huge page costs as much as 7 MiB of small pages, so a process whose first picture is
// small would pay twice its usual time whenever the first huge page it tries is slow: in one
// bench run, the 4096 x 4096 indexed document (16 MiB of tiles) took 6.9 ms from start to exit
// in the median and 17.3 ms in the slowest of nine. So huge pages are tried only once a process
// has taken kSmallPagesFirst in small pages: a slow one then adds at most a third to what the
// memory has cost already, and a small picture costs the same every time.
constexpr int64_t kSlowHugePageNanos = 1'000'000;
constexpr size_t kSmallPagesFirst = size_t{32} << 20;
std::atomic<bool> hugePagesSlow{false};
std::atomic<size_t> smallPageBytes{0};

int64_t ThreadNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Touches [data, data + size) for writing. False when the system has not the memory, which a
// mapping alone does not find out; systems before Linux 5.14 refuse to touch in advance, and their
// pages come as they are written.
bool Touch(uint8_t* data, size_t size) {
  return ::madvise(data, size, MADV_POPULATE_WRITE) == 0 || errno != ENOMEM;
}

// Backs [data, data + size) with pages, size a whole number of huge pages; false as Touch.
bool ObtainPages(uint8_t* data, size_t size) {
  if (hugePagesSlow.load(std::memory_order_relaxed) ||
      smallPageBytes.load(std::memory_order_relaxed) < kSmallPagesFirst) {
    ::madvise(data, size, MADV_NOHUGEPAGE);  // also where the system gives huge pages unasked
    if (!Touch(data, size)) return false;
    smallPageBytes.fetch_add(size, std::memory_order_relaxed);
    return true;
  }
  ::madvise(data, size, MADV_HUGEPAGE);  // a hint: without it the buffer still works
  const int64_t start = ThreadNanos();
  if (!Touch(data, size)) return false;
  const auto hugePages = static_cast<int64_t>(size / kHugePage);
  if (ThreadNanos() - start > kSlowHugePageNanos * hugePages) {
    hugePagesSlow.store(true, std::memory_order_relaxed);
  }
  return true;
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
  auto* data = reinterpret_cast<uint8_t*>(aligned);
  if (ObtainPages(data, bytes)) return data;
  ::munmap(data, bytes);
  return nullptr;
}

void UnmapPages(void* data, size_t bytes) {
  if (data != nullptr) ::munmap(data, bytes);
}

}  // namespace platform
