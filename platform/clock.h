// Time for the program: a monotonic clock for pauses, the local date and time for stamps, and the
// wait that gives the processor back. Tests put a virtual clock in place of the system's.
#pragma once

#include <cstdint>

namespace zarn {

struct LocalTime {
  int year;     // e.g. 1992
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour;     // 0 to 23
  int minute;
  int second;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a monotonic clock.
  virtual int64_t now_us() = 0;
  // The same to a few milliseconds, for what must look at the time very often and cheaply.
  virtual int64_t coarse_now_us() { return now_us(); }
  // Waits until the deadline; neither polls nor returns early.
  virtual void sleep_until_us(int64_t deadline_us) = 0;
  // Waits until input is waiting at the keyboard or on the link, or the deadline has come.
  virtual void wait_input_until_us(int64_t deadline_us) = 0;
  virtual LocalTime local_time() = 0;
  // Seconds since 1 January 1970.
  virtual int64_t unix_seconds() = 0;
};

// The clock in use: the system's unless a test has put another in its place.
Clock& clock();
void set_clock(Clock* replacement);  // nullptr restores the system's

// Descriptors whose input ends the system clock's wait (the keyboard's, the link's); -1 for none.
void set_input_descriptor(int slot, int fd);
inline constexpr int KeyboardSlot = 0;
inline constexpr int LinkSlot = 1;
inline constexpr int ConsoleSlot = 2;  // 2 to 7: the console socket and its watchers
inline constexpr int InputSlots = 8;

// Runs before each wait of the system clock, given the wait's deadline: what is still to be sent
// goes out before the program sleeps. nullptr for none.
void set_before_wait(void (*before)(int64_t deadline_us));

}  // namespace zarn
