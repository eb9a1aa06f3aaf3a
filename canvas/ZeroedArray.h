// A fixed-size array that starts as zeros, in memory the system hands out already cleared
// (calloc maps large blocks afresh): its pages are backed only as they are first written, so a
// surface's tile index, sized for the largest surface, costs a new process only the part that
// the picture uses.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace canvas {

template <typename T>
class ZeroedArray {
  static_assert(std::is_trivial_v<T>, "the elements are the zero bytes the system hands out");

 public:
  ZeroedArray() = default;
  // Throws std::bad_alloc when the system has not the memory, as a vector would.
  explicit ZeroedArray(size_t count)
      : data_(static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)))), size_(count) {
    if (data_ == nullptr) throw std::bad_alloc();
  }

  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_.get()[i]; }
  const T& operator[](size_t i) const { return data_.get()[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> data_;
  size_t size_ = 0;
};

}  // namespace canvas
