// Large buffers straight from the system (platform/Pages.h), on 2 MiB boundaries and, where the
// system has them (Linux), in transparent huge pages once a process holds 32 MiB and while they
// come fast, touched whole when obtained: at the sizes of a decoded picture, fresh memory costs
// as much time as the decode itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace canvas {

#if defined(__SANITIZE_ADDRESS__)
#define ZELBRIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELBRIN_ADDRESS_SANITIZER 1
#endif
#endif

class PageMemory {
 public:
  // Under AddressSanitizer the memory is an exactly sized heap block instead, so that every
  // access past its end is caught, and callers do not reuse one buffer for a smaller need.
#ifdef ZELBRIN_ADDRESS_SANITIZER
  static constexpr bool kExact = true;
#else
  static constexpr bool kExact = false;
#endif
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kSmallPage = 4096;

  PageMemory() = default;
  // bytes rounded up to whole huge pages (below one huge page: to whole small pages, unmarked);
  // the memory reads as zero. An empty buffer when the system refuses.
  explicit PageMemory(size_t bytes);
  ~PageMemory();
  PageMemory(PageMemory&& other) noexcept;
  PageMemory& operator=(PageMemory&& other) noexcept;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;

  uint8_t* data() const {
    return data_;
  }
  size_t size() const {
    return size_;
  }
  explicit operator bool() const {
    return data_ != nullptr;
  }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Where a user of page memory takes it from: the system, or in a test a source that refuses
// when told to, so that running out of memory can be provoked at every allocation in turn.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // A buffer of at least `bytes`, as PageMemory(bytes) gives it; an empty one when refused.
  virtual PageMemory Take(size_t bytes) = 0;
};

// The system's pages. It holds no state: any number of threads may take from it at once.
PageSource& SystemPages();

}  // namespace canvas
