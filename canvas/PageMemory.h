// Large buffers straight from the kernel, on 2 MiB boundaries and marked for transparent huge
// pages: a first touch then costs one fault per 2 MiB instead of one per 4 KiB page, which at
// the sizes of a decoded picture is as much time as the decode itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace canvas {

class PageMemory {
 public:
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

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace canvas
