// A page source for tests of running out of memory: it gives buffers as the system does until
// it is told to refuse, then refuses every one after a given number, until told to give again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas/PageMemory.h"

namespace psdtest {

class RefusingPages final : public canvas::PageSource {
 public:
  // The next `successes` buffers are given, every one after them is refused.
  void RefuseAfter(int64_t successes) { successesLeft_ = successes; }
  void GiveAll() { successesLeft_ = -1; }
  // Buffers asked for so far, given or refused.
  int64_t Asked() const { return asked_; }

  canvas::PageMemory Take(size_t bytes) override {
    ++asked_;
    if (successesLeft_ == 0) return canvas::PageMemory();
    if (successesLeft_ > 0) --successesLeft_;
    return canvas::PageMemory(bytes);
  }

 private:
  int64_t successesLeft_ = -1;  // negative: no limit
  int64_t asked_ = 0;
};

}  // namespace psdtest
