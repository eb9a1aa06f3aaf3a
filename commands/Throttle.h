// How often a running decode may do the costly parts of its calls on the window. The decoder
// refreshes every 32 rows and pumps the events far more often (the PackBits unpacker after every
// run on every 32nd row), while serving a window's events or moving its scroll bars costs
// microseconds to milliseconds: the window serves its events at most once per pump interval and
// lets its view follow the growing picture a few times a second, whatever its toolkit.
//
// The clock is a parameter so that tests can drive it.
#pragma once

#include <chrono>
#include <cstdint>

namespace commands {

// Says yes at most once per interval.
template <typename Clock>
class BasicCadence {
 public:
  using Duration = typename Clock::duration;

  explicit BasicCadence(Duration interval) : interval_(interval) {}

  // The next Due says yes once an interval has passed from now.
  void Restart() { next_ = Clock::now() + interval_; }
  // True when an interval has passed since the last yes (or the restart); the next interval
  // begins now.
  bool Due() {
    const typename Clock::time_point now = Clock::now();
    if (now < next_) return false;
    next_ = now + interval_;
    return true;
  }

 private:
  Duration interval_;
  typename Clock::time_point next_ = Clock::time_point::min();
};

// Says which event pumps serve the window's events: the first of a decode, and after it at most
// one per interval, counted from the end of the last serving. Reading the clock costs tens of
// nanoseconds, and most pumps come in bursts between two refreshes: the clock is read at the pump
// after each refresh and at every kPumpsPerClockRead-th pump otherwise, and the pumps in between
// cost a counter step.
template <typename Clock>
class BasicPumpThrottle {
 public:
  using Duration = typename Clock::duration;
  static constexpr uint32_t kPumpsPerClockRead = 16;
  static_assert((kPumpsPerClockRead & (kPumpsPerClockRead - 1)) == 0, "a power of two");

  explicit BasicPumpThrottle(Duration interval) : interval_(interval) {}

  // A decode begins: its first pump serves the events.
  void Restart() {
    next_ = Clock::time_point::min();
    readClockAtNextPump_ = true;
  }
  // The window has been refreshed: the next pump reads the clock.
  void Refreshed() { readClockAtNextPump_ = true; }
  // True when this pump is to serve the events; Served must follow once they are.
  bool Due() {
    if (!readClockAtNextPump_ && (++pumpsSinceClock_ & (kPumpsPerClockRead - 1)) != 0) {
      return false;
    }
    readClockAtNextPump_ = false;
    return Clock::now() >= next_;
  }
  // The events have been served (which may have taken long, as with a box open): the next
  // serving is an interval from now.
  void Served() { next_ = Clock::now() + interval_; }

 private:
  Duration interval_;
  typename Clock::time_point next_ = Clock::time_point::min();
  bool readClockAtNextPump_ = true;
  uint32_t pumpsSinceClock_ = 0;
};

using Cadence = BasicCadence<std::chrono::steady_clock>;
using PumpThrottle = BasicPumpThrottle<std::chrono::steady_clock>;

}  // namespace commands
