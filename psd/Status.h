// Why a decode stopped, kept from the first cause on: the one mark every step of a decode sets
// and reads, and that the driver turns into the message.
#pragma once

#include <string>

namespace psd {

enum class Stop {
  None,         // the decode goes on
  EndsEarly,    // the file ends before a block it declares
  ReadFailed,   // the system could not read the file (Reason() says why)
  OutOfMemory,  // memory the decode needed could not be had
};

class Status {
 public:
  // Records why the decode stops, unless it has stopped already: the first cause is the one
  // shown. Returns false, so that a step can end with `return status.Set(...)`.
  bool Set(Stop why, std::string reason = {}) {
    if (why_ == Stop::None) {
      why_ = why;
      reason_ = std::move(reason);
    }
    return false;
  }
  bool Ok() const { return why_ == Stop::None; }
  Stop Why() const { return why_; }
  // The system's reason for ReadFailed.
  const std::string& Reason() const { return reason_; }

 private:
  Stop why_ = Stop::None;
  std::string reason_;
};

}  // namespace psd
