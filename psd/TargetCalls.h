// The decoder's calls of its target. What the target throws is the target's own: it is carried
// past the decoder's handling of its own allocations (TargetError) and thrown again from the
// decode once the document is closed, so that only the decoder's own allocations end a decode
// with the out-of-memory message.
#pragma once

#include <exception>

#include "psd/Target.h"

namespace psd {

struct TargetError {
  std::exception_ptr error;
};

class TargetCalls {
 public:
  explicit TargetCalls(Target& target) : target_(target) {}

  canvas::Dc hDC() {
    try {
      return target_.hDC();
    } catch (...) {
      throw TargetError{std::current_exception()};
    }
  }
  void Refresh() {
    try {
      target_.Refresh();
    } catch (...) {
      throw TargetError{std::current_exception()};
    }
  }
  void PumpEvents() {
    try {
      target_.PumpEvents();
    } catch (...) {
      throw TargetError{std::current_exception()};
    }
  }

 private:
  Target& target_;
};

}  // namespace psd
